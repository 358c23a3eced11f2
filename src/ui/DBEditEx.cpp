/*
 * A data-aware edit that treats numeric and text fields differently. SetDataLink and Reload show
 * the field's value, keyPressEvent filters what is typed, and focusOutEvent checks the limits and
 * writes the value back to the link. A value outside the limits is replaced by the limit, a hint
 * appears and the focus returns. Numbers are shown with a decimal comma and converted to a dot for
 * parsing. The order of setup matters, since SetDecimais cuts the limits already set and a limit
 * set later can raise the decimals.
 */
#include "ui/DBEditEx.h"

#include "core/ClassErrors.h"
#include "ui/BalloonHint.h"
#include "ui/FieldLink.h"
#include "ui/KeyFilters.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>

namespace {
// The fewest digits that still read back as the same double, so 0.1 shows as 0.1 and not with a
// binary tail.
QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// Counts what follows the dot in plain notation: 0.25 has length 4 and its dot at 1, so 4 - 1 - 1
// = 2; 5 has no dot and gives 0.
int decimalsOf(double v)
{
    QString t = QString::number(v, 'f', QLocale::FloatingPointShortest);
    const int dot = t.indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : int(t.length() - dot - 1);
}

// Truncates without rounding, working on the text to avoid binary errors: 12.349 with 2 decimals
// keeps 2 + 1 + 2 = 5 characters, "12.34". Negative values move towards zero.
double cutDecimals(double v, int decimais)
{
    const QString t = QString::number(v, 'f', QLocale::FloatingPointShortest);
    const int dot = t.indexOf(QLatin1Char('.'));
    if (dot < 0) return v;
    const QString c = decimais <= 0 ? t.left(dot) : t.left(dot + 1 + decimais);
    bool ok = false;
    const double r = c.toDouble(&ok);
    if (!ok) throw EMavoError(QStringLiteral("Truncamento: ") + QLatin1Char('\r') + QStringLiteral("'%1' não é um número válido").arg(shortest(v)));
    return r;
}

// The typed text as a number: "1234,5" (a "," as decimal separator); 0 when it is not one.
double numberOf(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}
}

TDBEditEx::TDBEditEx(QWidget *parent) : QLineEdit(parent), m_colors(this) {}

// The hint's parent is the window, not this edit, so it would otherwise outlive the edit.
TDBEditEx::~TDBEditEx() { delete m_balloon; }

void TDBEditEx::SetDataLink(IFieldLink *link)
{
    m_link = link;
    Reload();
}

void TDBEditEx::Reload()
{
    if (!m_link || m_link->isNull()) {
        setText(QString());
        return;
    }
    const QVariant v = m_link->value();
    if (m_link->isNumeric())
        setText(shortest(v.toDouble()).replace(QLatin1Char('.'), QLatin1Char(',')));
    else
        setText(v.toString());
}

void TDBEditEx::SetReadOnlyEx(bool on)
{
    setReadOnly(on);
    m_colors.setReadOnly(on, hasFocus());
}

// The cut is permanent: a maximum of 9.99 becomes 9.9 with one decimal and stays so if the
// decimals are raised again.
void TDBEditEx::SetDecimais(int decimais)
{
    m_decimais = decimais;
    m_min = cutDecimals(m_min, decimais);
    m_max = cutDecimals(m_max, decimais);
}

void TDBEditEx::SetMinValue(double v)
{
    m_min = v;
    // A limit may raise the number of decimals but does not lower it, so that the limit itself can
    // be typed: a minimum of 0.25 turns 0 decimals into 2.
    m_decimais = std::max(m_decimais, decimalsOf(v));
}

void TDBEditEx::SetMaxValue(double v)
{
    m_max = v;
    m_decimais = std::max(m_decimais, decimalsOf(v));
}

bool TDBEditEx::numeric() const { return m_link && m_link->isNumeric(); }

// Pads or rounds to the set decimals: 2.5 with two gives "2,50". A negative setting counts as 0.
QString TDBEditEx::fixed(double v) const
{
    return QString::number(v, 'f', std::max(0, m_decimais)).replace(QLatin1Char('.'), QLatin1Char(','));
}

void TDBEditEx::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    m_colors.entering(isReadOnly());
    if (numeric()) selectAll();
}

// Puts the broken limit in the field and tells the operator. Callers return straight after it, so
// the replaced value is not written to the link on this attempt.
void TDBEditEx::refuseLeaving(double limit, const QString &message)
{
    const QString t = fixed(limit);
    setText(t);
    if (!m_balloon) m_balloon = new TBalloonHint(window());
    m_balloon->showUnder(this, QStringLiteral("Alerta"), message + t, 2000);
    QApplication::beep();
    selectAll();
    // The focus goes back once Qt has finished moving it away.
    QMetaObject::invokeMethod(this, [this] { setFocus(Qt::OtherFocusReason); selectAll(); }, Qt::QueuedConnection);
}

void TDBEditEx::focusOutEvent(QFocusEvent *e)
{
    // A popup or a window switch is not leaving the field.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) {
        QLineEdit::focusOutEvent(e);
        return;
    }
    const QString t = text();
    // A limit of 0 means none, with one exception: once a maximum is set, a minimum of 0 refuses
    // negative entries. With maximum 100 and minimum 0, "150" becomes 100, "-3" becomes 0 and an
    // empty text passes. With a minimum of 5 an empty text counts as 0 and is refused.
    if (numeric() && ((!t.isEmpty() && m_max != 0) || m_min != 0)) {
        const double v = numberOf(t);
        if (m_max != 0 && v > m_max) {
            // The base class finishes its own focus handling before the text is replaced and the
            // return of the focus is queued.
            QLineEdit::focusOutEvent(e);
            refuseLeaving(m_max, QStringLiteral("O Valor não pode ser superior a "));
            return;
        }
        if (v < m_min) {
            QLineEdit::focusOutEvent(e);
            refuseLeaving(m_min, QStringLiteral("O Valor não pode ser inferior a "));
            return;
        }
    }
    // A numeric field receives a double, not the text with its comma.
    if (!t.isEmpty() && m_link && m_link->isEditing())
        m_link->setValue(numeric() ? QVariant(numberOf(t)) : QVariant(t));
    m_colors.leaving(isReadOnly());
    QLineEdit::focusOutEvent(e);
}

// Judges a key by the text as it stands before the key. Keys that type no character, such as
// arrows, pass unless they are shortcuts that change the text.
bool TDBEditEx::acceptsNumericKey(QKeyEvent *e) const
{
    if (KeyFilters::isBackspace(e) || e->matches(QKeySequence::Copy)) return true;
    const QChar c = KeyFilters::typedChar(e);
    if (c.isNull()) return !KeyFilters::changesTextByShortcut(e);
    const bool digit = c.unicode() >= '0' && c.unicode() <= '9';
    if (!digit && c != QLatin1Char('-') && c != QLatin1Char(',')) return false;
    const QString t = text();
    if (c == QLatin1Char(',') && (m_decimais <= 0 || t.contains(QLatin1Char(',')))) return false;
    // A minus makes sense only if negatives are possible: with minimum 0 and maximum 100 it is
    // refused, with both at 0 there is no limit and it is accepted.
    if (c == QLatin1Char('-') && (!(m_min < 0 || m_max <= 0) || t.contains(QLatin1Char('-')))) return false;
    const int comma = t.indexOf(QLatin1Char(','));
    const bool allSelected = !t.isEmpty() && selectedText() == t;
    // "12,34" with two decimals has 5 - 2 - 1 = 2 digits after the comma and is full, so further
    // characters are refused wherever the cursor stands. With the whole text selected the key
    // replaces it and may pass.
    if (m_decimais > 0 && comma >= 0 && t.length() - comma - 1 == m_decimais && !allSelected) return false;
    return true;
}

void TDBEditEx::keyPressEvent(QKeyEvent *e)
{
    // Returning without calling the base class drops the key. The numeric check comes first; the
    // other filters then apply to what it lets through.
    if (numeric() && !acceptsNumericKey(e)) return;
    const QChar c = KeyFilters::typedChar(e);
    if (!c.isNull()) {
        if (m_numbersOnly && (c.unicode() < '0' || c.unicode() > '9')) return;
        if (m_noEspecial && KeyFilters::isEspecialChar(c)) return;
        if (m_upper && c.isLower()) {
            // QLineEdit inserts the text carried by the event, so a copy with upper-case text is
            // sent on in place of the original.
            QKeyEvent upper(e->type(), e->key(), e->modifiers(), e->text().toUpper(), e->isAutoRepeat(), e->count());
            QLineEdit::keyPressEvent(&upper);
            return;
        }
    } else if ((m_numbersOnly || m_noEspecial) && e->matches(QKeySequence::Paste)) {
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TDBEditEx::mouseReleaseEvent(QMouseEvent *e)
{
    QLineEdit::mouseReleaseEvent(e);
    // A click would otherwise leave only a cursor; with all selected, the next digit replaces the
    // number.
    if (numeric()) selectAll();
}
