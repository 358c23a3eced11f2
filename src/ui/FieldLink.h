#pragma once
#include <QVariant>

// The field of the editable query that a data-aware control shows and writes.
// The data module provides the concrete link; controls only need these operations.
class IFieldLink {
public:
    virtual ~IFieldLink() = default;
    virtual QVariant value() const = 0;
    virtual bool isNull() const = 0;
    // Small/large integers, floats, currency, BCD, auto-increment...
    virtual bool isNumeric() const = 0;
    // The data source is in edit or insert.
    virtual bool isEditing() const = 0;
    virtual void setValue(const QVariant &value) = 0;
};
