#pragma once
#include "core/AbntRounding.h"
#include "core/Currency.h"

// Decimals written as a negative power of ten, -37..0: -2 = two decimals (money), -3 =
// three (quantities, unit values), -4 = four, 0 = whole units.
using TRoundToRange = int;

// The money arithmetic of sale processing: the ABNT NBR 5891 rounding and the cut towards
// zero. Money goes through the exact forms only (a Currency, or the exact unrounded
// product of Currency values: round once, never to four decimals first). The "Real" forms
// keep the classic floating-point steps for values that really are doubles; no money
// goes through them. Every error comes back as "TCalculo.Arredondamento: " (or
// "TCalculo.Truncamento: ") + CR + the cause, as an EMavoError.
class TCalculo {
public:
    TCalculo() = delete;

    static Currency Arredondamento(TRoundToRange Digit, Currency Value);
    static Currency Arredondamento(TRoundToRange Digit, const AbntRounding::ExactDecimal &Value);
    // A double would silently become a whole Currency: use ArredondamentoReal.
    static Currency Arredondamento(TRoundToRange Digit, double Value) = delete;
    static Currency Truncamento(TRoundToRange Digit, Currency Value);
    static Currency Truncamento(TRoundToRange Digit, const AbntRounding::ExactDecimal &Value);
    static Currency Truncamento(TRoundToRange Digit, double Value) = delete;

    // a / b rounded once by the rule (b == 0 raises, wrapped as Arredondamento).
    static Currency ArredondamentoQuociente(TRoundToRange Digit, Currency a, Currency b);

    static long double ArredondamentoReal(TRoundToRange Digit, long double Value);
    static long double TruncamentoReal(TRoundToRange Digit, long double Value);

    // The exact forms that callers round: a x b, and rate / 100 x base.
    static AbntRounding::ExactDecimal Produto(Currency a, Currency b) { return AbntRounding::ExactDecimal::product(a, b); }
    static AbntRounding::ExactDecimal PercentualDe(Currency taxa, Currency base) { return AbntRounding::ExactDecimal::percentOf(taxa, base); }
};
