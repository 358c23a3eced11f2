/*
 * Keeps an amount as right-aligned text and converts it only when Value() or SetValue() is called.
 * Typing is not limited to digits, so the text may be no number at all while it is edited.
 */
#include "ui/EditNumericEx.h"

#include "ui/KeyFilters.h"
#include "core/Conversion.h"

#include <QFocusEvent>
#include <QKeyEvent>

TEditNumericEx::TEditNumericEx(QWidget *parent) : QLineEdit(parent), m_colors(this)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TEditNumericEx::SetReadOnlyEx(bool on)
{
    setReadOnly(on);
    m_colors.setReadOnly(on, hasFocus());
}

Currency TEditNumericEx::Value() const
{
    return TextToCurrency(text());
}

void TEditNumericEx::SetValue(const Currency &value)
{
    // The decimal point becomes a comma: 1234.50 shows as 1234,50. The remembered text is left
    // alone, so a value set by code while the edit has the focus counts as a change on leaving.
    setText(value.toString(2).replace(QLatin1Char('.'), QLatin1Char(',')));
}

void TEditNumericEx::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    m_oldText = text();
    m_alterado = false;
    m_colors.entering(isReadOnly());
    selectAll();
}

void TEditNumericEx::focusOutEvent(QFocusEvent *e)
{
    m_alterado = text() != m_oldText;
    m_colors.leaving(isReadOnly());
    QLineEdit::focusOutEvent(e);
}

void TEditNumericEx::keyPressEvent(QKeyEvent *e)
{
    const QChar c = KeyFilters::typedChar(e);
    if (!c.isNull() && m_noEspecial && KeyFilters::isEspecialChar(c))
        return;
    QLineEdit::keyPressEvent(e);
}
