/*
 * Keeps one sale header and works its totals out of the item list each time they are asked for, so
 * a changed item shows in the next call without a refresh. Totals taken from items run through
 * sumActive, which leaves inactive items out, while advance payments have their own list and are
 * subtracted in GetTotal. The status functions translate between the enum and its letter.
 */
#include "sale/VendaDto.h"

#include "sale/Calculo.h"
#include "sale/PessoaDto.h"
#include "sale/PlanoVendasDto.h"

#include <array>

namespace {
// Indexed by the numeric value of TStatusVenda, so both orders must match: svAberta is 4 and gives
// "A". A new status needs its letter at the same position.
const std::array<const char *, 14> kLetras = {"", "D", "I", "M", "A", "C", "F", "T", "N", "1", "V", "E", "R", "P"};

Currency percentOf(Currency v, Currency s)
{
    // Without a subtotal there is no percentage to give; returning here also keeps the division
    // below away from zero.
    if (s.isZero()) return Currency();
    return TCalculo::Arredondamento(-3, (v / s) * Currency(100));
}

template <typename F>
Currency sumActive(const TListaItensVendaDto &itens, F f)
{
    Currency total;
    for (const auto &i : itens)
        if (i->Ativo()) total += f(*i);
    return total;
}
}

namespace VendaStatus {
QString letra(TStatusVenda s)
{
    return QString::fromLatin1(kLetras.at(size_t(s)));
}

TStatusVenda deLetra(const QString &letra)
{
    if (letra.isEmpty()) return TStatusVenda::svTodos;
    // Position 0 is the empty text of svTodos, handled above, so the search starts at 1.
    for (size_t i = 1; i < kLetras.size(); ++i)
        if (letra == QLatin1String(kLetras[i])) return TStatusVenda(i);
    // A letter the table does not know (a lower-case one included) has no status of its own.
    return TStatusVenda::svTodos;
}
}

void TPgtoAntecipado::Clear()
{
    IdConta = 0;
    Lancamento = QDateTime();
    Forma.clear();
    Valor = Currency();
    TipoNFCe = TTipoNFCe::Sem;
}

int TListaPgtoAntecipado::Add(std::unique_ptr<TPgtoAntecipado> obj)
{
    fItens.push_back(std::move(obj));
    return Count() - 1;
}

TVendaDto::TVendaDto()
{
    Clear();
}

// Cliente and Vendedor stay attached and only their contents go. The plan is shared, so whoever
// else holds it sees it emptied too.
void TVendaDto::Clear()
{
    if (Cliente) Cliente->Clear();
    if (Vendedor) Vendedor->Clear();
    if (PlanoVenda) PlanoVenda->Clear();
    ChassiVeiculo.clear();
    Comissao = {};
    CustoVenda = {};
    DtVenda = {};
    Entrada.clear();
    Frete = {};
    HrVenda = {};
    IdOrdemServico = 0;
    IdPessoaRT = 0;
    IdVenda = 0;
    Intervalo.clear();
    Itens.Clear();
    NomeRT.clear();
    Obs.clear();
    PAcrescimo = {};
    PDesconto = {};
    PJuros = {};
    PRT = {};
    PesoBruto = {};
    PesoLiquido = {};
    PlacaVeiculo.clear();
    QtdeParcelas = 0;
    Status = TStatusVenda::svTodos;
    TipoFrete = 1;
    VAcrescimo = {};
    VDesconto = {};
    VEntrada = {};
    VParcela = {};
    VJuros = {};
    VRT = {};
    Tipo = QStringLiteral("NOR");
    DeleteItems.clear();
    LstPgtoParcial.Clear();
    KM = 0;
    Prazo = 0;
    CorrelationId.clear();
    TpDeliveryWeb = -1;
}

Currency TVendaDto::GetSubTotal(bool pComissao3) const
{
    return sumActive(Itens, [&](const TItemVendaDto &i) { return i.GetSubTotal(pComissao3); });
}

Currency TVendaDto::GetVEntrada(bool pComissao3) const
{
    return sumActive(Itens, [&](const TItemVendaDto &i) { return i.GetVEntrada(pComissao3); });
}

// Items of 100,00 with 30,00 paid in advance, 5,00 interest and 10,00 freight give 85,00 with both
// flags on and 70,00 with both off. The result is negative when the advances exceed the items.
Currency TVendaDto::GetTotal(bool pComissao3, bool pJuro, bool pFrete) const
{
    Currency t = sumActive(Itens, [&](const TItemVendaDto &i) { return i.GetTotal(pComissao3); });
    t -= GetTotalPagoAntecipado();
    if (pJuro) t += VJuros;
    if (pFrete) t += Frete;
    return t;
}

Currency TVendaDto::GetVAcrescimoTotal() const
{
    return sumActive(Itens, [](const TItemVendaDto &i) { return i.GetVAcrescimoTotal(); });
}

Currency TVendaDto::GetVDescontoTotal() const
{
    return sumActive(Itens, [](const TItemVendaDto &i) { return i.GetVDescontoTotal(); });
}

Currency TVendaDto::GetPAcrescimoTotal() const
{
    return percentOf(GetVAcrescimoTotal(), GetSubTotal(true));
}

Currency TVendaDto::GetPDescontoTotal() const
{
    return percentOf(GetVDescontoTotal(), GetSubTotal(true));
}

Currency TVendaDto::GetComissao3() const
{
    return sumActive(Itens, [](const TItemVendaDto &i) { return i.GetComissao3(); });
}

Currency TVendaDto::GetCustoVenda() const
{
    return sumActive(Itens, [](const TItemVendaDto &i) { return i.GetCustoTotal(); });
}

Currency TVendaDto::GetTotalPesoBruto() const
{
    return sumActive(Itens, [](const TItemVendaDto &i) { return i.GetTotalPesoBruto(); });
}

Currency TVendaDto::GetTotalPesoLiquido() const
{
    return sumActive(Itens, [](const TItemVendaDto &i) { return i.GetTotalPesoLiquido(); });
}

Currency TVendaDto::GetTotalPagoAntecipado() const
{
    Currency t;
    for (int i = 0; i < LstPgtoParcial.Count(); ++i) t += LstPgtoParcial.GetObject(i)->Valor;
    return t;
}

// Counts active item lines, not the quantities on them.
int TVendaDto::GetQtdeItens() const
{
    int n = 0;
    for (const auto &i : Itens)
        if (i->Ativo()) ++n;
    return n;
}
