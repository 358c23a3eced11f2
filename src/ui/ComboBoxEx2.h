#pragma once
#include <QComboBox>
#include <QVariant>

// A fixed-list combo whose items are written "[code] description". Changes made by code
// (SetItemIndex, SetIndexByCode, Clear) are silent unless ActiveChangeIndex is on.
class TComboBoxEx2 : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBoxEx2(QWidget *parent = nullptr);

    bool AutoDrop() const { return m_autoDrop; }
    void SetAutoDrop(bool on) { m_autoDrop = on; }
    bool ActiveChangeIndex() const { return m_activeChange; }
    void SetActiveChangeIndex(bool on) { m_activeChange = on; }

    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
    // The code between the first "[" and the first "]" of the shown text; the integer -1 without "]".
    QVariant GetCode() const;
    // The description without its bracketed code.
    QString GetText() const;
    // The first item whose code equals value (as text); otherwise defaultIndex. An empty list stays as it is.
    void SetIndexByCode(const QVariant &value, int defaultIndex = -1);
    // Empties the text and the items, silently.
    void Clear();

    void showPopup() override;
    void hidePopup() override;

signals:
    // The operator's or (with ActiveChangeIndex) the code's change of the selection.
    void Change();

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    void setIndexSilently(int index);
    bool m_autoDrop = true;
    bool m_autoDropAtEntry = true;
    bool m_mouseOver = false;
    bool m_activeChange = false;
    bool m_changeBeforePopup = false;
    bool m_popupOpen = false;
    int m_indexBeforePopup = -1;
    bool m_silent = false;
};
