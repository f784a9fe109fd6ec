#pragma once

#include "TesselApp/Functions/CustomScriptLibrary.h"
#include "TesselApp/Functions/FunctionGraphLibrary.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>

class TesselDocument;

/// One item of the saved-function submenus of the event context menu: its title and what
/// choosing it does. The item keeps the event selection the menu was opened for.
struct SavedFunctionMenuItem
{
    QString title;
    std::function<void()> choose;
};

/// The items of the submenus "Function Graphs" and "Custom", in the libraries' order.
struct SavedFunctionMenus
{
    QList<SavedFunctionMenuItem> functionGraphs;
    QList<SavedFunctionMenuItem> customScripts;
};

/// Running the user's saved function graphs and custom scripts on a selection of events. The
/// items hold the document without owning it: chosen after the document closed, they do nothing.
namespace SavedFunctionActions {

/// The items for a menu opened on `selection`, from the libraries as they are now.
SavedFunctionMenus menus(TesselDocument &document, const QSet<QString> &selection);
/// Puts the remembered selection back when it changed, then runs the graph on it on a later turn
/// of the event loop.
void chooseFunctionGraph(
    const QPointer<TesselDocument> &document, const SavedFunctionGraph &graph, const QSet<QString> &selection);
/// The same selection step; a script with parameters opens its parameter sheet instead of running.
void chooseCustomScript(
    const QPointer<TesselDocument> &document, const CustomScript &script, const QSet<QString> &selection);

} // namespace SavedFunctionActions
