#pragma once

#include "Values/MenuEntry.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <utility>

class QAction;
class QMenu;
class QObject;
class QWidget;

/// The kit's one builder of Qt menus: actions whose closures live exactly as long as they do, and
/// menus of the model's entry trees.
namespace NativeMenuPresenter {

/// An action with the title that runs `action` when triggered.
QAction *item(const QString &title, std::function<void()> action, QObject *parent = nullptr);
/// A disabled action with the title and nothing to run.
QAction *label(const QString &title, QObject *parent = nullptr);
/// An action with a submenu of the same title, one item per title; choosing one calls `action`
/// with its title. The submenu goes with the action.
QAction *submenu(const QString &title, const QStringList &itemTitles, std::function<void(const QString &)> action,
    QObject *parent = nullptr);
/// An action with a submenu holding one `submenu` per group that has titles; empty groups are left out.
QAction *submenuOfSubmenus(const QString &title, const QList<std::pair<QString, QStringList>> &groups,
    std::function<void(const QString &)> action, QObject *parent = nullptr);

/// A new menu of the entries; the caller owns it (or its parent does).
QMenu *makeMenu(const MenuEntries &entries, QWidget *parent = nullptr);
/// Appends the entries to `menu`: items as actions (checkable when checked, disabled when not
/// enabled), separators, submenus as child menus.
void addEntries(QMenu &menu, const MenuEntries &entries);

} // namespace NativeMenuPresenter
