/*
 * Builds the context menu of the canvas's events as a tree of entries, each with an action that
 * runs when it is chosen. Labels and the choice of entries are settled while the menu is built;
 * the actions hold copies of the ids and a guarded document pointer, so they cope with a later
 * change of selection or a closed document. Most edits go through inGesture(), which calls back
 * into the canvas between the start and end of a gesture. Selection functions come from a
 * replaceable catalog and run later from the event loop, or open a parameter sheet first.
 */
#include "TesselApp/Canvas/EventContextMenu.h"

#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Functions/FunctionCatalog.h"
#include "TesselApp/Functions/FunctionRuns.h"

#include "TesselApp/Canvas/ContainerEventBuilder.h"
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/SavedFunctionActions.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "Values/HexColour.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

// MARK: Function catalog

namespace {

/// The application's catalog: the same groups as the Selection menu of the menu bar.
class ApplicationSelectionFunctionCatalog final : public SelectionFunctionCatalog
{
public:
    QList<Group> groupedSelectionFunctions() const override
    {
        return FunctionCatalog::groupedMenus(FunctionCatalog::shared().selectionFunctions);
    }
    // A name the catalog does not know counts as having no parameters, so choosing it leads to a
    // run and not to the sheet.
    bool hasParameters(const QString &name) const override
    {
        return FunctionCatalog::shared().functionsWithParameters.contains(name);
    }
};

// The one place that holds the catalog, filled on first use. It returns a reference so that
// setShared() can replace the pointer itself.
std::shared_ptr<SelectionFunctionCatalog> &catalogSlot()
{
    static std::shared_ptr<SelectionFunctionCatalog> catalog = std::make_shared<ApplicationSelectionFunctionCatalog>();
    return catalog;
}

} // namespace

// The default run, which a catalog inherits unless it overrides it; only the two listing methods
// have to be supplied.
void SelectionFunctionCatalog::runFunction(
    TesselDocument &document, const QString &name, const TCDictionary &parameters, const FunctionInputs &inputs)
{
    document.functions().runFunction(name, parameters, inputs);
}

// Returned by value, so a menu that holds the result keeps its catalog alive even if setShared()
// puts in another one meanwhile.
std::shared_ptr<SelectionFunctionCatalog> SelectionFunctionCatalog::shared()
{
    return catalogSlot();
}

void SelectionFunctionCatalog::setShared(std::shared_ptr<SelectionFunctionCatalog> catalog)
{
    // The slot is never left empty, which lets callers use shared() without a null check.
    if (!catalog)
        catalog = std::make_shared<ApplicationSelectionFunctionCatalog>();
    catalogSlot() = std::move(catalog);
}

// MARK: The menu

namespace {

using Document = QPointer<TesselDocument>;

// Nodes of these types get no link entries at all, not even to unlink.
const QSet<QString> &unlinkableNodeTypes()
{
    static const QSet<QString> types{QStringLiteral("AudioFile"), QStringLiteral("VideoFile"),
        QStringLiteral("DataFile"), QStringLiteral("TextFile")};
    return types;
}

/// An action on the document as it was when the menu was built; nothing once it has closed.
std::function<void()> onDocument(const Document &document, std::function<void(TesselDocument &)> body)
{
    return [document, body = std::move(body)] {
        if (document)
            body(*document);
    };
}

/// One gesture around `body`, so that the edit is one undo step named `actionName`.
std::function<void()> inGesture(
    const Document &document, const QString &actionName, std::function<void(TesselCanvas &)> body)
{
    // The canvas is fetched from the document when the action runs, so nothing refers to it
    // between building the menu and the click. All that `body` does falls into the one gesture,
    // such as the copy and the delete of a cut.
    return onDocument(document, [actionName, body = std::move(body)](TesselDocument &target) {
        TesselCanvas &canvas = target.canvas();
        canvas.beginGesture();
        body(canvas);
        canvas.endGesture(actionName);
    });
}

// One event with children and no effective lock is enough. Ids without an object are skipped.
bool hasUnfoldableEvent(TesselDocument &document, const QSet<QString> &ids)
{
    const TesselDocument::ObjectIndex &index = document.objectIndex();
    for (const QString &id : ids)
        if (const TesselObjectPtr object = index.value(id);
            object && !object->subObjects().empty() && !object->isEffectivelyLocked())
            return true;
    return false;
}

// The run is given no ids and empty inputs; it works on the document's selection, so `ids` has to
// become that selection first.
void chooseSelectionFunction(const Document &document, const std::shared_ptr<SelectionFunctionCatalog> &catalog,
    const QString &name, const QSet<QString> &ids)
{
    if (!document)
        return;
    // Publishing an equal selection would redraw every view that follows it for nothing.
    if (document->strips().selection() != ids)
        document->strips().setSelection(ids);
    // Only the name goes to the sheet here; nothing is run on this path.
    if (catalog->hasParameters(name)) {
        document->notices().setSelectionParameterSheetTarget(QVariant(name));
        return;
    }
    // Queued, the run starts from the event loop after this handler has returned. With the
    // document as context object, Qt drops the call if the document is destroyed first. The
    // catalog and the name are captured by value, as the menu may be gone by then.
    QMetaObject::invokeMethod(
        document.data(),
        [document, catalog, name] {
            if (document)
                catalog->runFunction(*document, name, {}, {});
        },
        Qt::QueuedConnection);
}

/// The accent colour stands in when the start event has no readable colour.
QColor accentColour()
{
    // The application palette needs a QGuiApplication. The cast gives null both without an
    // application and with a plain QCoreApplication, and then a default palette supplies the
    // colour.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
        return QGuiApplication::palette().color(QPalette::Highlight);
    return QPalette().color(QPalette::Highlight);
}

// Appends to `entries` only when there is something to link, and takes the candidate names and the
// present links as they are while the menu is built.
void appendFileLinkEntries(TesselDocument &document, const QString &eventID, EventMenu &entries)
{
    const Document held(&document);
    const std::optional<TesselNode> node = document.pool().treeNode(eventID);
    if (!node || unlinkableNodeTypes().contains(node->type))
        return;
    // Collected apart from `entries`, so that the separator is added only when at least one entry
    // follows it.
    EventMenu links;
    if (const QStringList names = document.pool().audioFileNames(); !names.isEmpty()) {
        links.append(
            EventMenuEntry::submenu(QStringLiteral("Link Audio File"), names, [held, eventID](const QString &name) {
                // This callback receives the chosen name and so does not fit onDocument(), which
                // passes only the document; it checks the pointer itself.
                if (held)
                    held->pool().linkAudioFile(eventID, name);
            }));
        // An event without a linked audio file gets no unlink entry, as there would be nothing to
        // take away.
        if (node->audioFile)
            links.append(EventMenuEntry::item(
                QStringLiteral("Unlink Audio File"), onDocument(held, [eventID](TesselDocument &target) {
                    // No file name means that the link is removed.
                    target.pool().setAudioFileName(eventID, std::nullopt, FileLinkFieldAction::leaveUnchanged(),
                        FileLinkSelfLink::NoLinkChange{}, QStringLiteral("Unlink Audio File"));
                })));
    }
    if (const QStringList names = document.pool().videoFileNames(); !names.isEmpty()) {
        links.append(
            EventMenuEntry::submenu(QStringLiteral("Link Video File"), names, [held, eventID](const QString &name) {
                if (held)
                    held->pool().linkVideoFile(eventID, name);
            }));
        if (node->videoFile)
            links.append(EventMenuEntry::item(
                QStringLiteral("Unlink Video File"), onDocument(held, [eventID](TesselDocument &target) {
                    target.pool().setVideoFileName(eventID, std::nullopt, FileLinkFieldAction::leaveUnchanged(),
                        FileLinkSelfLink::NoLinkChange{}, QStringLiteral("Unlink Video File"));
                })));
    }
    if (links.isEmpty())
        return;
    entries.append(EventMenuEntry::separator());
    entries.append(links);
}

} // namespace

// True only when the active layer names an object that the document's index knows; a layer whose
// object is missing gives false. The order of the tests matters, as the id is read only once it is
// known to be there.
bool TesselCanvas::canRunFunction()
{
    const StripLayer *layer = activeLayer();
    return layer != nullptr && layer->objectID && m_document.objectIndex().contains(*layer->objectID);
}

EventMenu TesselCanvas::csoundClassMenuItems(const QString &forEventID, const QSet<QString> &ids)
{
    return m_document.pool().csoundClassMenuItems(forEventID, ids);
}

// Adds up to two submenus to the entry passed in, each with a separator before it. An empty
// library adds neither, so no empty submenu or stray separator appears.
void TesselCanvas::addSavedFunctionSubmenus(EventMenuEntry &selectionMenu, const QSet<QString> &ids)
{
    const Document held(&m_document);
    if (const QList<SavedFunctionGraph> graphs = FunctionGraphLibrary::shared()->selectionScopedEntries();
        !graphs.isEmpty()) {
        EventMenu items;
        // Each action holds its own copy of the graph and so uses it as it was when the menu was
        // built, even if the library changes while the menu is open.
        for (const SavedFunctionGraph &graph : graphs)
            items.append(EventMenuEntry::item(
                graph.name, [held, graph, ids] { SavedFunctionActions::chooseFunctionGraph(held, graph, ids); }));
        selectionMenu.entries.append(EventMenuEntry::separator());
        selectionMenu.entries.append(EventMenuEntry::submenu(QStringLiteral("Function Graphs"), std::move(items)));
    }
    if (const QList<CustomScript> scripts = CustomScriptLibrary::shared()->entries(); !scripts.isEmpty()) {
        EventMenu items;
        // A script that declares parameters is marked with an ellipsis, so "Trim" would read
        // "Trim…".
        for (const CustomScript &script : scripts)
            items.append(EventMenuEntry::item(script.declaresParameters() ? script.name + QChar(0x2026) : script.name,
                [held, script, ids] { SavedFunctionActions::chooseCustomScript(held, script, ids); }));
        selectionMenu.entries.append(EventMenuEntry::separator());
        selectionMenu.entries.append(EventMenuEntry::submenu(QStringLiteral("Custom"), std::move(items)));
    }
}

// The edit covers all of `ids`, but the panel can show only one colour at first: that of
// `startingFrom`. `key` names the entry that is read and edited, "colour" or "fontColour" from
// this menu.
void TesselCanvas::pickEventColour(const QSet<QString> &ids, const QString &startingFrom, const QString &key)
{
    beginEventColourEdit(ids, key);
    std::optional<QColor> initial;
    // A missing object, a value that is not text and text that is no colour all leave `initial`
    // empty, and the accent colour is used.
    if (const TesselObjectPtr start = m_document.objectIndex().value(startingFrom))
        if (const TCValue value = start->valueForKey(key); value.isText())
            initial = HexColour::fromHex(value.textView());
    openEventColourPanel(initial ? initial : accentColour());
}

// Most actions work on `ids`. `forEventID` is the single event that gives the starting colour,
// takes file links and is revealed in the pool; `pasteAt` is a time on the document's axis.
EventMenu TesselCanvas::eventContextMenu(const QString &forEventID, const QSet<QString> &ids, double pasteAt)
{
    const Document held(&m_document);
    EventMenu menu;

    // Needs both a selection and an existing object in the active layer; otherwise the submenu and
    // its separator are left out together.
    if (!ids.isEmpty() && canRunFunction()) {
        const std::shared_ptr<SelectionFunctionCatalog> catalog = SelectionFunctionCatalog::shared();
        EventMenuEntry selection
            = EventMenuEntry::submenuOfSubmenus(QStringLiteral("Selection"), catalog->groupedSelectionFunctions(),
                [held, catalog, ids](const QString &name) { chooseSelectionFunction(held, catalog, name, ids); });
        addSavedFunctionSubmenus(selection, ids);
        menu.append(std::move(selection));
        menu.append(EventMenuEntry::separator());
    }

    if (const EventMenu csoundItems = csoundClassMenuItems(forEventID, ids); !csoundItems.isEmpty()) {
        menu.append(csoundItems);
        menu.append(EventMenuEntry::separator());
    }

    // "Unmute" is shown only when the whole selection is muted; a mixed or empty one reads "Mute".
    // Either way the action is the same toggle, with one undo name.
    const bool allMuted = !ids.isEmpty() && ObjectTreeQueries::allMuted(m_document, ids);
    menu.append(EventMenuEntry::item(allMuted ? QStringLiteral("Unmute") : QStringLiteral("Mute"),
        inGesture(held, QStringLiteral("Toggle Mute"), [ids](TesselCanvas &canvas) { canvas.toggleMute(ids); })));

    // Own flags only: an event locked through its parent unlocks with the parent.
    const bool allLocked = !ids.isEmpty() && ObjectTreeQueries::allLocked(m_document, ids);
    // The new state is fixed along with the label, so the action does what the entry says. With
    // one of three events locked the entry reads "Lock" and all three are set to locked; only when
    // all three are does it unlock them.
    menu.append(EventMenuEntry::item(allLocked ? QStringLiteral("Unlock") : QStringLiteral("Lock"),
        onDocument(held, [ids, lock = !allLocked](TesselDocument &target) {
            for (const QString &id : ids)
                target.pool().setLocked(id, lock);
        })));

    menu.append(EventMenuEntry::item(
        QStringLiteral("Set Colour\u2026"), onDocument(held, [ids, forEventID](TesselDocument &target) {
            target.canvas().pickEventColour(ids, forEventID, QStringLiteral("colour"));
        })));
    // Only annotation layers offer a text colour, kept under its own key beside the event's
    // colour.
    if (const StripLayer *layer = activeLayer(); layer && layer->containerType == u"Annotation")
        menu.append(EventMenuEntry::item(
            QStringLiteral("Set Text Colour\u2026"), onDocument(held, [ids, forEventID](TesselDocument &target) {
                target.canvas().pickEventColour(ids, forEventID, QStringLiteral("fontColour"));
            })));

    menu.append(EventMenuEntry::separator());
    // The copy has to come first: copyEvents() looks for the events among the sequence's children,
    // where they are no longer found after the delete.
    menu.append(
        EventMenuEntry::item(QStringLiteral("Cut"), inGesture(held, QStringLiteral("Cut"), [ids](TesselCanvas &canvas) {
            canvas.copyEvents(ids);
            canvas.deleteEvents(ids);
        })));
    // Copying leaves the document unchanged, so it needs no gesture.
    menu.append(EventMenuEntry::item(
        QStringLiteral("Copy"), onDocument(held, [ids](TesselDocument &target) { target.canvas().copyEvents(ids); })));
    menu.append(EventMenuEntry::item(QStringLiteral("Paste"),
        inGesture(held, QStringLiteral("Paste"), [pasteAt](TesselCanvas &canvas) { canvas.pasteEvents(pasteAt); })));
    menu.append(EventMenuEntry::item(QStringLiteral("Duplicate"),
        inGesture(held, QStringLiteral("Duplicate"), [ids](TesselCanvas &canvas) { canvas.duplicateEvents(ids); })));
    menu.append(EventMenuEntry::item(QStringLiteral("Delete"),
        inGesture(held, QStringLiteral("Delete"), [ids](TesselCanvas &canvas) { canvas.deleteEvents(ids); })));

    // Folding takes at least two events, unfolding a single one with children. Two childless
    // events offer only "Fold", one unlocked event with children only "Unfold", and the separator
    // comes with either.
    const bool canFold = ids.size() >= 2;
    const bool canUnfold = hasUnfoldableEvent(m_document, ids);
    if (canFold || canUnfold) {
        menu.append(EventMenuEntry::separator());
        if (canFold)
            menu.append(EventMenuEntry::item(QStringLiteral("Fold"),
                inGesture(held, QStringLiteral("Fold"), [ids](TesselCanvas &canvas) { canvas.foldSelection(ids); })));
        if (canUnfold)
            menu.append(EventMenuEntry::item(QStringLiteral("Unfold"),
                inGesture(
                    held, QStringLiteral("Unfold"), [ids](TesselCanvas &canvas) { canvas.unfoldSelection(ids); })));
    }

    // File links are offered for a single event only, never for a larger selection.
    if (ids.size() == 1)
        appendFileLinkEntries(m_document, forEventID, menu);

    menu.append(EventMenuEntry::separator());
    menu.append(EventMenuEntry::item(QStringLiteral("Reveal in Pool"),
        onDocument(held, [forEventID](TesselDocument &target) { target.strips().revealInPool(forEventID); })));
    return menu;
}
