#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Date texts of the entity framework: the fixed database and display forms of the typed
// fields and the zero ("no date") convention.
// Zero values: an invalid QDate / QDateTime and the time 00:00:00 stand for the day 0 of the
// database forms (30/12/1899), which the literals still write as that day.
namespace EntityDateText {

bool isZero(const QDate &d);
bool isZero(const QTime &t);
bool isZero(const QDateTime &dt);

// Brings the day 0 (and invalid values) to the zero form above.
QDate normalized(const QDate &d);
QTime normalized(const QTime &t);
QDateTime normalized(const QDateTime &dt);

// "yyyy-mm-dd", "hh:nn:ss", "yyyy-mm-dd hh:nn:ss"; a zero value gives day 0 / 00:00:00.
QString sqlDate(const QDate &d);
QString sqlTime(const QTime &t);
QString sqlDateTime(const QDateTime &dt);

// "dd/MM/yyyy", "hh:nn:ss", "dd/MM/yyyy hh:nn:ss".
QString displayDate(const QDate &d);
QString displayTime(const QTime &t);
QString displayDateTime(const QDateTime &dt);

}
