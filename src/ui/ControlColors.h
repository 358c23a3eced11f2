#pragma once
#include <QColor>
#include <QWidget>

// Windows colour values store blue in the high byte (0x00BBGGRR).
inline QColor colorFromWin(unsigned value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

namespace ControlColors {
inline const QColor selection() { return colorFromWin(14811135); } // 255, 255, 225
inline const QColor readOnly() { return colorFromWin(15918295); }  // 215, 228, 242
}

// The shared look of the family's editors: the focused field in ColorSelection, read-only fields
// in ColorReadOnly, the remembered colour otherwise. An invalid ColorSelection turns the effect off.
class TColorBehaviour {
public:
    explicit TColorBehaviour(QWidget *w) : m_w(w), m_saved(background()) {}

    QColor colorSelection = ControlColors::selection();
    QColor colorReadOnly = ControlColors::readOnly();

    QColor background() const { return m_w->palette().color(QPalette::Base); }
    void paint(const QColor &c)
    {
        QPalette p = m_w->palette();
        p.setColor(QPalette::Base, c);
        p.setColor(QPalette::Window, c);
        m_w->setPalette(p);
    }
    void entering(bool readOnly)
    {
        m_saved = background();
        if (!readOnly && colorSelection.isValid()) paint(colorSelection);
    }
    void leaving(bool readOnly) { paint(readOnly ? colorReadOnly : m_saved); }
    // ReadOnlyEx written: the read-only colour, or back to the colour from before.
    void setReadOnly(bool readOnly, bool focused)
    {
        if (readOnly) {
            if (!m_readOnlyPainted) m_beforeReadOnly = background();
            m_readOnlyPainted = true;
            paint(colorReadOnly);
        } else if (m_readOnlyPainted) {
            m_readOnlyPainted = false;
            // Leaving the field later must not bring back the read-only colour it had on entering.
            m_saved = m_beforeReadOnly;
            paint(focused && colorSelection.isValid() ? colorSelection : m_beforeReadOnly);
        }
    }

private:
    QWidget *m_w;
    QColor m_saved;
    QColor m_beforeReadOnly;
    bool m_readOnlyPainted = false;
};
