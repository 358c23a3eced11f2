#pragma once
#include "core/Currency.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>
#include <variant>

// The value of one fiscal field as the writer takes it and the reader returns it:
// empty, text, whole number, money, real number, date-time or Boolean.
// Date-times are wall-clock values: the reader builds them with Qt::UTC so that no zone
// rule of the machine can move them; the writer uses only their date and time parts. A date-time
// read with a zone offset ("-04:00") keeps it (Qt::OffsetFromUTC, or a zone of offset 0): its
// date() and time() are still the wall clock of the one who wrote it.
// The zero date (1899-12-30 00:00, the date of the value 0) is an invalid QDateTime;
// a QTime alone is held on the zero date's day, so a time of 00:00:00 counts as the zero date.
class TFisVariant {
public:
    using Storage = std::variant<std::monostate, QString, int64_t, Currency, double, QDateTime, bool>;

    TFisVariant() = default;
    TFisVariant(const QString &s) : m_v(s) {}
    TFisVariant(const char *s) : m_v(QString::fromUtf8(s)) {}
    TFisVariant(int v) : m_v(int64_t(v)) {}
    TFisVariant(unsigned v) : m_v(int64_t(v)) {}
    TFisVariant(long v) : m_v(int64_t(v)) {}
    TFisVariant(long long v) : m_v(int64_t(v)) {}
    TFisVariant(Currency v) : m_v(v) {}
    TFisVariant(double v) : m_v(v) {}
    TFisVariant(const QDateTime &v) : m_v(v) {}
    TFisVariant(QDate d);
    TFisVariant(QTime t);
    TFisVariant(bool b) : m_v(b) {}

    enum class Kind { Empty, Text, Integer, Money, Real, DateTime, Boolean };
    Kind kind() const { return Kind(m_v.index()); }
    bool isEmpty() const { return m_v.index() == 0; }
    const Storage &storage() const { return m_v; }

    // Text of the value as a caller passed it (numbers in plain '.' notation, dates ISO).
    QString toString() const;
    // Numbers of any kind; text is read with '.' or ','; unreadable gives 0 and ok false.
    int64_t toInt64(bool *ok = nullptr) const;
    int toInt(bool *ok = nullptr) const { return int(toInt64(ok)); }
    double toDouble(bool *ok = nullptr) const;
    Currency toCurrency(bool *ok = nullptr) const;
    // Dates: a QDateTime as held; text in ISO form; anything else is not a date (ok false).
    QDateTime toDateTime(bool *ok = nullptr) const;
    QDate toDate() const { return toDateTime().date(); }
    QTime toTime() const { return toDateTime().time(); }
    bool toBool() const;

    bool operator==(const TFisVariant &o) const { return m_v == o.m_v; }

    // The zero date as a QDate (1899-12-30).
    static QDate zeroDate() { return QDate(1899, 12, 30); }

private:
    Storage m_v;
};
