#pragma once
#include <QMenuBar>
#include <QObject>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;

// A menu entry: its action in the parent menu and, once it has children, its own submenu.
class TMenuItemEx : public QObject {
    Q_OBJECT
public:
    TMenuItemEx(QObject *owner, const QString &caption, QAction *action);

    // A child entry; with add false nothing is created and the result is nullptr.
    TMenuItemEx *AddItem(QObject *owner, const QString &cap, QAction *act, bool add = true);
    // Caption from the action, or a separator "-" without an action.
    TMenuItemEx *AddItem(QObject *owner, QAction *act, bool add = true);
    TMenuItemEx *AddItem(QObject *owner, const QString &cap, bool add = true);

    QString Caption() const { return m_caption; }
    QAction *Action() const { return m_action; }
    QMenu *Menu() const { return m_menu; }
    const QList<TMenuItemEx *> &Items() const { return m_items; }
    bool IsSeparator() const { return m_caption == QLatin1String("-"); }
    bool Enabled() const;
    void SetEnabled(bool on);
    // One line per direct child: caption without "&", ":>  ", the child's caption, padded to width.
    QStringList ToString(int tamanho) const;

    // Used by the main menu for a top-level entry.
    void attachMenu(QMenu *menu);

private:
    QMenu *ensureMenu();
    QString m_caption;
    QAction *m_action;
    QMenu *m_menu = nullptr;
    QList<TMenuItemEx *> m_items;
};

// The main menu: top-level entries on the menu bar; rights switch its second-level entries.
class TMainMenuEx : public QMenuBar {
    Q_OBJECT
public:
    explicit TMainMenuEx(QWidget *parent = nullptr);

    TMenuItemEx *AddItem(const QString &cap, QAction *act, bool add = true);
    TMenuItemEx *AddItem(QAction *act, bool add = true);
    TMenuItemEx *AddItem(const QString &cap, bool add = true);
    const QList<TMenuItemEx *> &Items() const { return m_items; }

    // Every second-level entry on / off (the children of "&MENU FISCAL" stay on).
    void EnableAll();
    void DisableAll();
    // One entry per second-level item in menu order: "-1" on, anything else off. A list that does
    // not fit the menu is reported and every second-level entry is switched on.
    void EnableMenus(const QStringList &list);
    QStringList ToString() const;

    // Rights from the rights tables: every named entry (objectName) at any level is on only when
    // allowed says so; the fiscal menu's entries stay on.
    void ApplyRights(const std::function<bool(const QString &component)> &allowed);
    // The entry whose component name is given, at any level.
    TMenuItemEx *FindItem(const QString &component) const;

    static bool isFiscalMenu(const TMenuItemEx *item) { return item->Caption() == QLatin1String("&MENU FISCAL"); }

private:
    QList<TMenuItemEx *> m_items;
};
