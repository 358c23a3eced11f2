#pragma once
#include "core/ClassErrors.h"
#include "core/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <vector>

// Filling plain C++ objects from JSON. A target class declares its members once:
//
//   struct TPedido {
//       QString codigo; int itens = 0; QDateTime criado;
//       static const QList<JsonMember<TPedido>> &jsonMembers() {
//           static const QList<JsonMember<TPedido>> m = {
//               jsonMember("codigo", &TPedido::codigo), jsonMember("itens", &TPedido::itens),
//               jsonMember("criado", &TPedido::criado)};
//           return m;
//       }
//   };
//
// Member names are matched without regard to case; date-times are read from ISO 8601 text and
// kept in UTC (a text without a zone is taken as UTC); JSON members the class does not declare
// are ignored.
template <class T>
struct JsonMember {
    QString name;
    std::function<void(T &, const QJsonValue &)> assign;
};

namespace JsonRead {
inline void into(QString &d, const QJsonValue &v)
{
    if (v.isString()) d = v.toString();
    else if (v.isDouble()) d = QString::number(v.toDouble(), 'g', 17);
    else if (v.isBool()) d = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else d.clear();
}
inline void into(int &d, const QJsonValue &v) { d = v.isString() ? v.toString().toInt() : v.toInt(); }
inline void into(qint64 &d, const QJsonValue &v) { d = v.isString() ? v.toString().toLongLong() : qint64(v.toDouble()); }
inline void into(double &d, const QJsonValue &v) { d = v.isString() ? v.toString().toDouble() : v.toDouble(); }
inline void into(bool &d, const QJsonValue &v)
{
    d = v.isString() ? v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 : v.toBool();
}
inline void into(Currency &d, const QJsonValue &v)
{
    if (v.isString()) d = Currency::parse(v.toString(), Currency());
    else d = Currency::fromDouble(v.toDouble());
}
inline void into(QDateTime &d, const QJsonValue &v)
{
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid()) { d = QDateTime(); return; }
    if (t.timeSpec() == Qt::LocalTime) t.setTimeSpec(Qt::UTC);
    d = t.toUTC();
}
inline void into(QDate &d, const QJsonValue &v)
{
    const QString s = v.toString();
    d = QDate::fromString(s.left(10), Qt::ISODate);
}
inline void into(QJsonValue &d, const QJsonValue &v) { d = v; }
}

template <class T, class M>
JsonMember<T> jsonMember(const char *name, M T::*member)
{
    return {QString::fromUtf8(name), [member](T &obj, const QJsonValue &v) {
                if (v.isNull() || v.isUndefined()) return;
                JsonRead::into(obj.*member, v);
            }};
}

// A member that is itself an object or a list: the caller's own function reads it.
template <class T>
JsonMember<T> jsonMember(const char *name, std::function<void(T &, const QJsonValue &)> reader)
{
    return {QString::fromUtf8(name), std::move(reader)};
}

template <class T>
void JSONFillObject(T &obj, const QJsonObject &json)
{
    const auto &members = T::jsonMembers();
    for (auto it = json.begin(); it != json.end(); ++it)
        for (const JsonMember<T> &m : members)
            if (m.name.compare(it.key(), Qt::CaseInsensitive) == 0) { m.assign(obj, it.value()); break; }
}

// A new object filled from the JSON object in the text; an empty object when the text is not one.
template <class T>
std::unique_ptr<T> JSONToObject(const QString &texto)
{
    auto obj = std::make_unique<T>();
    const QJsonDocument doc = QJsonDocument::fromJson(texto.toUtf8());
    if (doc.isObject()) JSONFillObject(*obj, doc.object());
    return obj;
}

// One new object per element of the JSON array in the text; the empty list when the text is
// not JSON or not an array. An element that is not an object raises EMavoError.
template <class T>
std::vector<std::unique_ptr<T>> JSONToObjectList(const QString &texto)
{
    std::vector<std::unique_ptr<T>> r;
    const QJsonDocument doc = QJsonDocument::fromJson(texto.toUtf8());
    if (!doc.isArray()) return r;
    const QJsonArray arr = doc.array();
    for (const QJsonValue &v : arr) {
        if (!v.isObject()) throw EMavoError(QStringLiteral("Conversão de tipo inválida: o elemento da lista não é um objeto JSON."));
        auto obj = std::make_unique<T>();
        JSONFillObject(*obj, v.toObject());
        r.push_back(std::move(obj));
    }
    return r;
}
