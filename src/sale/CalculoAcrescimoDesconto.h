#pragma once
#include "core/Currency.h"

// A percentage and the value it stands for over a principal. Writing one recomputes the
// other at four decimals; writing the principal alone recomputes neither.
class TPercentualValor {
public:
    TPercentualValor() = default;

    Currency Principal() const { return fPrincipal; }
    Currency Percentual() const { return fPercentual; }
    Currency Valor() const { return fValor; }

    void SetPrincipal(Currency v);   // > 0
    void SetPercentual(Currency v);  // any sign; needs a principal > 0
    void SetValor(Currency v);       // >= 0; needs a principal > 0
    // Principal + Valor (SomaOperacao) or Principal - Valor.
    Currency GetMontante(bool SomaOperacao) const;

    // The checks of the setters, for callers that validate several writes first.
    static void ValidarPrincipal(Currency principal);
    static void ValidarValor(Currency valor);

private:
    Currency fPercentual;
    Currency fValor;
    Currency fPrincipal;
};

// A surcharge or a discount over a principal, each both as percentage and value; the two
// never coexist: writing one side sets the other side to 0.
class TCalcAcrescimoDesconto {
public:
    TCalcAcrescimoDesconto() = default;

    Currency Principal() const { return fPrincipal; }
    Currency PercentualAcrescimo() const { return fAcrescimo.Percentual(); }
    Currency PercentualDesconto() const { return fDesconto.Percentual(); }
    Currency ValorAcrescimo() const { return fAcrescimo.Valor(); }
    Currency ValorDesconto() const { return fDesconto.Valor(); }
    // Principal + surcharge value - discount value.
    Currency Montante() const;

    void SetPrincipal(Currency v);
    void SetPercentualAcrescimo(Currency v);
    void SetPercentualDesconto(Currency v);
    void SetValorAcrescimo(Currency v);
    void SetValorDesconto(Currency v);

private:
    TPercentualValor fAcrescimo;
    TPercentualValor fDesconto;
    Currency fPrincipal;
};
