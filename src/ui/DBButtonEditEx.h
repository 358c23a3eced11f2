/*
 * Declares a line edit that is bound to a field by a borrowed link and leaves its focus and
 * read-only colours to a TColorBehaviour.
 */
#pragma once
#include "ui/ControlColors.h"

#include <QLineEdit>

class IFieldLink;
class QAction;

// The data-aware edit with a button (a lookup usually hangs on it); click selects all.
class TDBButtonEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBButtonEditEx(QWidget *parent = nullptr);

    // The link must outlive the edit or be replaced first, because Reload and leaving the field
    // use it. Null is allowed and empties the text.
    void SetDataLink(IFieldLink *link);   // not owned
    void Reload();

    QColor ColorSelection() const { return m_colors.colorSelection; }
    void SetColorSelection(const QColor &c) { m_colors.colorSelection = c; }
    QColor ColorReadOnly() const { return m_colors.colorReadOnly; }
    void SetColorReadOnly(const QColor &c) { m_colors.colorReadOnly = c; }
    bool ReadOnlyEx() const { return isReadOnly(); }
    void SetReadOnlyEx(bool on);
    // The text at the last focus-in.
    QString OldText() const { return m_oldText; }
    // Settled when focus leaves; reset to false on each entry, so read it after leaving.
    bool Alterado() const { return m_alterado; }
    QAction *Button() const { return m_button; }

signals:
    void ButtonClick();

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    IFieldLink *m_link = nullptr;
    TColorBehaviour m_colors;
    QAction *m_button;
    QString m_oldText;
    bool m_alterado = false;
};
