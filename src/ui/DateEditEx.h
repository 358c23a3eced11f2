#pragma once
#include "ui/ControlColors.h"

#include <QDateTime>
#include <QLineEdit>

// Date and time edited by parts: "dd/MM/yyyy hh:mm:ss". Clicks and Left/Right select a part,
// Up/Down step the part at the caret (months and years by calendar months).
class TDateEditEx : public QLineEdit {
    Q_OBJECT
public:
    enum Part { Day, Month, Year, Hour, Minute, Second };

    explicit TDateEditEx(QWidget *parent = nullptr);

    QDateTime Date() const;
    // Writing by code fires DateChanged only with ActiveChangeValue; an empty or invalid value is today.
    void SetDate(const QDateTime &value);
    bool ActiveChangeValue() const { return m_activeChange; }
    void SetActiveChangeValue(bool on) { m_activeChange = on; }
    bool ReadOnlyEx() const { return isReadOnly(); }
    void SetReadOnlyEx(bool on);
    QColor ColorReadOnly() const { return m_colors.colorReadOnly; }
    void SetColorReadOnly(const QColor &c) { m_colors.colorReadOnly = c; }

    void SelectPart(Part part);
    static Part partAtCaret(int caret, int textLength);

signals:
    void DateChanged(const QDateTime &value);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void step(int delta);
    void writeDate(const QDateTime &value, bool byOperator);
    TColorBehaviour m_colors;
    bool m_activeChange = false;
    Part m_lastPart = Day;
};
