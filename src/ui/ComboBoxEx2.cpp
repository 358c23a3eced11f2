/*
 * Wraps QComboBox so that the program's own index changes can be told from the operator's. Index
 * changes reach one lambda, which emits Change unless m_silent is set; setIndexSilently and Clear
 * set that flag around their work. Opening the list deselects the current item and closing it puts
 * the item back if nothing replaced it. Entering the control by focus can also open the list.
 */
#include "ui/ComboBoxEx2.h"

#include <QFocusEvent>

TComboBoxEx2::TComboBoxEx2(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_silent) emit Change();
    });
}

void TComboBoxEx2::setIndexSilently(int index)
{
    // The earlier value is restored rather than false, so nested calls keep the outer silence.
    const bool was = m_silent;
    m_silent = !m_activeChange;
    setCurrentIndex(index);
    m_silent = was;
}

void TComboBoxEx2::SetItemIndex(int index) { setIndexSilently(index); }

// "[12] Visa" gives the text "12". Without a usable "[" before the "]", all that stands before it
// is the code: "7] X" gives "7".
QVariant TComboBoxEx2::GetCode() const
{
    const QString t = currentText();
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return QVariant(-1);
    const int open = t.indexOf(QLatin1Char('['));
    return QVariant(open < 0 || open > close ? t.left(close) : t.mid(open + 1, close - open - 1));
}

QString TComboBoxEx2::GetText() const
{
    QString t = currentText().trimmed();
    const int open = t.indexOf(QLatin1Char('['));
    if (open >= 0) {
        const int close = t.indexOf(QLatin1Char(']'), open);
        // An unclosed bracket is cut to the end of the text: "Visa [12" leaves "Visa".
        t.remove(open, close < 0 ? t.length() - open : close - open + 1);
    } else if (t.contains(QLatin1Char('-'))) {
        t.remove(0, 1);
    }
    return t.trimmed();
}

void TComboBoxEx2::SetIndexByCode(const QVariant &value, int defaultIndex)
{
    if (count() == 0) return;
    int found = defaultIndex;
    if (value.isValid() && !value.isNull() && value.canConvert<QString>()) {
        const QString code = value.toString();
        for (int i = 0; i < count(); ++i) {
            const QString t = itemText(i);
            const int open = t.indexOf(QLatin1Char('['));
            const int close = t.indexOf(QLatin1Char(']'));
            // Compared as text, so the number 7 finds "[7]" but not "[07]". Unlike GetCode, this
            // needs both brackets.
            if (open >= 0 && close > open && t.mid(open + 1, close - open - 1) == code) {
                found = i;
                break;
            }
        }
    }
    setIndexSilently(found);
}

void TComboBoxEx2::Clear()
{
    const bool was = m_silent;
    m_silent = !m_activeChange;
    clear();
    setCurrentIndex(-1);
    m_silent = was;
}

void TComboBoxEx2::showPopup()
{
    // A second call while the list is open must not save the -1 set below as the index to return
    // to.
    if (!m_popupOpen) {
        m_popupOpen = true;
        m_indexBeforePopup = currentIndex();
        m_changeBeforePopup = m_activeChange;
        // Switched off before the index is cleared, otherwise the clearing would emit Change.
        m_activeChange = false;
        setIndexSilently(-1);
    }
    QComboBox::showPopup();
}

void TComboBoxEx2::hidePopup()
{
    QComboBox::hidePopup();
    if (!m_popupOpen) return;
    m_popupOpen = false;
    // Done before ActiveChangeIndex is switched on again, so that putting the old item back stays
    // silent.
    if (currentIndex() < 0) setIndexSilently(m_indexBeforePopup);
    if (m_changeBeforePopup) m_activeChange = true;
}

void TComboBoxEx2::focusInEvent(QFocusEvent *e)
{
    QComboBox::focusInEvent(e);
    m_autoDropAtEntry = m_autoDrop;
    if (m_autoDrop && !m_mouseOver && count() > 0) showPopup();
}

void TComboBoxEx2::focusOutEvent(QFocusEvent *e)
{
    QComboBox::focusOutEvent(e);
    // A change of AutoDrop made while the control has focus lasts until it is left. Focus lost to
    // a popup, such as its own list, does not count as leaving.
    if (e->reason() != Qt::PopupFocusReason) m_autoDrop = m_autoDropAtEntry;
}

void TComboBoxEx2::enterEvent(QEnterEvent *e)
{
    // A click focuses the control and opens the list itself: no second drop-down.
    m_mouseOver = true;
    QComboBox::enterEvent(e);
}

void TComboBoxEx2::leaveEvent(QEvent *e)
{
    m_mouseOver = false;
    QComboBox::leaveEvent(e);
}
