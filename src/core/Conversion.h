#pragma once
#include "core/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>


// Conversions between dates, money, codes and texts. Formatting is always Brazilian
// Portuguese (decimal comma, thousands point, dates dd/MM/yyyy) whatever the machine's locale.

// The zero date of stored day numbers (day 0).
inline QDate ZeroDate() { return QDate(1899, 12, 30); }
inline bool IsZeroDate(const QDate &d) { return !d.isValid() || d == ZeroDate(); }
// Day numbers counted from 30/12/1899, as the configuration file keeps dates.
qint64 DateToDayNumber(const QDate &d);
QDate DayNumberToDate(qint64 days);

// Formats by a date mask: d dd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz, letters in any case,
// "m"/"mm" right after an hour meaning minutes, "/" and ":" as separators, quoted text literal.
QString FormatarDataHora(const QString &mascara, const QDateTime &valor);

QString DateToSQL(const QDateTime &valor, const QString &mascara);
QString DateToSQL(const QDate &valor, const QString &mascara);
QString DateTimeToSQL(const QDateTime &valor, const QString &mascara);
// Empty when the date part is the zero (or null) date.
QString DateToText(const QDateTime &valor, const QString &mascara);
QString DateToText(const QDate &valor, const QString &mascara);
// Empty only for the exact zero value (or a null value).
QString DateTimeToText(const QDateTime &valor, const QString &mascara);

// The text of the code in "[code] description", or the integer -1.
QVariant CodeToVariant(const QString &texto);
// Money as typed in pt-BR: "1.250,50", "1250,50", "1250" or "1.250" (blanks around are ignored).
// A "." is a thousands separator only between groups of three digits after a first group that is
// not zero; any other text ("12.50", "0.500") is no amount, nor is one beyond Currency's range.
bool TryTextToCurrency(const QString &texto, Currency &valor);
// A quantity by the same rule with at most `decimais` decimals ("1,5", "1.500", "1500"); a text
// with more ("1,2345" for 3) is no quantity rather than a rounded one.
bool TryTextToQuantity(const QString &texto, int decimais, Currency &valor);
// 0 when the text is no amount.
Currency TextToCurrency(const QString &texto);
// Trims, then parses; raises EMavoError on a text that is no whole number.
int TextToInt(const QString &texto);
// No trimming; 0 on a text that is no whole number.
int TextToIntDef(const QString &texto);
// Strict whole number (optional sign, digits only) without trimming.
bool TryParseInt(const QString &texto, int &valor);
bool TryParseInt64(const QString &texto, qint64 &valor);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
QString CurrencyToTextFmt(Currency valor, TFloatFormat formato, int decimais);
QString CurrencyToSQL(Currency valor);
QString CurrencyToText(Currency valor);

