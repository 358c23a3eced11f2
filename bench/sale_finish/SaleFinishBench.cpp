// bench_sale_finish [--runs N] [--socket S]
// TVenda::PreFinalizar(NFCe) of a 20-item counter sale paid by credit card (sale, items,
// movement with its number and key, movement items, the receivable and the card fee), then
// the commit; beside the very rows it wrote inserted again by one key and one bound INSERT
// per row, in one transaction, in the same run on the same server. Prints the medians and the
// ratio (goal: at most 3x).
#include "BenchServer.h"
#include "core/Clock.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/Venda.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlRecord>
#include <memory>

namespace {

constexpr int kItens = 20;

std::unique_ptr<TVenda> novaVenda(TConexao &c)
{
    auto venda = std::make_unique<TVenda>(&c, TModoVenda::VendaBalcao);
    for (int i = 0; i < kItens; ++i) {
        auto it = std::make_unique<TItemVendaDto>();
        it->IdProduto = 1 + i;
        it->Nome = QStringLiteral("PRODUTO %1").arg(1 + i);
        it->Tipo = QStringLiteral("P");
        it->Un = QStringLiteral("UN");
        it->IdEstoque = 1;
        it->Qtde = Currency(1 + i % 3);
        it->ValUn = Currency::fromRaw(123450 + 100 * i);
        venda->AddItem(std::move(it));
    }
    auto cartao = std::make_shared<TFormaPgtoDto>();
    cartao->CodTipoPg = QStringLiteral("03");
    cartao->SetTipoNFCe(TTipoNFCe::CartaoCredito);
    cartao->Tipo = TTipoFormaPgto::Entrada;
    cartao->Valor = venda->GetDados()->GetTotal(true, true, true);
    cartao->IdMaquineta = 1;
    cartao->IdBandeira = 1;
    auto lista = std::make_shared<TListaFormaPgto>();
    lista->Add(cartao);
    venda->SetPagamento(lista);
    return venda;
}

// The rows one finished sale wrote, read back (not timed) table by table.
struct Tabela {
    QString nome;
    QString chave;
    QList<QSqlRecord> linhas;
};

QList<QSqlRecord> ler(TConexao &c, const QString &sql, qint64 id)
{
    QList<QSqlRecord> r;
    QSqlQuery q(c.database());
    q.prepare(sql);
    q.addBindValue(id);
    if (!q.exec()) std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    while (q.next()) r << q.record();
    return r;
}

std::vector<Tabela> escrito(TConexao &c, qint64 idVenda, qint64 idMov)
{
    return {
        {QStringLiteral("vendas"), QStringLiteral("idVenda"), ler(c, QStringLiteral("SELECT * FROM vendas WHERE idVenda = ?"), idVenda)},
        {QStringLiteral("itens_vendas"), QStringLiteral("idVendaItem"),
         ler(c, QStringLiteral("SELECT * FROM itens_vendas WHERE idVenda = ?"), idVenda)},
        {QStringLiteral("movimentacao"), QStringLiteral("idMovimentacao"),
         ler(c, QStringLiteral("SELECT * FROM movimentacao WHERE idMovimentacao = ?"), idMov)},
        {QStringLiteral("itens"), QStringLiteral("idMovimentacaoItem"),
         ler(c, QStringLiteral("SELECT * FROM itens WHERE idMovimentacao = ?"), idMov)},
        {QStringLiteral("contas"), QStringLiteral("idConta"),
         ler(c, QStringLiteral("SELECT * FROM contas WHERE tpOrigem = 'MOV' AND idOrigem = ?"), idMov)},
    };
}

// The reference: the same rows, one key and one bound INSERT each, one commit. The new rows
// hang together like the program's: the items under the new sale and movement, the
// receivables under the new movement.
bool referencia(TConexao &c, const std::vector<Tabela> &tabelas)
{
    QHash<QString, QVariant> novos;   // key column -> the new row's key (one sale, one movement)
    QSqlQuery k(c.database());
    k.prepare(QStringLiteral("SELECT getId(?)"));
    for (const Tabela &t : tabelas) {
        if (t.linhas.isEmpty()) continue;
        QSqlQuery q(c.database());
        if (!bench::prepararInsercao(q, t.nome, t.linhas.first())) return false;
        for (const QSqlRecord &linha : t.linhas) {
            k.addBindValue(t.nome);
            if (!k.exec() || !k.next()) return false;
            const QVariant id = k.value(0);
            novos.insert(t.chave, id);
            for (int i = 0; i < linha.count(); ++i) {
                const QString coluna = linha.fieldName(i);
                if (coluna == t.chave) q.addBindValue(id);
                else if (novos.contains(coluna)) q.addBindValue(novos.value(coluna));
                else if (coluna == QLatin1String("idOrigem")) q.addBindValue(novos.value(QStringLiteral("idMovimentacao")));
                else q.addBindValue(linha.value(i));
            }
            if (!q.exec()) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(t.nome), qPrintable(q.lastError().text()));
                return false;
            }
        }
    }
    return c.Commit();
}

// Statements this session has sent so far.
long long perguntas(TConexao &c)
{
    QSqlQuery q(c.database());
    return q.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'")) && q.next() ? q.value(1).toLongLong() : 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("MAVOPDV_SOURCE_DIR")) qputenv("MAVOPDV_SOURCE_DIR", MAVOPDV_SOURCE_DIR_DEFAULT);
    QApplication app(argc, argv);
    QString socket;
    int runs = 15;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--socket")) socket = args[++i];
        else if (args[i] == QLatin1String("--runs")) runs = std::max(1, args[++i].toInt());
    }
    // A server of its own unless one is given; stopped after every connection is closed.
    std::unique_ptr<bench::PrivateServer> server;
    if (!bench::serverFor(socket, server)) return 1;

    int rc = 1;
    {
        TTestDatabase db(socket, {});
        if (!db.ok()) {
            std::fprintf(stderr, "no database: %s\n", qPrintable(db.error()));
            return 1;
        }
        TConexao &c = db.conexao();
        const bool dados =
            bench::exec(c, QStringLiteral("INSERT INTO produtos (idProduto, nome, tpManufatura, cstICMS, pICMS, cstPIS, pPIS, "
                                          "cstCOFINS, pCOFINS, cstIPI, codCfop, un, ncm) SELECT seq, CONCAT('PRODUTO ', seq), 'T', "
                                          "'00', 18, '01', 1.65, '01', 7.6, '99', '5102', 'UN', '09012100' FROM seq_1_to_%1").arg(kItens)) &&
            bench::exec(c, QStringLiteral("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('03', 'CARTAO CREDITO', 'S', 3)")) &&
            bench::exec(c, QStringLiteral("INSERT INTO pessoas (idPessoa, razaoSocial) VALUES (50, 'CREDENCIADORA')")) &&
            bench::exec(c, QStringLiteral("INSERT INTO maquineta_pos (idMaquinetaPos, descricao, idFinanceira) VALUES (1, 'POS 1', 50)")) &&
            bench::exec(c, QStringLiteral("INSERT INTO bandeiras_taxas (idMaquinetaPOS, idBandeira, debito, cred01) VALUES (1, 1, 1.5, 2.99)")) &&
            bench::exec(c, QStringLiteral("INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'NFCE', 'NFCe', 1, 0, 999999)")) &&
            bench::exec(c, QStringLiteral("INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01.001'),"
                                          " ('INFOGERAL', 'CODCONTASCAIXATAXACARTAO', '2.01.001')")) &&
            c.Commit();
        if (!dados) return 1;
        TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false});
        TMovimentacaoBlo::SetEmpresa({QStringLiteral("3550308"), QStringLiteral("12.345.678/0001-95"), 2, 3});

        std::vector<double> tPrograma, tReferencia;
        size_t linhas = 0;
        long long sPrograma = 0, sReferencia = 0;
        for (int r = 0; r < runs + 1; ++r) {
            auto venda = novaVenda(c);
            const long long q0 = perguntas(c);
            QElapsedTimer t;
            t.start();
            const TReturnBoolean f = venda->PreFinalizar(TTipoEmissaoDocumento::NFCe);
            const bool ok = !f.HasError && c.Commit();
            const double e = double(t.nsecsElapsed()) / 1e6;
            sPrograma = perguntas(c) - q0 - 1;
            if (!ok) {
                std::fprintf(stderr, "PreFinalizar: %s\n", qPrintable(f.Mensage));
                return 1;
            }
            const std::vector<Tabela> tabelas = escrito(c, venda->GetDados()->IdVenda, venda->GetIdMovimentacao());
            c.Commit();
            linhas = 0;
            for (const Tabela &tb : tabelas) linhas += size_t(tb.linhas.size());
            const long long q1 = perguntas(c);
            t.restart();
            if (!referencia(c, tabelas)) return 1;
            const double b = double(t.nsecsElapsed()) / 1e6;
            sReferencia = perguntas(c) - q1 - 1;
            if (r > 0) {   // the first run warms the caches
                tPrograma.push_back(e);
                tReferencia.push_back(b);
            }
        }
        const double e = bench::median(tPrograma), b = bench::median(tReferencia);
        std::printf("PreFinalizar of a %d-item NFC-e paid by card (%zu rows), median of %d: %.2f ms; "
                    "the same rows by bound INSERTs: %.2f ms; ratio %.2f (goal <= 3.00)\n",
                    kItens, linhas, runs, e, b, b > 0 ? e / b : 0.0);
        std::printf("statements per sale: program %lld, reference %lld\n", sPrograma, sReferencia);
        rc = 0;
    }
    return rc;
}
