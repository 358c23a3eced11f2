/*
 * Keeps a percentage and its money value in step over a principal, and combines two such pairs
 * into a surcharge or a discount. The principal has to be set first, because the other setters
 * refuse to work while it is zero. Setters validate before they write, so a refused argument
 * leaves the previous figures in place.
 */
#include "sale/CalculoAcrescimoDesconto.h"
#include "core/ClassErrors.h"

namespace {
// Ten thousand (the Currency scale) times 100 (percent).
constexpr int64_t kPercentScale = Currency::Scale * 100;
}

void TPercentualValor::ValidarPrincipal(Currency principal)
{
    if (principal <= Currency())
        throw EParamError(QStringLiteral("O valor principal deve ser maior que ZERO."));
}

void TPercentualValor::ValidarValor(Currency valor)
{
    if (valor < Currency())
        throw EParamError(QStringLiteral("O valor deve ser maior ou igual a que ZERO."));
}

void TPercentualValor::SetPrincipal(Currency v)
{
    ValidarPrincipal(v);
    fPrincipal = v;
}

void TPercentualValor::SetPercentual(Currency v)
{
    // A new object holds a zero principal, so this raises until SetPrincipal has run. In SetValor
    // the same check also keeps zero out of the divisor.
    ValidarPrincipal(fPrincipal);
    fPercentual = v;
    // Percentual / 100 x Principal, exact then to four decimals.
    fValor = Currency::fromRaw(Currency::mulDivHalfEven(v.raw(), fPrincipal.raw(), kPercentScale));
}

// The inverse of SetPercentual: 5.00 over 50.00 is 50000 x 1000000 / 500000 = 100000 raw, which is
// 10.0000 percent.
void TPercentualValor::SetValor(Currency v)
{
    ValidarPrincipal(fPrincipal);
    ValidarValor(v);
    fValor = v;
    // Valor / Principal x 100.
    fPercentual = Currency::fromRaw(Currency::mulDivHalfEven(v.raw(), kPercentScale, fPrincipal.raw()));
}

Currency TPercentualValor::GetMontante(bool SomaOperacao) const
{
    // A negative percentage leaves a negative value, so adding it lowers the principal.
    return SomaOperacao ? fPrincipal + fValor : fPrincipal - fValor;
}

Currency TCalcAcrescimoDesconto::Montante() const
{
    return fPrincipal + fAcrescimo.Valor() - fDesconto.Valor();
}

void TCalcAcrescimoDesconto::SetPrincipal(Currency v)
{
    // Checked before the first write, so the three copies of the principal stay equal when the
    // value is refused.
    TPercentualValor::ValidarPrincipal(v);
    fPrincipal = v;
    fAcrescimo.SetPrincipal(v);
    fDesconto.SetPrincipal(v);
}

void TCalcAcrescimoDesconto::SetPercentualAcrescimo(Currency v)
{
    TPercentualValor::ValidarPrincipal(fPrincipal);
    fAcrescimo.SetPercentual(v);
    fDesconto.SetPercentual(Currency());
}

void TCalcAcrescimoDesconto::SetValorAcrescimo(Currency v)
{
    TPercentualValor::ValidarPrincipal(fPrincipal);
    // A negative value raises here, before the discount is cleared, so the order of these two
    // calls matters.
    fAcrescimo.SetValor(v);
    fDesconto.SetValor(Currency());
}

void TCalcAcrescimoDesconto::SetPercentualDesconto(Currency v)
{
    TPercentualValor::ValidarPrincipal(fPrincipal);
    fAcrescimo.SetPercentual(Currency());
    fDesconto.SetPercentual(v);
}

void TCalcAcrescimoDesconto::SetValorDesconto(Currency v)
{
    TPercentualValor::ValidarPrincipal(fPrincipal);
    // Checked before the surcharge is cleared, so a refused value changes nothing.
    TPercentualValor::ValidarValor(v);
    fAcrescimo.SetValor(Currency());
    fDesconto.SetValor(v);
}
