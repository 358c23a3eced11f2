#pragma once
#include "core/Currency.h"

// Prices an instalment plan with compound interest (money at four decimals).
class TCalcularParcelamento {
public:
    Currency Capital, Entrada, PerJuros;
    int Quantidade = 0;
    bool ComEntrada = false;
    Currency CapitalParcelado, ValJuros, Parcela, Montante;

    void CalcularComJurosComposto();
};
