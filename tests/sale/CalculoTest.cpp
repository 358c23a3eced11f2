/*
 * Pins down the money arithmetic that sales rest on: rounding and cutting to a number of decimals,
 * an increase or discount on a principal, and the spreading of an amount over several cells.
 * Expected values are decimal strings, which makes the comparisons exact; only the floating-point
 * forms are compared with a tolerance. The calculators keep state between calls, so the order of
 * the setters matters: a principal comes first, and cells are registered before an amount is
 * spread. Refusals are checked together with the state they must leave as it was.
 */
#include "core/ClassErrors.h"
#include "sale/Calculo.h"
#include "sale/CalculoAcrescimoDesconto.h"
#include "sale/CalculoRateamento.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {
Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }
std::string S(Currency c) { return c.toPlainString().toStdString(); }
}

// The digit is a power of ten, so -2 keeps two decimals and 0 keeps whole units. A tie goes to the
// even neighbour: 2.125 -> 2.12 but 2.135 -> 2.14. Anything beyond the tie goes up, as 2.1251 ->
// 2.13 shows. Cutting moves toward zero, so -2.129 becomes -2.12.
TEST(TCalculo, RoundsAndCutsMoneyExactly)
{
    struct Case { const char *value; int digit; const char *rounded; const char *cut; };
    const Case cases[] = {
        {"2.125", -2, "2.12", "2.12"},   {"2.135", -2, "2.14", "2.13"},  {"2.145", -2, "2.14", "2.14"},
        {"2.1251", -2, "2.13", "2.12"},  {"-2.125", -2, "-2.12", "-2.12"}, {"0.005", -2, "0", "0"},
        {"0.015", -2, "0.02", "0.01"},   {"2.129", -2, "2.13", "2.12"},  {"-2.129", -2, "-2.13", "-2.12"},
        {"0.29", -2, "0.29", "0.29"},    {"993.637", -4, "993.637", "993.637"},
        {"74129.4", -2, "74129.4", "74129.4"}, {"123456.135", -2, "123456.14", "123456.13"},
        {"57.5", 0, "58", "57"},         {"56.5", 0, "56", "56"},        {"2.9995", -3, "3", "2.999"},
        {"1.2345", -37, "1.2345", "1.2345"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(S(TCalculo::Arredondamento(c.digit, C(c.value))), c.rounded) << c.value;
        EXPECT_EQ(S(TCalculo::Truncamento(c.digit, C(c.value))), c.cut) << c.value;
    }
    // 2.124999 is not a Currency: as an exact value it still rounds to 2.12.
    EXPECT_EQ(S(TCalculo::Arredondamento(-2, AbntRounding::ExactDecimal{2124999, 6})), "2.12");
    // One rounding of the exact product: 2.0299 x 0.5 = 1.01495 -> 1.01.
    EXPECT_EQ(S(TCalculo::Arredondamento(-2, TCalculo::Produto(C("2.0299"), C("0.5")))), "1.01");
    // The plain Currency product is rounded once already, at four decimals: 1.01495 becomes
    // 1.0150, which is then a tie and goes to 1.02. Produto keeps the exact product and avoids
    // this second rounding, which is worth a cent here.
    EXPECT_EQ(S(TCalculo::Arredondamento(-2, C("2.0299") * C("0.5"))), "1.02");
}

TEST(TCalculo, ErrorsAreWrappedWithTheOperationName)
{
    // Yields the text of the exception, or an empty string when nothing is thrown. An empty string
    // has no prefix, so a call that wrongly succeeds fails the checks below too.
    auto message = [](auto f) {
        try { f(); } catch (const EMavoError &e) { return e.message(); }
        return QString();
    };
    // The accepted digits run from -37 to 0, and these two calls stand one step outside each end.
    EXPECT_TRUE(message([] { TCalculo::Arredondamento(1, Currency(1)); }).startsWith(QStringLiteral("TCalculo.Arredondamento: \r")));
    EXPECT_TRUE(message([] { TCalculo::Truncamento(-38, Currency(1)); }).startsWith(QStringLiteral("TCalculo.Truncamento: \r")));
    // The floating-point and quotient forms report under the name of the basic operation, so a
    // caller can't tell from the prefix which of them failed. NaN, infinity and a zero divisor all
    // end as this wrapped error.
    EXPECT_TRUE(message([] { TCalculo::ArredondamentoReal(-2, NAN); }).startsWith(QStringLiteral("TCalculo.Arredondamento: \r")));
    EXPECT_TRUE(message([] { TCalculo::TruncamentoReal(-2, INFINITY); }).startsWith(QStringLiteral("TCalculo.Truncamento: \r")));
    EXPECT_TRUE(message([] { TCalculo::ArredondamentoQuociente(-2, Currency(1), Currency()); }).startsWith(QStringLiteral("TCalculo.Arredondamento: \r")));
    // Every digit of the range gives a value, even for huge doubles.
    for (int d = -37; d <= 0; ++d) {
        EXPECT_TRUE(std::isfinite(double(TCalculo::ArredondamentoReal(d, 1e300L)))) << d;
        EXPECT_TRUE(std::isfinite(double(TCalculo::TruncamentoReal(d, -1e300L)))) << d;
    }
}

TEST(TCalculo, TheFloatingPointFormAgreesBelowItsBounds)
{
    struct Case { double value; int digit; double rounded; double cut; };
    const Case cases[] = {
        {2.125, -2, 2.12, 2.12}, {2.135, -2, 2.14, 2.13}, {2.145, -2, 2.14, 2.14}, {2.1251, -2, 2.13, 2.12},
        {2.124999, -2, 2.12, 2.12}, {-2.125, -2, -2.12, -2.12}, {0.005, -2, 0.0, 0.0}, {0.015, -2, 0.02, 0.01},
        {2.129, -2, 2.13, 2.12}, {-2.129, -2, -2.13, -2.12}, {0.29, -2, 0.29, 0.29}, {7.0, -2, 7.0, 7.0},
    };
    for (const Case &c : cases) {
        // Values such as 2.12 have no exact binary form, so the results are compared within 1e-12,
        // far below the cent being tested.
        EXPECT_NEAR(double(TCalculo::ArredondamentoReal(c.digit, c.value)), c.rounded, 1e-12) << c.value;
        EXPECT_NEAR(double(TCalculo::TruncamentoReal(c.digit, c.value)), c.cut, 1e-12) << c.value;
    }
}

TEST(TCalcAcrescimoDesconto, KeepsOneSideAndTheAmount)
{
    TCalcAcrescimoDesconto calc;
    calc.SetPrincipal(C("100"));
    calc.SetPercentualDesconto(C("10"));
    EXPECT_EQ(S(calc.ValorDesconto()), "10");
    EXPECT_EQ(S(calc.Montante()), "90");
    EXPECT_EQ(S(calc.ValorAcrescimo()), "0");
    // Increase and discount exclude each other: setting 5 here wipes the discount of 10 and its
    // percentage, and the amount is rebuilt from the principal as 100 + 5 = 105, not from the
    // earlier 90.
    calc.SetValorAcrescimo(C("5"));
    EXPECT_EQ(S(calc.PercentualAcrescimo()), "5");
    EXPECT_EQ(S(calc.ValorDesconto()), "0");
    EXPECT_EQ(S(calc.PercentualDesconto()), "0");
    EXPECT_EQ(S(calc.Montante()), "105");

    // A refused discount leaves both sides as they were.
    try {
        // The check must come before the other side is cleared; otherwise a refused discount would
        // still have erased the increase of 5.
        calc.SetValorDesconto(C("-1"));
        ADD_FAILURE() << "negative discount accepted";
    } catch (const EParamError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("O valor deve ser maior ou igual a que ZERO."));
    }
    EXPECT_EQ(S(calc.ValorAcrescimo()), "5");
    EXPECT_EQ(S(calc.PercentualAcrescimo()), "5");
    EXPECT_THROW(calc.SetValorAcrescimo(C("-1")), EParamError);
    EXPECT_EQ(S(calc.Montante()), "105");

    // Percent of an odd principal, at four decimals.
    TPercentualValor pv;
    pv.SetPrincipal(C("3"));
    pv.SetValor(C("1"));
    EXPECT_EQ(S(pv.Percentual()), "33.3333");
    // The flag picks the direction: true adds the value to the principal, 3 + 1 = 4, and false
    // takes it off, 3 - 1 = 2.
    EXPECT_EQ(S(pv.GetMontante(true)), "4");
    EXPECT_EQ(S(pv.GetMontante(false)), "2");
    pv.SetPrincipal(C("6"));  // recomputes nothing
    EXPECT_EQ(S(pv.Valor()), "1");
}

// One object serves all six calls. Since the two bad principals are refused, it still has none
// when the percentage and value setters run, and they fail with the same message.
TEST(TCalcAcrescimoDesconto, EverySetterNeedsAPrincipal)
{
    TCalcAcrescimoDesconto calc;
    const std::vector<std::function<void()>> setters = {
        [&] { calc.SetPrincipal(Currency()); },       [&] { calc.SetPrincipal(C("-1")); },
        [&] { calc.SetPercentualAcrescimo(C("1")); }, [&] { calc.SetPercentualDesconto(C("1")); },
        [&] { calc.SetValorAcrescimo(C("1")); },      [&] { calc.SetValorDesconto(C("1")); },
    };
    for (size_t i = 0; i < setters.size(); ++i) {
        try {
            setters[i]();
            ADD_FAILURE() << "setter " << i << " accepted";
        } catch (const EParamError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("O valor principal deve ser maior que ZERO.")) << i;
        }
    }
    EXPECT_EQ(S(calc.Montante()), "0");
}

// The ratio is rounded to two decimals first, so a remainder is normal: 10 / 300 -> 0.03 gives 3
// and 6, and the missing 1 lands on the 200. In these rows the correction goes to a largest cell,
// the first among equals. With ten cells of 1 the ratio is 0.02; eight shares make 0.16, the last
// two cells get nothing and the first returns 0.01.
TEST(TRateamento, SpreadsTheExactAmount)
{
    struct Case { std::vector<const char *> cells; const char *amount; std::vector<const char *> expected; };
    const Case cases[] = {
        {{"100", "200"}, "10", {"103", "207"}},
        {{"50", "50"}, "0.01", {"50.01", "50"}},
        {{"50", "50"}, "-0.10", {"49.9", "50"}},
        {{"1", "1", "1", "1", "1", "1", "1", "1", "1", "1"}, "0.15",
         {"1.01", "1.02", "1.02", "1.02", "1.02", "1.02", "1.02", "1.02", "1", "1"}},
        {{"0", "30", "30"}, "1", {"0", "30.4", "30.6"}},  // ratio 0.02: 1.20 given, -0.20 back to the first 30
    };
    for (const Case &c : cases) {
        std::vector<Currency> cells;
        for (const char *v : c.cells) cells.push_back(C(v));
        TRateamento r;
        // Addresses are taken only after the vector is complete, because a later push_back could
        // move the cells and leave the registered pointers dangling.
        for (Currency &cell : cells) r.AddValor(&cell);
        r.Ratear(C(c.amount));
        for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(S(cells[i]), c.expected[i]) << c.amount << " cell " << i;
    }
}

TEST(TRateamento, ReceiversAndRefusals)
{
    std::vector<Currency> weights = {C("100"), C("200")};
    std::vector<Currency> receivers(2);
    TRateamento r;
    r.AddValor(&weights[0]);
    r.AddValor(&weights[1]);
    EXPECT_THROW(r.RatearDescAcres(C("10")), EParamError);  // no receivers yet
    r.AddDescAcres(&receivers[0]);
    r.AddDescAcres(&receivers[1]);
    // With receivers registered the cells serve only as weights: the shares of 3 and 7 are written
    // to the receivers, paired by order of registration, and the weights keep their values.
    r.RatearDescAcres(C("10"));
    EXPECT_EQ(S(receivers[0]), "3");
    EXPECT_EQ(S(receivers[1]), "7");
    EXPECT_EQ(S(weights[0]), "100");
    EXPECT_EQ(S(weights[1]), "200");

    // Four decimals keep the ratio finer.
    std::vector<Currency> fine = {C("100"), C("200")};
    TRateamento r4;
    r4.SetQtdeDecimais(-4);
    r4.AddValor(&fine[0]);
    r4.AddValor(&fine[1]);
    r4.Ratear(C("10"));
    // At four decimals the ratio is 0.0333, giving 3.33 and 6.66. The leftover shrinks from 1 to
    // 0.01 and goes to the second cell, so the sum is still exactly 310.
    EXPECT_EQ(S(fine[0] + fine[1]), "310");
    EXPECT_EQ(S(fine[0]), "103.33");

    // Nothing to weigh: a clear error and no cell changed.
    std::vector<Currency> zeros = {Currency(), Currency()};
    TRateamento rz;
    // A spread without any registered cell is refused as well, just as one whose cells add up to
    // zero and so offer no ratio.
    EXPECT_THROW(rz.Ratear(C("1")), EParamError);
    rz.AddValor(&zeros[0]);
    rz.AddValor(&zeros[1]);
    try {
        rz.Ratear(C("1"));
        ADD_FAILURE() << "zero total accepted";
    } catch (const EParamError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Não há valores para ratear."));
    }
    EXPECT_TRUE(zeros[0].isZero() && zeros[1].isZero());
}
