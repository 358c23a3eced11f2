#pragma once
#include "ui/ControlColors.h"

#include <QLineEdit>

// The program's text edit: focus and read-only colours, upper-case input, click selects all,
// digit-only or no-punctuation typing, and the text it had when it got the focus.
class TEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit TEditEx(QWidget *parent = nullptr);

    QColor ColorSelection() const { return m_colors.colorSelection; }
    void SetColorSelection(const QColor &c) { m_colors.colorSelection = c; }
    QColor ColorReadOnly() const { return m_colors.colorReadOnly; }
    void SetColorReadOnly(const QColor &c) { m_colors.colorReadOnly = c; }
    bool ReadOnlyEx() const { return isReadOnly(); }
    void SetReadOnlyEx(bool on);
    bool NumbersOnly() const { return m_numbersOnly; }
    void SetNumbersOnly(bool on) { m_numbersOnly = on; }
    bool NoEspecialChar() const { return m_noEspecial; }
    void SetNoEspecialChar(bool on) { m_noEspecial = on; }
    // Upper-case input is on by default; the password prompt switches it off.
    bool UpperCase() const { return m_upper; }
    void SetUpperCase(bool on) { m_upper = on; }
    QString OldText() const { return m_oldText; }
    bool Alterado() const { return m_alterado; }

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    TColorBehaviour m_colors;
    bool m_numbersOnly = false;
    bool m_noEspecial = false;
    bool m_upper = true;
    QString m_oldText;
    bool m_alterado = false;
};
