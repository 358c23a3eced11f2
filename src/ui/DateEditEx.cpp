/*
 * Edits a date and time as one masked text of 19 characters and keeps a part of it selected, so
 * that arrow keys and clicks work on whole parts. The text itself is the stored value: Date()
 * parses it, and SetDate() and step() replace it through writeDate(). kSpans turns a part into a
 * selection and partAtCaret() turns a caret position back into a part.
 */
#include "ui/DateEditEx.h"

#include "core/Clock.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace {
const QString kFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");
struct Span { int start, length; };
// Indexed by Part, so the order must stay that of the enum; the offsets are those of kFormat, such
// as 6 to 9 for the year.
const Span kSpans[] = {{0, 2}, {3, 2}, {6, 4}, {11, 2}, {14, 2}, {17, 2}};
}

TDateEditEx::TDateEditEx(QWidget *parent) : QLineEdit(parent), m_colors(this)
{
    // The mask comes first, so that the text written next is already laid out by it.
    setInputMask(QStringLiteral("99/99/9999 99:99:99;_"));
    writeDate(QDateTime(), false);
}

// Invalid while the operator has left a part blank or typed an impossible date.
QDateTime TDateEditEx::Date() const { return QDateTime::fromString(text(), kFormat); }

void TDateEditEx::SetDate(const QDateTime &value) { writeDate(value, false); }

void TDateEditEx::writeDate(const QDateTime &value, bool byOperator)
{
    QDateTime v = value;
    // A date up to 30/12/1899 counts as empty and becomes today at midnight, so the control does
    // not show a blank.
    if (!v.isValid() || v.date() <= QDate(1899, 12, 30)) v = QDateTime(Clock::today(), QTime(0, 0));
    const QString t = v.toString(kFormat);
    // The same date written twice raises no second DateChanged.
    if (t == text()) return;
    setText(t);
    if (byOperator || m_activeChange) emit DateChanged(v);
}

void TDateEditEx::SetReadOnlyEx(bool on)
{
    setReadOnly(on);
    m_colors.setReadOnly(on, hasFocus());
}

void TDateEditEx::SelectPart(Part part)
{
    m_lastPart = part;
    setSelection(kSpans[part].start, kSpans[part].length);
}

// A caret right behind a part belongs to the next one: 2 gives Month, 5 gives Year. Blanks are
// missing from text(), so a text shorter than 11 has no hour to select yet and stays on Year.
TDateEditEx::Part TDateEditEx::partAtCaret(int caret, int textLength)
{
    if (caret <= 1) return Day;
    if (caret <= 4) return Month;
    if (caret <= 9) return Year;
    if (caret <= 12) return textLength < 11 ? Year : Hour;
    if (caret <= 15) return Minute;
    return Second;
}

void TDateEditEx::focusInEvent(QFocusEvent *e)
{
    m_colors.entering(true);   // only remembers the colour: this control has no focus colour
    QLineEdit::focusInEvent(e);
    // After the base handler, which may set a selection of its own.
    SelectPart(Day);
}

void TDateEditEx::focusOutEvent(QFocusEvent *e)
{
    m_colors.leaving(isReadOnly());
    QLineEdit::focusOutEvent(e);
    SelectPart(Day);
}

void TDateEditEx::mouseReleaseEvent(QMouseEvent *e)
{
    QLineEdit::mouseReleaseEvent(e);
    SelectPart(partAtCaret(cursorPosition(), int(text().length())));
}

void TDateEditEx::step(int delta)
{
    if (isReadOnly()) return;
    // A selection leaves the caret at its end: with the day selected the caret is at 2, which
    // would read as Month, so the start is used.
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    const Part part = partAtCaret(caret, int(text().length()));
    QDateTime v = Date();
    if (!v.isValid()) v = QDateTime(Clock::today(), QTime(0, 0));
    switch (part) {
    case Day: v = v.addDays(delta); break;
    // A day missing in the new month is cut to its last one: 31/01 plus one month gives 28/02 or
    // 29/02. Days and times carry over instead, 23:30 plus an hour being 00:30 of the next day.
    case Month: v = v.addMonths(delta); break;
    case Year: v = v.addYears(delta); break;
    case Hour: v = v.addSecs(3600 * delta); break;
    case Minute: v = v.addSecs(60 * delta); break;
    case Second: v = v.addSecs(delta); break;
    }
    const Part last = m_lastPart;
    writeDate(v, false);
    // setText() drops the selection, so it is put back for the next key press.
    SelectPart(last);
}

void TDateEditEx::keyPressEvent(QKeyEvent *e)
{
    const int len = int(text().length());
    switch (e->key()) {
    case Qt::Key_Up: step(1); return;
    case Qt::Key_Down: step(-1); return;
    case Qt::Key_Left: {
        // With the month selected, its start 3 leads to Day; without a selection the caret moves
        // one back, and positions not listed below select nothing.
        const int pos = std::max(0, hasSelectedText() ? selectionStart() : cursorPosition() - 1);
        setCursorPosition(pos);
        if (pos == 0 || pos == 3 || pos == 4) SelectPart(Day);
        else if (pos >= 6 && pos <= 9) SelectPart(Month);
        else if (pos == 11 || pos == 12) SelectPart(Year);
        else if (pos == 14 || pos == 15) SelectPart(Hour);
        else if (pos == 17 || pos == 18) SelectPart(Minute);
        return;
    }
    case Qt::Key_Right: {
        // One past the selection's end is the start of the next part: the day ends at 2, and 3
        // selects Month. At the end of the text it stays at 19, which keeps Second.
        const int pos = std::min(len, (hasSelectedText() ? selectionEnd() : cursorPosition()) + 1);
        setCursorPosition(pos);
        if (pos == 0 || pos == 1 || pos == 3) SelectPart(Month);
        else if (pos == 4 || pos == 6 || pos == 10) SelectPart(Year);
        else if ((pos >= 7 && pos <= 9) || pos == 11) SelectPart(Hour);
        else if (pos == 12 || pos == 14) SelectPart(Minute);
        else if (pos == 15 || (pos >= 17 && pos <= 19)) SelectPart(Second);
        return;
    }
    default: break;
    }
    QLineEdit::keyPressEvent(e);
}
