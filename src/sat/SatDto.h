#pragma once
#include "core/Currency.h"
#include "sat/SatFormaPgtoDto.h"
#include "sat/SatImpostosDto.h"
#include "sat/SatPessoaDto.h"
#include "sat/SatProdutoDto.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <memory>
#include <vector>

// One CF-e item: its number, product and taxes.
class TItemSATDto {
public:
    int Item = 0;
    TProdutoSATDto Produto;
    TImpostosSATDto Impostos;

    // Law 12.741 value: each rate applied to the item total, summed, at 4 decimals (ties to even).
    Currency GetValorLei12741() const;
    void Clear() { *this = TItemSATDto(); }
};

// Owns its items; Add numbers a new item one above the last, Delete renumbers 1..n.
class TListaItensSATDto {
public:
    TItemSATDto *Add();
    int Add(std::unique_ptr<TItemSATDto> item);  // appended unchanged; its index
    void Delete(int index);
    int Count() const { return int(fItens.size()); }
    // Outside the list: ESat.
    TItemSATDto &GetObject(int index) const;
    void SetObject(int index, std::unique_ptr<TItemSATDto> item);
    void Clear() { fItens.clear(); }

private:
    void checkIndex(int index) const;
    std::vector<std::unique_ptr<TItemSATDto>> fItens;
};

// One counter sale as the SAT receives it; the device's reply is written back into
// Chave, Data, Hora, NumCFe and NumSerie.
class TSATDto {
public:
    TPessoaSATDto Destinatario;
    TListaItensSATDto Itens;
    TListaFormaPgtoSATDto Pagamento;
    QString InfCpl;
    QString Chave;
    QDate Data;
    QTime Hora;
    int NumCFe = 0;
    qint64 NumSerie = 0;
    qint64 IdVenda = 0;   // the counter sale it is for (0 none): the back-end's note of a lost reply names it

    Currency GetSubtotal() const;
    Currency GetTotal() const;
    Currency GetAcrecimo() const;
    Currency GetDesconto() const;
    Currency GetRatAcrecimo() const;
    Currency GetRatDesconto() const;
    Currency GetTotalAcrecimo() const { return GetAcrecimo() + GetRatAcrecimo(); }
    Currency GetTotalDesconto() const { return GetDesconto() + GetRatDesconto(); }
    Currency GetTotalPago() const;
    Currency GetValorICMS() const;
    Currency GetValorPIS() const;
    Currency GetValorCOFINS() const;
    Currency GetValorLei12741() const;

    // Spreads a subtotal discount (surcharge) over the items, to the cent, by their bases
    // (ValOutro + subtotal - ValDesconto). Valor 0 clears the shares; a non-zero value
    // over a total base of zero or less raises ESat and leaves the shares as they were.
    void SetDesconto(Currency Valor);
    void SetAcrecimo(Currency Valor);

    void Clear();

private:
    void ratear(Currency valor, bool desconto);
};
