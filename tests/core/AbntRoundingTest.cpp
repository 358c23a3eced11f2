#include "core/AbntRounding.h"
#include "core/ClassErrors.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

using AbntRounding::ExactDecimal;
using AbntRounding::Int128;

namespace {

// ---- An independent reference: the rule applied to decimal text, digit by digit. ----

std::string toText(Int128 mantissa, int scale)
{
    const bool neg = mantissa < 0;
    unsigned __int128 a = neg ? (unsigned __int128)0 - (unsigned __int128)mantissa : (unsigned __int128)mantissa;
    std::string digits;
    do { digits.insert(digits.begin(), char('0' + int(a % 10))); a /= 10; } while (a);
    while (int(digits.size()) <= scale) digits.insert(digits.begin(), '0');
    std::string s = digits.substr(0, digits.size() - scale);
    if (scale > 0) s += "." + digits.substr(digits.size() - scale);
    return (neg ? "-" : "") + s;
}

// Adds one to the last digit of a digit string (carry to the left).
void increment(std::string &digits)
{
    int i = int(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) digits.insert(digits.begin(), '1'); else ++digits[i];
}

// Normal form "-12.3400" -> sign, whole, fraction without trailing zeros, "0" for zero.
std::string normal(const std::string &text)
{
    std::string t = text;
    bool neg = !t.empty() && t[0] == '-';
    if (neg) t.erase(0, 1);
    std::string whole = t.substr(0, t.find('.'));
    std::string frac = t.find('.') == std::string::npos ? "" : t.substr(t.find('.') + 1);
    while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string s = whole + (frac.empty() ? "" : "." + frac);
    if (s == "0") neg = false;
    return (neg ? "-" : "") + s;
}

// round (or cut) the text to d decimals by the rule.
std::string reference(const std::string &text, int d, bool cut)
{
    std::string t = text;
    const bool neg = t[0] == '-';
    if (neg) t.erase(0, 1);
    std::string whole = t.substr(0, t.find('.'));
    std::string frac = t.find('.') == std::string::npos ? "" : t.substr(t.find('.') + 1);
    while (int(frac.size()) < d) frac += '0';
    std::string kept = whole + frac.substr(0, d);
    std::string rest = frac.substr(d);
    if (rest.size() > 9) {  // pre-rounded to nine places, half away from zero
        const bool up = rest[9] >= '5';
        rest = rest.substr(0, 9);
        if (up) {
            std::string r = "1" + rest;  // guard digit catches the carry
            increment(r);
            if (r[0] == '2') increment(kept);
            rest = r.substr(1);
        }
    }
    while (rest.size() < 2) rest += '0';
    if (!cut) {
        const int r = (rest[0] - '0') * 10 + (rest[1] - '0');
        bool up = false;
        if (r > 50) up = true;
        else if (r == 50) {
            if ((kept.back() - '0') % 2 == 1) up = true;
            else {
                std::string behind = rest.substr(1);
                std::string tol = "00001";
                while (behind.size() < tol.size()) behind += '0';
                while (tol.size() < behind.size()) tol += '0';
                up = behind > tol;
            }
        }
        if (up) increment(kept);
    }
    std::string out = kept.substr(0, kept.size() - d);
    if (d > 0) out += "." + kept.substr(kept.size() - d);
    return normal((neg ? "-" : "") + out);
}

std::string text(Currency c) { return normal(toText(c.raw(), 4)); }
std::string text(const ExactDecimal &e) { return normal(toText(e.mantissa, e.scale)); }

} // namespace

TEST(AbntRounding, KnownValues)
{
    struct Case { Int128 mantissa; int scale; int decimals; const char *rounded; const char *cut; };
    const Case cases[] = {
        {21250, 4, 2, "2.12", "2.12"},  {21350, 4, 2, "2.14", "2.13"},  {21450, 4, 2, "2.14", "2.14"},
        {21251, 4, 2, "2.13", "2.12"},  {2124999, 6, 2, "2.12", "2.12"}, {-21250, 4, 2, "-2.12", "-2.12"},
        {50, 4, 2, "0", "0"},           {150, 4, 2, "0.02", "0.01"},     {21290, 4, 2, "2.13", "2.12"},
        {-21290, 4, 2, "-2.13", "-2.12"}, {2900, 4, 2, "0.29", "0.29"},
        // 2.0299 x 0.5 = 1.01495 rounds once to 1.01 (the Currency product 1.0150 would give 1.02)
        {101495000, 8, 2, "1.01", "1.01"},
        // The tolerance: within 0.00001 of the next place above an exact half counts as the half.
        {212500001, 8, 2, "2.12", "2.12"}, {21250002, 7, 2, "2.13", "2.12"}, {2125000001, 9, 2, "2.12", "2.12"},
        {21250000011, 10, 2, "2.12", "2.12"}, {2125000002, 9, 2, "2.12", "2.12"},
        {21250001100, 10, 2, "2.13", "2.12"},
        // Large values that a double misrounds.
        {9936370, 4, 4, "993.637", "993.637"}, {741294000, 4, 2, "74129.4", "74129.4"},
        {1234561350, 4, 2, "123456.14", "123456.13"},
        // Digit 0 and a value with fewer decimals than asked.
        {25000, 4, 0, "2", "2"}, {35000, 4, 0, "4", "3"}, {-35000, 4, 0, "-4", "-3"}, {12, 1, 5, "1.2", "1.2"},
        // Pre-rounding to nine places carries into the kept digits.
        {99999999996LL, 11, 0, "1", "1"},
    };
    for (const Case &c : cases) {
        const ExactDecimal v{c.mantissa, c.scale};
        EXPECT_EQ(text(AbntRounding::round(v, c.decimals)), c.rounded) << text(v) << " d=" << c.decimals;
        EXPECT_EQ(text(AbntRounding::truncate(v, c.decimals)), c.cut) << text(v) << " d=" << c.decimals;
        EXPECT_EQ(reference(text(v), c.decimals, false), c.rounded) << "reference " << text(v);
        EXPECT_EQ(reference(text(v), c.decimals, true), c.cut) << "reference " << text(v);
    }
}

TEST(AbntRounding, ErrorsInsteadOfWrongValues)
{
    EXPECT_THROW(AbntRounding::round(Currency(1), 38), EParamError);
    EXPECT_THROW(AbntRounding::round(Currency(1), -1), EParamError);
    EXPECT_THROW(AbntRounding::roundQuotient(Currency(1), Currency(), 2), EParamError);
    EXPECT_THROW(ExactDecimal::of(Currency::fromRaw(INT64_MAX)).times(Currency::fromRaw(INT64_MAX)).times(Currency(10)),
                 EParamError);
    // Rounding up past the largest Currency.
    EXPECT_THROW(AbntRounding::round(Currency::fromRaw(INT64_MAX), 0), EParamError);
    EXPECT_EQ(AbntRounding::round(Currency::fromRaw(INT64_MIN + 1), 4).raw(), INT64_MIN + 1);
}

// Fixed-point results against the text reference over random Currency values and exact
// products, ties and near-ties included.
TEST(AbntRounding, MatchesTheDecimalReference)
{
    std::mt19937_64 rng(20261215);
    auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    auto tieish = [&](int64_t raw) {
        // Often force the digits after the kept ones to a half, or just around it.
        switch (uniform(0, 3)) {
        case 0: return raw - raw % 100 + 50;
        case 1: return raw - raw % 10000 + 5000;
        case 2: return raw - raw % 1000 + 500 + uniform(-1, 1);
        default: return raw;
        }
    };
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        const Currency c = Currency::fromRaw(tieish(uniform(-10'000'000'000'000LL, 10'000'000'000'000LL)));
        const Currency a = Currency::fromRaw(tieish(uniform(-1'000'000'000LL, 1'000'000'000LL)));
        const Currency b = Currency::fromRaw(uniform(-1'000'000'000LL, 1'000'000'000LL));
        const ExactDecimal p = ExactDecimal::product(a, b);
        const ExactDecimal pct = ExactDecimal::percentOf(a, b);
        for (int d = 0; d <= 4; ++d) {
            ASSERT_EQ(text(AbntRounding::round(c, d)), reference(text(c), d, false)) << text(c) << " d=" << d;
            ASSERT_EQ(text(AbntRounding::truncate(c, d)), reference(text(c), d, true)) << text(c) << " d=" << d;
            ASSERT_EQ(text(AbntRounding::round(p, d)), reference(text(p), d, false)) << text(p) << " d=" << d;
            ASSERT_EQ(text(AbntRounding::truncate(p, d)), reference(text(p), d, true)) << text(p) << " d=" << d;
            ASSERT_EQ(text(AbntRounding::round(pct, d)), reference(text(pct), d, false)) << text(pct) << " d=" << d;
            ASSERT_EQ(text(AbntRounding::roundToCurrency(p, d)), reference(text(p), d, false)) << text(p);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// Currency products and quotients: nearest four-decimal value, exact half to even, against
// rational results computed here.
TEST(AbntRounding, CurrencyProductsAndQuotientsAreExact)
{
    auto nearestEven = [](Int128 n, Int128 d) {
        if (d < 0) { n = -n; d = -d; }
        Int128 q = n / d, r = n % d;
        if (r < 0) { q -= 1; r += d; }  // floor division
        if (2 * r > d || (2 * r == d && (q % 2 != 0))) q += 1;
        return int64_t(q);
    };
    std::mt19937_64 rng(7);
    auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    for (int i = 0; i < 20000; ++i) {
        const int64_t a = uniform(-1'000'000'000LL, 1'000'000'000LL);
        int64_t b = uniform(-100'000LL, 100'000LL);
        if (i % 3 == 0) b = (i % 2 == 0) ? 5000 : -20000;  // x 0.5 and / -2: many exact halves
        if (b == 0) b = 1;
        ASSERT_EQ((Currency::fromRaw(a) * Currency::fromRaw(b)).raw(), nearestEven(Int128(a) * b, 10000)) << a << "*" << b;
        ASSERT_EQ((Currency::fromRaw(a) / Currency::fromRaw(b)).raw(), nearestEven(Int128(a) * 10000, b)) << a << "/" << b;
    }
}
