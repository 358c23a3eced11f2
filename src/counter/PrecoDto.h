#pragma once
#include "core/Currency.h"
#include "counter/ListaDto.h"

#include <QString>
#include <memory>

// One price of a product: its list price (ID 0 or the price table, minimum 0) or a quantity tier of
// a price table. Valor reads rounded to 3 decimals (ABNT rounding), as prices are shown and sold.
class TPrecoDto {
public:
    TPrecoDto() { Clear(); }
    void Clear();
    // A copy; Valor is copied through its reading, so the copy holds the rounded price.
    std::unique_ptr<TPrecoDto> Clone() const;

    Currency Valor() const;
    void SetValor(Currency v) { fValor = v; }

    Currency PComissao;     // commission % of the price table
    QString Descricao;
    int ID = 0;             // price table; 0 = the product's own price
    QString Nome;           // price table name
    Currency QtdeMinima;    // the smallest quantity this price applies from; 0 for the list price

private:
    Currency fValor;
};

class TListaPrecosDto : public TListaDto<TPrecoDto> {
public:
    // A new list of copies of every price.
    std::unique_ptr<TListaPrecosDto> Clone() const;
};
