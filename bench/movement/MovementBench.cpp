// Saving a 50-line NFC-e movement beside the same rows written by one getId and one bound
// INSERT per row in one transaction (same run, same server), and 8 stations taking numbers
// of one series in parallel. Start the test server first:
//   tools/mariadb/mariadb-local.sh start <build>/testdb
#include "core/Clock.h"
#include "sale/MovimentacaoBlo.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

namespace {

void exec(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    q.exec(sql);
}

// Rebuilds the whole movement in b, starting from Clear, so nothing of the previous save is
// carried over. It runs before the timer starts, so building the rows is not charged to Gravar.
// Each line is 2 x 10.5 = 21.
void preparar(TMovimentacaoBlo &b, int linhas)
{
    b.Clear();
    b.SetTipo(TTipoNota::tnNFCe);
    TMovimentacao &m = b.Registro();
    m.DtEmissao = QDate(2027, 3, 15);
    m.HrEmissao = QTime(14, 5, 9);
    for (int i = 0; i < linhas; ++i) {
        auto l = std::make_unique<TItemMovimentacaoDto>();
        l->IdItem = i + 1;
        l->IdProduto = 1;
        l->Qtde = Currency(2);
        l->ValUn = Currency::parse(QStringLiteral("10.5"));
        l->Subtotal = Currency(21);
        // The list takes ownership of the item, and l is empty afterwards.
        m.Itens.Add(std::move(l));
    }
}

// The reference: one getId and one bound INSERT per row.
void referencia(TConexao &c, int linhas)
{
    // Each call is a round trip of its own: a movement of 50 lines costs 51 of them, one for the
    // header and one per item, besides the inserts.
    auto id = [&](const char *t) {
        QSqlQuery q(c.database());
        q.prepare(QStringLiteral("SELECT getId(?)"));
        q.addBindValue(QString::fromLatin1(t));
        q.exec();
        q.next();
        return q.value(0).toLongLong();
    };
    // Taken first because each item row below carries this id.
    const qint64 mov = id("movimentacao");
    QSqlQuery h(c.database());
    h.prepare(QStringLiteral("INSERT INTO movimentacao (idMovimentacao, tpNota, stMov, dtEmissao, hrEmissao, totalBruto) VALUES (?, ?, ?, ?, ?, ?)"));
    // The gross total is fixed text for 50 lines of 21 = 1050, so it has to change together with
    // the line count in main or the line values.
    for (const QVariant &v : QVariantList{mov, QStringLiteral("NFCe"), QStringLiteral("M"), QStringLiteral("2027-03-15"),
                                          QStringLiteral("14:05:09"), QStringLiteral("1050")})
        h.addBindValue(v);
    h.exec();
    for (int i = 0; i < linhas; ++i) {
        QSqlQuery q(c.database());
        // Prepared again for each row on purpose: this is the plain row-by-row work that Gravar is
        // compared with.
        q.prepare(QStringLiteral("INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idProduto, qtde, valUn, subTotal) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant &v : QVariantList{id("itens"), mov, i + 1, 1, QStringLiteral("2"), QStringLiteral("10.5"), QStringLiteral("21")})
            q.addBindValue(v);
        q.exec();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TTestDatabase db;
    if (!db.ok()) {
        std::fprintf(stderr, "no test database: %s\n", qPrintable(db.error()));
        return 1;
    }
    TMovimentacaoBlo::SetEmpresa({QStringLiteral("3550308"), QStringLiteral("12345678000195"), 2, 3});
    TConexao &c = db.conexao();
    // The numbering row for NFCe series 1, starting from last number 0. It is committed before the
    // timed loop, so its cost stays out of the first save.
    exec(c, QStringLiteral("INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (1, 'A', 'NFCe', 1, 0, 999999999)"));
    c.Commit();

    const int vezes = 20, linhas = 50;
    TMovimentacaoBlo b(&c);
    QElapsedTimer t;
    // Despite their names both sums hold nanoseconds; the printf divides by 1e6 and by the number
    // of saves to get milliseconds per save.
    qint64 msGravar = 0, msRef = 0;
    for (int i = 0; i < vezes; ++i) {
        preparar(b, linhas);
        t.start();
        b.Gravar();
        // The commit lies inside the timed span on both sides, so each figure includes making the
        // rows durable.
        c.Commit();
        msGravar += t.nsecsElapsed();
        t.start();
        referencia(c, linhas);
        c.Commit();
        msRef += t.nsecsElapsed();
    }
    std::printf("50-line NFC-e, %d saves: Gravar %.1f ms each, plain inserts %.1f ms each, ratio %.2f (goal <= 2.00)\n", vezes,
                msGravar / 1e6 / vezes, msRef / 1e6 / vezes, double(msGravar) / double(msRef));

    // 8 stations x 500 numbers of one series.
    exec(c, QStringLiteral("INSERT INTO aidfs (idAidf, AIDF, especie, serie, ultimoNumero, numFinal) VALUES (2, 'B', 'NFe', 1, 0, 999999999)"));
    // The stations use connections of their own and can see this numbering row only once it is
    // committed.
    c.Commit();
    const TConexao::Params params = db.params();
    std::atomic<int> falhas{0};
    t.start();
    std::vector<std::thread> estacoes;
    for (int e = 0; e < 8; ++e) {
        // The station number is captured by value, since the loop variable moves on while the
        // thread runs; the rest is shared by reference and stays alive until the joins below.
        estacoes.emplace_back([&, e] {
            // A Qt SQL connection may be used only in the thread that created it, so each station
            // opens its own under a distinct name.
            TConexao cc(QStringLiteral("bench%1").arg(e));
            // A station that cannot connect counts its 500 numbers as failed, which keeps taken
            // plus failed at 4000.
            if (!cc.open(params)) { falhas += 500; return; }
            TMovimentacaoBlo bb(&cc);
            for (int i = 0; i < 500; ++i) {
                bb.Clear();
                bb.SetTipo(TTipoNota::tnNFe);
                bb.Registro().DtEmissao = QDate(2027, 3, 15);
                bb.Registro().HrEmissao = QTime(14, 5, 9);
                // Each number is its own transaction, so a station gives up its locks before
                // asking for the next one. A failed save is rolled back so that the next starts
                // clean.
                if (bb.Gravar().HasError) { ++falhas; cc.Rollback(); } else { cc.Commit(); }
            }
        });
    }
    // The rows and the failure count are read only after the last station has finished. The
    // measured time therefore includes opening the connections.
    for (auto &th : estacoes) th.join();
    const double segundos = t.nsecsElapsed() / 1e9;
    QSqlQuery q(c.database());
    q.exec(QStringLiteral("SELECT numNF FROM movimentacao WHERE tpNota = 'NFe' ORDER BY numNF"));
    std::set<int> numeros;
    int duplicados = 0, total = 0;
    while (q.next()) {
        ++total;
        // insert reports false in second when the number is already in the set, which marks a
        // duplicate.
        if (!numeros.insert(q.value(0).toInt()).second) ++duplicados;
    }
    // The span from lowest to highest minus the distinct numbers: 1, 2, 4, 5 gives 5 - 4 = 1 gap.
    // Numbers missing below the lowest or above the highest do not show here.
    const int lacunas = numeros.empty() ? 0 : (*numeros.rbegin() - *numeros.begin() + 1) - int(numeros.size());
    std::printf("8 stations x 500 NF-e numbers: %d taken, %d failed, %d duplicates, %d gaps, %.0f numbers/s\n", total, falhas.load(),
                duplicados, lacunas, total / segundos);
    return 0;
}
