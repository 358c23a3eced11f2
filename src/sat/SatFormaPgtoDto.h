#pragma once
#include "core/Currency.h"

#include <QString>
#include <memory>
#include <vector>

// One CF-e payment. Codigo: 1 cash, 2 cheque, 3 credit card, 4 debit card, 5 store credit,
// 10 food, 11 meal, 12 gift, 13 fuel voucher, 99 other.
class TFormaPgtoSATDto {
public:
    quint8 Codigo = 1;
    QString CodigoTipoPG;  // the program's own payment-type code
    bool Cartao = false;

    Currency Valor() const { return fValor; }
    // A negative value raises ESat and keeps the former one; otherwise stored unchanged.
    void SetValor(Currency v);
    void Clear() { *this = TFormaPgtoSATDto(); }

private:
    Currency fValor;
};

// Owns its payments.
class TListaFormaPgtoSATDto {
public:
    TFormaPgtoSATDto *Add();                                  // a cleared payment, appended
    int Add(std::unique_ptr<TFormaPgtoSATDto> pagamento);     // appended; its index
    int Count() const { return int(fItens.size()); }
    // Outside the list: ESat.
    TFormaPgtoSATDto &GetObject(int index) const;
    void SetObject(int index, std::unique_ptr<TFormaPgtoSATDto> pagamento);
    void Delete(int index);
    void Clear() { fItens.clear(); }

private:
    void checkIndex(int index) const;
    std::vector<std::unique_ptr<TFormaPgtoSATDto>> fItens;
};
