// bench_product_lookup [--socket PATH] [--runs N]
// The counter's product lookup on two catalogues (10 000 and 100 000 products, a fifth as many
// extra barcodes, ten movement items per product, three stock locations computed from the
// movements), each beside the least work that finds the same rows, in the same run:
// - by barcode: TEstoque::GetSaida on the settings read once (as the counter window does), beside
//   the bare point selects of the same rows by their indexes (the product by its own or its extra
//   barcode, its stock row and its price row), statements kept prepared; 95th percentiles and the
//   round trips of one lookup (the server's statement counters);
// - by a name fragment: the lookup list's preview of "PRODUTO 1", beside selecting the first ten
//   ids and then their columns; medians and rows.
#include "BenchServer.h"
#include "core/Globais.h"
#include "counter/ConsultaProduto.h"
#include "counter/Estoque.h"
#include "lists/LstAuxiliar.h"
#include "support/ContadoresSessao.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>

namespace {

struct Catalogo {
    int produtos = 0;
    int barras() const { return produtos / 5; }
    int itens() const { return produtos * 10; }
    int movimentos() const { return produtos / 10; }
};

// The barcode of the n-th lookup: four in five a product's own, one in five an extra one.
QString codigo(const Catalogo &c, int n)
{
    if (n % 5 == 4) return QStringLiteral("599%1").arg((n * 104729) % c.barras() + 1, 10, 10, QLatin1Char('0'));
    return QStringLiteral("789%1").arg((n * 7919) % c.produtos + 1, 10, 10, QLatin1Char('0'));
}

double percentil95(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
}

bool carregar(TConexao &c, const Catalogo &k)
{
    return bench::exec(c, QStringLiteral("INSERT INTO estoque (idEstoque, descricao, status) VALUES (1, 'LOJA', 'A'), (2, 'DEPOSITO', 'A'), (3, 'FILIAL', 'A')")) &&
           bench::exec(c, QStringLiteral("INSERT INTO grupo_produtos (idGrupoProduto, descricao, Tipo, SubTipo, tpFracionado, tpRestaurante) VALUES"
                                         " (1, 'MERCEARIA', 'P', '00', 'N', 'N'), (2, 'BEBIDAS', 'P', '04', 'N', 'N')")) &&
           bench::exec(c, QStringLiteral("INSERT INTO marcas (idMarca, descricao) VALUES (1, 'BOA'), (2, 'OUTRA')")) &&
           bench::exec(c, QStringLiteral("INSERT INTO produtos (idProduto, nome, status, idgrupoProduto, idMarca, codBarras, un, valVenda, tpManufatura,"
                                         " cstICMS, pICMS, ncm) SELECT seq, CONCAT('PRODUTO ', seq), 'A', seq % 2 + 1, seq % 2 + 1,"
                                         " CONCAT('789', LPAD(seq, 10, '0')), 'UN', 1 + seq % 97, IF(seq % 3 = 0, 'T', '-'), '00', 18, '22021000'"
                                         " FROM seq_1_to_%1").arg(k.produtos)) &&
           bench::exec(c, QStringLiteral("INSERT INTO produtos_barras (idProduto, codBarras) SELECT (seq * 37) % %1 + 1, CONCAT('599', LPAD(seq, 10, '0'))"
                                         " FROM seq_1_to_%2").arg(k.produtos).arg(k.barras())) &&
           bench::exec(c, QStringLiteral("INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) SELECT p.seq, e.seq, 100"
                                         " FROM seq_1_to_%1 p JOIN seq_1_to_3 e").arg(k.produtos)) &&
           bench::exec(c, QStringLiteral("INSERT INTO cfops (codCfop, estoque) VALUES ('5102', 0), ('1102', 0), ('5949', 1)")) &&
           bench::exec(c, QStringLiteral("INSERT INTO movimentacao (idMovimentacao, stMov, modoMov) SELECT seq, IF(seq % 10 = 0, 'M', 'E'),"
                                         " IF(seq % 4 = 0, 'E', 'S') FROM seq_1_to_%1").arg(k.movimentos())) &&
           bench::exec(c, QStringLiteral("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idProduto, idEstoque, qtde, cancelado, codCfop)"
                                         " SELECT seq, seq % %1 + 1, seq % %2 + 1, seq % 3 + 1, 1 + seq % 5, IF(seq % 50 = 0, 'S', 'N'),"
                                         " ELT(seq % 3 + 1, '5102', '1102', '5949') FROM seq_1_to_%3").arg(k.movimentos()).arg(k.produtos).arg(k.itens())) &&
           bench::exec(c, QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('ESTOQUE', 'CALCULAR_PRODUCAO_PROPRIA', 'S'),"
                                         " ('INFOGERAL', 'IDESTOQUEPADRAOVENDA', '1'), ('INFOGERAL', 'IDPRECOPADRAOVENDA', '0')")) &&
           bench::exec(c, QStringLiteral("ANALYZE TABLE produtos, produtos_barras, produtos_estoque, itens, movimentacao")) && c.Commit();
}

struct Figuras {
    double programa = 0, referencia = 0;           // barcode lookup, 95th percentile (ms)
    double medianaPrograma = 0, medianaReferencia = 0;
    double idasPrograma = 0, idasReferencia = 0;   // round trips per lookup
    double preview = 0, previewReferencia = 0;     // name fragment, medians (ms)
    int linhasPreview = 0, linhasReferencia = 0;
    double janela = 0;                             // of the preview, the list window's construction (ms)
};

// The reference of a barcode lookup: the product row by its own barcode, else by the extra
// barcode and then its id; its stock row and its price row.
class PontoAPonto {
public:
    explicit PontoAPonto(TConexao &c) : p(c.database()), b(c.database()), id(c.database()), e(c.database()), pr(c.database())
    {
        const QString colunas = QStringLiteral("SELECT idProduto, nome, un, codBarras, valVenda, idgrupoProduto, idMarca, ncm, cstICMS, pICMS,"
                                               " cstPIS, pPIS, cstCOFINS, pCOFINS, tpManufatura FROM produtos WHERE ");
        p.prepare(colunas + QStringLiteral("codBarras = ?"));
        b.prepare(QStringLiteral("SELECT idProduto FROM produtos_barras WHERE codBarras = ?"));
        id.prepare(colunas + QStringLiteral("idProduto = ?"));
        e.prepare(QStringLiteral("SELECT estoque FROM produtos_estoque WHERE idProduto = ? AND idEstoque = 1"));
        pr.prepare(QStringLiteral("SELECT valVenda FROM precos WHERE idProduto = ? AND idTabelaPreco = 0"));
    }
    qint64 buscar(const QString &codigo)
    {
        qint64 produto = 0;
        p.addBindValue(codigo);
        if (p.exec() && p.next()) produto = p.value(0).toLongLong();
        p.finish();
        if (produto == 0) {
            b.addBindValue(codigo);
            if (b.exec() && b.next()) {
                id.addBindValue(b.value(0));
                if (id.exec() && id.next()) produto = id.value(0).toLongLong();
                id.finish();
            }
            b.finish();
        }
        for (QSqlQuery *q : {&e, &pr}) {
            q->addBindValue(produto);
            if (q->exec()) while (q->next()) {}
            q->finish();
        }
        return produto;
    }

private:
    QSqlQuery p, b, id, e, pr;
};

// One catalogue in a database of its own, with the lookup's settings read once.
struct Banco {
    Catalogo k;
    std::unique_ptr<TTestDatabase> db;
    std::unique_ptr<PontoAPonto> referencia;
    TEstoque::Configuracao config;
    std::vector<double> tp, tr;
    long long idasP = 0, idasR = 0;
    Figuras f;
};

bool abrir(const QString &socket, Banco &b, QWidget &owner)
{
    b.db = std::make_unique<TTestDatabase>(socket, QStringList{});
    if (!b.db->ok()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(b.db->error()));
        return false;
    }
    if (!carregar(b.db->conexao(), b.k)) return false;
    b.config = TEstoque::GetInstance(&owner, b.db->conexao()).Config();
    b.referencia = std::make_unique<PontoAPonto>(b.db->conexao());
    return true;
}

// One barcode lookup through the program, then through the point selects; false when they differ.
bool buscar(Banco &b, QWidget &owner, int n, bool contar)
{
    TConexao &c = b.db->conexao();
    const QString cod = codigo(b.k, n);
    TContadoresSessao contadores(c);
    QElapsedTimer t;
    t.start();
    TEstoque &e = TEstoque::Preparar(&owner, c, b.config);
    e.TipoVenda = TTipoVenda::tvNFe;
    e.IdOperacao = 1;
    e.IdTabelaPreco = 0;
    const qint64 achado = e.GetSaida(cod)->ID;
    const double dp = double(t.nsecsElapsed()) / 1e6;
    const long long ip = contadores.idasEVoltas();
    contadores.zerar();
    t.restart();
    const qint64 esperado = b.referencia->buscar(cod);
    const double dr = double(t.nsecsElapsed()) / 1e6;
    const long long ir = contadores.idasEVoltas();
    if (achado == 0 || achado != esperado) {
        std::fprintf(stderr, "code %s: program %lld, reference %lld\n", qPrintable(cod), achado, esperado);
        return false;
    }
    if (contar) {
        b.tp.push_back(dp);
        b.tr.push_back(dr);
        b.idasP += ip;
        b.idasR += ir;
    }
    return true;
}

// A name fragment: the lookup list's preview, beside the first ten ids and then their columns.
void fragmento(Banco &b, QWidget &owner)
{
    TConexao &c = b.db->conexao();
    TConsultaProduto::Opcoes o;
    o.tipo = TConsultaProduto::Tipo::SaidaNFe;
    o.idEstoque = 1;
    o.variosEstoques = true;
    o.idOperacao = 1;
    o.codigo = QStringLiteral("PRODUTO 1");
    const TConsultaProduto consulta = TConsultaProduto::montar(o);
    std::vector<double> vp, vr, vj;
    for (int n = 0; n < 21; ++n) {
        QElapsedTimer t;
        t.start();
        TlstAuxiliar lista(&owner, c, false);
        lista.SQL() = consulta.linhas;
        for (const QVariant &v : consulta.parametros) lista.AddParametro(v);
        vj.push_back(double(t.nsecsElapsed()) / 1e6);
        lista.Open();
        vp.push_back(double(t.nsecsElapsed()) / 1e6);
        b.f.linhasPreview = lista.RecordCount();
        t.restart();
        QSqlQuery ids(c.database());
        ids.prepare(QStringLiteral("SELECT idProduto FROM produtos WHERE status = 'A' AND LOCATE(?, nome) > 0 ORDER BY idProduto LIMIT 10"));
        ids.addBindValue(o.codigo);
        QStringList lidos;
        if (ids.exec())
            while (ids.next()) lidos << ids.value(0).toString();
        QSqlQuery linhas(c.database());
        // Their columns, the stock of the location summed from its movements as the preview shows it.
        linhas.prepare(QStringLiteral("SELECT p.*, g.descricao, m.descricao,"
                                      " (SELECT SUM(IF(mv.modoMov = 'E', i.qtde, -i.qtde)) FROM itens i JOIN movimentacao mv"
                                      " ON mv.idMovimentacao = i.idMovimentacao LEFT JOIN cfops c ON c.codCfop = i.codCfop"
                                      " WHERE i.idProduto = p.idProduto AND i.idEstoque = 1 AND mv.stMov = 'E' AND i.cancelado = 'N'"
                                      " AND (c.estoque = 0 OR c.codCfop IS NULL)) AS estoque"
                                      " FROM produtos p JOIN grupo_produtos g ON g.idGrupoProduto = p.idgrupoProduto"
                                      " LEFT JOIN marcas m ON m.idMarca = p.idMarca WHERE p.idProduto IN (%1) ORDER BY p.idProduto")
                           .arg(lidos.join(QLatin1Char(','))));
        b.f.linhasReferencia = 0;
        if (linhas.exec())
            while (linhas.next()) ++b.f.linhasReferencia;
        vr.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    b.f.preview = bench::median(vp);
    b.f.janela = bench::median(vj);
    b.f.previewReferencia = bench::median(vr);
}

bool medir(const QString &socket, int runs, Banco &pequeno, Banco &grande)
{
    TScriptedUser user;   // a lookup that would ask the operator fails the run instead of waiting
    QWidget owner;
    bMultiEstoque = true;
    TEstoque::DeleteInstance();
    if (!abrir(socket, pequeno, owner) || !abrir(socket, grande, owner)) return false;
    // Both catalogues alternated, program and reference in turn, so that all four see the same
    // machine; the first rounds warm the caches.
    for (int n = 0; n < runs + 20; ++n)
        for (Banco *b : {&pequeno, &grande})
            if (!buscar(*b, owner, n, n >= 20)) return false;
    for (Banco *b : {&pequeno, &grande}) {
        b->f.programa = percentil95(b->tp);
        b->f.referencia = percentil95(b->tr);
        b->f.idasPrograma = double(b->idasP) / double(b->tp.size());
        b->f.idasReferencia = double(b->idasR) / double(b->tr.size());
        b->f.medianaPrograma = bench::median(b->tp);
        b->f.medianaReferencia = bench::median(b->tr);
        fragmento(*b, owner);
    }
    TEstoque::DeleteInstance();
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("MAVOPDV_SOURCE_DIR")) qputenv("MAVOPDV_SOURCE_DIR", MAVOPDV_SOURCE_DIR_DEFAULT);
    QApplication app(argc, argv);
    QString socket;
    int runs = 300;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--socket")) socket = args[++i];
        else if (args[i] == QLatin1String("--runs")) runs = std::max(20, args[++i].toInt());
    }
    std::unique_ptr<bench::PrivateServer> server;
    if (!bench::serverFor(socket, server)) return 1;
    // Loading a million movement items can outlast a read's usual bound on a busy machine.
    TConexao::Limites limites = TConexao::limites();
    limites.lerS = limites.escreverS = 600;
    limites.ociosaS = 900;
    TConexao::SetLimites(limites);
    Banco pequeno{{10000}}, grande{{100000}};
    if (!medir(socket, runs, pequeno, grande)) return 1;
    const Figuras &p = pequeno.f, &g = grande.f;
    std::printf("barcode lookup, %d each (ms)        program p95 (median)   point selects p95 (median)   ratio of p95 (goal <= 5x)\n", runs);
    std::printf("  10 000 products                   %7.2f (%5.2f)         %7.2f (%5.2f)               %5.2f\n", p.programa, p.medianaPrograma,
                p.referencia, p.medianaReferencia, p.referencia > 0 ? p.programa / p.referencia : 0.0);
    std::printf("  100 000 products                  %7.2f (%5.2f)         %7.2f (%5.2f)               %5.2f\n", g.programa, g.medianaPrograma,
                g.referencia, g.medianaReferencia, g.referencia > 0 ? g.programa / g.referencia : 0.0);
    std::printf("  100 000 beside 10 000 products, p95: %.2fx (goal <= 1.3x); the point selects: %.2fx\n",
                p.programa > 0 ? g.programa / p.programa : 0.0, p.referencia > 0 ? g.referencia / p.referencia : 0.0);
    std::printf("  round trips per lookup: program %.1f (goal <= 4), point selects %.1f\n", g.idasPrograma, g.idasReferencia);
    std::printf("name fragment \"PRODUTO 1\", preview, median of 21 (ms)   program   first ten ids + columns   ratio (goal <= 1.5x)\n");
    std::printf("  10 000 products:  %d rows / %d rows                       %7.2f   %7.2f                   %5.2f\n", p.linhasPreview,
                p.linhasReferencia, p.preview, p.previewReferencia, p.previewReferencia > 0 ? p.preview / p.previewReferencia : 0.0);
    std::printf("  100 000 products: %d rows / %d rows                       %7.2f   %7.2f                   %5.2f\n", g.linhasPreview,
                g.linhasReferencia, g.preview, g.previewReferencia, g.previewReferencia > 0 ? g.preview / g.previewReferencia : 0.0);
    std::printf("  of the program's preview, the list window's construction: %.2f ms / %.2f ms\n", p.janela, g.janela);
    return 0;
}
