#include "core/ClassErrors.h"
#include "core/Currency.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(Currency, ProductsAndQuotientsRoundHalfToEven)
{
    struct Case { const char *a; const char *b; const char *product; const char *quotient; };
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
    EXPECT_THROW(Currency(1) / Currency(), EParamError);
}

TEST(Currency, ParsesAndPrintsExactly)
{
    struct Case { const char *in; bool ok; const char *plain; };
    const Case cases[] = {
        {"1234,5", true, "1234.5"}, {"-0.0001", true, "-0.0001"}, {"0.00005", true, "0"},
        {"0.00015", true, "0.0002"}, {"0.000051", true, "0.0001"}, {"12a", false, ""}, {"", false, ""},
        {"1.2.3", false, ""}, {"+7", true, "7"},
    };
    for (const Case &c : cases) {
        Currency v;
        EXPECT_EQ(Currency::tryParse(QString::fromLatin1(c.in), v), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(v.toPlainString(), QString::fromLatin1(c.plain)) << c.in;
        }
    }
    EXPECT_EQ(Currency::parse(QStringLiteral("2.345")).toString(2), QStringLiteral("2.34"));
    EXPECT_EQ(Currency::parse(QStringLiteral("-2.355")).toString(2), QStringLiteral("-2.36"));
    EXPECT_EQ(Currency::fromDouble(0.29 * 100).toPlainString(), QStringLiteral("29"));
}

TEST(Currency, DoublesBeyondTheRangeAreRefusedAndTheExtremesPrint)
{
    for (const double v : {1e15, -1e15, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_THROW(Currency::fromDouble(v), EParamError) << v;
    EXPECT_EQ(Currency::fromDouble(-9e14).toPlainString(), QStringLiteral("-900000000000000"));
    EXPECT_EQ(Currency::fromRaw(std::numeric_limits<int64_t>::min()).toPlainString(),
              QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(Currency::fromRaw(std::numeric_limits<int64_t>::max()).toPlainString(),
              QStringLiteral("922337203685477.5807"));
}
