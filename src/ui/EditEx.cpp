/*
 * Filters typed characters before QLineEdit sees them and tracks whether the text changed between
 * getting and losing the focus. Keys that type no character skip the character filters and reach
 * the base class.
 */
#include "ui/EditEx.h"

#include "ui/KeyFilters.h"

#include <QFocusEvent>
#include <QKeyEvent>

TEditEx::TEditEx(QWidget *parent) : QLineEdit(parent), m_colors(this) {}

// Use this instead of setReadOnly(), which would leave the colours uninformed.
void TEditEx::SetReadOnlyEx(bool on)
{
    setReadOnly(on);
    m_colors.setReadOnly(on, hasFocus());
}

void TEditEx::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    m_oldText = text();
    m_alterado = false;
    m_colors.entering(isReadOnly());
    selectAll();
}

void TEditEx::focusOutEvent(QFocusEvent *e)
{
    // Compared only on leaving, so Alterado() is false during editing, and a text changed and
    // typed back counts as unchanged.
    m_alterado = text() != m_oldText;
    m_colors.leaving(isReadOnly());
    QLineEdit::focusOutEvent(e);
}

void TEditEx::keyPressEvent(QKeyEvent *e)
{
    if ((m_numbersOnly || m_noEspecial) && KeyFilters::changesTextByShortcut(e)) {
        // Pasted text would pass the filters by.
        if (e->matches(QKeySequence::Paste)) return;
    }
    const QChar c = KeyFilters::typedChar(e);
    if (!c.isNull()) {
        if (m_numbersOnly && (c.unicode() < '0' || c.unicode() > '9')) return;
        if (m_noEspecial && KeyFilters::isEspecialChar(c)) return;
        if (m_upper && c.isLower()) {
            // An event's text cannot be changed, so an upper-case copy goes to the base class in
            // its place.
            QKeyEvent upper(e->type(), e->key(), e->modifiers(), e->text().toUpper(), e->isAutoRepeat(), e->count());
            QLineEdit::keyPressEvent(&upper);
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TEditEx::mouseReleaseEvent(QMouseEvent *e)
{
    // The base handler ends the click first; selecting earlier could be undone by it.
    QLineEdit::mouseReleaseEvent(e);
    selectAll();
}
