/*
 * Rounds and cuts exact decimals in 128-bit integers. The ExactDecimal forms of round and truncate
 * take the unsigned magnitude, divide it by a power of ten into kept units and remainder, and put
 * the sign back last, so positive and negative values come out alike. Sums bring both sides to one
 * scale first, and helpers that detect overflow throw EParamError instead of letting a value wrap.
 * The Currency overloads of round and truncate work on the 64-bit raw value instead.
 */
#include "core/AbntRounding.h"
#include "core/ClassErrors.h"

#include <cstdint>
#include <limits>

namespace AbntRounding {

namespace {

constexpr int MaxScale = 38;  // 10^38 still fits a signed 128-bit integer
constexpr int MaxDecimals = 37;

Int128 pow10(int n)
{
    Int128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

[[noreturn]] void overflow()
{
    throw EParamError(QStringLiteral("Valor fora da faixa do cálculo exato."));
}

void checkDecimals(int decimals)
{
    if (decimals < 0 || decimals > MaxDecimals)
        throw EParamError(QStringLiteral("Número de casas decimais fora da faixa (0 a 37): %1.").arg(decimals));
}

Int128 mulChecked(Int128 a, Int128 b)
{
    Int128 r;
    if (__builtin_mul_overflow(a, b, &r)) overflow();
    return r;
}

Int128 addChecked(Int128 a, Int128 b)
{
    Int128 r;
    if (__builtin_add_overflow(a, b, &r)) overflow();
    return r;
}

// |m| as an unsigned value (the most negative mantissa included).
using UInt128 = unsigned __int128;
UInt128 magnitude(Int128 m) { return m < 0 ? UInt128(0) - UInt128(m) : UInt128(m); }

Int128 withSign(UInt128 mag, bool negative)
{
    if (mag > UInt128(std::numeric_limits<Int128>::max())) overflow();
    return negative ? -Int128(mag) : Int128(mag);
}

// Only multiplies, so no digit is lost: mantissa 101 at scale 2 becomes raw 10100, which is
// 1.0100. A scale above 4 would ask pow10 for a negative power, so callers must reduce it first.
Currency toCurrencyExact(const ExactDecimal &r)
{
    // r.scale <= 4 here.
    const Int128 m = mulChecked(r.mantissa, pow10(4 - r.scale));
    if (m > Int128(INT64_MAX) || m < Int128(INT64_MIN)) overflow();
    return Currency::fromRaw(int64_t(m));
}

} // namespace

ExactDecimal ExactDecimal::quotient(Int128 num, Int128 den, int scale)
{
    if (den == 0) throw EParamError(QStringLiteral("Divisão por zero."));
    if (scale < 0 || scale > MaxScale) overflow();
    const bool negative = (num < 0) != (den < 0);
    const UInt128 n = magnitude(mulChecked(num, pow10(scale)));
    const UInt128 d = magnitude(den);
    UInt128 q = n / d;
    const UInt128 r = n % d;
    // Compares r with d - r because doubling r could overflow. For 7 / 2 at scale 0, q is 3 and r
    // is 1, which equals d - r, so the result is 4; -7 / 2 gives -4.
    if (r >= d - r) ++q;  // half away from zero
    return {withSign(q, negative && q != 0), scale};
}

ExactDecimal ExactDecimal::times(Currency c) const
{
    if (scale + 4 > MaxScale) overflow();
    return {mulChecked(mantissa, Int128(c.raw())), scale + 4};
}

ExactDecimal ExactDecimal::dividedByPow10(int n) const
{
    if (n < 0 || scale + n > MaxScale) overflow();
    return {mantissa, scale + n};
}

ExactDecimal ExactDecimal::withScale(int newScale) const
{
    if (newScale <= scale) return *this;
    if (newScale > MaxScale) overflow();
    return {mulChecked(mantissa, pow10(newScale - scale)), newScale};
}

ExactDecimal ExactDecimal::operator+(const ExactDecimal &o) const
{
    // Both sides go to the larger scale: 1.5 + 0.25 becomes 150 + 25 at scale 2, which is 175, or
    // 1.75.
    const int s = scale > o.scale ? scale : o.scale;
    return {addChecked(withScale(s).mantissa, o.withScale(s).mantissa), s};
}

ExactDecimal ExactDecimal::operator-(const ExactDecimal &o) const
{
    return *this + (-o);
}

ExactDecimal round(const ExactDecimal &v, int decimals)
{
    checkDecimals(decimals);
    if (v.scale <= decimals) return v;
    const bool negative = v.mantissa < 0;
    UInt128 a = magnitude(v.mantissa);
    int e = v.scale - decimals;  // decimals of S (the value in units of the last kept place)
    // Limiting e to 9 also keeps unit at 10^9 or less, so the products rem * 100 and behind *
    // 100000 below can't overflow.
    if (e > 9) {
        // S pre-rounded to nine decimals, half away from zero.
        const UInt128 cut = UInt128(pow10(e - 9));
        a = (a + cut / 2) / cut;
        e = 9;
    }
    const UInt128 unit = UInt128(pow10(e));
    UInt128 k = a / unit;
    const UInt128 rem = a % unit;
    const UInt128 r = rem * 100 / unit;  // the next two digits
    bool up;
    if (r > 50) up = true;
    else if (r < 50) up = false;
    else if (k % 2 != 0) up = true;
    else {
        // Digits behind the "5" count only above 0.00001 of the next place.
        const UInt128 behind = (rem * 10) % unit;
        // With 1.02500001 at scale 8 and two decimals, k is 102 and unit 1000000; behind is 10,
        // and 10 * 100000 only equals unit, so the result stays 1.02. With 1.02500002 behind is 20
        // and the result is 1.03.
        up = behind * 100000 > unit;
    }
    if (up) ++k;
    return {withSign(k, negative && k != 0), decimals};
}

ExactDecimal truncate(const ExactDecimal &v, int decimals)
{
    checkDecimals(decimals);
    if (v.scale <= decimals) return v;
    const bool negative = v.mantissa < 0;
    UInt128 a = magnitude(v.mantissa);
    int e = v.scale - decimals;
    // The same nine-decimal pre-rounding as in round, so a long run of nines can carry:
    // 0.9999999999999 cut to 0 decimals gives 1.
    if (e > 9) {
        const UInt128 cut = UInt128(pow10(e - 9));
        a = (a + cut / 2) / cut;
        e = 9;
    }
    const UInt128 k = a / UInt128(pow10(e));
    return {withSign(k, negative && k != 0), decimals};
}

Currency roundToCurrency(const ExactDecimal &v, int decimals)
{
    checkDecimals(decimals);
    // The result has at most four decimals (or the value's own, when fewer).
    return toCurrencyExact(round(v, decimals > 4 ? 4 : decimals));
}

Currency truncateToCurrency(const ExactDecimal &v, int decimals)
{
    checkDecimals(decimals);
    return toCurrencyExact(truncate(v, decimals > 4 ? 4 : decimals));
}

Currency round(Currency v, int decimals)
{
    checkDecimals(decimals);
    // Must come before the table lookup, which has entries for 0 to 3 decimals only.
    if (decimals >= 4) return v;
    static constexpr uint64_t units[] = {10000, 1000, 100, 10};
    const uint64_t unit = units[decimals];
    const int64_t raw = v.raw();
    const bool negative = raw < 0;
    const uint64_t a = negative ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    uint64_t k = a / unit;
    const uint64_t twice = (a % unit) * 2;
    // A Currency has at most four decimals, so nothing can lie within the tolerance
    // behind an exact half: the rule is plain half to even here.
    if (twice > unit || (twice == unit && (k & 1))) ++k;
    if (k > uint64_t(INT64_MAX) / unit) overflow();
    const int64_t m = int64_t(k * unit);
    return Currency::fromRaw(negative ? -m : m);
}

Currency truncate(Currency v, int decimals)
{
    checkDecimals(decimals);
    if (decimals >= 4) return v;
    static constexpr int64_t units[] = {10000, 1000, 100, 10};
    const int64_t unit = units[decimals];
    // Integer division drops the fraction towards zero for both signs: -1.2399 at two decimals is
    // -12399 / 100 = -123, giving -1.23.
    return Currency::fromRaw((v.raw() / unit) * unit);
}

Currency roundQuotient(Currency a, Currency b, int decimals)
{
    checkDecimals(decimals);
    // Capped before the quotient is taken, so that round gets exactly nine decimals to drop and
    // makes no second pre-rounding.
    const int d = decimals > 4 ? 4 : decimals;
    // The scales of a and b cancel: the quotient of the raw values is the value.
    return roundToCurrency(ExactDecimal::quotient(Int128(a.raw()), Int128(b.raw()), d + 9), d);
}

Currency toCurrencyHalfEven(const ExactDecimal &v)
{
    if (v.scale <= 4) return toCurrencyExact(v);
    const Int128 unit = pow10(v.scale - 4);
    const bool negative = v.mantissa < 0;
    const UInt128 a = magnitude(v.mantissa);
    UInt128 q = a / UInt128(unit);
    // Unlike round, any digit behind an exact half counts here: 0.000050000001 gives 0.0001, where
    // round at four decimals gives 0.
    const UInt128 twice = (a % UInt128(unit)) * 2;
    if (twice > UInt128(unit) || (twice == UInt128(unit) && (q & 1))) ++q;
    return toCurrencyExact({withSign(q, negative && q != 0), 4});
}

} // namespace AbntRounding
