#pragma once
#include "ui/BalloonHint.h"
#include "ui/ControlColors.h"

#include <QLineEdit>
#include <QPointer>

class IFieldLink;

// The data-aware text edit. Bound to a numeric field it takes only numbers within
// Decimais/MinValue/MaxValue; it writes the field on leaving while the query is in edit or insert.
class TDBEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEditEx(QWidget *parent = nullptr);
    ~TDBEditEx() override;

    void SetDataLink(IFieldLink *link);   // not owned
    IFieldLink *DataLink() const { return m_link; }
    // Shows the field's current value (null: empty).
    void Reload();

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
    bool UpperCase() const { return m_upper; }
    void SetUpperCase(bool on) { m_upper = on; }

    int Decimais() const { return m_decimais; }
    // Cuts MinValue and MaxValue to the new number of decimals.
    void SetDecimais(int decimais);
    double MinValue() const { return m_min; }
    void SetMinValue(double v);
    double MaxValue() const { return m_max; }
    void SetMaxValue(double v);

    // The warning shown when leaving was refused (for tests and the look).
    TBalloonHint *Balloon() const { return m_balloon; }

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    bool numeric() const;
    bool acceptsNumericKey(QKeyEvent *e) const;
    void refuseLeaving(double limit, const QString &message);
    QString fixed(double v) const;

    IFieldLink *m_link = nullptr;
    TColorBehaviour m_colors;
    bool m_numbersOnly = false;
    bool m_noEspecial = false;
    bool m_upper = true;
    int m_decimais = 2;
    double m_min = 0;
    double m_max = 0;
    QPointer<TBalloonHint> m_balloon;
};
