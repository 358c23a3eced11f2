#pragma once
#include "core/Currency.h"

// The one money rounding of the program (ABNT NBR 5891: the magnitude is rounded, an exact
// half goes to the even neighbour, digits behind the "5" count only when they exceed
// 0.00001 of the next unit) and the matching cut towards zero, computed exactly in integers.
//
// The value is a Currency or an exact, unrounded decimal such as the product of two Currency
// values (optionally divided by a power of ten): rounding it once at the wanted decimals
// avoids the double rounding of first taking the four-decimal Currency product
// (2.0299 x 0.5 = 1.01495 gives 1.01; its Currency product 1.0150 would give 1.02).
namespace AbntRounding {

using Int128 = __int128;

// mantissa x 10^-scale, scale 0..38. Arithmetic raises EParamError on overflow.
struct ExactDecimal {
    Int128 mantissa = 0;
    int scale = 0;

    static ExactDecimal of(Currency c) { return {Int128(c.raw()), 4}; }
    static ExactDecimal product(Currency a, Currency b) { return {Int128(a.raw()) * Int128(b.raw()), 8}; }
    // rate / 100 x base, exact (the usual "percent of" form).
    static ExactDecimal percentOf(Currency rate, Currency base) { return {Int128(rate.raw()) * Int128(base.raw()), 10}; }
    // num / den rounded half away from zero to `scale` decimals (den != 0, else EParamError).
    static ExactDecimal quotient(Int128 num, Int128 den, int scale);

    ExactDecimal times(Currency c) const;
    ExactDecimal dividedByPow10(int n) const;
    ExactDecimal withScale(int newScale) const;   // same value, more decimals (never fewer)
    ExactDecimal operator+(const ExactDecimal &o) const;
    ExactDecimal operator-(const ExactDecimal &o) const;
    ExactDecimal operator-() const { return {-mantissa, scale}; }
    int sign() const { return mantissa > 0 ? 1 : (mantissa < 0 ? -1 : 0); }
};

// The rule applied to an exact value, result at `decimals` decimals (0..37); a value with no
// more decimals than asked is returned unchanged.
ExactDecimal round(const ExactDecimal &v, int decimals);
ExactDecimal truncate(const ExactDecimal &v, int decimals);

// The result as Currency: a Currency holds four decimals, so asked decimals above four round
// (or cut) once at four. Raises EParamError when the result does not fit a Currency.
Currency roundToCurrency(const ExactDecimal &v, int decimals);
Currency truncateToCurrency(const ExactDecimal &v, int decimals);

// Fast forms for a Currency value (the frequent case).
Currency round(Currency v, int decimals);
Currency truncate(Currency v, int decimals);

// a / b rounded by the rule once: the quotient is carried to decimals + 9 places (half away
// from zero), the pre-rounding the rule itself makes, then rounded. b == 0 raises EParamError.
Currency roundQuotient(Currency a, Currency b, int decimals);

// The exact value as Currency when it has at most four significant decimals, else rounded
// half to even at four (EParamError when out of range).
Currency toCurrencyHalfEven(const ExactDecimal &v);

} // namespace AbntRounding
