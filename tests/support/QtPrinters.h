/*
 * Gives GoogleTest readable text for Qt and currency values: it picks a PrintTo overload by
 * argument type when an assertion fails.
 */
#pragma once
#include "core/Currency.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <ostream>

// Readable values in test failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const Currency &c, std::ostream *os) { *os << c.toPlainString().toStdString(); }
inline void PrintTo(const QDateTime &d, std::ostream *os) { *os << d.toString(Qt::ISODateWithMs).toStdString(); }
inline void PrintTo(const QDate &d, std::ostream *os) { *os << d.toString(Qt::ISODate).toStdString(); }
// A variant with no string form prints as nothing, just like one holding an empty string.
inline void PrintTo(const QVariant &v, std::ostream *os) { *os << v.toString().toStdString(); }
