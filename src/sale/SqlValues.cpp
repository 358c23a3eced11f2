#include "sale/SqlValues.h"

#include "core/ClassErrors.h"

#include <QSqlError>

namespace {
// A database error, reported with the server's own text.
class ESQLError : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("ESQLError"); }
};

QVariant value(const QSqlQuery &q, const char *col)
{
    return q.value(QString::fromLatin1(col));
}
}

namespace SqlValues {

QString text(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    return v.isNull() ? QString() : v.toString();
}

int integer(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    return v.isNull() ? 0 : v.toInt();
}

qint64 int64(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    return v.isNull() ? 0 : v.toLongLong();
}

Currency money(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    if (v.isNull()) return Currency();
    Currency c;
    // DECIMAL columns come back as text: parse them exactly; floating-point columns as double.
    if (v.typeId() == QMetaType::QString && Currency::tryParse(v.toString(), c)) return c;
    return Currency::fromDouble(v.toDouble());
}

QDate date(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    if (v.isNull()) return QDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return v.toDate();
}

QTime time(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    if (v.isNull()) return QTime();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().time();
    return v.toTime();
}

QDateTime dateTime(const QSqlQuery &q, const char *col)
{
    const QVariant v = value(q, col);
    return v.isNull() ? QDateTime() : v.toDateTime();
}

QVariant money(Currency c)
{
    return QVariant(c.toPlainString());
}

QVariant nullInt()
{
    return QVariant(QMetaType(QMetaType::LongLong));
}

QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

QVariant date(const QDate &d)
{
    return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant(QMetaType(QMetaType::QString));
}

QVariant time(const QTime &t)
{
    return t.isValid() ? QVariant(t.toString(QStringLiteral("HH:mm:ss"))) : QVariant(QMetaType(QMetaType::QString));
}

void exec(QSqlQuery &q)
{
    if (!q.exec()) throw ESQLError(q.lastError().text());
}

void prepare(QSqlQuery &q, const QString &sql)
{
    if (!q.prepare(sql)) throw ESQLError(q.lastError().text());
}

} // namespace SqlValues
