/*
 * Keeps a sale's payments: the amount is checked when set, and the list owns its entries and
 * checks each index before use. Payments carry no sequence number, so deleting one needs no
 * renumbering.
 */
#include "sat/SatFormaPgtoDto.h"
#include "sat/SatErros.h"

// Zero is accepted. The check precedes the assignment, so a refused value changes nothing.
void TFormaPgtoSATDto::SetValor(Currency v)
{
    if (v < Currency()) throw ESat(QStringLiteral("O valor deve ser maior ou igual a zero."));
    fValor = v;
}

TFormaPgtoSATDto *TListaFormaPgtoSATDto::Add()
{
    fItens.push_back(std::make_unique<TFormaPgtoSATDto>());
    return fItens.back().get();
}

int TListaFormaPgtoSATDto::Add(std::unique_ptr<TFormaPgtoSATDto> pagamento)
{
    if (!pagamento) throw ESat(QStringLiteral("Informe a forma de pagamento."));
    fItens.push_back(std::move(pagamento));
    return int(fItens.size()) - 1;
}

void TListaFormaPgtoSATDto::checkIndex(int index) const
{
    if (index < 0 || index >= int(fItens.size()))
        throw ESat(QStringLiteral("Pagamento %1 fora da lista (%2 pagamentos).").arg(index).arg(fItens.size()));
}

TFormaPgtoSATDto &TListaFormaPgtoSATDto::GetObject(int index) const
{
    checkIndex(index);
    return *fItens[size_t(index)];
}

// Destroys the payment it replaces, which ends references to it obtained from GetObject.
void TListaFormaPgtoSATDto::SetObject(int index, std::unique_ptr<TFormaPgtoSATDto> pagamento)
{
    checkIndex(index);
    if (!pagamento) throw ESat(QStringLiteral("Informe a forma de pagamento."));
    fItens[size_t(index)] = std::move(pagamento);
}

void TListaFormaPgtoSATDto::Delete(int index)
{
    checkIndex(index);
    // Later payments move down one index, so indexes kept by a caller shift.
    fItens.erase(fItens.begin() + index);
}
