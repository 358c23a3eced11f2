#pragma once
#include "core/Currency.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The fixed pt-BR formats of the cash vouchers and reports; never the machine's locale.
namespace CaixaFormatos {
QString N(const Currency &valor);              // "1.234,56"
QString C(const Currency &valor);              // "R$ 1.234,56"
QString DT(const QDateTime &dt);               // "dd/MM/yyyy hh:mm:ss", the date alone at midnight
QString Simples(const Currency &valor);        // "1234,5": no thousands separator, no trailing zeros
QString L(const QString &t, int n);            // the first n characters
QString R(const QString &t, int n);            // blanks after up to n, never cut
QString P(const QString &t, int n, QChar f = QLatin1Char(' '));   // fill before up to n, never cut
QString M(const QString &t, int largura = 48); // centred by blanks on the left
QStringList Pedacos(const QString &t, int n);  // consecutive pieces of n characters
}
