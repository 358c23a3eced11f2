/*
 * Converts loosely typed QVariant values to the type a field holds, writes them back as SQL
 * literals or display text, and defines the concrete field types. A FieldTraits specialisation per
 * type does the conversion: whole numbers go through wholeNumber, and dates and times rely on
 * EntityDateText for normalising and formatting. A value that does not fit raises EConvertError,
 * mostly through cannotConvert. The field classes add a size and, for some, a ban on being primary
 * key, and copy themselves by constructing a twin and then transferring the attributes.
 */
#include "core/CustomField.h"

#include "core/AbntRounding.h"
#include "core/Dto.h"
#include "core/EntityDateText.h"
#include "core/SqlLiteral.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Being noreturn, it lets the converters end with this call instead of a return value. An invalid
// or null variant is shown as "Null" in the message.
[[noreturn]] void cannotConvert(const QVariant &v, const char *typeName)
{
    throw EConvertError(QStringLiteral("Não foi possível converter o valor \"%1\" (%2) em %3.")
                            .arg(v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("Null"),
                                 QString::fromLatin1(v.isValid() ? v.typeName() : "Null"), QString::fromLatin1(typeName)));
}

// Currency is a user type without a built-in QMetaType id, so the whole metatype is compared
// instead of switching on the id.
bool isCurrency(const QVariant &v) { return v.metaType() == QMetaType::fromType<Currency>(); }

// Bool is deliberately not matched: wholeNumber and enumOrdinal handle it on their own, and the
// Currency conversion refuses it.
bool isIntegral(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

// A whole number from a numeric or textual variant, in [lo, hi]; raises otherwise.
int64_t wholeNumber(const QVariant &v, int64_t lo, int64_t hi, const char *typeName)
{
    // Refused at once, because toLongLong would turn a null into a plausible 0.
    if (v.isNull() || !v.isValid()) cannotConvert(v, typeName);
    bool ok = true;
    int64_t out = 0;
    if (isIntegral(v)) {
        // An unsigned value above the int64 maximum would come out of toLongLong negative and
        // could pass the range test below, so it is caught first.
        if (v.metaType().id() == QMetaType::ULongLong && v.toULongLong() > uint64_t(std::numeric_limits<int64_t>::max()))
            cannotConvert(v, typeName);
        out = v.toLongLong();
    } else if (isFloating(v)) {
        const double d = std::nearbyint(v.toDouble());  // to the nearest, ties to even
        // The bounds lie slightly inside the int64 range, about 9.22e18, which keeps the cast
        // below defined; infinities and NaN are refused as well.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) cannotConvert(v, typeName);
        out = int64_t(d);
    } else if (isCurrency(v)) {
        // After rounding, the raw value is a multiple of Scale and the division is exact: 2.5 is
        // raw 25000, rounds to 20000 and gives 2.
        out = v.value<Currency>().roundedHalfEven(0).raw() / Currency::Scale;
    } else if (v.metaType().id() == QMetaType::Bool) {
        out = v.toBool() ? 1 : 0;
    } else if (v.metaType().id() == QMetaType::QString || v.metaType().id() == QMetaType::QByteArray) {
        // The whole text must be a decimal integer: " 42 " gives 42, while "4,2" and an empty text
        // clear `ok`.
        out = v.toString().trimmed().toLongLong(&ok);
    } else {
        ok = false;
    }
    // The one range test for all the source types, which is what lets the callers narrow the
    // result.
    if (!ok || out < lo || out > hi) cannotConvert(v, typeName);
    return out;
}

QString textOf(const QVariant &v)
{
    // Amounts are written with a point and without trailing zeros, such as 12.5.
    if (isCurrency(v)) return v.value<Currency>().toPlainString();
    return v.toString();
}

}  // namespace

// ---------------------------------------------------------------- TBaseField

QString TBaseField::ToKey() const
{
    // The trailing blank is part of the key.
    return QLatin1Char('[') + ToString() + QStringLiteral("] ");
}

int TBaseField::CompareTo(const TBaseField &other) const
{
    // Orders by the characters of the SQL literals and not by value: as text, 10 comes before 9.
    // ISO-style dates still sort by time.
    return QString::compare(GetValueToSQL(), other.GetValueToSQL(), Qt::CaseSensitive);
}

bool TBaseField::parentExcluded() const
{
    // A field without a parent is never taken as excluded.
    return fParent && fParent->State() == TState::Excluded;
}

void TBaseField::parentChangeState()
{
    if (fParent) fParent->ChangeState();
}

void TBaseField::copyBaseAttributesTo(TBaseField &c) const
{
    // Copies neither the parent nor the value: the Clone methods hand the parent to the
    // constructor. An attribute added to TBaseField must be added here too, or clones will lose
    // it.
    c.fFieldName = fFieldName;
    c.fDisplayField = fDisplayField;
    c.fIsNull = fIsNull;
    c.fQtdeDecimals = fQtdeDecimals;
    c.fKeyField = fKeyField;
    c.fFieldType = fFieldType;
    c.fMaxSize = fMaxSize;
    c.fRegId = fRegId;
    c.fUpdateDataSetField = fUpdateDataSetField;
}

// ---------------------------------------------------------------- conversions

QString FieldTraits<QString>::fromVariant(const QVariant &v)
{
    // Null gives a null string rather than an error, unlike the numeric conversions.
    if (!v.isValid() || v.isNull()) return QString();
    return textOf(v);
}

QString FieldTraits<QString>::toSQL(const QString &v)
{
    return SqlLiteral::quoted(v);
}

int32_t FieldTraits<int32_t>::fromVariant(const QVariant &v)
{
    // wholeNumber has already limited the value to 32 bits, so the cast loses nothing.
    return int32_t(wholeNumber(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "Integer"));
}

int64_t FieldTraits<int64_t>::fromVariant(const QVariant &v)
{
    return wholeNumber(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), "Int64");
}

Currency FieldTraits<Currency>::fromVariant(const QVariant &v)
{
    if (isCurrency(v)) return v.value<Currency>();
    if (isFloating(v)) {
        const double d = v.toDouble();
        // Tested ahead of fromDouble, whose own limit is near 9.22e14, so that an oversized double
        // raises EConvertError with the field's message instead of EParamError.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e14) cannotConvert(v, "Currency");
        return Currency::fromDouble(d);
    }
    if (isIntegral(v)) {
        const int64_t n = v.toLongLong();
        // The bound is the int64 maximum divided by Scale, so the multiplication below stays in
        // range.
        if (n > 922337203685477LL || n < -922337203685477LL) cannotConvert(v, "Currency");
        return Currency::fromRaw(n * Currency::Scale);
    }
    if (v.metaType().id() == QMetaType::QString || v.metaType().id() == QMetaType::QByteArray) {
        Currency c;
        // A text that does not parse falls through to cannotConvert. Thousands separators are not
        // understood: "1250,50" is accepted, "1.250,50" is refused and "1.250" is read as 1.25.
        if (Currency::tryParse(v.toString().trimmed(), c)) return c;
    }
    cannotConvert(v, "Currency");
}

QString FieldTraits<Currency>::toText(Currency v)
{
    // Only the decimal mark changes and no thousands point is added: 1250.5 gives "1250,5".
    return v.toPlainString().replace(QLatin1Char('.'), QLatin1Char(','));
}

bool FieldTraits<bool>::fromVariant(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::Bool) return v.toBool();
    // Only "S" or "s" is true. Any other text, even " S" with a blank, is false and not an error,
    // whereas a number raises.
    if (v.metaType().id() == QMetaType::QString || v.metaType().id() == QMetaType::QChar)
        return v.toString().toUpper() == QLatin1String("S");
    throw EConvertError(QStringLiteral("BOLEANO: O valor informado não é uma string válida"));
}

QDate FieldTraits<QDate>::fromVariant(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDate: return EntityDateText::normalized(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // An invalid date-time gives a null date, while a text that is no date raises.
        return dt.isValid() ? EntityDateText::normalized(dt.date()) : QDate();
    }
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        // Only the first ten characters are read, so "2024-01-31 10:00:00" is accepted and its
        // time dropped. The dd/MM/yyyy form must be the whole text.
        QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) d = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
        if (d.isValid()) return EntityDateText::normalized(d);
        break;
    }
    default: break;
    }
    cannotConvert(v, "Date");
}

// The quotes are added here, around the bare text that EntityDateText supplies; the time and
// date-time versions do the same.
QString FieldTraits<QDate>::toSQL(const QDate &v) { return QLatin1Char('\'') + EntityDateText::sqlDate(v) + QLatin1Char('\''); }
QString FieldTraits<QDate>::toText(const QDate &v) { return EntityDateText::displayDate(v); }

QTime FieldTraits<QTime>::fromVariant(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QTime: return EntityDateText::normalized(v.toTime());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A time falls back to midnight when the date-time is invalid, where the date conversion
        // falls back to null.
        return dt.isValid() ? EntityDateText::normalized(dt.time()) : QTime(0, 0);
    }
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
        // Seconds may be left out: "08:30" is read as 08:30:00.
        if (!t.isValid()) t = QTime::fromString(s, QStringLiteral("HH:mm"));
        if (t.isValid()) return t;
        break;
    }
    default: break;
    }
    cannotConvert(v, "Time");
}

QString FieldTraits<QTime>::toSQL(const QTime &v) { return QLatin1Char('\'') + EntityDateText::sqlTime(v) + QLatin1Char('\''); }
QString FieldTraits<QTime>::toText(const QTime &v) { return EntityDateText::displayTime(v); }

QDateTime FieldTraits<QDateTime>::fromVariant(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: return EntityDateText::normalized(v.toDateTime());
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        // A date alone becomes midnight of that day; an invalid one becomes a null date-time.
        return d.isValid() ? EntityDateText::normalized(QDateTime(d, QTime(0, 0))) : QDateTime();
    }
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        // The layouts are tried from the most specific down: date and time with a blank between,
        // then ISO, then a bare date taken as midnight. A text that fits none raises.
        QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) dt = QDateTime::fromString(s, Qt::ISODate);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
            if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
        }
        if (dt.isValid()) return EntityDateText::normalized(dt);
        break;
    }
    default: break;
    }
    cannotConvert(v, "DateTime");
}

QString FieldTraits<QDateTime>::toSQL(const QDateTime &v)
{
    return QLatin1Char('\'') + EntityDateText::sqlDateTime(v) + QLatin1Char('\'');
}
QString FieldTraits<QDateTime>::toText(const QDateTime &v) { return EntityDateText::displayDateTime(v); }

namespace FieldConvert {

int enumOrdinal(const QVariant &v)
{
    const bool numeric = isIntegral(v) || isFloating(v) || v.metaType().id() == QMetaType::Bool;
    // Text is refused here although wholeNumber would parse it, so "1" is no enumerator. A null of
    // a numeric type passes this test and is refused by wholeNumber.
    if (!numeric) throw EConvertError(QStringLiteral("ENUMERATOR: O valor informado não é um inteiro"));
    return int(wholeNumber(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "Integer"));
}

// Called from the constructors of field types that cannot be a primary key; the exception keeps
// such a field from coming into existence.
void refusePrimaryKey(const char *className)
{
    throw ENotImplemented(QString::fromLatin1(className) + QStringLiteral(" não pode ser TKeyField.PrimaryKey"));
}

void silentAbort()
{
    // The message is empty, so whoever catches it has no text to show.
    throw EAbortError(QString());
}

}

namespace FieldRounding {

Currency arredondar(Currency v, int decimals)
{
    // A negative number of decimals is treated as 0.
    return AbntRounding::round(v, std::max(decimals, 0));
}

}

// ---------------------------------------------------------------- typed fields

TStringField::TStringField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
                           const QString &aDefaultValueField, int aMaxSize)
    : TCustomField<QString>(aParent, aFieldName, aDisplayName, aKeyField, aDefaultValueField)
{
    // Set in the body because fMaxSize belongs to the base class and is not among its
    // constructor's parameters.
    fMaxSize = aMaxSize;
}

// The clone points to the same parent as the original, and the caller owns it through the
// unique_ptr. The attributes are copied after construction, so what the copy sets prevails over
// what the constructor chose.
std::unique_ptr<TStringField> TStringField::Clone() const
{
    auto c = std::make_unique<TStringField>(fParent, fFieldName, fDisplayField, fKeyField, fDefaultValue, fMaxSize);
    copyAttributesTo(*c);
    return c;
}

TIntegerField::TIntegerField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName,
                             TKeyField aKeyField, int32_t aDefaultValueField)
    : TCustomField<int32_t>(aParent, aFieldName, aDisplayName, aKeyField, aDefaultValueField)
{
    // Nine digits always fit in 32 bits; the maximum, 2147483647, has ten, and not every ten-digit
    // number fits.
    fMaxSize = 9;
}

std::unique_ptr<TIntegerField> TIntegerField::Clone() const
{
    auto c = std::make_unique<TIntegerField>(fParent, fFieldName, fDisplayField, fKeyField, fDefaultValue);
    copyAttributesTo(*c);
    return c;
}

TInt64Field::TInt64Field(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
                         int64_t aDefaultValueField)
    : TCustomField<int64_t>(aParent, aFieldName, aDisplayName, aKeyField, aDefaultValueField)
{
    // Eighteen digits always fit in 64 bits, whereas the maximum has nineteen.
    fMaxSize = 18;
}

std::unique_ptr<TInt64Field> TInt64Field::Clone() const
{
    auto c = std::make_unique<TInt64Field>(fParent, fFieldName, fDisplayField, fKeyField, fDefaultValue);
    copyAttributesTo(*c);
    return c;
}

TCurrencyField::TCurrencyField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName,
                               TKeyField aKeyField, Currency aDefaultValueField, qint16 aQtdeDecimals)
    : TCustomField<Currency>(aParent, aFieldName, aDisplayName, aKeyField, aDefaultValueField)
{
    // Checked after the base constructor has run; throwing here destroys the base part and leaves
    // no field behind.
    if (aKeyField == TKeyField::PrimaryKey) FieldConvert::refusePrimaryKey("TCurrencyField");
    fMaxSize = 19;
    fQtdeDecimals = aQtdeDecimals;
}

std::unique_ptr<TCurrencyField> TCurrencyField::Clone() const
{
    // The decimals go through the constructor as well, or the clone would start from that
    // parameter's default or fail to compile.
    auto c = std::make_unique<TCurrencyField>(fParent, fFieldName, fDisplayField, fKeyField, fDefaultValue,
                                              fQtdeDecimals);
    copyAttributesTo(*c);
    return c;
}

TBooleanField::TBooleanField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName,
                             TKeyField aKeyField, bool aDefaultValueField)
    : TCustomField<bool>(aParent, aFieldName, aDisplayName, aKeyField, aDefaultValueField)
{
    // The same ban as for money: a yes/no value may not serve as primary key.
    if (aKeyField == TKeyField::PrimaryKey) FieldConvert::refusePrimaryKey("TBooleanField");
    fMaxSize = 5;
}

std::unique_ptr<TBooleanField> TBooleanField::Clone() const
{
    auto c = std::make_unique<TBooleanField>(fParent, fFieldName, fDisplayField, fKeyField, fDefaultValue);
    copyAttributesTo(*c);
    return c;
}

TDateField::TDateField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
                       const QDate &aDefaultValueField)
    : TCustomField<QDate>(aParent, aFieldName, aDisplayName, aKeyField, aDefaultValueField)
{
    // The length of a date as text, in either yyyy-MM-dd or dd/MM/yyyy.
    fMaxSize = 10;
}

std::unique_ptr<TDateField> TDateField::Clone() const
{
    auto c = std::make_unique<TDateField>(fParent, fFieldName, fDisplayField, fKeyField, fDefaultValue);
    copyAttributesTo(*c);
    return c;
}

TTimeField::TTimeField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
                       const QTime &aDefaultValueField)
    : TCustomField<QTime>(aParent, aFieldName, aDisplayName, aKeyField, aDefaultValueField)
{
    // The length of HH:mm:ss.
    fMaxSize = 8;
}

std::unique_ptr<TTimeField> TTimeField::Clone() const
{
    auto c = std::make_unique<TTimeField>(fParent, fFieldName, fDisplayField, fKeyField, fDefaultValue);
    copyAttributesTo(*c);
    return c;
}

TDateTimeField::TDateTimeField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName,
                               TKeyField aKeyField, const QDateTime &aDefaultValueField)
    : TCustomField<QDateTime>(aParent, aFieldName, aDisplayName, aKeyField, aDefaultValueField)
{
    // The length of yyyy-MM-dd HH:mm:ss: ten for the date, one blank and eight for the time.
    fMaxSize = 19;
}

// Returns the concrete type, so a caller holding a TDateTimeField needs no cast.
std::unique_ptr<TDateTimeField> TDateTimeField::Clone() const
{
    auto c = std::make_unique<TDateTimeField>(fParent, fFieldName, fDisplayField, fKeyField, fDefaultValue);
    copyAttributesTo(*c);
    return c;
}
