/*
 * Runs the loyalty points of a sale against a real test database under a clock set by hand. A
 * credit turns the amount paid into points using a setting and the customer's own figure, and is
 * stored as one row per sale; the totals are then read back for different dates to see which rows
 * have expired. The clock is shared by the whole program, so each test holds a guard for as long
 * as it calls the points code.
 */
#include "core/Clock.h"
#include "sale/Fidelidade.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

void run(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with its data
    // incomplete.
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
}

QString one(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    EXPECT_TRUE(q.exec(sql));
    return q.next() ? q.value(0).toString() : QString();
}

// Installs its own clock and puts null back on destruction, not the clock that was there before.
// Two guards must therefore not overlap: the inner one would end the outer one's date too.
struct ClockGuard {
    TManualClock clock;
    explicit ClockGuard(const QDate &d) : clock(QDateTime(d, QTime(10, 0))) { Clock::install(&clock); }
    ~ClockGuard() { Clock::install(nullptr); }
};
}

TEST(TPontuacaoBlo, CreditsRoundHalfToEvenAndReplaceTheSalesRow)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    ClockGuard g(QDate(2027, 3, 10));
    run(c, QStringLiteral("INSERT INTO pessoas (idPessoa, PontosPorValorPago) VALUES (1, NULL), (2, 2)"));
    struct Case { qint64 venda; int cliente; const char *setting; const char *valor; int pontos; };
    const Case cases[] = {
        {10, 1, nullptr, "57.5", 58}, {11, 1, nullptr, "56.5", 56}, {12, 2, nullptr, "10", 30},
        {13, 1, "1,5", "10.1", 15}, {14, 1, "0.5", "5", 2},  // 2.5 -> 2
    };
    // Without a setting the factor is 1, so 57.5 -> 58 and 56.5 -> 56, both ties going to the even
    // number. The customer's own 2 is added to that factor, not used in its place: 10 x (1 + 2) =
    // 30. The setting may use a comma or a point: 1,5 x 10.1 = 15.15 -> 15.
    for (const Case &k : cases) {
        run(c, QStringLiteral("DELETE FROM configuracoes"));
        if (k.setting)
            run(c, QStringLiteral("INSERT INTO configuracoes VALUES ('CARTAOFIDELIDADE', 'PONTOSPORVALORPAGO', '%1')").arg(QString::fromLatin1(k.setting)));
        TPontuacaoBlo blo(&c);
        const TReturnBoolean r = blo.AddCredito(k.venda, k.cliente, C(k.valor));
        ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
        EXPECT_EQ(one(c, QStringLiteral("SELECT pontos FROM pontuacao_fidelidade WHERE idVenda = %1").arg(k.venda)).toInt(), k.pontos) << k.valor;
        // A credit is dated on the last day of its month, whatever the day of the sale: 10 March
        // is stored as 31 March.
        EXPECT_EQ(one(c, QStringLiteral("SELECT dtLancamento FROM pontuacao_fidelidade WHERE idVenda = %1").arg(k.venda)),
                  QStringLiteral("2027-03-31"));
    }
    // Credited again: the same row, the new points.
    run(c, QStringLiteral("DELETE FROM configuracoes"));
    TPontuacaoBlo blo(&c);
    ASSERT_FALSE(blo.AddCredito(10, 1, C("20")).HasError);
    EXPECT_EQ(one(c, QStringLiteral("SELECT COUNT(*) FROM pontuacao_fidelidade WHERE idVenda = 10")), QStringLiteral("1"));
    EXPECT_EQ(one(c, QStringLiteral("SELECT pontos FROM pontuacao_fidelidade WHERE idVenda = 10")), QStringLiteral("20"));
    EXPECT_EQ(blo.SelectByIdVenda(10).Pontos.Value(), 20);

    // A setting that is not a number: a failed result naming it.
    run(c, QStringLiteral("INSERT INTO configuracoes VALUES ('CARTAOFIDELIDADE', 'PONTOSPORVALORPAGO', '1.000,5')"));
    const TReturnBoolean bad = blo.AddCredito(99, 1, C("1"));
    EXPECT_TRUE(bad.HasError);
    EXPECT_TRUE(bad.Mensage.contains(QStringLiteral("PontosPorValorPago")));
}

TEST(TPontuacaoBlo, ValidityAndCancelledSales)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    run(c, QStringLiteral("INSERT INTO vendas (idVenda, status) VALUES (1, 'F'), (2, 'F')"));
    run(c, QStringLiteral("INSERT INTO movimentacao (idMovimentacao, stMov) VALUES (5, 'E'), (6, 'C')"));
    {
        ClockGuard g(QDate(2027, 3, 10));
        TPontuacaoBlo blo(&c);
        ASSERT_FALSE(blo.AddCredito(1, 1, C("40")).HasError);
        ASSERT_FALSE(blo.AddCredito(2, 1, C("10")).HasError);
        // Debits keep the day they were made, unlike credits. The one of 7 belongs to a movement
        // with stMov C and must stay out, which is why the debit total below is 15 and not 22.
        ASSERT_FALSE(blo.AddDebito(5, 1, 15).HasError);
        ASSERT_FALSE(blo.AddDebito(6, 1, 7).HasError);
    }
    struct Case { QDate hoje; int credito, debito, saldo; };
    const Case cases[] = {
        {QDate(2027, 4, 10), 50, 15, 35},  // limit 10 March: the debit of that day still counts
        {QDate(2027, 4, 30), 50, 0, 50},   // limit 30 March: credit dated 31 March counts
        {QDate(2027, 5, 1), 0, 0, 0},      // limit 1 April
    };
    // The limit is today less one month, and a row dated on the limit still counts. Credits and
    // debits expire separately, so on 30 April the debit of 10 March has gone while the credits
    // remain, and the balance rises from 35 to 50.
    for (const Case &k : cases) {
        ClockGuard g(k.hoje);
        TPontuacaoBlo blo(&c);
        EXPECT_EQ(blo.GetValidadeMeses(), 1);
        const TReturnPontuacaoValores v = blo.GetValores(1);
        EXPECT_EQ(v.Credito, k.credito) << k.hoje.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(v.Debito, k.debito) << k.hoje.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(v.Saldo, k.saldo);
    }
    ClockGuard g(QDate(2027, 4, 30));
    // Cancelling the sale is enough to drop its 10 points from the total; the points row itself
    // isn't touched.
    run(c, QStringLiteral("UPDATE vendas SET status = 'C' WHERE idVenda = 2"));
    EXPECT_EQ(TPontuacaoBlo(&c).GetValores(1).Credito, 40);
}
