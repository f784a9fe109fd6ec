/*
 * Registers the command groups and gives them their shared helpers: finding the open document,
 * waiting for it, closing it and describing it. The lookups build on each other: `appKitDocument`
 * checks that launching is over and finds the record, and `linkedDocument` adds the document
 * behind it. A null record means nothing is open, while a record without a document means it is
 * still loading. Errors travel as thrown `ScriptError` values.
 */
#include "TesselApp/Scripting/ScriptingCommands.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Scripting/ScriptingChannel.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/OneDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/TCUndoManager.h>
#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptThreads.h>

#include <QtCore/QStringList>

#include <algorithm>
#include <chrono>

void ScriptingCommands::registerAll(ScriptCommandRegistry &registry)
{
    registerApplicationCommands(registry);
    registerDocumentCommands(registry);
    registerInside(registry);
    registerUpdates(registry);
    registerPoolDrop(registry);
    registerPlayers(registry);
}

bool ScriptingCommands::applicationHasLaunched()
{
    // Either sign is enough: the channel's flag, set on the first turn of the event loop, or the
    // shared `OneDocument`'s own, if there is one.
    if (ScriptingChannel::hasLaunched())
        return true;
    const OneDocument *oneDocument = OneDocument::shared();
    return oneDocument != nullptr && oneDocument->hasLaunched();
}

DocumentRecord *ScriptingCommands::appKitDocument()
{
    // Checked before the lookup, so that a script calling too early gets "not ready" instead of
    // the null that means no document is open.
    if (!applicationHasLaunched())
        throw ScriptError::notReady(QStringLiteral("Tessel is still launching"));
    const OneDocument *oneDocument = OneDocument::shared();
    if (oneDocument == nullptr)
        return nullptr;
    const QList<DocumentRecord *> documents = oneDocument->controller().documents();
    return documents.isEmpty() ? nullptr : documents.first();
}

void ScriptingCommands::closeOpenDocumentUnlessUnsaved(const ScriptValue &parameters)
{
    const bool discard = parameters.optionalBool(QStringLiteral("discard")).value_or(false);
    DocumentRecord *record = appKitDocument();
    if (record == nullptr)
        return;
    // Thrown before anything is closed, so a refused call leaves the document untouched. A missing
    // "discard" counts as false; an unedited document closes whatever its value.
    if (record->isEdited() && !discard)
        throw ScriptError::unsavedChanges(
            QStringLiteral("The open document has unsaved changes: save it, or pass \"discard\": true"));
    // `shared()` cannot be null here, since the record was found through it.
    OneDocument::shared()->controller().close(*record);
}

std::pair<DocumentRecord *, TesselDocument *> ScriptingCommands::linkedDocument()
{
    DocumentRecord *record = appKitDocument();
    if (record == nullptr)
        return {nullptr, nullptr};
    return {record, DocumentWindowRegistry::shared().documentFor(record)};
}

ScriptTask ScriptingCommands::openDocument(double seconds)
{
    co_await ScriptThreads::mainThread();
    using Clock = std::chrono::steady_clock;
    // The deadline is counted from arrival on the main thread, so time spent waiting to get there
    // does not use up `seconds`.
    const Clock::time_point deadline
        = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        // Looking before checking the time gives even a wait of 0 seconds one try. While the
        // application is still launching, `linkedDocument` throws, and that ends the task at once
        // instead of being waited out.
        if (linkedDocument().second != nullptr)
            co_return ScriptValue();
        if (Clock::now() >= deadline)
            break;
        co_await ScriptThreads::sleepFor(50);
    }
    // Time is up: a record without its document is reported as still loading, no record as nothing
    // open.
    if (appKitDocument() != nullptr)
        throw ScriptError::noDocument(QStringLiteral("The document is still loading"));
    throw ScriptError::noDocument(QStringLiteral("No document is open"));
}

TCUndoManager *ScriptingCommands::undoManager(DocumentRecord &record, TesselDocument &document)
{
    // The document's own undo manager goes first; the record's stands in when there is none, and
    // callers still check the result for null.
    if (document.undoManager)
        return document.undoManager.data();
    return record.undoManager();
}

ScriptValue ScriptingCommands::info()
{
    // The reply has three shapes: only "open" as false with no document, "open" with "ready" as
    // false while it loads, and the full set once it is linked. Scripts should test "ready" before
    // reading the other fields.
    const auto [record, document] = linkedDocument();
    if (record == nullptr)
        return ScriptValue{{"open", false}};
    if (document == nullptr)
        return ScriptValue{{"open", true}, {"ready", false}};
    const TCUndoManager *undo = undoManager(*record, *document);
    const std::optional<QString> &notice = document->notices().functionNotice();
    // The undo and redo names are given only when the action is possible, and are empty otherwise.
    // A missing path or notice becomes an empty `ScriptValue`, so the key is still present.
    return ScriptValue{{"open", true}, {"ready", true},
        {"path", record->path() ? ScriptValue(*record->path()) : ScriptValue()}, {"name", record->displayName()},
        {"edited", record->isEdited()}, {"canUndo", undo != nullptr && undo->canUndo()},
        {"canRedo", undo != nullptr && undo->canRedo()},
        {"undoName", undo != nullptr && undo->canUndo() ? undo->undoActionName() : QString()},
        {"undoGrouping", undo != nullptr ? undo->groupingLevel() : 0},
        {"redoName", undo != nullptr && undo->canRedo() ? undo->redoActionName() : QString()},
        {"objects", static_cast<long long>(document->model().objects().size())},
        {"events", static_cast<long long>(document->scriptingEventCount())},
        {"strips", static_cast<long long>(document->strips().strips().size())},
        {"playing", document->playback().isPlaying()}, {"notice", notice ? ScriptValue(*notice) : ScriptValue()}};
}

ScriptValue ScriptingCommands::ascending(const QSet<QString> &ids)
{
    // A `QSet` has no dependable order, so sorting makes replies repeatable. The order is by
    // character code, not by number or language: "a10" comes before "a9", and "B" before "a".
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    ScriptValue::Array out;
    out.reserve(std::size_t(sorted.size()));
    for (const QString &id : sorted)
        out.emplace_back(id);
    return ScriptValue(std::move(out));
}
