/*
 * Keeps an item's quantity and amounts at the precision of its rule and derives subtotal and total
 * from the stored values. Each setter refuses a negative value before it stores anything. The fuel
 * flag must be set before the values: changing it later does not convert what is stored, yet it
 * changes how the subtotal is taken.
 */
#include "sat/SatProdutoDto.h"
#include "core/AbntRounding.h"
#include "sat/SatErros.h"

namespace {
void naoNegativo(Currency v, const char *texto)
{
    if (v < Currency()) throw ESat(QString::fromUtf8(texto));
}
}

TIndicadorRegra TProdutoSATDto::GetIndRegra() const
{
    return EhCombustivel ? TIndicadorRegra::irTruncamento : TIndicadorRegra::irArredondamento;
}

Currency TProdutoSATDto::regra(Currency v, int decimals) const
{
    return EhCombustivel ? AbntRounding::truncate(v, decimals) : AbntRounding::round(v, decimals);
}

void TProdutoSATDto::SetQuantidade(Currency v)
{
    naoNegativo(v, "A quantidade deve ser maior ou igual a zero.");
    fQuantidade = regra(v, 4);
}

void TProdutoSATDto::SetValUnitario(Currency v)
{
    naoNegativo(v, "O valor unitário deve ser maior ou igual a zero.");
    fValUnitario = regra(v, 3);
}

void TProdutoSATDto::SetValDesconto(Currency v)
{
    naoNegativo(v, "O valor de desconto deve ser maior ou igual a zero.");
    fValDesconto = regra(v, 2);
}

void TProdutoSATDto::SetValOutro(Currency v)
{
    naoNegativo(v, "O valor de outros deve ser maior ou igual a zero.");
    fValOutro = regra(v, 2);
}

Currency TProdutoSATDto::GetSubtotal() const
{
    // 2.999 x 1.5 is exactly 4.4985: fuel gives 4.49, any other item 4.50.
    const auto p = AbntRounding::ExactDecimal::product(fValUnitario, fQuantidade);
    return EhCombustivel ? AbntRounding::truncateToCurrency(p, 2) : AbntRounding::roundToCurrency(p, 2);
}

Currency TProdutoSATDto::GetTotal() const
{
    return regra(GetSubtotal() - GetDesconto() + GetAcrescimo(), 2);
}
