/*
 * Computes the financed capital, interest, instalment and total from the input fields, leaving the
 * results in the same object.
 */
#include "sale/FinanceiroParcelamento.h"
#include "core/AbntRounding.h"

using AbntRounding::ExactDecimal;

void TCalcularParcelamento::CalcularComJurosComposto()
{
    if (ComEntrada) {
        // A down payment is capped at the capital, so the financed part cannot go negative.
        if (Capital < Entrada) Entrada = Capital;
    } else {
        Entrada = Currency();
    }
    CapitalParcelado = Capital - Entrada;
    // (1 + rate/100) ^ n, computed with 20 decimals at least and kept at four. The base is
    // exact: 1 + 2,555 / 100 is 1,02555, not 1,0256.
    const Currency cemMaisTaxa = Currency(100) + PerJuros;
    ExactDecimal potencia = ExactDecimal::of(Currency(1));
    for (int i = 0; i < Quantidade; ++i) {
        potencia = potencia.times(cemMaisTaxa).dividedByPow10(2);
        // Each turn lengthens the mantissa; trimming it keeps it within 128 bits.
        if (potencia.scale > 24) {
            AbntRounding::Int128 div = 1;
            for (int k = 20; k < potencia.scale; ++k) div *= 10;
            potencia = ExactDecimal::quotient(potencia.mantissa, div, 0);
            potencia.scale = 20;
        }
    }
    const Currency fator = AbntRounding::toCurrencyHalfEven(potencia);
    CapitalParcelado = CapitalParcelado * fator;
    ValJuros = CapitalParcelado - (Capital - Entrada);
    if (Quantidade < 1) {
        Montante = Entrada + CapitalParcelado;
    } else {
        Parcela = CapitalParcelado / Currency(Quantidade);
        // Built from the rounded instalment: 100 in three gives 33,3333 and a total of 99,9999.
        Montante = Currency(Quantidade) * Parcela + Entrada;
    }
}
