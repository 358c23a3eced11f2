#pragma once
#include "core/Currency.h"
#include "sale/Calculo.h"

#include <vector>

// Spreads an amount over money cells in proportion to their values; the cells together
// receive exactly the amount (the rounding difference goes to the largest cell).
//
// Lifetime: the cells are the caller's money fields; the apportioner keeps only their
// addresses. Every registered cell must stay alive and in place (no reallocation of the
// container holding it) until the apportioning call returns or Clear() is called.
class TRateamento {
public:
    TRateamento() = default;

    void AddValor(Currency *celula);       // a weight cell (receives the shares of Ratear)
    void AddDescAcres(Currency *celula);   // a receiver cell for RatearDescAcres, same order
    void SetQtdeDecimais(TRoundToRange qtde);
    void Clear();

    // Adds the shares of `valor` to the weight cells.
    void Ratear(Currency valor);
    // Adds the shares to the receiver cells paired by position; the weights stay unchanged.
    void RatearDescAcres(Currency valor);

private:
    void ratear(Currency valor, const std::vector<Currency *> &destino);

    std::vector<Currency *> fConjunto;
    std::vector<Currency *> fConjuntoDescAcres;
    TRoundToRange qtdeDec = -2;
};
