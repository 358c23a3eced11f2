#pragma once
#include "core/Currency.h"
#include "sat/SatEnumerators.h"

#include <QString>

// The product part of a CF-e item. Every value is kept by the item's rule: cut (fuel) or
// rounded by the ABNT rule, exactly, with the fuel flag as it is when the value is set.
class TProdutoSATDto {
public:
    QString Codigo;
    QString EAN;
    bool EhCombustivel = false;
    QString Nome;
    QString NCM;
    QString CFOP;
    QString Unidade;
    Currency ValRatDesc;  // share of a subtotal discount
    Currency ValRatAcr;   // share of a subtotal surcharge

    Currency Quantidade() const { return fQuantidade; }
    Currency ValUnitario() const { return fValUnitario; }
    Currency ValDesconto() const { return fValDesconto; }
    Currency ValOutro() const { return fValOutro; }
    // A negative value raises ESat and keeps the former value.
    void SetQuantidade(Currency v);   // 4 decimals
    void SetValUnitario(Currency v);  // 3 decimals
    void SetValDesconto(Currency v);  // 2 decimals
    void SetValOutro(Currency v);     // 2 decimals

    TIndicadorRegra GetIndRegra() const;
    // Unit price x quantity, the exact product taken once to 2 decimals by the item's rule.
    Currency GetSubtotal() const;
    Currency GetDesconto() const { return fValDesconto + ValRatDesc; }
    Currency GetAcrescimo() const { return fValOutro + ValRatAcr; }
    Currency GetTotal() const;
    void Clear() { *this = TProdutoSATDto(); }

private:
    Currency regra(Currency v, int decimals) const;

    Currency fQuantidade, fValUnitario, fValDesconto, fValOutro;
};
