#pragma once
#include "core/Currency.h"
#include "fiscal_xml/Conversao.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QVarLengthArray>

// The value texts both CF-e extract layouts print.
namespace fimp::extrato {

QString Dinheiro(const Currency &v);                 // 1.234,50
void AcrescentarDinheiro(QString &saida, const Currency &v);
// The same text written from `p` on (room for kDinheiroMaximo); answers the end.
inline constexpr int kDinheiroMaximo = 32;
QChar *EscreverDinheiro(QChar *p, const Currency &v);
QString SerieSAT(int numero);                        // 000.123.456
QString DataHora(const QDate &d, const QTime &t);   // 14/08/2020 - 08:00:00
QString ChaveFormatada(const QString &chave);       // groups of four digits between blanks
QString NomeDoMeio(TfisCodigoMP meio);               // "Dinheiro", "Cartão de Crédito", ...
// ", " and the number when there is one, a blank, then the complement and the district each
// followed by a blank when present: the middle of an address line.
QString NumeroComplementoBairro(const QString &nro, const QString &xCpl, const QString &xBairro);

// The item's discount, surcharge and apportioned subtotal discount and surcharge that are
// positive, each with its label and signed value text.
struct TAjusteItem {
    QString rotulo, valor;
};
using TAjustesItem = QVarLengthArray<TAjusteItem, 4>;   // at most four, none on most items
TAjustesItem AjustesDoItem(const Currency &vDesc, const Currency &vOutro, const Currency &vRatDesc, const Currency &vRatAcr);
// The same as label, sign ('-' for the discounts, '+' for the surcharges) and value, for lines
// written in place: how many of `ajustes` it filled.
struct TAjusteValor {
    const QString *rotulo;
    QLatin1Char sinal{' '};
    const Currency *valor;
};
int AjustesDoItem(TAjusteValor (&ajustes)[4], const Currency &vDesc, const Currency &vOutro, const Currency &vRatDesc, const Currency &vRatAcr);

} // namespace fimp::extrato
