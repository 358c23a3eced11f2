/*
 * Pins down the arithmetic, parsing and printing of Currency, a signed 64-bit count of
 * ten-thousandths that reaches 922337203685477.5807 at the top and one step further at the bottom.
 * Ties round to the even digit in products, parsing and printing with fewer decimals. Results
 * beyond the range raise EParamError, while tryParse reports bad or oversized text by returning
 * false. Most checks are tables compared through toPlainString, which shows the exact value
 * without grouping.
 */
#include "core/ClassErrors.h"
#include "core/Currency.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

TEST(Currency, ProductsAndQuotientsRoundHalfToEven)
{
    struct Case { const char *a; const char *b; const char *product; const char *quotient; };
    // In the last row the raw values, 9223372036850000 and 10000, multiply to about 9.2e19, past
    // 64 bits, although the scaled result fits. The intermediate product therefore needs more
    // width than the result, and so does the dividend once scaled up for the division.
    const Case cases[] = {
        {"0.0001", "0.5", "0", "0.0002"},          // 0.00005 -> 0 (even)
        {"0.0003", "0.5", "0.0002", "0.0006"},     // 0.00015 -> 0.0002 (even)
        {"-0.0003", "0.5", "-0.0002", "-0.0006"},
        {"10", "3", "30", "3.3333"},
        {"2", "3", "6", "0.6667"},
        {"922337203685", "1", "922337203685", "922337203685"},
    };
    for (const Case &c : cases) {
        const Currency a = Currency::parse(QString::fromLatin1(c.a));
        const Currency b = Currency::parse(QString::fromLatin1(c.b));
        EXPECT_EQ((a * b).toPlainString(), QString::fromLatin1(c.product)) << c.a << "*" << c.b;
        EXPECT_EQ((a / b).toPlainString(), QString::fromLatin1(c.quotient)) << c.a << "/" << c.b;
    }
    // A zero divisor raises the same error type as a result out of range.
    EXPECT_THROW(Currency(1) / Currency(), EParamError);
}

TEST(Currency, ParsesAndPrintsExactly)
{
    struct Case { const char *in; bool ok; const char *plain; };
    // Comma and point both serve as the decimal mark. Digits past the fifth decimal still matter:
    // 0.00005 is a tie and goes to 0, while 0.000051 lies above it and gives 0.0001. Near the top,
    // ,58065 ties down to the even ,5806 and fits, but ,58075 ties up to ,5808 and is refused.
    const Case cases[] = {
        {"1234,5", true, "1234.5"}, {"-0.0001", true, "-0.0001"}, {"0.00005", true, "0"},
        {"0.00015", true, "0.0002"}, {"0.000051", true, "0.0001"}, {"12a", false, ""}, {"", false, ""},
        {"1.2.3", false, ""}, {"+7", true, "7"},
        // Both ends of the range, one past them, and a rounding that would carry past the top.
        {"922337203685477,5807", true, "922337203685477.5807"}, {"922337203685477,5808", false, ""},
        {"922337203685477,9999", false, ""}, {"922337203685477,58075", false, ""},
        {"922337203685477,58065", true, "922337203685477.5806"}, {"922337203685478", false, ""},
        {"-922337203685477,5808", true, "-922337203685477.5808"}, {"-922337203685477,5809", false, ""},
        {"-922337203685477,58086", false, ""}, {"-922337203685478", false, ""},
    };
    for (const Case &c : cases) {
        Currency v;
        EXPECT_EQ(Currency::tryParse(QString::fromLatin1(c.in), v), c.ok) << c.in;
        // A refused text has no expected value; only the false return is checked.
        if (c.ok) {
            EXPECT_EQ(v.toPlainString(), QString::fromLatin1(c.plain)) << c.in;
        }
    }
    // Both ties end on an even cent, whatever the sign: 2.345 falls to 2.34 and -2.355 moves away
    // from zero to -2.36.
    EXPECT_EQ(Currency::parse(QStringLiteral("2.345")).toString(2), QStringLiteral("2.34"));
    EXPECT_EQ(Currency::parse(QStringLiteral("-2.355")).toString(2), QStringLiteral("-2.36"));
    // In binary the product is slightly under 29, so cutting off the extra digits would give
    // 28.9999; the conversion has to round.
    EXPECT_EQ(Currency::fromDouble(0.29 * 100).toPlainString(), QStringLiteral("29"));
}

TEST(Currency, DoublesBeyondTheRangeAreRefusedAndTheExtremesPrint)
{
    // NaN compares false with every bound, so a check written only as "below the minimum or above
    // the maximum" would let it through.
    for (const double v : {1e15, -1e15, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_THROW(Currency::fromDouble(v), EParamError) << v;
    EXPECT_EQ(Currency::fromDouble(-9e14).toPlainString(), QStringLiteral("-900000000000000"));
    // The lowest raw value has no positive counterpart in 64 bits, so printing cannot simply
    // negate it and format the digits.
    EXPECT_EQ(Currency::fromRaw(std::numeric_limits<int64_t>::min()).toPlainString(),
              QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(Currency::fromRaw(std::numeric_limits<int64_t>::max()).toPlainString(),
              QStringLiteral("922337203685477.5807"));
}

TEST(Currency, EveryOperationRefusesAResultBeyondTheRange)
{
    const Currency max = Currency::fromRaw(std::numeric_limits<int64_t>::max());
    const Currency min = Currency::fromRaw(std::numeric_limits<int64_t>::min());
    const Currency um = Currency::fromRaw(1);   // 0,0001
    const Currency grande = Currency::parse(QStringLiteral("900000000000"));
    struct Case { const char *name; std::function<Currency()> op; const char *result; };
    // A null result marks an operation that must be refused. The lowest value is one step further
    // from zero than the highest, which is why -min, abs(min) and min / -1 fail while -max
    // succeeds. Rounding max to whole units would give 922337203685478, beyond the top, but
    // rounding it to cents gives .58, still below .5807.
    const Case cases[] = {
        {"max + 0,0001", [&] { return max + um; }, nullptr},
        {"min - 0,0001", [&] { return min - um; }, nullptr},
        {"max - (-0,0001)", [&] { return max - (-um); }, nullptr},
        {"min + (-0,0001)", [&] { return min + (-um); }, nullptr},
        {"max += 0,0001", [&] { Currency c = max; c += um; return c; }, nullptr},
        {"min -= 0,0001", [&] { Currency c = min; c -= um; return c; }, nullptr},
        {"-min", [&] { return -min; }, nullptr},
        {"abs(min)", [&] { return min.abs(); }, nullptr},
        {"900 000 000 000 x itself", [&] { return grande * grande; }, nullptr},
        {"min x 2", [&] { return min * Currency(2); }, nullptr},
        {"max x -2", [&] { return max * Currency(-2); }, nullptr},
        {"max / 0,0001", [&] { return max / um; }, nullptr},
        {"min / 0,5", [&] { return min / Currency::parse(QStringLiteral("0.5")); }, nullptr},
        {"min / -1", [&] { return min / Currency(-1); }, nullptr},
        {"max rounded to whole units", [&] { return max.roundedHalfEven(0); }, nullptr},
        {"a whole number beyond the scale", [&] { return Currency(1000000000000000LL); }, nullptr},
        // At the limits themselves nothing is refused.
        {"max - 0,0001 + 0,0001", [&] { return max - um + um; }, "922337203685477.5807"},
        {"min + 0,0001 - 0,0001", [&] { return min + um - um; }, "-922337203685477.5808"},
        {"-max", [&] { return -max; }, "-922337203685477.5807"},
        {"max x 1", [&] { return max * Currency(1); }, "922337203685477.5807"},
        {"min / 1", [&] { return min / Currency(1); }, "-922337203685477.5808"},
        {"max x -1", [&] { return max * Currency(-1); }, "-922337203685477.5807"},
        {"max rounded to cents", [&] { return max.roundedHalfEven(2); }, "922337203685477.58"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.result) {
            // Caught by hand rather than with EXPECT_THROW so that the message can be compared as
            // well.
            try {
                c.op();
                ADD_FAILURE() << "no error";
            } catch (const EParamError &e) {
                EXPECT_EQ(e.message(), QStringLiteral("Valor fora do limite monetário"));
            }
        } else {
            EXPECT_EQ(c.op().toPlainString(), QString::fromLatin1(c.result));
        }
    }
}
