/*
 * Builds the menu items for saved graphs and scripts and carries out the chosen one. Each item
 * captures its own copy of the entry and of the selection, so it does not depend on the menu or
 * library lists staying alive. Choosing first checks that the document still exists, then restores
 * the selection, and only then queues the run or opens the sheet.
 */
#include "TesselApp/Functions/SavedFunctionActions.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <QtCore/QMetaObject>

namespace {

void restoreSelection(TesselDocument &document, const QSet<QString> &selection)
{
    // Publishing an equal selection would redraw every view that follows it for nothing.
    if (document.strips().selection() != selection)
        document.strips().setSelection(selection);
}

} // namespace

namespace SavedFunctionActions {

SavedFunctionMenus menus(TesselDocument &document, const QSet<QString> &selection)
{
    // Captured by value in each item; it turns null when the document is destroyed, which the
    // choose functions test.
    const QPointer<TesselDocument> held(&document);
    SavedFunctionMenus menus;
    for (const SavedFunctionGraph &graph : FunctionGraphLibrary::shared()->selectionScopedEntries())
        menus.functionGraphs.append(
            {graph.name, [held, graph, selection] { chooseFunctionGraph(held, graph, selection); }});
    for (const CustomScript &script : CustomScriptLibrary::shared()->entries())
        menus.customScripts.append(
            {script.name, [held, script, selection] { chooseCustomScript(held, script, selection); }});
    return menus;
}

void chooseFunctionGraph(
    const QPointer<TesselDocument> &document, const SavedFunctionGraph &graph, const QSet<QString> &selection)
{
    if (!document)
        return;
    restoreSelection(*document, selection);
    const QString id = graph.id;
    // The document is also the context object of the queued call: Qt discards the call if the
    // document is destroyed first, so the lambda can use the pointer without another test.
    QMetaObject::invokeMethod(
        document.data(), [document, id] { document->functions().runFunctionGraph(id, {}, {}, nullptr); },
        Qt::QueuedConnection);
}

void chooseCustomScript(
    const QPointer<TesselDocument> &document, const CustomScript &script, const QSet<QString> &selection)
{
    if (!document)
        return;
    restoreSelection(*document, selection);
    // The sheet is requested at once and nothing is queued; returning here keeps the script from
    // running before its parameters are entered.
    if (script.declaresParameters()) {
        document->notices().setCustomScriptSheetTarget(QVariant(script.id));
        return;
    }
    const QString id = script.id;
    QMetaObject::invokeMethod(
        document.data(), [document, id] { document->functions().runCustomScript(id, {}, {}); }, Qt::QueuedConnection);
}

} // namespace SavedFunctionActions
