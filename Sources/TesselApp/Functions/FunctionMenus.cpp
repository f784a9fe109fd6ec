/*
 * Builds the entry trees of both menus from the function catalogue, the saved graphs and the
 * custom scripts. The actions hold a guarded document pointer with a name or an id, and touch the
 * document only when chosen. Sheet items set a target on the document's notices within the click;
 * items that run at once are queued to a later turn. The part of the Functions menu below its
 * editor items is cached in `last`, which has no lock and so belongs to the main thread, while the
 * Selection menu is built on each call.
 */
#include "TesselApp/Functions/FunctionMenus.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionCatalog.h"
#include "TesselApp/Functions/FunctionRuns.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

#include <optional>

namespace {

using Held = QPointer<TesselDocument>;

// The ellipsis marks an item that opens a sheet; items that run directly keep the bare name.
QString sheetTitle(const QString &name)
{
    return name + QStringLiteral("\u2026");
}

MenuEntry enabledIf(MenuEntry entry, bool enabled)
{
    entry.enabled = enabled;
    return entry;
}

// The guard is tested when the item is chosen, not when it is made, so an entry that outlives its
// document, or was made without one, does nothing.
std::function<void()> onDocument(const Held &document, std::function<void(TesselDocument &)> body)
{
    return [document, body = std::move(body)] {
        if (document)
            body(*document);
    };
}

/// Runs on a later turn, so the menu has closed before the run starts.
std::function<void()> runLater(const Held &document, std::function<void(TesselDocument &)> body)
{
    return [document, body = std::move(body)] {
        if (!document)
            return;
        // The document is also the context object, so Qt drops the queued call if the document is
        // destroyed before delivery. The body is copied rather than moved in, which lets the same
        // entry be chosen again.
        QMetaObject::invokeMethod(
            document.data(),
            [document, body] {
                if (document)
                    body(*document);
            },
            Qt::QueuedConnection);
    };
}

// Makes one submenu per group, in the catalogue's order. `item` is called before this returns and
// is not kept, so a maker may capture its caller's locals by reference; the actions inside the
// entries outlive the call and may not.
MenuEntries groupedItems(const QStringList &names, const std::function<MenuEntry(const QString &)> &item)
{
    MenuEntries groups;
    for (const auto &[title, members] : FunctionCatalog::groupedMenus(names)) {
        MenuEntries items;
        for (const QString &name : members)
            items.append(item(name));
        groups.append(MenuEntry::submenu(title, items));
    }
    return groups;
}

} // namespace

// The graphs come from the caller, because each menu lists a different subset, while the scripts
// are read from the shared library here. With neither graphs nor scripts the result is empty, so
// no separator is left dangling.
MenuEntries FunctionMenus::savedFunctionGroups(const QList<SavedFunctionGraph> &graphs,
    const std::function<MenuEntry(const SavedFunctionGraph &)> &graphItem,
    const std::function<MenuEntry(const CustomScript &)> &customItem)
{
    MenuEntries entries;
    if (!graphs.isEmpty()) {
        MenuEntries items;
        for (const SavedFunctionGraph &graph : graphs)
            items.append(graphItem(graph));
        entries.append(MenuEntry::separator());
        entries.append(MenuEntry::submenu(QStringLiteral("Function Graphs"), items));
    }
    if (const QList<CustomScript> scripts = CustomScriptLibrary::shared()->entries(); !scripts.isEmpty()) {
        MenuEntries items;
        for (const CustomScript &script : scripts)
            items.append(customItem(script));
        entries.append(MenuEntry::separator());
        entries.append(MenuEntry::submenu(QStringLiteral("Custom"), items));
    }
    return entries;
}

namespace {

/// What the Functions menu is made of; an equal one gives the same menu.
struct FunctionsMenuKey
{
    QPointer<TesselDocument> document;
    // Kept beside the pointer, which turns null when the document is destroyed: a null pointer
    // with true here is the key of a closed document, with false the key of a menu made without
    // one.
    bool hasDocument = false;
    bool batchEnabled = false;
    // Compared as an address only; it neither keeps the library alive nor is followed.
    const FunctionGraphLibrary *library = nullptr;
    // Equality of these entries covers id, name and modification date, so saving a graph again
    // under the same name also gives a new menu once the library has refreshed.
    QList<SavedFunctionGraph> batchGraphs;
    QList<SavedFunctionGraph> graphs;
    // Ids and names in turn, two strings per script, so a renamed script changes the key.
    QStringList scripts;

    bool sameAs(const FunctionsMenuKey &other) const
    {
        return document.data() == other.document.data() && hasDocument == other.hasDocument
            && batchEnabled == other.batchEnabled && library == other.library && batchGraphs == other.batchGraphs
            && graphs == other.graphs && scripts == other.scripts;
    }
};

/// Everything below the two editor items and their separator.
MenuEntries buildFunctionsMenu(TesselDocument *document, const FunctionsMenuKey &key);

} // namespace

namespace {

// Holds a single menu: asking for two documents alternately rebuilds it each time.
std::optional<std::pair<FunctionsMenuKey, MenuEntries>> last;

} // namespace

MenuEntries FunctionMenus::functionsMenu(TesselDocument *document, const OpenWindow &openWindow)
{
    // Opening the menu again without a change hands back the menu already made.
    FunctionsMenuKey key;
    key.document = document;
    key.hasDocument = document != nullptr;
    // `hasDocument` comes first so that a null document is not dereferenced. The result is fixed
    // into the Batch items when they are built, which is why it has to be part of the key.
    key.batchEnabled = key.hasDocument && !document->functions().poolSelectionObjects().empty();
    const std::shared_ptr<FunctionGraphLibrary> library = FunctionGraphLibrary::shared();
    key.library = library.get();
    key.batchGraphs = library->batchEntries();
    key.graphs = library->entries();
    for (const CustomScript &script : CustomScriptLibrary::shared()->entries())
        key.scripts << script.id << script.name;
    // A closed document's items hold nothing: never hand them to a new document at its address.
    if (!last || !last->first.sameAs(key) || (key.hasDocument && last->first.document.isNull())) {
        // Read before `last` is overwritten. A rebuild for the document already cached finds the
        // cleanup handler connected by an earlier call and must not add another.
        const bool sameDocument = last && last->first.hasDocument && last->first.document.data() == document;
        last = std::make_pair(key, buildFunctionsMenu(document, key));
        // Nor keep them once it goes: made while its values filled the heap, they lay scattered
        // through what its close frees, each holding a page the trim would give back.
        if (document != nullptr && !sameDocument)
            QObject::connect(document, &QObject::destroyed, document, [] {
                // Qt clears its QPointers before emitting `destroyed`, so a null pointer here
                // means the cached menu was the closing document's. A menu made since for another
                // live document, or for none, stays.
                if (last && last->first.hasDocument && last->first.document.isNull())
                    last.reset();
            });
    }

    MenuEntries menu;
    // The editor items stay outside the cache because they hold this call's `openWindow`, which
    // the key does not compare; cached, they could call an earlier caller's.
    menu.append(MenuEntry::item(QStringLiteral("Function Graph Editor\u2026"), [openWindow] {
        if (openWindow)
            openWindow(QStringLiteral("functionGraphEditor"));
    }));
    menu.append(MenuEntry::item(QStringLiteral("Custom Function Editor\u2026"), [openWindow] {
        if (openWindow)
            openWindow(QStringLiteral("customScriptEditor"));
    }));
    menu.append(MenuEntry::separator());
    menu.append(last->second);
    return menu;
}

namespace {

MenuEntries buildFunctionsMenu(TesselDocument *document, const FunctionsMenuKey &key)
{
    const Held held(document);
    const bool hasDocument = key.hasDocument;
    const FunctionCatalog &catalog = FunctionCatalog::shared();

    MenuEntries menu;
    const bool batchEnabled = key.batchEnabled;
    // The kind travels with the text because that text is a name for a catalogue function but an
    // id for a graph or a script. `target` is captured by value, as the action runs long after
    // this function has returned.
    const auto batchItem = [&](const QString &title, BatchFunction target) {
        return enabledIf(
            MenuEntry::item(title,
                onDocument(held,
                    [target](TesselDocument &doc) { doc.notices().setBatchSheetTarget(QVariant::fromValue(target)); })),
            batchEnabled);
    };
    MenuEntries batch = groupedItems(catalog.inputFunctions, [&](const QString &name) {
        return batchItem(sheetTitle(name), {BatchFunction::Kind::function, name});
    });
    batch.append(FunctionMenus::savedFunctionGroups(
        key.batchGraphs,
        [&](const SavedFunctionGraph &graph) {
            return batchItem(sheetTitle(graph.name), {BatchFunction::Kind::graph, graph.id});
        },
        [&](const CustomScript &script) {
            return batchItem(sheetTitle(script.name), {BatchFunction::Kind::customScript, script.id});
        }));
    menu.append(MenuEntry::submenu(QStringLiteral("Batch"), batch));
    menu.append(MenuEntry::separator());

    // These need only a document. With one open but nothing suitable selected in the pool,
    // `hasDocument` is true and `batchEnabled` false: these items can be chosen while the Batch
    // ones are disabled.
    menu.append(groupedItems(catalog.allFunctions, [&](const QString &name) {
        return enabledIf(
            MenuEntry::item(sheetTitle(name),
                onDocument(
                    held, [name](TesselDocument &doc) { doc.notices().setFunctionSheetTarget(QVariant(name)); })),
            hasDocument);
    }));
    menu.append(FunctionMenus::savedFunctionGroups(
        key.graphs,
        [&](const SavedFunctionGraph &graph) {
            return enabledIf(MenuEntry::item(sheetTitle(graph.name),
                                 onDocument(held,
                                     [id = graph.id](TesselDocument &doc) {
                                         doc.notices().setFunctionGraphSheetTarget(QVariant(id));
                                     })),
                hasDocument);
        },
        [&](const CustomScript &script) {
            return enabledIf(MenuEntry::item(sheetTitle(script.name),
                                 onDocument(held,
                                     [id = script.id](TesselDocument &doc) {
                                         doc.notices().setCustomFunctionSheetTarget(QVariant(id));
                                     })),
                hasDocument);
        }));
    return menu;
}

} // namespace

MenuEntries FunctionMenus::selectionMenu(TesselDocument *document)
{
    const Held held(document);
    // Needs an edited sequence and a selection that is not empty. It is read once for all the
    // items, so it describes the moment the menu was built.
    const bool enabled = document != nullptr && document->functions().canRunOnSelection();
    const FunctionCatalog &catalog = FunctionCatalog::shared();

    MenuEntries menu = groupedItems(catalog.selectionFunctions, [&](const QString &name) {
        if (catalog.functionsWithParameters.contains(name))
            return enabledIf(MenuEntry::item(sheetTitle(name),
                                 onDocument(held,
                                     [name](TesselDocument &doc) {
                                         doc.notices().setSelectionParameterSheetTarget(QVariant(name));
                                     })),
                enabled);
        // Empty inputs bind each input purpose to the selected events. If the selection has
        // emptied by the time the queued run starts, binding stops with a notice instead of a
        // result.
        return enabledIf(
            MenuEntry::item(
                name, runLater(held, [name](TesselDocument &doc) { doc.functions().runFunction(name, {}, {}); })),
            enabled);
    });
    menu.append(savedFunctionGroups(
        FunctionGraphLibrary::shared()->selectionScopedEntries(),
        [&](const SavedFunctionGraph &graph) {
            // The run loads the graph again by its id, so one removed after the menu was built
            // ends in a notice.
            return enabledIf(
                MenuEntry::item(graph.name,
                    runLater(
                        held, [id = graph.id](TesselDocument &doc) { doc.functions().runFunctionGraph(id, {}, {}); })),
                enabled);
        },
        [&](const CustomScript &script) {
            // The script group lists every script, so the choice between sheet and direct run is
            // made for each one here: declared parameters give an ellipsis and a sheet, none gives
            // the bare name and a queued run.
            if (script.declaresParameters())
                return enabledIf(MenuEntry::item(sheetTitle(script.name),
                                     onDocument(held,
                                         [id = script.id](TesselDocument &doc) {
                                             doc.notices().setCustomScriptSheetTarget(QVariant(id));
                                         })),
                    enabled);
            return enabledIf(
                MenuEntry::item(script.name,
                    runLater(
                        held, [id = script.id](TesselDocument &doc) { doc.functions().runCustomScript(id, {}, {}); })),
                enabled);
        }));
    return menu;
}
