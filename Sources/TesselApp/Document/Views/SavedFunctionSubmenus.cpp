/*
 * Takes one snapshot of the saved functions and turns each of its two lists into a submenu; an
 * empty list still gives its submenu, without items.
 */
#include "TesselApp/Document/Views/SavedFunctionSubmenus.h"

#include "TesselApp/Document/SavedFunctionActions.h"

#include <QtWidgets/QMenu>

namespace {

void addItems(QMenu &menu, const QList<SavedFunctionMenuItem> &items)
{
    for (const SavedFunctionMenuItem &item : items) {
        QAction *action = menu.addAction(item.title);
        // The callback is copied into the connection, because the snapshot is gone by the time an
        // item is chosen.
        QObject::connect(action, &QAction::triggered, action, [choose = item.choose] { choose(); });
    }
}

} // namespace

void addSavedFunctionSubmenus(QMenu &selectionMenu, TesselDocument &document, const QSet<QString> &selection)
{
    const SavedFunctionMenus menus = SavedFunctionActions::menus(document, selection);
    addItems(*selectionMenu.addMenu(QStringLiteral("Function Graphs")), menus.functionGraphs);
    addItems(*selectionMenu.addMenu(QStringLiteral("Custom")), menus.customScripts);
}
