#pragma once
// The payments of a note being assembled from a movement: one TConta per financial posting (or
// group of postings) of the movement, apportioned so that they add up to the note's total, then
// written into the note's billing (NF-e) and payment groups.
#include "core/Currency.h"
#include "fiscal_xml/NFe.h"
#include "fiscal_xml/NFeList.h"

#include <QDate>
#include <QString>

class TConta {
public:
    QDate DtVencimento;
    Currency Valor;
    bool AVista = false;
    int TipoPagamento = 0;     // layout code of the payment form (1 cash, 3 credit card …)
    int TipoIntegracao = 0;    // layout code of tpIntegra
    QString CNPJAdquirente;
    int CodigoBandeira = 0;    // layout code of the card brand (1 to 9, 99)
    QString NumeroAutorizacao;
};

class TLstContas : public fis::TOwningList<TConta> {
public:
    Currency TotalNota;
    Currency TotalDesconto;

    Currency GetTotalConta() const;
    Currency GetAVistaConta() const;
    Currency GetAPrazoConta() const;
    Currency GetLiquidoNota() const { return TotalNota; }
    Currency GetBrutoNota() const { return TotalNota + TotalDesconto; }
    // Spreads TotalNota − GetTotalConta over the payments in proportion, to the cent, so that
    // they then add up to TotalNota exactly; nothing when the list is empty or they already do.
    void RatiarContas();

    // Billing (NF-e only: fatura numbered by the movement, one parcel per payment) and one payment
    // group per payment; a note left without payments gets cash of vNF, or "no payment" of 0 for
    // an adjustment or a return (finalidade 3 or 4 as the database stores it). A payment form or a
    // card brand outside the layout's codes raises EMavoError " tPag inválido" / " CodigoBandeira
    // inválido".
    void PreencherNota(fis::TNFe &nfe, qint64 idMovimentacao, int finNFeBanco) const;
};
