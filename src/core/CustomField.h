#pragma once
#include "core/ClassErrors.h"
#include "core/Currency.h"
#include "core/EntityDateText.h"

#include <QDate>
#include <QDateTime>
#include <QMetaEnum>
#include <QString>
#include <QTime>
#include <QVariant>
#include <functional>
#include <memory>
#include <type_traits>

// Typed fields of the entity framework: one column of a record, with its current, old,
// recorded and default value, null flag, SQL literal and display text.

class TDto;

enum class TFieldType { Unknown, Enum, String, Integer, Int64, Currency, Boolean, Date, Time, DateTime };
enum class TKeyField { Unknown, AutoInc, PrimaryKey, Normal, ForeignField, Calculated };
// Who is writing into a mirrored list's table model (the model ignores the list's own writes).
enum class TOrigemOperacao { Sem, Lista, DataSet };

// A field tells the mirror of its list that its value changed (a null QVariant empties the cell).
using TUpdateDataSetField =
    std::function<void(qint64 aRegId, const QString &aFieldName, const QVariant &aValue, const QString &enumToString)>;

// A value that does not convert to the field's type.
class EConvertError : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("EConvertError"); }
};

// A construction the framework refuses.
class ENotImplemented : public EMavoError {
public:
    using EMavoError::EMavoError;
    QString className() const override { return QStringLiteral("ENotImplemented"); }
};

class TBaseField {
public:
    virtual ~TBaseField() = default;
    TBaseField(const TBaseField &) = delete;
    TBaseField &operator=(const TBaseField &) = delete;

    TDto *Parent() const { return fParent; }
    TKeyField KeyField() const { return fKeyField; }
    const QString &FieldName() const { return fFieldName; }
    const QString &DisplayField() const { return fDisplayField; }
    TFieldType FieldType() const { return fFieldType; }
    qint16 QtdeDecimals() const { return fQtdeDecimals; }
    int MaxSize() const { return fMaxSize; }
    bool IsNull() const { return fIsNull; }
    qint64 RegId() const { return fRegId; }
    void SetRegId(qint64 aRegId) { fRegId = aRegId; }
    const TUpdateDataSetField &OnUpdateDataSetField() const { return fUpdateDataSetField; }
    void SetOnUpdateDataSetField(TUpdateDataSetField aHandler) { fUpdateDataSetField = std::move(aHandler); }

    // Values as variants: an enumeration as its ordinal (int), Currency as Currency, dates as
    // QDate/QTime/QDateTime. They do not look at IsNull (a null field gives its default).
    virtual QVariant GetValue() const = 0;
    virtual QVariant GetOldValue() const = 0;
    virtual QVariant GetRecordedValue() const = 0;
    virtual QVariant GetDefaultValue() const = 0;
    // SQL literals of Value and RecordedValue; they do not look at IsNull.
    virtual QString GetValueToSQL() const = 0;
    virtual QString GetRecordedValueToSQL() const = 0;
    // The text shown to users.
    virtual QString ToString() const = 0;
    // "[" + ToString() + "] "
    virtual QString ToKey() const;
    // Not null, OldValue := Value, Value := DefaultValue; no notification.
    virtual void ClearValue() = 0;
    // OldValue := Value, Value := DefaultValue, the mirror is told (Null), then null.
    virtual void SetIsNull() = 0;
    // Value, OldValue and RecordedValue become the type's empty value; null.
    virtual void SetIsNew() = 0;
    // Stores a value from the database, JSON or a mirror row: no cut, no rounding, no
    // notification, no state change. Raises EConvertError and leaves the field as it was.
    virtual void SetValueBySQL(const QVariant &aValue) = 0;

    // The framework's step after a read or a write: OldValue := RecordedValue := Value.
    virtual void SetRecorded() = 0;
    // Order of two fields of the same kind for sorting: by value for Integer, Int64, Enum and
    // Currency, by the SQL literal's text (ordinal, case-sensitive) otherwise.
    virtual int CompareTo(const TBaseField &other) const;

    // Stored in the table (select, insert, update).
    bool IsStored() const
    {
        return fKeyField == TKeyField::AutoInc || fKeyField == TKeyField::PrimaryKey || fKeyField == TKeyField::Normal;
    }
    bool IsKey() const { return fKeyField == TKeyField::AutoInc || fKeyField == TKeyField::PrimaryKey; }

protected:
    explicit TBaseField(TDto *aParent) : fParent(aParent) {}

    bool parentExcluded() const;
    void parentChangeState();
    void notify(const QVariant &aValue, const QString &enumText) const
    {
        if (fUpdateDataSetField) fUpdateDataSetField(fRegId, fFieldName, aValue, enumText);
    }
    void copyBaseAttributesTo(TBaseField &c) const;

    TDto *fParent = nullptr;
    QString fFieldName;
    QString fDisplayField;
    bool fIsNull = true;
    qint16 fQtdeDecimals = 0;
    TKeyField fKeyField = TKeyField::Unknown;
    TFieldType fFieldType = TFieldType::Unknown;
    int fMaxSize = 0;
    qint64 fRegId = 0;
    TUpdateDataSetField fUpdateDataSetField;
};

// What each value type means to a field: its kind, empty value, variant, literal and text.
template <class T, class Enable = void>
struct FieldTraits;

template <>
struct FieldTraits<QString> {
    static constexpr TFieldType Type = TFieldType::String;
    static QString empty() { return QString(); }
    static QVariant toVariant(const QString &v) { return v; }
    static QString fromVariant(const QVariant &v);
    static QString toSQL(const QString &v);
    static QString toText(const QString &v) { return v; }
};

template <>
struct FieldTraits<int32_t> {
    static constexpr TFieldType Type = TFieldType::Integer;
    static int32_t empty() { return 0; }
    static QVariant toVariant(int32_t v) { return v; }
    static int32_t fromVariant(const QVariant &v);
    static QString toSQL(int32_t v) { return QString::number(v); }
    static QString toText(int32_t v) { return QString::number(v); }
};

template <>
struct FieldTraits<int64_t> {
    static constexpr TFieldType Type = TFieldType::Int64;
    static int64_t empty() { return 0; }
    static QVariant toVariant(int64_t v) { return QVariant::fromValue<qlonglong>(v); }
    static int64_t fromVariant(const QVariant &v);
    static QString toSQL(int64_t v) { return QString::number(v); }
    static QString toText(int64_t v) { return QString::number(v); }
};

template <>
struct FieldTraits<Currency> {
    static constexpr TFieldType Type = TFieldType::Currency;
    static Currency empty() { return Currency(); }
    static QVariant toVariant(Currency v) { return QVariant::fromValue(v); }
    static Currency fromVariant(const QVariant &v);
    static QString toSQL(Currency v) { return v.toPlainString(); }
    static QString toText(Currency v);
};

template <>
struct FieldTraits<bool> {
    static constexpr TFieldType Type = TFieldType::Boolean;
    static bool empty() { return false; }
    static QVariant toVariant(bool v) { return v; }
    static bool fromVariant(const QVariant &v);
    static QString toSQL(bool v) { return v ? QStringLiteral("'S'") : QStringLiteral("'N'"); }
    static QString toText(bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); }
};

template <>
struct FieldTraits<QDate> {
    static constexpr TFieldType Type = TFieldType::Date;
    static QDate empty() { return QDate(); }
    static QVariant toVariant(const QDate &v) { return v; }
    static QDate fromVariant(const QVariant &v);
    static QString toSQL(const QDate &v);
    static QString toText(const QDate &v);
};

template <>
struct FieldTraits<QTime> {
    static constexpr TFieldType Type = TFieldType::Time;
    static QTime empty() { return QTime(0, 0); }
    static QVariant toVariant(const QTime &v) { return v; }
    static QTime fromVariant(const QVariant &v);
    static QString toSQL(const QTime &v);
    static QString toText(const QTime &v);
};

template <>
struct FieldTraits<QDateTime> {
    static constexpr TFieldType Type = TFieldType::DateTime;
    static QDateTime empty() { return QDateTime(); }
    static QVariant toVariant(const QDateTime &v) { return v; }
    static QDateTime fromVariant(const QVariant &v);
    static QString toSQL(const QDateTime &v);
    static QString toText(const QDateTime &v);
};

namespace FieldConvert {
// The ordinal of a numeric variant; raises "ENUMERATOR: O valor informado não é um inteiro".
int enumOrdinal(const QVariant &v);
}

// Enumerations are declared with Q_ENUM / Q_ENUM_NS and numbered from 0 in order: the
// ordinal is the value, the display text the enumerator's name.
template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr TFieldType Type = TFieldType::Enum;
    static QMetaEnum meta() { return QMetaEnum::fromType<E>(); }
    static E empty() { return meta().keyCount() > 0 ? static_cast<E>(meta().value(0)) : E{}; }
    static QVariant toVariant(E v) { return static_cast<int>(v); }
    static E fromVariant(const QVariant &v) { return static_cast<E>(FieldConvert::enumOrdinal(v)); }
    static QString toSQL(E v) { return QString::number(static_cast<int>(v)); }
    static QString toText(E v)
    {
        const char *key = meta().valueToKey(static_cast<int>(v));
        return key ? QString::fromLatin1(key) : QString();
    }
};

namespace FieldRounding {
// The currency setter's rounding to `decimals` decimals (ABNT NBR 5891).
Currency arredondar(Currency v, int decimals);
}

template <class T>
class TCustomField : public TBaseField {
public:
    using Traits = FieldTraits<T>;

    TCustomField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
                 const T &aDefaultValueField)
        : TBaseField(aParent)
    {
        fIsNull = aKeyField != TKeyField::AutoInc;  // an auto-increment key starts not null
        fFieldName = aFieldName;
        fDisplayField = aDisplayName;
        fKeyField = aKeyField;
        fFieldType = Traits::Type;
        fValue = fOldValue = fRecordedValue = Traits::empty();
        fDefaultValue = normalize(aDefaultValueField);
        fValue = fDefaultValue;
    }

    const T &Value() const { return fValue; }
    const T &OldValue() const { return fOldValue; }
    const T &RecordedValue() const { return fRecordedValue; }
    const T &DefaultValue() const { return fDefaultValue; }

    // The setter: same value on a non-null field or an excluded record -> nothing; otherwise
    // OldValue := Value, the value stored (text cut to MaxSize, currency rounded to
    // QtdeDecimals), not null, the mirror told, the record's state moved.
    virtual void SetValue(const T &aValue)
    {
        const T v = normalize(aValue);
        if (!fIsNull && v == fValue) return;
        if (parentExcluded()) return;
        fOldValue = fValue;
        fValue = prepared(v);
        fIsNull = false;
        if (fUpdateDataSetField)
            notify(Traits::toVariant(fValue), fFieldType == TFieldType::Enum ? Traits::toText(fValue) : QString());
        parentChangeState();
    }

    QVariant GetValue() const override { return Traits::toVariant(fValue); }
    QVariant GetOldValue() const override { return Traits::toVariant(fOldValue); }
    QVariant GetRecordedValue() const override { return Traits::toVariant(fRecordedValue); }
    QVariant GetDefaultValue() const override { return Traits::toVariant(fDefaultValue); }
    QString GetValueToSQL() const override { return Traits::toSQL(fValue); }
    QString GetRecordedValueToSQL() const override { return Traits::toSQL(fRecordedValue); }
    QString ToString() const override { return Traits::toText(fValue); }

    void ClearValue() override
    {
        fIsNull = false;
        fOldValue = fValue;
        fValue = fDefaultValue;
    }

    void SetIsNull() override
    {
        fOldValue = fValue;
        fValue = fDefaultValue;
        notify(QVariant(), QString());
        fIsNull = true;
    }

    void SetIsNew() override
    {
        fValue = fOldValue = fRecordedValue = Traits::empty();
        fIsNull = true;
    }

    void SetValueBySQL(const QVariant &aValue) override
    {
        fValue = normalize(Traits::fromVariant(aValue));  // converts first: a failure changes nothing
        fIsNull = false;
    }

    void SetRecorded() override { fOldValue = fRecordedValue = fValue; }

    int CompareTo(const TBaseField &other) const override
    {
        if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> || std::is_same_v<T, Currency>
                      || std::is_enum_v<T>) {
            if (auto *o = dynamic_cast<const TCustomField<T> *>(&other)) {
                if (fValue < o->fValue) return -1;
                return o->fValue < fValue ? 1 : 0;
            }
        }
        return TBaseField::CompareTo(other);
    }

protected:
    void copyAttributesTo(TCustomField<T> &c) const
    {
        copyBaseAttributesTo(c);
        c.fValue = fValue;
        c.fOldValue = fOldValue;
        c.fRecordedValue = fRecordedValue;
        c.fDefaultValue = fDefaultValue;
    }

    static T normalize(const T &v)
    {
        if constexpr (std::is_same_v<T, QDate> || std::is_same_v<T, QTime> || std::is_same_v<T, QDateTime>)
            return EntityDateText::normalized(v);
        else
            return v;
    }

    T prepared(const T &v) const
    {
        if constexpr (std::is_same_v<T, QString>)
            return fMaxSize > 0 && v.size() > fMaxSize ? v.left(fMaxSize) : v;
        else if constexpr (std::is_same_v<T, Currency>)
            return FieldRounding::arredondar(v, fQtdeDecimals);
        else
            return v;
    }

    T fValue{};
    T fOldValue{};
    T fRecordedValue{};
    T fDefaultValue{};

};

class TStringField : public TCustomField<QString> {
public:
    TStringField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
                 const QString &aDefaultValueField, int aMaxSize);
    std::unique_ptr<TStringField> Clone() const;
};

class TIntegerField : public TCustomField<int32_t> {
public:
    TIntegerField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
                  int32_t aDefaultValueField);
    std::unique_ptr<TIntegerField> Clone() const;
};

class TInt64Field : public TCustomField<int64_t> {
public:
    TInt64Field(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
                int64_t aDefaultValueField);
    std::unique_ptr<TInt64Field> Clone() const;
};

class TCurrencyField : public TCustomField<Currency> {
public:
    // Raises ENotImplemented "TCurrencyField não pode ser TKeyField.PrimaryKey" for a PrimaryKey.
    TCurrencyField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
                   Currency aDefaultValueField, qint16 aQtdeDecimals);
    std::unique_ptr<TCurrencyField> Clone() const;
};

class TBooleanField : public TCustomField<bool> {
public:
    // Raises ENotImplemented "TBooleanField não pode ser TKeyField.PrimaryKey" for a PrimaryKey.
    TBooleanField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
                  bool aDefaultValueField);
    std::unique_ptr<TBooleanField> Clone() const;
};

class TDateField : public TCustomField<QDate> {
public:
    TDateField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
               const QDate &aDefaultValueField);
    std::unique_ptr<TDateField> Clone() const;
};

class TTimeField : public TCustomField<QTime> {
public:
    TTimeField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
               const QTime &aDefaultValueField);
    std::unique_ptr<TTimeField> Clone() const;
};

class TDateTimeField : public TCustomField<QDateTime> {
public:
    TDateTimeField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
                   const QDateTime &aDefaultValueField);
    std::unique_ptr<TDateTimeField> Clone() const;
};

namespace FieldConvert {
[[noreturn]] void refusePrimaryKey(const char *className);
[[noreturn]] void silentAbort();
}

template <class E>
class TEnumField : public TCustomField<E> {
    static_assert(std::is_enum_v<E>, "TEnumField needs an enumeration declared with Q_ENUM/Q_ENUM_NS");
    using Base = TCustomField<E>;

public:
    // aMaxSize: the display width of the enumerator's name.
    TEnumField(TDto *aParent, const QString &aFieldName, const QString &aDisplayName, TKeyField aKeyField,
               E aDefaultValueField, int aMaxSize)
        : Base(checkedParent(aParent, aKeyField), aFieldName, aDisplayName, aKeyField, aDefaultValueField)
    {
        this->fMaxSize = aMaxSize;
    }

    QString AsString() const { return this->ToString(); }
    int AsInteger() const { return static_cast<int>(this->fValue); }
    // The enumerator of that name through the setter; an unknown name abandons the calling
    // operation silently (EAbortError, which the default error report passes over).
    void StrToEnum(const QString &aValue)
    {
        bool ok = false;
        const int v = Base::Traits::meta().keyToValue(aValue.toLatin1().constData(), &ok);
        if (!ok || aValue.isEmpty()) FieldConvert::silentAbort();
        this->SetValue(static_cast<E>(v));
    }

    std::unique_ptr<TEnumField<E>> Clone() const
    {
        auto c = std::make_unique<TEnumField<E>>(this->fParent, this->fFieldName, this->fDisplayField,
                                                 this->fKeyField, this->fDefaultValue, this->fMaxSize);
        this->copyAttributesTo(*c);
        return c;
    }

private:
    static TDto *checkedParent(TDto *aParent, TKeyField aKeyField)
    {
        if (aKeyField == TKeyField::PrimaryKey) FieldConvert::refusePrimaryKey("TEnumField<T>");
        return aParent;
    }
};
