/*
 * Keeps a tree of menu entries beside Qt's own menus and switches the entries on or off by user
 * rights. AddItem extends both trees in the same order, and EnableMenus depends on that order
 * because its list is matched by position. ApplyRights and FindItem go by objectName instead,
 * which AddItem does not set, so the caller must name the returned entry first.
 */
#include "ui/MainMenuEx.h"

#include "core/Mensagens.h"

#include <QAction>
#include <QMenu>

TMenuItemEx::TMenuItemEx(QObject *owner, const QString &caption, QAction *action)
    : QObject(owner), m_caption(caption), m_action(action)
{
}

// Makes the submenu when the first child is added, so an entry without children stays a plain
// action.
QMenu *TMenuItemEx::ensureMenu()
{
    if (!m_menu) {
        m_menu = new QMenu(m_caption);
        m_menu->setParent(nullptr);
        // The menu has no parent and QAction::setMenu takes no ownership, so this connection is
        // what frees it.
        connect(this, &QObject::destroyed, m_menu, &QObject::deleteLater);
        if (m_action) m_action->setMenu(m_menu);
    }
    return m_menu;
}

void TMenuItemEx::attachMenu(QMenu *menu)
{
    m_menu = menu;
    // With the menu's own action stored, SetEnabled on a top-level entry acts on its title in the
    // menu bar.
    m_action = menu->menuAction();
}

TMenuItemEx *TMenuItemEx::AddItem(QObject *owner, const QString &cap, QAction *act, bool add)
{
    if (!add) return nullptr;
    QMenu *menu = ensureMenu();
    QAction *a = act;
    if (cap == QLatin1String("-") && !act) {
        a = menu->addSeparator();
    } else {
        if (!a) a = new QAction(cap, owner ? owner : this);
        else if (!cap.isEmpty()) a->setText(cap);
        // A given action is shared, not copied: the new caption and later enabling show wherever
        // else it is used.
        menu->addAction(a);
    }
    auto *item = new TMenuItemEx(owner ? owner : this, cap, a);
    // Separators are stored as well, so they take up a position in the lists given to EnableMenus.
    m_items.append(item);
    return item;
}

TMenuItemEx *TMenuItemEx::AddItem(QObject *owner, QAction *act, bool add)
{
    return AddItem(owner, act ? act->text() : QStringLiteral("-"), act, add);
}

TMenuItemEx *TMenuItemEx::AddItem(QObject *owner, const QString &cap, bool add) { return AddItem(owner, cap, nullptr, add); }

bool TMenuItemEx::Enabled() const { return m_action ? m_action->isEnabled() : true; }

void TMenuItemEx::SetEnabled(bool on)
{
    if (m_action) m_action->setEnabled(on);
}

QStringList TMenuItemEx::ToString(int tamanho) const
{
    QStringList out;
    const QString own = QString(m_caption).remove(QLatin1Char('&'));
    for (const TMenuItemEx *child : m_items)
        out << (own + QStringLiteral(":>  ") + child->Caption()).leftJustified(tamanho, QLatin1Char(' '));
    return out;
}

TMainMenuEx::TMainMenuEx(QWidget *parent) : QMenuBar(parent) {}

TMenuItemEx *TMainMenuEx::AddItem(const QString &cap, QAction *act, bool add)
{
    if (!add) return nullptr;
    QMenu *menu = addMenu(cap);
    // Starts without an action because attachMenu supplies the one that addMenu created.
    auto *item = new TMenuItemEx(this, cap, nullptr);
    item->attachMenu(menu);
    if (act) {
        // The top-level entry follows the action's enabled state and runs it when the menu has no entries.
        connect(act, &QAction::changed, menu, [menu, act] { menu->menuAction()->setEnabled(act->isEnabled()); });
        connect(menu->menuAction(), &QAction::triggered, act, &QAction::trigger);
    }
    m_items.append(item);
    return item;
}

// Without an action this gives an entry with an empty caption, unlike the submenu version, which
// adds a separator.
TMenuItemEx *TMainMenuEx::AddItem(QAction *act, bool add) { return AddItem(act ? act->text() : QString(), act, add); }

TMenuItemEx *TMainMenuEx::AddItem(const QString &cap, bool add) { return AddItem(cap, nullptr, add); }

void TMainMenuEx::EnableAll()
{
    QStringList list;
    // Builds exactly one value per second-level entry, so the length check in EnableMenus passes.
    for (const TMenuItemEx *top : m_items)
        for (int i = 0; i < top->Items().size(); ++i) list << QStringLiteral("-1");
    EnableMenus(list);
}

void TMainMenuEx::DisableAll()
{
    QStringList list;
    for (const TMenuItemEx *top : m_items)
        for (int i = 0; i < top->Items().size(); ++i) list << (isFiscalMenu(top) ? QStringLiteral("-1") : QStringLiteral("0"));
    EnableMenus(list);
}

void TMainMenuEx::EnableMenus(const QStringList &list)
{
    int total = 0;
    for (const TMenuItemEx *top : m_items) total += int(top->Items().size());
    // Only a shorter list is refused; surplus values at the end are ignored.
    if (list.size() < total) {
        ShowMessage(QStringLiteral("Houve Alteração nos Menus, Ajuste na Ficha de Grupos!"));
        for (TMenuItemEx *top : m_items)
            for (TMenuItemEx *child : top->Items()) child->SetEnabled(true);
        return;
    }
    // Runs on across the top-level menus: if the first has 3 children, the second one's first
    // child reads list.at(3).
    int pos = 0;
    for (TMenuItemEx *top : m_items)
        for (TMenuItemEx *child : top->Items()) child->SetEnabled(list.at(pos++) == QLatin1String("-1"));
}

QStringList TMainMenuEx::ToString() const
{
    int width = 0;
    for (const TMenuItemEx *top : m_items) width = std::max(width, int(top->Caption().length()));
    QStringList out;
    for (const TMenuItemEx *top : m_items) out << top->ToString(width);
    return out;
}

namespace {
void applyTo(TMenuItemEx *item, bool fiscal, const std::function<bool(const QString &)> &allowed)
{
    for (TMenuItemEx *child : item->Items()) {
        // Unnamed entries and separators keep their state, but the walk still goes down into their
        // children. For fiscal entries allowed is not even asked.
        if (!child->IsSeparator() && !child->objectName().isEmpty()) child->SetEnabled(fiscal || allowed(child->objectName()));
        applyTo(child, fiscal, allowed);
    }
}

// Searches depth first, so an entry's descendants come before its next sibling and the first match
// wins.
TMenuItemEx *findIn(const QList<TMenuItemEx *> &items, const QString &name)
{
    for (TMenuItemEx *i : items) {
        if (i->objectName() == name) return i;
        if (TMenuItemEx *f = findIn(i->Items(), name)) return f;
    }
    return nullptr;
}
}

void TMainMenuEx::ApplyRights(const std::function<bool(const QString &component)> &allowed)
{
    for (TMenuItemEx *top : m_items) {
        // Decided once per top-level menu and passed down, since deeper entries do not carry the
        // fiscal caption themselves.
        const bool fiscal = isFiscalMenu(top);
        if (!top->objectName().isEmpty()) top->SetEnabled(fiscal || allowed(top->objectName()));
        applyTo(top, fiscal, allowed);
    }
}

TMenuItemEx *TMainMenuEx::FindItem(const QString &component) const { return findIn(m_items, component); }
