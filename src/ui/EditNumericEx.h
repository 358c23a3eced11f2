#pragma once
#include "core/Currency.h"
#include "ui/ControlColors.h"

#include <QLineEdit>

// The money editor: plain numeric text (no currency formatting), focus and read-only colours.
class TEditNumericEx : public QLineEdit {
    Q_OBJECT
public:
    explicit TEditNumericEx(QWidget *parent = nullptr);

    QColor ColorSelection() const { return m_colors.colorSelection; }
    void SetColorSelection(const QColor &c) { m_colors.colorSelection = c; }
    QColor ColorReadOnly() const { return m_colors.colorReadOnly; }
    void SetColorReadOnly(const QColor &c) { m_colors.colorReadOnly = c; }
    bool ReadOnlyEx() const { return isReadOnly(); }
    void SetReadOnlyEx(bool on);
    bool NoEspecialChar() const { return m_noEspecial; }
    void SetNoEspecialChar(bool on) { m_noEspecial = on; }
    QString OldText() const { return m_oldText; }
    bool Alterado() const { return m_alterado; }

    // The amount typed ("1.234,56" or "1234,56"); 0 when the text is not a number.
    Currency Value() const;
    void SetValue(const Currency &value);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    TColorBehaviour m_colors;
    bool m_noEspecial = false;
    QString m_oldText;
    bool m_alterado = false;
};
