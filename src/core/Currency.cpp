/*
 * Implements the fixed-point arithmetic, parsing and formatting of an amount held as a count of
 * ten-thousandths. Products, quotients and roundings pass through divHalfEven, which works in 128
 * bits and raises when the quotient leaves the int64 range. tryParse reads digits straight into
 * the scaled integer without going through a double, and toString rounds before it splits the
 * value into whole and decimal parts.
 */
#include "core/Currency.h"
#include "core/ClassErrors.h"

#include <cmath>

namespace {

using i128 = __int128;

// n / d rounded to nearest, exact half to even (d != 0); a quotient beyond int64 raises.
int64_t divHalfEven(i128 n, i128 d)
{
    // Moves the sign to the numerator, so that d can be compared with twice the remainder and n
    // alone tells the direction of rounding.
    if (d < 0) { n = -n; d = -d; }
    i128 q = n / d;
    i128 r = n % d;
    if (r != 0) {
        i128 twice = (r < 0 ? -r : r) * 2;
        bool up = twice > d || (twice == d && (q % 2 != 0));
        // The sign comes from n because q may be 0: -7 / 10 gives q = 0 and must become -1. On
        // exact halves, -25 / 10 stays at -2 and -35 / 10 goes to -4.
        if (up) q += (n < 0) ? -1 : 1;
    }
    if (q > i128(INT64_MAX) || q < i128(INT64_MIN)) Currency::foraDoLimite();
    return int64_t(q);
}

constexpr int64_t pow10(int n)
{
    int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

} // namespace

void Currency::foraDoLimite()
{
    throw EParamError(QStringLiteral("Valor fora do limite monetário"));
}

int64_t Currency::mulDivHalfEven(int64_t a, int64_t b, int64_t c)
{
    if (c == 0) throw EParamError(QStringLiteral("Divisão por zero"));
    // Widened before multiplying, since the product of two int64 values may need up to 127 bits.
    return divHalfEven(i128(a) * i128(b), i128(c));
}

// The upper bound is strict because 2^63 is an exact double but one above INT64_MAX. NaN fails
// both comparisons, so the negated test refuses it too.
Currency Currency::fromDouble(double v)
{
    // nearbyint uses the default rounding mode: nearest, ties to even.
    const double r = std::nearbyint(v * double(Scale));
    // Converting what int64 cannot hold is undefined (in practice the minimum value): refuse it.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw EParamError(QStringLiteral("Valor fora do limite monetário: ") + QString::number(v, 'g', 17));
    return fromRaw(int64_t(r));
}

// Leaves `out` untouched on failure. Either "." or "," is the decimal mark, once only, so "1.250"
// is 1.25; ".5" and "5," are accepted.
bool Currency::tryParse(const QString &text, Currency &out)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool neg = false;
    int i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) { neg = t[0] == QLatin1Char('-'); i = 1; }
    i128 whole = 0;
    int64_t frac = 0;
    int fracDigits = 0;
    bool seenSep = false, anyDigit = false, extra = false;
    int firstExtra = -1;
    for (; i < t.size(); ++i) {
        QChar ch = t[i];
        if (ch == QLatin1Char('.') || ch == QLatin1Char(',')) {
            if (seenSep) return false;
            seenSep = true;
            continue;
        }
        if (!ch.isDigit()) return false;
        int d = ch.digitValue();
        anyDigit = true;
        if (!seenSep) {
            whole = whole * 10 + d;
            // Checked at each digit, so a text of any length stops before `whole` can overflow.
            if (whole > i128(INT64_MAX / Scale)) return false;
        } else if (fracDigits < 4) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else {
            // Keeps the fifth decimal and whether anything non-zero follows it: "0.00025" is a tie
            // and stays at raw 2, "0.000251" is above it and gives 3.
            if (firstExtra < 0) firstExtra = d; else if (d != 0) extra = true;
        }
    }
    if (!anyDigit) return false;
    // Fills up to four decimals: "1,5" has frac 5, which becomes 5000 and makes raw 15000.
    while (fracDigits < 4) { frac *= 10; ++fracDigits; }
    i128 raw = whole * Scale + frac;
    // Half to even on the fifth decimal.
    if (firstExtra > 5 || (firstExtra == 5 && (extra || raw % 2 != 0))) ++raw;
    // Negated before the range test, because the negative side reaches one unit further than the
    // positive.
    if (neg) raw = -raw;
    // An amount beyond the range is no amount, as the operators refuse it, rather than a wrapped one.
    if (raw > i128(INT64_MAX) || raw < i128(INT64_MIN)) return false;
    out = fromRaw(int64_t(raw));
    return true;
}

Currency Currency::parse(const QString &text)
{
    // A text that is no amount yields zero here, which the caller cannot tell from a typed zero.
    return parse(text, Currency());
}

Currency Currency::parse(const QString &text, Currency fallback)
{
    Currency c;
    return tryParse(text, c) ? c : fallback;
}

Currency Currency::roundedHalfEven(int decimals) const
{
    if (decimals >= 4) return *this;
    if (decimals < 0) decimals = 0;
    // The rounding step in raw units: for 2 decimals it is 100, so 1.2350 (12350) is 123.5 steps,
    // goes to the even 124 and gives 1.24.
    const int64_t unit = pow10(4 - decimals);
    int64_t r = 0;
    // Near the limits the rounded value may lie beyond them.
    if (__builtin_mul_overflow(divHalfEven(i128(m_raw), i128(unit)), unit, &r)) foraDoLimite();
    return fromRaw(r);
}

Currency Currency::truncated(int decimals) const
{
    if (decimals >= 4) return *this;
    if (decimals < 0) decimals = 0;
    const int64_t unit = pow10(4 - decimals);
    // Integer division drops the remainder towards zero: -1.2399 at 2 decimals gives -1.23.
    return fromRaw((m_raw / unit) * unit);
}

QString Currency::toString(int decimals) const
{
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    // Rounding first lets a carry reach the whole part: 0.9999 at 2 decimals prints "1.00".
    const Currency r = roundedHalfEven(decimals);
    // The magnitude as unsigned: the minimum value has no positive counterpart in int64.
    const uint64_t a = r.m_raw < 0 ? 0 - uint64_t(r.m_raw) : uint64_t(r.m_raw);
    QString s = QString::number(a / uint64_t(Scale));
    if (decimals > 0) {
        // Padded on the left, or 1.05 would print as "1.5": its two decimals come out as the
        // number 5.
        const uint64_t f = (a % uint64_t(Scale)) / uint64_t(pow10(4 - decimals));
        s += QLatin1Char('.') + QString::number(f).rightJustified(decimals, QLatin1Char('0'));
    }
    // Uses the sign of the rounded value, so -0.001 at 2 decimals prints "0.00" without a minus.
    if (r.m_raw < 0) s.prepend(QLatin1Char('-'));
    return s;
}

QString Currency::toPlainString() const
{
    QString s = toString(4);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s;
}

Currency Currency::operator*(Currency o) const
{
    // Both factors carry the scale, so one is divided out: 1.5 * 2 is 15000 * 20000 / 10000 =
    // 30000.
    return fromRaw(divHalfEven(i128(m_raw) * i128(o.m_raw), i128(Scale)));
}

Currency Currency::operator/(Currency o) const
{
    if (o.m_raw == 0) throw EParamError(QStringLiteral("Divisão por zero"));
    // The dividend is scaled up first, as the two scales would cancel: 1 / 3 is 100000000 / 30000,
    // raw 3333.
    return fromRaw(divHalfEven(i128(m_raw) * i128(Scale), i128(o.m_raw)));
}
