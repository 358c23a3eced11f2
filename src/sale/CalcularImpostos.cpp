/*
 * Computes the taxes of one document line from its quantity, unit value, discount and extra costs.
 * The setters refuse bad values before storing them, and Calcular then reads the rates from the
 * holders and writes bases and values back into the same holders. Its order matters: ICMS-ST needs
 * the IPI and ICMS values worked out before it.
 */
#include "sale/CalcularImpostos.h"
#include "core/ClassErrors.h"
#include "sale/Calculo.h"

using AbntRounding::ExactDecimal;

namespace {

Currency R(const ExactDecimal &v) { return TCalculo::Arredondamento(-2, v); }

void naoNegativo(Currency v, const char *texto)
{
    if (v < Currency()) throw EParamError(QString::fromUtf8(texto));
}

// Base minus discount, then rate / 100 x base, rounded.
template <typename Holder>
void simples(Holder &h, Currency subTotal, Currency desconto)
{
    // With subtotal 100.00, discount 10.00 and rate 3, the base is 90.00 and the value 2.70.
    h.BC = subTotal - desconto;
    h.Valor = R(ExactDecimal::percentOf(h.Aliquota, h.BC));
}

} // namespace

void TcalcularImpostos::SetQtde(Currency v)
{
    if (v <= Currency()) throw EParamError(QStringLiteral("A quantidade deve ser maior que zero."));
    fQtde = v;
}

void TcalcularImpostos::SetValorUnit(Currency v)
{
    naoNegativo(v, "O valor unitário deve ser maior ou igual a ZERO.");
    fValUn = v;
}

void TcalcularImpostos::SetValorDesconto(Currency v)
{
    naoNegativo(v, "O valor do desconto deve ser maior ou igual a ZERO.");
    fDesconto = v;
}

void TcalcularImpostos::SetValorOutrasDespesas(Currency v)
{
    naoNegativo(v, "O valor de outras despesas deve ser maior ou igual a ZERO.");
    fOutrDesp = v;
}

void TcalcularImpostos::SetValorSeguro(Currency v)
{
    naoNegativo(v, "O valor do seguro deve ser maior ou igual a ZERO.");
    fSeguro = v;
}

void TcalcularImpostos::SetFrete(int modalidade, Currency v)
{
    // Checked first, so a refused freight leaves the modality unchanged as well.
    naoNegativo(v, "O valor do frete deve ser maior ou igual a ZERO.");
    fModFrete = modalidade;
    fFrete = v;
}

Currency TcalcularImpostos::GetSubTotal() const
{
    return R(ExactDecimal::product(fQtde, fValUn));
}

void TcalcularImpostos::Calcular()
{
    const Currency s = GetSubTotal();
    simples(fPis, s, fDesconto);
    simples(fCofins, s, fDesconto);
    simples(fIpi, s, fDesconto);
    for (TFCP *f : {&fFCP, &fFCPST, &fFCPSTRet}) {
        // At rate zero the holder is skipped and keeps its former base and value.
        if (f->Aliquota > Currency()) simples(*f, s, fDesconto);
    }

    // Freight counts only when the issuer pays it (modality 0).
    const Currency frete = fModFrete == 0 ? fFrete : Currency();

    const Currency bIcms = s + fOutrDesp + fSeguro - fDesconto + frete;
    // For example, 100.00 + 5.00 + 5.00 - 10.00 + 20.00 freight gives 120.00; a 10 % reduction
    // leaves 108.00, and rate 18 yields 19.44.
    fIcms.BC = R(ExactDecimal::of(bIcms) - ExactDecimal::percentOf(fIcms.PercentRed, bIcms));
    fIcms.Valor = R(ExactDecimal::percentOf(fIcms.Aliquota, fIcms.BC));

    // Margin and reduction both apply to the unreduced base.
    const Currency bSt = s + fOutrDesp + fSeguro - fDesconto + fIpi.Valor + frete;
    // With bSt 100.00, margin 40 and reduction 10 the base is 130.00, not 126.00.
    fIcmsSt.BC = R(ExactDecimal::of(bSt) + ExactDecimal::percentOf(fIcmsSt.PercentAgr, bSt)
                   - ExactDecimal::percentOf(fIcmsSt.PercentRed, bSt));
    // The line's own ICMS is deducted: 18 % of 130.00 is 23.40, less 18.00 leaves 5.40. A negative
    // difference becomes zero.
    const Currency st = R(ExactDecimal::percentOf(fIcmsSt.Aliquota, fIcmsSt.BC)) - fIcms.Valor;
    fIcmsSt.Valor = st < Currency() ? Currency() : st;
}

void TcalcularImpostos::Limpar()
{
    fQtde = Currency();
    fValUn = Currency();
    fIcms = TICMS();
    fIcmsSt = TICMSST();
    // Fields are cleared one by one, since assigning a fresh holder would also drop the CST.
    for (TPisCofinsIpi *h : {&fPis, &fCofins, &fIpi}) {
        h->BC = h->Aliquota = h->Valor = Currency();
    }
    for (TFCP *f : {&fFCP, &fFCPST, &fFCPSTRet}) *f = TFCP();
}
