/*
 * Holds the arithmetic of a counter sale and the upkeep of its item list. Sale totals are not
 * stored: each getter walks the items or payments again, so a changed item shows in the next call.
 * A subtotal discount or surcharge is the exception, since ratear writes a share of it into each
 * product, and it has to be set again after items or their values change. The list owns its items
 * on the heap and checks an index before using it.
 */
#include "sat/SatDto.h"
#include "core/AbntRounding.h"
#include "sat/SatErros.h"

#include <functional>

using AbntRounding::ExactDecimal;

// The three parts are added exactly and rounded once. With a total of 0.01 and three rates of 0.5,
// each part is 0.00005 and the sum 0.00015 gives 0.0002; rounding each part first would give 0.
Currency TItemSATDto::GetValorLei12741() const
{
    const Currency total = Produto.GetTotal();
    const ExactDecimal v = ExactDecimal::percentOf(Impostos.Lei12741.Nacional, total)
                           + ExactDecimal::percentOf(Impostos.Lei12741.Estadual, total)
                           + ExactDecimal::percentOf(Impostos.Lei12741.Municipal, total);
    return AbntRounding::toCurrencyHalfEven(v);
}

TItemSATDto *TListaItensSATDto::Add()
{
    auto item = std::make_unique<TItemSATDto>();
    // Counts on from the last item's own number, not from the list size: after an appended item
    // numbered 7 the next one is 8.
    item->Item = fItens.empty() ? 1 : fItens.back()->Item + 1;
    fItens.push_back(std::move(item));
    // The list keeps ownership. The pointer survives later additions, because the vector moves
    // only the owners, but ends with Delete, Clear or a SetObject on that position.
    return fItens.back().get();
}

int TListaItensSATDto::Add(std::unique_ptr<TItemSATDto> item)
{
    if (!item) throw ESat(QStringLiteral("Informe o item."));
    fItens.push_back(std::move(item));
    return int(fItens.size()) - 1;
}

void TListaItensSATDto::checkIndex(int index) const
{
    if (index < 0 || index >= int(fItens.size()))
        throw ESat(QStringLiteral("Item %1 fora da lista (%2 itens).").arg(index).arg(fItens.size()));
}

void TListaItensSATDto::Delete(int index)
{
    checkIndex(index);
    fItens.erase(fItens.begin() + index);
    // Numbers are rewritten for the whole list, including those that came with appended items:
    // deleting index 1 from 5, 7, 9 leaves 1, 2.
    for (size_t i = 0; i < fItens.size(); ++i) fItens[i]->Item = int(i) + 1;
}

TItemSATDto &TListaItensSATDto::GetObject(int index) const
{
    checkIndex(index);
    return *fItens[size_t(index)];
}

// The former item is destroyed, so references to it from GetObject end here. The new one keeps the
// number it arrives with.
void TListaItensSATDto::SetObject(int index, std::unique_ptr<TItemSATDto> item)
{
    checkIndex(index);
    if (!item) throw ESat(QStringLiteral("Informe o item."));
    fItens[size_t(index)] = std::move(item);
}

namespace {
// Adds f over the items; an empty list gives zero.
Currency somaItens(const TListaItensSATDto &l, const std::function<Currency(const TItemSATDto &)> &f)
{
    Currency s;
    for (int i = 0; i < l.Count(); ++i) s += f(l.GetObject(i));
    return s;
}
}

Currency TSATDto::GetSubtotal() const { return somaItens(Itens, [](const TItemSATDto &i) { return i.Produto.GetSubtotal(); }); }
Currency TSATDto::GetTotal() const { return somaItens(Itens, [](const TItemSATDto &i) { return i.Produto.GetTotal(); }); }
Currency TSATDto::GetAcrecimo() const { return somaItens(Itens, [](const TItemSATDto &i) { return i.Produto.ValOutro(); }); }
Currency TSATDto::GetDesconto() const { return somaItens(Itens, [](const TItemSATDto &i) { return i.Produto.ValDesconto(); }); }
Currency TSATDto::GetRatAcrecimo() const { return somaItens(Itens, [](const TItemSATDto &i) { return i.Produto.ValRatAcr; }); }
Currency TSATDto::GetRatDesconto() const { return somaItens(Itens, [](const TItemSATDto &i) { return i.Produto.ValRatDesc; }); }
Currency TSATDto::GetValorICMS() const { return somaItens(Itens, [](const TItemSATDto &i) { return i.Impostos.ICMS.Valor; }); }
Currency TSATDto::GetValorPIS() const { return somaItens(Itens, [](const TItemSATDto &i) { return i.Impostos.PIS.Valor; }); }
Currency TSATDto::GetValorCOFINS() const { return somaItens(Itens, [](const TItemSATDto &i) { return i.Impostos.COFINS.Valor; }); }
// Adds item values that are already rounded, so the sale's figure equals the sum of those shown
// per item.
Currency TSATDto::GetValorLei12741() const { return somaItens(Itens, [](const TItemSATDto &i) { return i.GetValorLei12741(); }); }

Currency TSATDto::GetTotalPago() const
{
    Currency s;
    for (int i = 0; i < Pagamento.Count(); ++i) s += Pagamento.GetObject(i).Valor();
    return s;
}

void TSATDto::SetDesconto(Currency Valor) { ratear(Valor, true); }
void TSATDto::SetAcrecimo(Currency Valor) { ratear(Valor, false); }

// Works in two passes: it first computes all shares, then stores them, so an error on the way
// leaves the products untouched. Example: 10.00 over three bases of 30.00 gives the ratio 0.1111,
// shares of 3.33 and a sum of 9.99; the missing 0.01 goes to the first item, which gets 3.34.
void TSATDto::ratear(Currency valor, bool desconto)
{
    // Writing one kind of share zeroes the other, so a sale carries either a spread discount or a
    // spread surcharge, and the later call wins.
    auto store = [desconto](TProdutoSATDto &p, Currency share) {
        (desconto ? p.ValRatDesc : p.ValRatAcr) = share;
        (desconto ? p.ValRatAcr : p.ValRatDesc) = Currency();
    };
    std::vector<Currency> bases;
    Currency totalBase;
    for (int i = 0; i < Itens.Count(); ++i) {
        const TProdutoSATDto &p = Itens.GetObject(i).Produto;
        bases.push_back(p.ValOutro() + p.GetSubtotal() - p.ValDesconto());
        totalBase += bases.back();
    }
    // Comes before the base check so that shares can be cleared even when the list is empty or its
    // bases add up to zero.
    if (valor.isZero()) {
        for (int i = 0; i < Itens.Count(); ++i) store(Itens.GetObject(i).Produto, Currency());
        return;
    }
    if (totalBase <= Currency())
        throw ESat(QStringLiteral("Não é possível ratear o valor: a base de cálculo dos itens é zero."));

    const Currency razao = AbntRounding::roundQuotient(valor, totalBase, 4);
    std::vector<Currency> shares;
    Currency soma;
    size_t maior = 0;
    for (size_t i = 0; i < bases.size(); ++i) {
        shares.push_back(AbntRounding::roundToCurrency(ExactDecimal::product(razao, bases[i]), 2));
        soma += shares.back();
        // The strict comparison keeps the first of equal bases, which makes the receiver of the
        // remainder predictable.
        if (bases[i] > bases[maior]) maior = i;
    }
    // Brings the shares back to exactly the requested value; the largest base takes the
    // difference, positive or negative.
    if (soma != valor) shares[maior] += valor - soma;
    for (size_t i = 0; i < shares.size(); ++i) store(Itens.GetObject(int(i)).Produto, shares[i]);
}

// Also drops the device's reply fields and IdVenda, so a reused object carries nothing over from
// the former sale. Item and payment pointers obtained earlier end here.
void TSATDto::Clear()
{
    Destinatario.Clear();
    Itens.Clear();
    Pagamento.Clear();
    InfCpl.clear();
    Chave.clear();
    Data = QDate();
    Hora = QTime();
    NumCFe = 0;
    NumSerie = 0;
    IdVenda = 0;
}
