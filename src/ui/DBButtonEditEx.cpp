/*
 * Joins a line edit to a data field through IFieldLink. SetDataLink and Reload bring the value in,
 * and leaving the control writes it back if the text differs from what it was on entry. The
 * trailing action only emits ButtonClick; what the click does is up to whoever connects to it.
 */
#include "ui/DBButtonEditEx.h"

#include "ui/FieldLink.h"

#include <QAction>
#include <QFocusEvent>
#include <QStyle>

TDBButtonEditEx::TDBButtonEditEx(QWidget *parent)
    : QLineEdit(parent), m_colors(this),
      m_button(addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition))
{
    m_button->setText(QStringLiteral("..."));
    connect(m_button, &QAction::triggered, this, &TDBButtonEditEx::ButtonClick);
}

void TDBButtonEditEx::SetDataLink(IFieldLink *link)
{
    m_link = link;
    Reload();
}

void TDBButtonEditEx::Reload()
{
    setText(m_link && !m_link->isNull() ? m_link->value().toString() : QString());
}

void TDBButtonEditEx::SetReadOnlyEx(bool on)
{
    setReadOnly(on);
    m_colors.setReadOnly(on, hasFocus());
}

void TDBButtonEditEx::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    m_oldText = text();
    m_alterado = false;
    m_colors.entering(isReadOnly());
    selectAll();
}

void TDBButtonEditEx::focusOutEvent(QFocusEvent *e)
{
    // Compared before the write, so Alterado tells of a changed text even when the link is not in
    // edit mode and nothing is stored.
    m_alterado = text() != m_oldText;
    if (m_alterado && m_link && m_link->isEditing()) m_link->setValue(text());
    m_colors.leaving(isReadOnly());
    QLineEdit::focusOutEvent(e);
}

void TDBButtonEditEx::mouseReleaseEvent(QMouseEvent *e)
{
    QLineEdit::mouseReleaseEvent(e);
    selectAll();
}
