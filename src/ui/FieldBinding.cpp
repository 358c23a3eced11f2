/*
 * Copies a field's text into a line edit whenever the query reports a change, and copies it back
 * when editing finishes. Both ways compare the texts first, so merely passing through the edit
 * does not put the query in edit mode.
 */
#include "ui/FieldBinding.h"

#include <QLineEdit>

TFieldBinding::TFieldBinding(QLineEdit *edit, TEditQuery *query, const QString &fieldName, QObject *parent)
    : QObject(parent), m_edit(edit), m_query(query), m_field(fieldName)
{
    for (auto sinal : {&TEditQuery::opened, &TEditQuery::closed, &TEditQuery::scrolled, &TEditQuery::dataChanged,
                       &TEditQuery::stateChanged})
        connect(query, sinal, this, &TFieldBinding::refresh);
    connect(edit, &QLineEdit::editingFinished, this, [this] {
        // The edit or the query may be destroyed before this object; the guarded pointers are then
        // null.
        if (!m_query || !m_edit || !m_query->Active()) return;
        TEditField *f = m_query->FindField(m_field);
        if (!f || f->ReadOnly || f->Calculated) return;
        // Taken before Edit(): entering edit mode refreshes the editor.
        const QString texto = m_edit->text();
        if (texto == f->DisplayText()) return;
        m_query->Edit();
        // An emptied edit stores null, not an empty text.
        f->SetValue(texto.isEmpty() ? QVariant() : QVariant(texto));
    });
    refresh();
}

void TFieldBinding::refresh()
{
    if (!m_edit || !m_query) return;
    TEditField *f = m_query->FindField(m_field);
    const QString t = f && m_query->Active() ? f->DisplayText() : QString();
    // Setting an equal text would still move the caret to the end.
    if (m_edit->text() != t) m_edit->setText(t);
    m_edit->setReadOnly(!f || f->ReadOnly || f->Calculated);
}
