/*
 * Lets a data-aware control read and write a query's field by name, looking the field up on each
 * call, so a closed or destroyed query or an unknown field reads as null.
 */
#include "lists/QueryFieldLink.h"

#include "core/EditQuery.h"

TQueryFieldLink::TQueryFieldLink(TEditQuery *query, const QString &fieldName) : m_query(query), m_field(fieldName) {}

QVariant TQueryFieldLink::value() const
{
    if (!m_query || !m_query->Active()) return {};
    TEditField *f = m_query->FindField(m_field);
    return f ? f->Value() : QVariant();
}

bool TQueryFieldLink::isNull() const { return value().isNull(); }

bool TQueryFieldLink::isNumeric() const
{
    // Does not need an open query, as the type belongs to the field and not to a row.
    TEditField *f = m_query ? m_query->FindField(m_field) : nullptr;
    if (!f) return false;
    switch (f->DataType) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool TQueryFieldLink::isEditing() const
{
    return m_query && (m_query->State() == TDataSetState::dsEdit || m_query->State() == TDataSetState::dsInsert);
}

void TQueryFieldLink::setValue(const QVariant &value)
{
    // Outside edit and insert the value is dropped silently.
    if (!isEditing()) return;
    if (TEditField *f = m_query->FindField(m_field)) f->SetValue(value);
}
