/*
 * Derives an item's money values from its stored fields on each call and caches nothing, so a
 * changed field shows in the next result. The subtotal is the base: totals add surcharges and take
 * off discounts, and the percentages and commissions are computed from those. The list part keeps
 * the items in order and searches them from the front, so the first match wins.
 */
#include "sale/ItemVendaDto.h"

#include "sale/Calculo.h"

namespace {
Currency round2(Currency c) { return TCalculo::Arredondamento(-2, c); }

QString numberText(Currency c)
{
    QString s = c.toPlainString();
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// (v / s x 100) rounded to three decimals; 0 without a subtotal.
Currency percentOf(Currency v, Currency s)
{
    if (s.isZero()) return Currency();
    return TCalculo::Arredondamento(-3, (v / s) * Currency(100));
}
}

void TItemVendaDto::Clear()
{
    *this = TItemVendaDto(ClearTag{});
}

TItemVendaDto::TItemVendaDto(ClearTag)
{
    // Ativo() compares with exactly "N", so an empty flag would make a cleared item count as
    // inactive.
    Cancelado = QStringLiteral("N");
}

std::unique_ptr<TItemVendaDto> TItemVendaDto::Clone() const
{
    return std::make_unique<TItemVendaDto>(*this);
}

Currency TItemVendaDto::GetValUn(bool Comissao3) const
{
    return Comissao3 ? ValUn + VComissao3 : ValUn;
}

Currency TItemVendaDto::GetSubTotal(bool pComissao3) const
{
    // Rounded (or, for fuel, cut) once from the exact product, never from a four-decimal one.
    const auto exact = TCalculo::Produto(GetValUn(pComissao3), Qtde);
    // An exact product of 10.019 gives 10.01 here and 10.02 on the rounding path below.
    if (Tipo.toUpper() == QLatin1String("C")) return TCalculo::Truncamento(-2, exact);
    return TCalculo::Arredondamento(-2, exact);
}

Currency TItemVendaDto::GetTotal(bool pComissao3) const
{
    return round2(GetSubTotal(pComissao3) + GetVAcrescimoTotal() - GetVDescontoTotal());
}

Currency TItemVendaDto::GetPAcrescimoTotal() const
{
    // The base includes VComissao3, as in GetTotal(true). A surcharge of 5 on a subtotal of 40
    // gives 12.5.
    return percentOf(GetVAcrescimoTotal(), GetSubTotal(true));
}

Currency TItemVendaDto::GetPDescontoTotal() const
{
    return percentOf(GetVDescontoTotal(), GetSubTotal(true));
}

Currency TItemVendaDto::GetVComissaoVendedor() const
{
    // Commission is taken on the total without VComissao3: a total of 200 at 3 percent gives 6.
    return GetTotal(false) * PComissaoVendedor / Currency(100);
}

Currency TItemVendaDto::GetVComissaoGrupoProdutos() const
{
    return GetTotal(false) * PComissaoGrupoProdutos / Currency(100);
}

Currency TItemVendaDto::GetVComissaoTabelaPreco() const
{
    return GetTotal(false) * PComissaoTabelaPreco / Currency(100);
}

QString TItemVendaDto::GetM2() const
{
    return numberText(QtdeM2) + QStringLiteral(" X ") + numberText(AlturaM2) + QStringLiteral(" X ") +
           numberText(LarguraM2);
}

int TListaItensVendaDto::Add(std::unique_ptr<TItemVendaDto> item)
{
    fItens.push_back(std::move(item));
    return Count() - 1;
}

void TListaItensVendaDto::Insert(int index, std::unique_ptr<TItemVendaDto> item)
{
    // Out-of-range positions are clamped: with three items, -1 inserts at the front and 9 appends.
    if (index < 0) index = 0;
    if (index > Count()) index = Count();
    fItens.insert(fItens.begin() + index, std::move(item));
}

void TListaItensVendaDto::Delete(int index)
{
    // Nothing is clamped here, so the index must name an existing item. Pointers to it are
    // dangling afterwards.
    fItens.erase(fItens.begin() + index);
}

int TListaItensVendaDto::IndexOf(const TItemVendaDto *item) const
{
    for (int i = 0; i < Count(); ++i)
        if (fItens[size_t(i)].get() == item) return i;
    return -1;
}

TItemVendaDto *TListaItensVendaDto::Find(qint64 idItem) const
{
    for (const auto &i : fItens)
        if (i->IdItem == idItem) return i.get();
    return nullptr;
}

TItemVendaDto *TListaItensVendaDto::FindProduto(qint64 aIdProduto) const
{
    for (const auto &i : fItens)
        if (i->IdProduto == aIdProduto) return i.get();
    return nullptr;
}

TItemVendaDto *TListaItensVendaDto::FindProdutoEstoque(qint64 aIdProduto, int aIdEstoque) const
{
    for (const auto &i : fItens)
        if (i->IdProduto == aIdProduto && i->IdEstoque == aIdEstoque) return i.get();
    return nullptr;
}
