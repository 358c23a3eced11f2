/*
 * Rounds and cuts sale amounts to a number of decimals given as a negative power of ten. The
 * Currency and ExactDecimal forms hand the work to AbntRounding, while the two Real forms do the
 * steps here in long double. Each public method runs its body inside wrapped, which puts the
 * method's prefix in front of an error's text. There is no shared state, so calls may come in any
 * order.
 */
#include "sale/Calculo.h"
#include "core/ClassErrors.h"

#include <cmath>

namespace {

const QString kArred = QStringLiteral("TCalculo.Arredondamento: ");
const QString kTrunc = QStringLiteral("TCalculo.Truncamento: ");

int decimalsOf(TRoundToRange digit)
{
    // The range is checked before the sign is turned, so -2 becomes 2 decimals and a positive
    // digit raises.
    if (digit < -37 || digit > 0)
        throw EParamError(QStringLiteral("Casas decimais fora da faixa (-37 a 0): %1.").arg(digit));
    return -digit;
}

template <typename F>
auto wrapped(const QString &where, F &&f) -> decltype(f())
{
    // Catches by the base EMavoError, so the rethrown error has that type whatever the cause was.
    // Exceptions outside that family pass through without the prefix.
    try {
        return f();
    } catch (const EMavoError &e) {
        throw EMavoError(where + QLatin1Char('\r') + e.message());
    }
}

void checkFinite(long double v)
{
    // Must run before the arithmetic: a NaN fails every comparison and would come out as a result
    // instead of an error.
    if (!std::isfinite(v)) throw EParamError(QStringLiteral("O valor informado não é um número válido."));
}

// Nine decimals, half away from zero: removes the representation error of decimal
// fractions (0.29 x 100 is taken as 29).
long double preRound9(long double x)
{
    const long double scaled = x / 1e-9L + (x >= 0 ? 0.5L : -0.5L);
    return std::trunc(scaled) * 1e-9L;
}

// Keeps the sign of x: -1.25 gives -0.25.
long double frac(long double x) { return x - std::trunc(x); }

} // namespace

Currency TCalculo::Arredondamento(TRoundToRange Digit, Currency Value)
{
    // decimalsOf is called inside the lambda so that a digit out of range gets the prefix too.
    return wrapped(kArred, [&] { return AbntRounding::round(Value, decimalsOf(Digit)); });
}

Currency TCalculo::Arredondamento(TRoundToRange Digit, const AbntRounding::ExactDecimal &Value)
{
    return wrapped(kArred, [&] { return AbntRounding::roundToCurrency(Value, decimalsOf(Digit)); });
}

Currency TCalculo::Truncamento(TRoundToRange Digit, Currency Value)
{
    return wrapped(kTrunc, [&] { return AbntRounding::truncate(Value, decimalsOf(Digit)); });
}

Currency TCalculo::Truncamento(TRoundToRange Digit, const AbntRounding::ExactDecimal &Value)
{
    return wrapped(kTrunc, [&] { return AbntRounding::truncateToCurrency(Value, decimalsOf(Digit)); });
}

Currency TCalculo::ArredondamentoQuociente(TRoundToRange Digit, Currency a, Currency b)
{
    return wrapped(kArred, [&] { return AbntRounding::roundQuotient(a, b, decimalsOf(Digit)); });
}

long double TCalculo::ArredondamentoReal(TRoundToRange Digit, long double Value)
{
    return wrapped(kArred, [&]() -> long double {
        const int d = decimalsOf(Digit);
        checkFinite(Value);
        const long double p = std::pow(10.0L, d);
        const long double a = std::fabs(Value);
        // Whole tens are set aside, so just the units digit and the decimals are scaled. In
        // decimal terms, 12.345 at two decimals gives i = 1, f = 0.2345, s = 234.5, k = 234 and r
        // = 50.
        const long double i = std::trunc(a / 10);
        const long double f = frac(a / 10);
        const long double s = preRound9(f * 10 * p);
        long double k = std::trunc(s);
        const long double r = std::trunc(frac(s) * 100);
        if (r > 50) {
            k += 1;
        } else if (r == 50) {
            // On a half, an odd last digit goes up (237.5 to 238). An even one stays (234.5 to
            // 234) unless more digits follow the 5, as in 234.503.
            if (std::fmod(k, 10.0L) != 0 && std::fmod(std::fmod(k, 10.0L), 2.0L) != 0) k += 1;
            else if (frac(s * 10) > 0.00001L) k += 1;
        }
        // The rounding worked on the magnitude, so negative values mirror positive ones.
        const long double result = i * 10 + k / p;
        return Value < 0 ? -result : result;
    });
}

long double TCalculo::TruncamentoReal(TRoundToRange Digit, long double Value)
{
    return wrapped(kTrunc, [&]() -> long double {
        const int d = decimalsOf(Digit);
        checkFinite(Value);
        if (frac(Value) == 0) return Value;
        const long double p = std::pow(10.0L, d);
        // Both parts carry the sign of Value: -1.239 at two decimals gives -23.9, cut to -23, and
        // then -1 - 0.23 = -1.23.
        const long double t = std::trunc(preRound9(frac(Value) * p));
        return std::trunc(Value) + t / p;
    });
}
