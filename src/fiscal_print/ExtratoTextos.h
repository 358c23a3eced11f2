#pragma once
#include "core/Currency.h"
#include "fiscal_xml/Conversao.h"

#include <QDate>
#include <QString>
#include <QTime>

// The value texts both CF-e extract layouts print.
namespace fimp::extrato {

QString Dinheiro(const Currency &v);                 // 1.234,50
QString SerieSAT(int numero);                        // 000.123.456
QString DataHora(const QDate &d, const QTime &t);   // 14/08/2020 - 08:00:00
QString ChaveFormatada(const QString &chave);       // groups of four digits between blanks
QString NomeDoMeio(TfisCodigoMP meio);               // "Dinheiro", "Cartão de Crédito", ...

} // namespace fimp::extrato
