// bench_sale_finish [--runs N] [--socket S]
// TVenda::PreFinalizar(NFCe) of counter sales of 5, 20 and 100 items paid by credit card (sale,
// items, movement with its number and key, movement items, the receivable and the card fee),
// then the commit; beside the least work that writes the very same rows, in the same run on the
// same server: the settings and the products' tax rows read once each, the numbering row locked
// and moved on, every key from one statement, one multi-row INSERT per table and the commit.
// Prints the medians, their ratio (goal: at most 1.5x) and the statements and round trips of each
// (the server's counters; goal: the program's round trips at most 2x the reference's at every size).
// Then the throughput of 20-item sales finished by one station and by eight at once (goal: eight
// at least 5x one).
#include "BenchServer.h"
#include "core/Clock.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/Venda.h"
#include "support/ContadoresSessao.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlRecord>
#include <atomic>
#include <thread>
#include <memory>

namespace {

constexpr int kProdutos = 100;

std::unique_ptr<TVenda> novaVenda(TConexao &c, int itens)
{
    auto venda = std::make_unique<TVenda>(&c, TModoVenda::VendaBalcao);
    for (int i = 0; i < itens; ++i) {
        auto it = std::make_unique<TItemVendaDto>();
        it->IdProduto = 1 + i % kProdutos;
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

// The reference: the same rows with new keys, the least statements that write them. The new rows
// hang together like the program's: the items under the new sale and movement, the receivables
// under the new movement.
bool referencia(TConexao &c, const std::vector<Tabela> &tabelas, int itens)
{
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    const auto rodar = [&](const QString &sql, const QVariantList &valores = {}) {
        if (!q.prepare(sql)) return false;
        for (const QVariant &v : valores) q.addBindValue(v);
        if (q.exec()) return true;
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql.left(200)), qPrintable(q.lastError().text()));
        return false;
    };
    // The settings and the products' tax rows, once each.
    if (!rodar(QStringLiteral("SELECT grupo, chave, valor FROM configuracoes WHERE grupo IN ('INFOGERAL', 'NFCE')"))) return false;
    while (q.next()) {}
    QStringList marcas;
    QVariantList ids;
    for (int i = 0; i < itens; ++i) {
        marcas << QStringLiteral("?");
        ids << 1 + i % kProdutos;
    }
    if (!rodar(QStringLiteral("SELECT idProduto, codCfop, cstICMS, pICMS, cstPIS, pPIS, cstCOFINS, pCOFINS, cstIPI, pIPI FROM produtos"
                              " WHERE idProduto IN (%1)").arg(marcas.join(QStringLiteral(", "))), ids))
        return false;
    while (q.next()) {}
    // The numbering row, locked and moved on.
    if (!rodar(QStringLiteral("SELECT idAidf, ultimoNumero FROM aidfs WHERE especie = 'NFCe' AND COALESCE(ultimoNumero, 0) < numFinal"
                              " ORDER BY serie LIMIT 1 FOR UPDATE")) || !q.next())
        return false;
    const QVariant aidf = q.value(0);
    if (!rodar(QStringLiteral("UPDATE aidfs SET ultimoNumero = ultimoNumero + 1 WHERE idAidf = ?"), {aidf})) return false;
    // Every key in one statement, in table order.
    QStringList pedidos;
    int maior = 0;
    for (const Tabela &t : tabelas) {
        if (t.linhas.isEmpty()) continue;
        pedidos << QStringLiteral("SELECT '%1' AS t, %2 AS k, %3 AS o").arg(t.nome).arg(t.linhas.size()).arg(pedidos.size());
        maior = std::max(maior, int(t.linhas.size()));
    }
    if (!rodar(QStringLiteral("WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                              " SELECT x.t, getId(x.t) FROM (%2) x JOIN n ON n.i <= x.k ORDER BY x.o, n.i")
                   .arg(maior)
                   .arg(pedidos.join(QStringLiteral(" UNION ALL ")))))
        return false;
    QHash<QString, QVariantList> chaves;
    while (q.next()) chaves[q.value(0).toString()] << q.value(1);
    // One multi-row INSERT per table.
    QHash<QString, QVariant> novos;   // key column -> the new row's key (one sale, one movement)
    for (const Tabela &t : tabelas) {
        if (t.linhas.isEmpty()) continue;
        const QVariantList &k = chaves.value(t.nome);
        if (k.size() != t.linhas.size()) return false;
        QStringList colunas, linhas;
        for (int i = 0; i < t.linhas.first().count(); ++i) colunas << QStringLiteral("`%1`").arg(t.linhas.first().fieldName(i));
        const QString marca = QLatin1Char('(') + QStringList(colunas.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
        QVariantList valores;
        for (int r = 0; r < t.linhas.size(); ++r) {
            const QSqlRecord &linha = t.linhas.at(r);
            linhas << marca;
            for (int i = 0; i < linha.count(); ++i) {
                const QString coluna = linha.fieldName(i);
                if (coluna == t.chave) valores << k.at(r);
                else if (novos.contains(coluna)) valores << novos.value(coluna);
                else if (coluna == QLatin1String("idOrigem")) valores << novos.value(QStringLiteral("idMovimentacao"));
                else valores << linha.value(i);
            }
        }
        novos.insert(t.chave, k.first());
        if (!rodar(QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(t.nome, colunas.join(QStringLiteral(", ")), linhas.join(QStringLiteral(", "))),
                   valores))
            return false;
    }
    return c.Commit();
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
                                          "'00', 18, '01', 1.65, '01', 7.6, '99', '5102', 'UN', '09012100' FROM seq_1_to_%1").arg(kProdutos)) &&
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

        std::printf("PreFinalizar of an NFC-e paid by card, median of %d       program   least for the same rows   ratio (goal <= 1.5x)\n", runs);
        for (int itens : {5, 20, 100}) {
            std::vector<double> tPrograma, tReferencia;
            size_t linhas = 0;
            long long sPrograma = 0, sReferencia = 0, iPrograma = 0, iReferencia = 0;
            for (int r = 0; r < runs + 1; ++r) {
                auto venda = novaVenda(c, itens);
                TContadoresSessao contadores(c);
                QElapsedTimer t;
                t.start();
                const TReturnBoolean f = venda->PreFinalizar(TTipoEmissaoDocumento::NFCe);
                const bool ok = !f.HasError && c.Commit();
                const double e = double(t.nsecsElapsed()) / 1e6;
                sPrograma = contadores.comandos();
                iPrograma = contadores.idasEVoltas();
                if (!ok) {
                    std::fprintf(stderr, "PreFinalizar: %s\n", qPrintable(f.Mensage));
                    return 1;
                }
                const std::vector<Tabela> tabelas = escrito(c, venda->GetDados()->IdVenda, venda->GetIdMovimentacao());
                c.Commit();
                linhas = 0;
                for (const Tabela &tb : tabelas) linhas += size_t(tb.linhas.size());
                contadores.zerar();
                t.restart();
                if (!referencia(c, tabelas, itens)) return 1;
                const double b = double(t.nsecsElapsed()) / 1e6;
                sReferencia = contadores.comandos();
                iReferencia = contadores.idasEVoltas();
                if (r > 0) {   // the first run warms the caches
                    tPrograma.push_back(e);
                    tReferencia.push_back(b);
                }
            }
            const double e = bench::median(tPrograma), b = bench::median(tReferencia);
            std::printf("  %3d items (%3zu rows)                                   %7.2f ms   %7.2f ms                %5.2f\n", itens, linhas, e, b,
                        b > 0 ? e / b : 0.0);
            std::printf("      statements: program %lld, reference %lld; round trips: program %lld, reference %lld, ratio %.2f (goal <= 2x)\n",
                        sPrograma, sReferencia, iPrograma, iReferencia, iReferencia > 0 ? double(iPrograma) / double(iReferencia) : 0.0);
        }

        // Throughput: 20-item sales finished and committed per second by one station, then by
        // eight at once, each on a connection and thread of its own (they share the numbering).
        const auto vazao = [&](int estacoes, int vendas) {
            std::atomic<int> falhas{0};
            std::vector<std::thread> fios;
            QElapsedTimer relogio;
            relogio.start();
            for (int e = 0; e < estacoes; ++e)
                fios.emplace_back([&, e] {
                    TConexao conexao(QStringLiteral("estacao%1").arg(e));
                    if (!conexao.open(db.params())) {
                        ++falhas;
                        return;
                    }
                    for (int n = 0; n < vendas; ++n) {
                        auto venda = novaVenda(conexao, 20);
                        const TReturnBoolean f = venda->PreFinalizar(TTipoEmissaoDocumento::NFCe);
                        if (f.HasError || !conexao.Commit()) {
                            ++falhas;
                            conexao.Rollback();
                        }
                    }
                });
            for (std::thread &f : fios) f.join();
            const double segundos = double(relogio.nsecsElapsed()) / 1e9;
            if (falhas > 0) std::fprintf(stderr, "%d of %d finishings failed\n", falhas.load(), estacoes * vendas);
            return double(estacoes * vendas - falhas) / segundos;
        };
        const int vendas = std::max(5, runs * 2);
        const double uma = vazao(1, vendas), oito = vazao(8, vendas);
        std::printf("throughput of 20-item sales: one station %.1f/s, eight stations %.1f/s; ratio %.2f (goal >= 5x)\n", uma, oito,
                    uma > 0 ? oito / uma : 0.0);
        rc = 0;
    }
    return rc;
}
