// bench_product_lookup [--socket PATH] [--runs N]
#include "BenchServer.h"
#include "core/Globais.h"
#include "core/UserInteraction.h"
#include "counter/ConsultaProduto.h"
#include "counter/Estoque.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {
constexpr int kProdutos = 100000, kBarras = 20000, kItens = 1000000, kMovimentos = 10000;

TConexao *g_con = nullptr;
QWidget *g_owner = nullptr;
std::vector<double> g_programa, g_referencia;

// The barcode of the n-th lookup: four in five a product's own, one in five an extra one.
QString codigo(int n)
{
    const int id = (n * 7919) % kProdutos + 1;
    if (n % 5 == 4) return QStringLiteral("599%1").arg((n * 104729) % kBarras + 1, 10, 10, QLatin1Char('0'));
    return QStringLiteral("789%1").arg(id, 10, 10, QLatin1Char('0'));
}

TConsultaProduto::Opcoes opcoes(const QString &c)
{
    TConsultaProduto::Opcoes o;
    o.tipo = TConsultaProduto::Tipo::SaidaNFe;
    o.idEstoque = 1;
    o.idTabelaPreco = 0;
    o.variosEstoques = true;
    o.idOperacao = 1;
    o.codigo = c;
    return o;
}

double percentil95(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
}

void programa(benchmark::State &st)
{
    int n = 0;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        TEstoque &e = TEstoque::GetInstance(g_owner, *g_con);
        e.TipoVenda = TTipoVenda::tvNFe;
        e.IdOperacao = 1;
        auto p = e.GetSaida(codigo(n++));
        benchmark::DoNotOptimize(p->ID);
        g_programa.push_back(t.nsecsElapsed() / 1e6);
        if (p->ID == 0) st.SkipWithError("product not found");
    }
}

// The list's own statement as it reaches the server: its values, then the pattern in every "%%",
// at most 10 rows.
void referencia(benchmark::State &st)
{
    int n = 0;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        const TConsultaProduto c = TConsultaProduto::montar(opcoes(codigo(n++)));
        QString sql = c.linhas.join(QLatin1Char('\n')) + QStringLiteral("\nLIMIT 10");
        const int padroes = int(sql.count(QLatin1String("\"%%\"")));
        sql.replace(QLatin1String("\"%%\""), QLatin1String("?"));
        QSqlQuery q(g_con->database());
        q.setForwardOnly(true);
        q.prepare(sql);
        for (const QVariant &v : c.parametros) q.addBindValue(v);
        for (int i = 0; i < padroes; ++i) q.addBindValue(QStringLiteral("%%"));
        if (!q.exec()) st.SkipWithError(qPrintable(q.lastError().text()));
        int linhas = 0;
        while (q.next()) ++linhas;
        benchmark::DoNotOptimize(linhas);
        g_referencia.push_back(t.nsecsElapsed() / 1e6);
    }
}

bool carregar(TConexao &c)
{
    return bench::exec(c, QStringLiteral("INSERT INTO estoque (idEstoque, descricao, status) VALUES (1, 'LOJA', 'A'), (2, 'DEPOSITO', 'A'), (3, 'FILIAL', 'A')")) &&
           bench::exec(c, QStringLiteral("INSERT INTO grupo_produtos (idGrupoProduto, descricao, Tipo, SubTipo, tpFracionado, tpRestaurante) VALUES"
                                         " (1, 'MERCEARIA', 'P', '00', 'N', 'N'), (2, 'BEBIDAS', 'P', '04', 'N', 'N')")) &&
           bench::exec(c, QStringLiteral("INSERT INTO marcas (idMarca, descricao) VALUES (1, 'BOA'), (2, 'OUTRA')")) &&
           bench::exec(c, QStringLiteral("INSERT INTO produtos (idProduto, nome, status, idgrupoProduto, idMarca, codBarras, un, valVenda, tpManufatura,"
                                         " cstICMS, pICMS, ncm) SELECT seq, CONCAT('PRODUTO ', seq), 'A', seq % 2 + 1, seq % 2 + 1,"
                                         " CONCAT('789', LPAD(seq, 10, '0')), 'UN', 1 + seq % 97, IF(seq % 3 = 0, 'T', '-'), '00', 18, '22021000'"
                                         " FROM seq_1_to_%1").arg(kProdutos)) &&
           bench::exec(c, QStringLiteral("INSERT INTO produtos_barras (idProduto, codBarras) SELECT (seq * 37) % %1 + 1, CONCAT('599', LPAD(seq, 10, '0'))"
                                         " FROM seq_1_to_%2").arg(kProdutos).arg(kBarras)) &&
           bench::exec(c, QStringLiteral("INSERT INTO produtos_estoque (idProduto, idEstoque, estoque) SELECT p.seq, e.seq, 100"
                                         " FROM seq_1_to_%1 p JOIN seq_1_to_3 e").arg(kProdutos)) &&
           bench::exec(c, QStringLiteral("INSERT INTO cfops (codCfop, estoque) VALUES ('5102', 0), ('1102', 0), ('5949', 1)")) &&
           bench::exec(c, QStringLiteral("INSERT INTO movimentacao (idMovimentacao, stMov, modoMov) SELECT seq, IF(seq % 10 = 0, 'M', 'E'),"
                                         " IF(seq % 4 = 0, 'E', 'S') FROM seq_1_to_%1").arg(kMovimentos)) &&
           bench::exec(c, QStringLiteral("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idProduto, idEstoque, qtde, cancelado, codCfop)"
                                         " SELECT seq, seq % %1 + 1, seq % %2 + 1, seq % 3 + 1, 1 + seq % 5, IF(seq % 50 = 0, 'S', 'N'),"
                                         " ELT(seq % 3 + 1, '5102', '1102', '5949') FROM seq_1_to_%3").arg(kMovimentos).arg(kProdutos).arg(kItens)) &&
           bench::exec(c, QStringLiteral("INSERT INTO configuracoes (grupo, chave, valor) VALUES ('ESTOQUE', 'CALCULAR_PRODUCAO_PROPRIA', 'S'),"
                                         " ('INFOGERAL', 'IDESTOQUEPADRAOVENDA', '1'), ('INFOGERAL', 'IDPRECOPADRAOVENDA', '0')")) &&
           bench::exec(c, QStringLiteral("ANALYZE TABLE produtos, produtos_barras, produtos_estoque, itens, movimentacao")) && c.Commit();
}
}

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
    {
        TTestDatabase db(socket, {});
        if (!db.ok()) {
            std::fprintf(stderr, "no database: %s\n", qPrintable(db.error()));
            return 1;
        }
        if (!carregar(db.conexao())) return 1;
        TScriptedUser user;   // a lookup that would ask the operator fails the run instead of waiting
        QWidget owner;
        g_con = &db.conexao();
        g_owner = &owner;
        bMultiEstoque = true;
        benchmark::Initialize(&argc, argv);
        // Alternated rounds, so that both see the same server state.
        for (int r = 0; r < 2; ++r) {
            benchmark::RegisterBenchmark("TEstoque::GetSaida", programa)->Iterations(runs / 2)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("bare QSqlQuery", referencia)->Iterations(runs / 2)->Unit(benchmark::kMillisecond);
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        TEstoque::DeleteInstance();
        const double p = percentil95(g_programa), b = percentil95(g_referencia);
        std::printf("\nGetSaida by barcode, 95th percentile: %.2f ms; bare statement: %.2f ms; ratio %.2f"
                    " (goal: within 200 ms and at most 1.5x)\n", p, b, b > 0 ? p / b : 0.0);
    }
    return 0;
}
