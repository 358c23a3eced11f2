#pragma once
#include "core/Currency.h"
#include "counter/ListaDto.h"

#include <QString>
#include <memory>

// An add-on of a product (a topping, an extra) with its price, as it is offered and chosen.
class TOpcionalDto {
public:
    std::unique_ptr<TOpcionalDto> Clone() const { return std::make_unique<TOpcionalDto>(*this); }

    Currency GetSubTotal() const { return Currency(Qtde) * Valor; }
    Currency GetTotal() const { return GetSubTotal() - Desconto + Acrescimo; }
    // Shares of the subtotal in %, 3 decimals; 0 for a zero subtotal.
    Currency GetPDescontoTotal() const;
    Currency GetPAcrescimoTotal() const;

    qint64 ID = 0;
    QString Nome;
    int Qtde = 0;
    Currency Valor;
    bool Checked = false;
    Currency Desconto;
    Currency Acrescimo;
};

class TListaOpcionaisDto : public TListaDto<TOpcionalDto> {
public:
    std::unique_ptr<TListaOpcionaisDto> Clone() const;
    // The last add-on, nullptr when the list is empty.
    TOpcionalDto *Last() const { return fItens.empty() ? nullptr : fItens.back().get(); }
};
