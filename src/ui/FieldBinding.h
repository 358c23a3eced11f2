#pragma once
#include "core/EditQuery.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;

// Keeps a line edit and a field in step: the edit shows the current row; a finished edit puts
// the query in edit mode and stores the text.
class TFieldBinding : public QObject {
    Q_OBJECT
public:
    TFieldBinding(QLineEdit *edit, TEditQuery *query, const QString &fieldName, QObject *parent = nullptr);
    void refresh();

private:
    QPointer<QLineEdit> m_edit;
    QPointer<TEditQuery> m_query;
    QString m_field;
};
