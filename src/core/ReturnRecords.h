#pragma once
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

// Result records of the business operations: HasError, Value, Mensage.
// The calling pattern: the operation clears its record first (so an early end or a failure
// reports HasError true), puts the reason of a handled failure in Mensage, and on success sets
// HasError false and Value. Callers test HasError, never Value, to tell failure from success.
//
// Records that carry an object or a list hold a shared reference: copying the record copies the
// reference, the receiving caller owns the object also when HasError is set, and Clear drops the
// record's reference without destroying an object that another holder still uses.

template <class T> class TObjLst;

template <class V>
struct TReturnValue {
    bool HasError = true;
    V Value{};
    QString Mensage;

    void Clear()
    {
        HasError = true;
        Value = V{};
        Mensage.clear();
    }
};

using TReturnBoolean = TReturnValue<bool>;
using TReturnInteger = TReturnValue<int32_t>;
using TReturnInt64 = TReturnValue<int64_t>;
using TReturnString = TReturnValue<QString>;

// An object of the operation's record or answer class.
template <class T>
using TReturnCustom = TReturnValue<std::shared_ptr<T>>;

// A record list of the entity framework.
template <class T>
using TReturnObjLst = TReturnValue<std::shared_ptr<TObjLst<T>>>;

// A plain list of values (texts, documents).
template <class T>
using TReturnList = TReturnValue<std::shared_ptr<QList<T>>>;
