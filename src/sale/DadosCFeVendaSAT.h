#pragma once
#include "core/Currency.h"
#include "core/ReturnRecords.h"

class TConexao;
class TSATDto;
class TVendaDto;
class TItemVendaDto;
class TListaFormaPgto;

// Fills the CF-e data of a sale (recipient, one line per product item with its taxes, the
// payments grouped by NFC-e kind with the change) for the SAT interface to send.
class TVendaSAT {
public:
    // No connection raises EParamError "Informe um conector".
    explicit TVendaSAT(TConexao *conector);
    // Fills dtoSAT from the sale; a failing line raises EParamError with its message after the
    // payments were added; no usable CF-e range raises EPropertyError "Cadastre a AIDF CFe".
    TVendaSAT(TConexao *conector, TSATDto *dtoSAT, const TVendaDto *dtoVenda, const TListaFormaPgto *ListaPagamento,
              Currency ValorTroco);

    // Adds one CF-e line numbered idItem; Value = its index, -1 on failure.
    void AddItem(TSATDto *dtoSAT, const TItemVendaDto *item, TReturnInteger &r, int idItem);

private:
    TConexao *fConector;
};
