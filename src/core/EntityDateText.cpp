/*
 * Converts dates and times to fixed database and display texts, with 30/12/1899 written for a
 * missing date. The isZero tests decide what normalized replaces, while the text functions test
 * only validity.
 */
#include "core/EntityDateText.h"


namespace EntityDateText {
namespace {
const QDate kDayZero(1899, 12, 30);
}

bool isZero(const QDate &d) { return !d.isValid() || d == kDayZero; }
bool isZero(const QTime &t) { return !t.isValid() || t == QTime(0, 0); }
// Zero needs both parts: 30/12/1899 08:00:00 is not zero, so normalized keeps its hour.
bool isZero(const QDateTime &dt) { return !dt.isValid() || (dt.date() == kDayZero && dt.time() == QTime(0, 0)); }

QDate normalized(const QDate &d) { return isZero(d) ? QDate() : d; }
// Unlike the dates, which become invalid, a zero time comes back as a valid midnight.
QTime normalized(const QTime &t) { return isZero(t) ? QTime(0, 0) : t; }
QDateTime normalized(const QDateTime &dt) { return isZero(dt) ? QDateTime() : dt; }

QString sqlDate(const QDate &d) { return (d.isValid() ? d : kDayZero).toString(QStringLiteral("yyyy-MM-dd")); }
QString sqlTime(const QTime &t) { return (t.isValid() ? t : QTime(0, 0)).toString(QStringLiteral("HH:mm:ss")); }
QString sqlDateTime(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("1899-12-30 00:00:00");
}

QString displayDate(const QDate &d) { return (d.isValid() ? d : kDayZero).toString(QStringLiteral("dd/MM/yyyy")); }
QString displayTime(const QTime &t) { return sqlTime(t); }
QString displayDateTime(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QStringLiteral("30/12/1899 00:00:00");
}

}
