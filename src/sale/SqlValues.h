#pragma once
#include "core/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QTime>
#include <QVariant>

// Reading and binding the shared database's values the way the sale records keep them:
// NULL reads as empty or 0; money kept in floating-point columns reads as the nearest
// four-decimal Currency; dates are whole days. Every value reaches SQL as a bound parameter.
namespace SqlValues {

QString text(const QSqlQuery &q, const char *col);
int integer(const QSqlQuery &q, const char *col);
qint64 int64(const QSqlQuery &q, const char *col);
Currency money(const QSqlQuery &q, const char *col);
QDate date(const QSqlQuery &q, const char *col);
QTime time(const QSqlQuery &q, const char *col);
QDateTime dateTime(const QSqlQuery &q, const char *col);

// Values to bind: money as an exact decimal text (the server converts it to the column's type),
// NULL of the right type when asked.
QVariant money(Currency c);
QVariant nullInt();
QVariant nullText();
QVariant date(const QDate &d);     // invalid date: NULL
QVariant time(const QTime &t);     // invalid time: NULL

// Runs a prepared statement, raising EMavoError with the server's text when it fails.
void exec(QSqlQuery &q);
// Prepares, raising with the server's text when the statement is refused.
void prepare(QSqlQuery &q, const QString &sql);

} // namespace SqlValues
