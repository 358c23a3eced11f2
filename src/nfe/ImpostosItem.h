#pragma once
// The tax groups of one item of a note assembled from a movement, from the columns of the item
// query (by name). A code outside its layout list raises EMavoError with the column's name
// (" CstICMS inválido" …), as does a field that should be a number and is not.
#include "fiscal_xml/NFe.h"

#include <QString>
#include <QVariantMap>

using TLinhaItem = QVariantMap;

struct TContextoItem {
    bool nfe55 = true;                  // model 55, else NFC-e
    // idDest interstate, a final consumer and a non-contributor recipient
    bool consumidorFinalInterestadual = false;
    int cPaisEmitente = 1058;
    QString ufEmitente, ufDestinatario;
};

// A money column as the four-decimal type: floating-point columns to the nearest ten-thousandth,
// texts exactly; NULL, empty or unreadable gives 0.
Currency DinheiroDaColuna(const QVariant &valor);

// A text field as a 64-bit number; raises " " + nome + " inválido" when it is not one.
qint64 ComoNumero(const QVariant &valor, const QString &nome);

void PreencherICMSItem(fis::TICMS &icms, const TLinhaItem &l, int cProdANP, const TContextoItem &c);
// pICMSInterPart by the year of Clock::today().
void PreencherICMSUFDestItem(fis::TICMSUFDest &u, const TLinhaItem &l, const TContextoItem &c);
void PreencherIPIIIPISCOFINSItem(fis::TImposto &im, const TLinhaItem &l);
