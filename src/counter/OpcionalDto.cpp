/*
 * Works out an add-on's discount and surcharge as percentages of its subtotal, and deep-copies
 * add-on lists.
 */
#include "counter/OpcionalDto.h"

#include "sale/Calculo.h"

namespace {
Currency percentual(Currency parte, Currency subtotal)
{
    // Avoids dividing by zero. Otherwise 1.00 of a 3.00 subtotal gives 100 / 3, rounded to 33.333.
    if (subtotal.isZero()) return Currency(0);
    return TCalculo::ArredondamentoQuociente(-3, parte * Currency(100), subtotal);
}
}

Currency TOpcionalDto::GetPDescontoTotal() const { return percentual(Desconto, GetSubTotal()); }
Currency TOpcionalDto::GetPAcrescimoTotal() const { return percentual(Acrescimo, GetSubTotal()); }

std::unique_ptr<TListaOpcionaisDto> TListaOpcionaisDto::Clone() const
{
    auto c = std::make_unique<TListaOpcionaisDto>();
    for (const auto &o : fItens) c->Add(o->Clone());
    return c;
}
