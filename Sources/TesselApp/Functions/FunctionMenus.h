#pragma once

#include "TesselApp/Functions/CustomScriptLibrary.h"
#include "TesselApp/Functions/FunctionGraphLibrary.h"
#include "Values/MenuEntry.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class TesselDocument;

/// The menu bar's "Functions" and "Selection" menus as entry trees, built afresh each time a menu
/// opens. Sheet items write the document's sheet targets; bare Selection items run at once. With
/// no document only the two editor items are enabled.
namespace FunctionMenus {

/// Opens a secondary window by its scene id ("functionGraphEditor", "customScriptEditor").
using OpenWindow = std::function<void(const QString &sceneID)>;

MenuEntries functionsMenu(TesselDocument *document, const OpenWindow &openWindow);
MenuEntries selectionMenu(TesselDocument *document);

/// "Function Graphs" (when there are graphs) and "Custom" (when there are scripts), each after a
/// separator, with the items the two makers give.
MenuEntries savedFunctionGroups(const QList<SavedFunctionGraph> &graphs,
    const std::function<MenuEntry(const SavedFunctionGraph &)> &graphItem,
    const std::function<MenuEntry(const CustomScript &)> &customItem);

} // namespace FunctionMenus
