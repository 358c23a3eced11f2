#pragma once
#include <QGroupBox>
#include <QStringList>
#include <QVariant>

class IFieldLink;
class QButtonGroup;
class QVBoxLayout;

// Radio buttons addressed by value: each item has a caption and a value.
class TRadioGroupEx : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroupEx(QWidget *parent = nullptr);

    void AddItem(const QString &caption, const QVariant &value);
    int count() const { return int(m_values.size()); }
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The value of the selected item, or the integer -1 when none is selected.
    QVariant IndexByValue() const;
    // Selects the first item whose value, as text, equals value as text; no match changes nothing.
    void SetIndexByValue(const QVariant &value);
    // The item captions in order.
    QStringList GetItems() const;

signals:
    void Change();

private:
    QButtonGroup *m_group;
    QVBoxLayout *m_layout;
    QList<QVariant> m_values;
};

// The data-aware radio group: shows the field's value, writes the chosen value while editing.
class TDBRadioGroupEx : public TRadioGroupEx {
    Q_OBJECT
public:
    explicit TDBRadioGroupEx(QWidget *parent = nullptr);
    void SetDataLink(IFieldLink *link);
    void Reload();

private:
    IFieldLink *m_link = nullptr;
    bool m_loading = false;
};
