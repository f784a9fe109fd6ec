#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <utility>

/// One entry of a context menu as the model builds it: a titled item (with an optional check mark,
/// an enabled flag and what choosing it does), a separator, or a submenu of further entries. The
/// kit's `NativeMenuPresenter` turns the tree into platform menu items; the model never sees them.
struct MenuEntry
{
    enum class Kind { item, separator, submenu };

    Kind kind = Kind::item;
    QString title;
    bool checked = false;
    bool enabled = true;
    /// Items only. A closure that outlives what it acts on must hold it weakly.
    std::function<void()> action;
    /// Submenus only.
    QList<MenuEntry> entries;

    static MenuEntry item(const QString &title, std::function<void()> action, bool checked = false)
    {
        MenuEntry entry;
        entry.title = title;
        entry.action = std::move(action);
        entry.checked = checked;
        return entry;
    }

    static MenuEntry separator()
    {
        MenuEntry entry;
        entry.kind = Kind::separator;
        return entry;
    }

    static MenuEntry submenu(const QString &title, QList<MenuEntry> entries)
    {
        MenuEntry entry;
        entry.kind = Kind::submenu;
        entry.title = title;
        entry.entries = std::move(entries);
        return entry;
    }

    /// A submenu of the titles in order; choosing one calls `action` with it.
    static MenuEntry submenu(
        const QString &title, const QStringList &itemTitles, const std::function<void(const QString &)> &action)
    {
        QList<MenuEntry> entries;
        for (const QString &itemTitle : itemTitles)
            entries.append(item(itemTitle, [action, itemTitle] { action(itemTitle); }));
        return submenu(title, std::move(entries));
    }

    /// A submenu holding one submenu per group that has at least one title.
    static MenuEntry submenuOfSubmenus(const QString &title, const QList<std::pair<QString, QStringList>> &groups,
        const std::function<void(const QString &)> &action)
    {
        QList<MenuEntry> entries;
        for (const auto &[groupTitle, itemTitles] : groups)
            if (!itemTitles.isEmpty())
                entries.append(submenu(groupTitle, itemTitles, action));
        return submenu(title, std::move(entries));
    }

    bool isSeparator() const { return kind == Kind::separator; }
    bool isSubmenu() const { return kind == Kind::submenu; }
};

using MenuEntries = QList<MenuEntry>;
