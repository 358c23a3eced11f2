#pragma once
#include <QCheckBox>
#include <QCursor>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>

class IFieldLink;

// Members of the family with nothing of their own beyond the look.
class TCheckBoxEx : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBoxEx(const QString &text = {}, QWidget *parent = nullptr);
};

class TSpinEditEx : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEditEx(QWidget *parent = nullptr) : QSpinBox(parent) {}
};

class TGroupBoxEx : public QGroupBox {
    Q_OBJECT
public:
    explicit TGroupBoxEx(const QString &title = {}, QWidget *parent = nullptr) : QGroupBox(title, parent) {}
};

class TMemoEx : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemoEx(QWidget *parent = nullptr) : QPlainTextEdit(parent) {}
};

class TListBoxEx : public QListWidget {
    Q_OBJECT
public:
    explicit TListBoxEx(QWidget *parent = nullptr) : QListWidget(parent) {}
};

// The data-aware memo; dragging text out of it copies (with the copy cursor).
class TDBMemoEx : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemoEx(QWidget *parent = nullptr);
    void SetDataLink(IFieldLink *link);
    void Reload();
    static QCursor dragCopyCursor() { return QCursor(Qt::DragCopyCursor); }

protected:
    void focusOutEvent(QFocusEvent *e) override;

private:
    IFieldLink *m_link = nullptr;
};

// The data-aware check box: ticked when the field holds ValueChecked; a null shows unticked.
class TDBCheckBoxEx : public QCheckBox {
    Q_OBJECT
public:
    explicit TDBCheckBoxEx(const QString &text = {}, QWidget *parent = nullptr);
    void SetDataLink(IFieldLink *link);
    void Reload();
    QString ValueChecked() const { return m_checked; }
    void SetValueChecked(const QString &v) { m_checked = v; }
    QString ValueUnchecked() const { return m_unchecked; }
    void SetValueUnchecked(const QString &v) { m_unchecked = v; }

private:
    IFieldLink *m_link = nullptr;
    QString m_checked = QStringLiteral("S");
    QString m_unchecked = QStringLiteral("N");
    bool m_loading = false;
};
