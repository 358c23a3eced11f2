#pragma once
#include <QMetaType>
#include <QString>
#include <compare>
#include <cstdint>

// Money (and the program's fixed-point quantities and rates): a signed 64-bit integer
// scaled by 10,000. Products and quotients come back to four decimals, nearest value,
// an exact half to even, computed exactly in 128-bit integers. A result that int64 cannot
// hold raises EParamError "Valor fora do limite monetário" instead of wrapping.
class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    constexpr Currency(int v) : m_raw(int64_t(v) * Scale) {}
    constexpr Currency(long long v) : m_raw(scaled(v)) {}
    static constexpr Currency fromRaw(int64_t raw);
    // Nearest four-decimal value of a double (half to even on the scaled value).
    static Currency fromDouble(double v);
    // Parses "1234.5", "1234,5", "-0.0001" exactly; thousands separators not accepted. A text
    // beyond the range (after rounding the fifth decimal) is no amount.
    static bool tryParse(const QString &text, Currency &out);
    static Currency parse(const QString &text);
    static Currency parse(const QString &text, Currency fallback);

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / double(Scale); }
    // Fixed text with '.' as separator and the given decimals (0..4), half to even.
    QString toString(int decimals = 2) const;
    // Shortest plain text, e.g. "12.5", "-3", "0.0001" (used for SQL and JSON).
    QString toPlainString() const;

    constexpr bool isZero() const { return m_raw == 0; }
    constexpr Currency abs() const;
    // Rounded to `decimals` (0..4) decimals, half to even.
    Currency roundedHalfEven(int decimals) const;
    // Cut to `decimals` decimals towards zero.
    Currency truncated(int decimals) const;

    constexpr Currency operator-() const;
    constexpr Currency operator+(Currency o) const;
    constexpr Currency operator-(Currency o) const;
    constexpr Currency &operator+=(Currency o) { return *this = *this + o; }
    constexpr Currency &operator-=(Currency o) { return *this = *this - o; }
    Currency operator*(Currency o) const;
    Currency operator/(Currency o) const;  // throws EParamError on division by zero
    Currency &operator*=(Currency o) { return *this = *this * o; }
    Currency &operator/=(Currency o) { return *this = *this / o; }

    constexpr auto operator<=>(const Currency &) const = default;
    constexpr bool operator==(const Currency &) const = default;

    // Integer division of a*b/c in 128 bits with half-to-even rounding (shared with rounding code).
    static int64_t mulDivHalfEven(int64_t a, int64_t b, int64_t c);

    // Raises EParamError "Valor fora do limite monetário".
    [[noreturn]] static void foraDoLimite();

private:
    static constexpr int64_t scaled(long long v)
    {
        int64_t r = 0;
        if (__builtin_mul_overflow(int64_t(v), Scale, &r)) foraDoLimite();
        return r;
    }

    int64_t m_raw = 0;
};

constexpr Currency Currency::fromRaw(int64_t raw) { Currency c; c.m_raw = raw; return c; }
constexpr Currency Currency::abs() const { return m_raw < 0 ? -*this : *this; }
constexpr Currency Currency::operator-() const
{
    int64_t r = 0;
    if (__builtin_sub_overflow(int64_t(0), m_raw, &r)) foraDoLimite();
    return fromRaw(r);
}
constexpr Currency Currency::operator+(Currency o) const
{
    int64_t r = 0;
    if (__builtin_add_overflow(m_raw, o.m_raw, &r)) foraDoLimite();
    return fromRaw(r);
}
constexpr Currency Currency::operator-(Currency o) const
{
    int64_t r = 0;
    if (__builtin_sub_overflow(m_raw, o.m_raw, &r)) foraDoLimite();
    return fromRaw(r);
}

Q_DECLARE_METATYPE(Currency)
