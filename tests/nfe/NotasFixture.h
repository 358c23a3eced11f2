#pragma once
// Two realistic 4.00 notes of one shop in São Paulo, an NFC-e to a final consumer and an NF-e to a
// business with two parcels, issued half a minute before kAgora, that pass every business rule
// with kConfigRegras; the rule and assembly tests mutate them.
#include "fiscal_xml/NFe.h"
#include "nfe/RegrasNegocios.h"
#include <QDateTime>

namespace notasteste {

// The shop's wall clock (-03:00) when the notes are checked.
inline const QDateTime kAgora(QDate(2024, 3, 15), QTime(10, 21, 0), Qt::OffsetFromUTC, -3 * 3600);
inline const TConfigRegrasNegocios kConfigRegras{35, taHomologacao, teNormal};

void preencherNFCe(fis::TNFe &n);
void preencherNFe(fis::TNFe &n);
// infNFe.ID rebuilt from the note's fields, for mutations that change a field of the key.
void rechavear(fis::TNFe &n);
// The note written by the NF-e writer and signed with the test PKI's client certificate.
QByteArray assinada(fis::TNFe &n, QString *alertas = nullptr);

} // namespace notasteste
