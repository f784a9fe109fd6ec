/*
 * Turns a tree of menu entries into Qt actions by walking it depth first, each submenu filled by
 * the same function as the top menu.
 */
#include "TesselApp/Canvas/Views/EventContextMenuView.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace EventContextMenuView {

QMenu *makeMenu(const EventMenu &entries, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    addEntries(*menu, entries);
    return menu;
}

void addEntries(QMenu &menu, const EventMenu &entries)
{
    for (const EventMenuEntry &entry : entries) {
        switch (entry.kind) {
        case EventMenuEntry::Kind::separator:
            menu.addSeparator();
            break;
        case EventMenuEntry::Kind::submenu:
            addEntries(*menu.addMenu(entry.title), entry.entries);
            break;
        case EventMenuEntry::Kind::item: {
            QAction *action = menu.addAction(entry.title);
            // Only a checked entry is made checkable; the others stay plain actions.
            if (entry.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            // The connection keeps its own copy of the handler, so the entries may go before the
            // menu.
            if (entry.action)
                QObject::connect(action, &QAction::triggered, action, [run = entry.action] { run(); });
            break;
        }
        }
    }
}

} // namespace EventContextMenuView
