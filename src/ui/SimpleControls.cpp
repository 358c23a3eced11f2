/*
 * Gives the check box its see-through look and links a memo and a check box to a field. Reload
 * copies field to control; edits go back only while the link is editing.
 */
#include "ui/SimpleControls.h"

#include "ui/FieldLink.h"

TCheckBoxEx::TCheckBoxEx(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

TDBMemoEx::TDBMemoEx(QWidget *parent) : QPlainTextEdit(parent) {}

void TDBMemoEx::SetDataLink(IFieldLink *link)
{
    m_link = link;
    Reload();
}

void TDBMemoEx::Reload() { setPlainText(m_link && !m_link->isNull() ? m_link->value().toString() : QString()); }

void TDBMemoEx::focusOutEvent(QFocusEvent *e)
{
    // The memo writes on leaving, not per keystroke, and an unchanged text leaves the field
    // untouched.
    if (m_link && m_link->isEditing() && m_link->value().toString() != toPlainText()) m_link->setValue(toPlainText());
    QPlainTextEdit::focusOutEvent(e);
}

TDBCheckBoxEx::TDBCheckBoxEx(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading && m_link && m_link->isEditing()) m_link->setValue(on ? m_checked : m_unchecked);
    });
}

void TDBCheckBoxEx::SetDataLink(IFieldLink *link)
{
    m_link = link;
    Reload();
}

void TDBCheckBoxEx::Reload()
{
    // setChecked can emit toggled, whose handler would otherwise write to the field.
    m_loading = true;
    setChecked(m_link && !m_link->isNull() && m_link->value().toString() == m_checked);
    m_loading = false;
}
