#pragma once

#include "TesselApp/Canvas/EventContextMenu.h"

class QMenu;
class QWidget;

/// Turns the model's entry tree of a context menu into Qt menu items.
namespace EventContextMenuView {

/// A new menu of the entries; the caller owns it (or its parent does).
QMenu *makeMenu(const EventMenu &entries, QWidget *parent = nullptr);
/// Appends the entries to `menu`: items as actions (checkable when checked), separators,
/// submenus as child menus.
void addEntries(QMenu &menu, const EventMenu &entries);

} // namespace EventContextMenuView
