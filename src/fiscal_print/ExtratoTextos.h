#pragma once
#include "core/Currency.h"
#include "fiscal_xml/Conversao.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

// The value texts both CF-e extract layouts print.
namespace fimp::extrato {

QString Dinheiro(const Currency &v);                 // 1.234,50
QString SerieSAT(int numero);                        // 000.123.456
QString DataHora(const QDate &d, const QTime &t);   // 14/08/2020 - 08:00:00
QString ChaveFormatada(const QString &chave);       // groups of four digits between blanks
QString NomeDoMeio(TfisCodigoMP meio);               // "Dinheiro", "Cartão de Crédito", ...
// ", " and the number when there is one, a blank, then the complement and the district each
// followed by a blank when present: the middle of an address line.
QString NumeroComplementoBairro(const QString &nro, const QString &xCpl, const QString &xBairro);

// The item's discount, surcharge and apportioned subtotal discount and surcharge that are
// positive, each with its label and signed value text ("-" for the discounts, "+" for the
// surcharges).
struct TAjusteItem {
    QString rotulo, valor;
};
using TAjustesItem = QList<TAjusteItem>;
TAjustesItem AjustesDoItem(const Currency &vDesc, const Currency &vOutro, const Currency &vRatDesc, const Currency &vRatAcr);

} // namespace fimp::extrato
