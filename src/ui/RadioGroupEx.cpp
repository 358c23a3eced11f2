/*
 * Keeps radio buttons and their values in step: a button's id in the group is its index in
 * m_values. The data-aware version passes field values in through Reload and user choices out
 * through Change.
 */
#include "ui/RadioGroupEx.h"

#include "ui/FieldLink.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroupEx::TRadioGroupEx(QWidget *parent)
    : QGroupBox(parent), m_group(new QButtonGroup(this)), m_layout(new QVBoxLayout(this))
{
    m_group->setExclusive(true);
    // A switch toggles two buttons, one off and one on; passing only the "on" gives one Change.
    // Clearing the selection emits none.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) emit Change();
    });
}

void TRadioGroupEx::AddItem(const QString &caption, const QVariant &value)
{
    auto *b = new QRadioButton(caption, this);
    // The id is taken before the value is appended, so the first item gets 0.
    m_group->addButton(b, int(m_values.size()));
    m_layout->addWidget(b);
    m_values.append(value);
}

int TRadioGroupEx::ItemIndex() const { return m_group->checkedId(); }

void TRadioGroupEx::SetItemIndex(int index)
{
    if (auto *b = m_group->button(index)) {
        b->setChecked(true);
    } else if (auto *c = m_group->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // that one call.
        m_group->setExclusive(false);
        c->setChecked(false);
        m_group->setExclusive(true);
    }
}

QVariant TRadioGroupEx::IndexByValue() const
{
    const int i = ItemIndex();
    return i < 0 ? QVariant(-1) : m_values.at(i);
}

void TRadioGroupEx::SetIndexByValue(const QVariant &value)
{
    const QString wanted = value.toString();
    for (int i = 0; i < m_values.size(); ++i)
        if (m_values.at(i).toString() == wanted) {
            SetItemIndex(i);
            return;
        }
}

QStringList TRadioGroupEx::GetItems() const
{
    QStringList out;
    for (int i = 0; i < m_values.size(); ++i) out << m_group->button(i)->text();
    return out;
}

TDBRadioGroupEx::TDBRadioGroupEx(QWidget *parent) : TRadioGroupEx(parent)
{
    connect(this, &TRadioGroupEx::Change, this, [this] {
        // Reload also raises Change; m_loading stops the field's own value from being written back
        // to it.
        if (!m_loading && m_link && m_link->isEditing()) m_link->setValue(IndexByValue());
    });
}

void TDBRadioGroupEx::SetDataLink(IFieldLink *link)
{
    m_link = link;
    Reload();
}

void TDBRadioGroupEx::Reload()
{
    m_loading = true;
    if (!m_link || m_link->isNull()) SetItemIndex(-1);
    else SetIndexByValue(m_link->value());
    m_loading = false;
}
