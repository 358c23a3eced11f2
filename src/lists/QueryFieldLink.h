#pragma once
#include "ui/FieldLink.h"

#include <QPointer>
#include <QString>

class TEditQuery;

// A data-aware control's link to one field of an editable query.
class TQueryFieldLink : public IFieldLink {
public:
    TQueryFieldLink(TEditQuery *query, const QString &fieldName);
    QVariant value() const override;
    bool isNull() const override;
    bool isNumeric() const override;
    bool isEditing() const override;
    void setValue(const QVariant &value) override;
    QString FieldName() const { return m_field; }

private:
    QPointer<TEditQuery> m_query;
    QString m_field;
};
