// bench_cash [--runs N]
// The balance of one register's open shift (10,000 cash-book rows among 200,000 rows of other
// registers) through TControleCaixa::LimiteSangriaDespesa, beside one bare indexed aggregate
// SELECT over the same rows, in the same run on a private server. Prints medians and the ratio
// (goal: at most 2x).
#include "BenchServer.h"
#include "cash/ControleCaixa.h"
#include "core/UserInteraction.h"

#include <QApplication>
#include <QElapsedTimer>

// Sets up a throwaway database and times two ways of getting one register's balance, one right
// after the other in each round. The steps depend on each other: the server must run before the
// admin connection can create the database, the second connection opens inside that database, and
// the schema must be loaded before the rows go in. Any of these steps that fails ends the program
// with 1 before anything is timed. Each round gives one time to each series, and the medians of
// the two series are compared at the end.
int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is being built, so this must come first; it
    // lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 15;
    const QStringList args = app.arguments();
    // The loop stops one short of the end so that args[++i] exists; a trailing --runs without a
    // value is ignored. Text that is not a number converts to 0 and is raised to 1.
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--runs")) runs = std::max(1, args[++i].toInt());

    // Declared before the connections, so it is destroyed after them and the server stops only
    // once they are gone.
    bench::PrivateServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "could not start a private MariaDB server\n");
        return 1;
    }
    TConexao::Params p;
    p.socket = server.socket();
    p.user = benchDbUser();
    TConexao admin;
    if (!admin.open(p) || !bench::exec(admin, QStringLiteral("CREATE DATABASE bench_cash"))) return 1;
    p.database = QStringLiteral("bench_cash");
    TConexao c;
    if (!c.open(p)) return 1;
    // The schema of the program: the cash tables and the index the balance reads by.
    QProcess load;
    load.setStandardInputFile(QStringLiteral(MAVOPDV_SOURCE_DIR_DEFAULT "/db/schema.d/40_cash.sql"));
    load.start(QStringLiteral("mysql"), {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + p.socket,
                                         QStringLiteral("-u") + benchDbUser(), QStringLiteral("bench_cash")});
    if (!load.waitForFinished(60000) || load.exitCode() != 0) return 1;
    // The && chain stops at the first statement that fails. The filler rows go to registers 2 to
    // 21 (2 + seq MOD 20), so register 1 holds only the second batch, whose ids start at 200001.
    // There, seq 7 becomes a 'D' of 0.70 under 'DESP' at 06:00:07, and the last row falls at
    // 08:46:40.
    const bool dados =
        bench::exec(c, QStringLiteral("INSERT INTO caixas VALUES (1, 'CAIXA 01')")) &&
        bench::exec(c, QStringLiteral("INSERT INTO acesso_operadores (idOperador, login) VALUES (5, 'ANA')")) &&
        bench::exec(c, QStringLiteral("INSERT INTO entrada_operadores (idEntradaOperador, idCaixa, idOprAbertura, dtHrEntrada) "
                                      "VALUES (1, 1, 5, '2026-12-15 06:00:00')")) &&
        // 200,000 rows of 20 other registers, then 10,000 rows of the shift of register 1.
        bench::exec(c, QStringLiteral("INSERT INTO livro_caixa (idLivroCaixa, dtLancamento, tipo, valor, codTipoPg, historico, "
                                      "codContasCaixa, idCaixa) SELECT seq, '2026-12-01 08:00:00' + INTERVAL (seq MOD 20000) MINUTE, "
                                      "IF(seq MOD 5 = 0, 'D', 'C'), (seq MOD 997) / 10, '01', 'VENDA', 'VENDAS', 2 + seq MOD 20 "
                                      "FROM seq_1_to_200000")) &&
        bench::exec(c, QStringLiteral("INSERT INTO livro_caixa (idLivroCaixa, dtLancamento, tipo, valor, codTipoPg, historico, "
                                      "codContasCaixa, idCaixa) SELECT 200000 + seq, '2026-12-15 06:00:00' + INTERVAL seq SECOND, "
                                      "IF(seq MOD 7 = 0, 'D', 'C'), (seq MOD 991) / 10, '01', 'VENDA', "
                                      "ELT(1 + seq MOD 4, 'VENDAS', 'SAN', 'SUP', 'DESP'), 1 FROM seq_1_to_10000")) &&
        bench::exec(c, QStringLiteral("INSERT INTO configuracoes VALUES ('INFOGERAL', 'CODCONTASCAIXASANGRIA', 'SAN'), "
                                      "('INFOGERAL', 'CODCONTASCAIXASUPRIMENTO', 'SUP')")) &&
        bench::exec(c, QStringLiteral("COMMIT")) && bench::exec(c, QStringLiteral("ANALYZE TABLE livro_caixa"));
    if (!dados) return 1;

    TControleCaixa *cc = TControleCaixa::GetInstance(&c);
    std::vector<double> tPrograma, tBare;
    Currency saldo;
    double bare = 0;
    for (int r = 0; r < runs + 1; ++r) {
        QElapsedTimer t;
        t.start();
        QSqlQuery q(c.database());
        // Credits add and debits subtract. The range starts at the shift's opening time and ends
        // well after the last inserted row, so it takes in all 10,000 rows.
        q.exec(QStringLiteral("SELECT SUM(IF(tipo = 'C', valor, -valor)) FROM livro_caixa WHERE idCaixa = 1 "
                              "AND dtLancamento BETWEEN '2026-12-15 06:00:00' AND '2026-12-31 00:00:00'"));
        if (q.next()) bare = q.value(0).toDouble();
        const double b = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        saldo = cc->LimiteSangriaDespesa(QString(), 1);
        const double e = double(t.nsecsElapsed()) / 1e6;
        if (r > 0) {   // the first run warms the caches
            tBare.push_back(b);
            tPrograma.push_back(e);
        }
    }
    const double b = bench::median(tBare), e = bench::median(tPrograma);
    std::printf("register balance over 10,000 of 210,000 cash-book rows, %d runs (median)\n", runs);
    std::printf("  bare indexed aggregate SELECT : %8.2f ms (sum %.2f)\n", b, bare);
    std::printf("  LimiteSangriaDespesa          : %8.2f ms (balance %s)\n", e, qPrintable(saldo.toString(2)));
    std::printf("  ratio                         : %8.2fx (goal <= 2x)\n", e / b);
    // The instance was given a pointer to c, so it is released while c still exists.
    TControleCaixa::DeleteInstance();
    return 0;
}
