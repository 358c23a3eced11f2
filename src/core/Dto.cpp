/*
 * Holds the common behaviour of table records: the ordered list of published fields, the record's
 * state, and conversion to and from a JSON object keyed by column name. A derived class fills
 * fFields through publish, and the loops here work on that list, so a member that was not
 * published is neither cleared, found nor converted. The list holds plain pointers to fields it
 * does not own. ToJSON and FromJSON choose the form of a value by its field type and go through
 * the fields' SQL values for many of them.
 */
#include "core/Dto.h"

#include "core/StringUtils.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <limits>

namespace {

void appendJsonString(QString &out, const QString &s)
{
    out += QLatin1Char('"');
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (u < 0x20) out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            else out += c;
        }
    }
    out += QLatin1Char('"');
}

// The text between the apostrophes of a date literal.
QString unquoted(const QString &literal)
{
    return literal.size() >= 2 ? literal.mid(1, literal.size() - 2) : literal;
}

QString jsonText(const QJsonValue &v)
{
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    throw EConvertError(QStringLiteral("O valor JSON não é um texto."));
}

qint64 jsonInteger(const QJsonValue &v, qint64 lo, qint64 hi)
{
    QVariant n;
    if (v.isDouble()) {
        const double d = v.toDouble();
        // toInteger gives 0 for a number with a fraction, so the comparison separates whole
        // numbers from the rest: 2.5 goes on as a double, for fromVariant to judge. Whole numbers
        // too long for a double, such as 9007199254740993, keep their last digits.
        n = d == double(v.toInteger()) ? QVariant(v.toInteger()) : QVariant(d);
    } else if (v.isString()) {
        n = v.toString();
    } else {
        throw EConvertError(QStringLiteral("O valor JSON não é um número."));
    }
    const qint64 out = FieldTraits<int64_t>::fromVariant(n);
    if (out < lo || out > hi) throw EConvertError(QStringLiteral("O valor JSON está fora do intervalo: %1").arg(out));
    return out;
}

// Fills with blanks on the right and never cuts a longer text. FromJSON passes the length of the
// mask it uses as the width.
QString padded(const QString &s, int width) { return s.size() >= width ? s : s + QString(width - s.size(), u' '); }

}  // namespace

// Puts the new fields ahead of those already listed. If a base published A and B and the derived
// class then publishes C, the order is C, A, B, and First returns C, which also gives the record
// its text.
void TDto::publish(std::initializer_list<TPublishedField> aFields)
{
    // Base constructors run first: a derived class's own fields go before the inherited ones.
    QList<TPublishedField> own(aFields);
    own.reserve(own.size() + fFields.size());
    own.append(fFields);
    fFields = std::move(own);
}

QString TDto::ToString() const
{
    const TBaseField *f = First();
    if (!f || f->IsNull()) return QString();
    return f->ToString();
}

void TDto::Clear()
{
    for (const TPublishedField &p : fFields) p.field->ClearValue();
}

void TDto::ChangeState()
{
    // A record in Insert stays there when it changes again; it can reach Update only after it has
    // become Ready.
    if (fState == TState::New) fState = TState::Insert;
    else if (fState == TState::Ready) fState = TState::Update;
}

void TDto::SetForDeleting()
{
    if (fState != TState::New && fState != TState::Excluded) fState = TState::Delete;
}

TBaseField *TDto::FieldByProperty(QStringView aPropertyName) const
{
    // The first match wins. With the order set by publish, a derived class's field hides an
    // inherited one of the same name.
    for (const TPublishedField &p : fFields)
        if (p.name.compare(aPropertyName, Qt::CaseInsensitive) == 0) return p.field;
    return nullptr;
}

TBaseField *TDto::FieldByColumn(QStringView aFieldName) const
{
    for (const TPublishedField &p : fFields)
        if (p.field->FieldName() == aFieldName) return p.field;
    return nullptr;
}

void TDto::SetRecorded()
{
    for (const TPublishedField &p : fFields) p.field->SetRecorded();
    fState = TState::Ready;
}

QString TDto::ToJSON() const
{
    QString out(QLatin1Char('{'));
    bool first = true;
    for (const TPublishedField &p : fFields) {
        const TBaseField *f = p.field;
        // Null fields are left out instead of being written as null. FromJSON makes a missing
        // member null, so both forms read back the same.
        if (f->IsNull() || f->FieldName().isEmpty()) continue;
        if (!first) out += QLatin1Char(',');
        first = false;
        appendJsonString(out, f->FieldName());
        out += QLatin1Char(':');
        switch (f->FieldType()) {
        case TFieldType::Boolean:
            out += f->GetValue().toBool() ? QLatin1String("true") : QLatin1String("false");
            break;
        case TFieldType::Integer:
        case TFieldType::Int64:
        case TFieldType::Enum:
        case TFieldType::Currency:
            // This text goes out without quotes, so for these types GetValueToSQL has to give a
            // bare number.
            out += f->GetValueToSQL();
            break;
        case TFieldType::Date:
        case TFieldType::Time:
        case TFieldType::DateTime:
            appendJsonString(out, unquoted(f->GetValueToSQL()));
            break;
        case TFieldType::String:
        case TFieldType::Unknown:
            appendJsonString(out, f->ToString());
            break;
        }
    }
    out += QLatin1Char('}');
    return out;
}

void TDto::FromJSON(const QString &aJson)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(aJson.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw EMavoError(QStringLiteral("O texto não é um objeto JSON válido: %1").arg(err.errorString()));
    const QJsonObject obj = doc.object();
    // The loop follows the published fields, so members that match no column are ignored.
    for (const TPublishedField &p : fFields) {
        TBaseField *f = p.field;
        // A field without a column name keeps its value; it is not set to null as a missing member
        // would be.
        if (f->FieldName().isEmpty()) continue;
        const auto it = obj.constFind(f->FieldName());
        if (it == obj.constEnd() || it->isNull() || it->isUndefined()) {
            f->SetIsNull();
            continue;
        }
        const QJsonValue v = *it;
        switch (f->FieldType()) {
        case TFieldType::Enum:
        case TFieldType::Integer:
            // The limits make the narrowing to int lossless: a value outside them raises in
            // jsonInteger.
            f->SetValueBySQL(int(jsonInteger(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
            break;
        case TFieldType::Int64:
            f->SetValueBySQL(QVariant::fromValue<qlonglong>(
                jsonInteger(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max())));
            break;
        case TFieldType::Currency:
            f->SetValueBySQL(v.isDouble() ? QVariant(v.toDouble()) : QVariant(jsonText(v)));
            break;
        case TFieldType::String:
        case TFieldType::Unknown:
            f->SetValueBySQL(jsonText(v));
            break;
        case TFieldType::Boolean:
            // ToJSON writes true or false, and here they become the texts S and N. Anything else
            // is handed over as text.
            if (v.isBool()) f->SetValueBySQL(v.toBool() ? QStringLiteral("S") : QStringLiteral("N"));
            else f->SetValueBySQL(jsonText(v));
            break;
        case TFieldType::Date:
            // Ten mask characters and 14 blanks make 24, the width the text is filled to, so
            // 2024-01-31 gets 14 blanks after it.
            f->SetValueBySQL(TextoParaData(QStringLiteral("yyyy-mm-dd") + QString(14, u' '),
                                                        padded(jsonText(v), 24)));
            break;
        case TFieldType::Time:
            f->SetValueBySQL(TextoParaHora(QStringLiteral("hh:nn:ss"), padded(jsonText(v), 8)));
            break;
        case TFieldType::DateTime:
            f->SetValueBySQL(
                TextoParaDataHora(QStringLiteral("yyyy-mm-dd hh:nn:ss"), padded(jsonText(v), 19)));
            break;
        }
    }
}
