// ScriptingCommands: the document commands.
#include "TesselApp/Scripting/ScriptingCommands.h"

#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/DocumentOpenSource.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/OneDocument.h"

#include <TesselCore/TCUndoManager.h>
#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptFuture.h>
#include <TesselScripting/ScriptThreads.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QPromise>
#include <QtCore/QPointer>
#include <QtCore/QFileInfo>

#include <chrono>

using Parameter = ScriptCommandRegistry::Parameter;

namespace {

/// A leading "~" is the home folder; a relative path is taken against the current folder.
QString expandedPath(const QString &path)
{
    // `mid(1)` drops only the tilde and keeps the slash: with the home folder /home/u,
    // "~/a/../b.tessel" becomes "/home/u/a/../b.tessel" and, once cleaned, "/home/u/b.tessel". A
    // form such as "~name/x" is not expanded and counts as a relative path.
    QString expanded = path;
    if (expanded == u"~" || expanded.startsWith(QStringLiteral("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    // The cleaned absolute form matters because `document.open` compares it with the path of the
    // open record and looks records up by it. Symbolic links are not resolved.
    return QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(expanded));
}

DocumentController &controller()
{
    return OneDocument::shared()->controller();
}

/// The open document's undo manager, after waiting up to 10 s for the document.
ScriptTask waitForUndoManager(TCUndoManager *&manager)
{
    // Throws unless the record and its document are both there, and nothing pauses before the pair
    // is read, so both pointers can be dereferenced below.
    co_await ScriptingCommands::openDocument(10);
    const auto [record, document] = ScriptingCommands::linkedDocument();
    // The manager goes out through the reference because a task's own result is a script value.
    // The caller's variable must outlive this task, so await it right where it is called.
    manager = ScriptingCommands::undoManager(*record, *document);
    if (manager == nullptr)
        throw ScriptError::failed(QStringLiteral("The document has no undo manager"));
    co_return ScriptValue();
}

// The closing `true` marks the parameter as optional; leaving it out counts as not discarding.
// Only the summary differs between the commands that share it.
Parameter discardParameter(const char *summary)
{
    return Parameter(QStringLiteral("discard"), QStringLiteral("bool"), QString::fromUtf8(summary), true);
}

} // namespace

void ScriptingCommands::registerDocumentCommands(ScriptCommandRegistry &registry)
{
    // Unlike its neighbours this does not wait for a document: closed and still loading are
    // answers here, not errors.
    registry.registerCommand(QStringLiteral("document.info"),
        QStringLiteral("Whether a document is open, its file, whether it has changes, what undo and redo would do."),
        {}, ScriptCommandRegistry::immediate([](const ScriptValue &) { return info(); }));

    registry.registerCommand(QStringLiteral("document.fingerprint"),
        QStringLiteral("Hashes of the document's contents and of its strips, to compare two moments."), {},
        [](ScriptValue) -> ScriptTask {
            co_await openDocument(10);
            // Numbers count to ten significant digits: values that differ only beyond them match.
            co_return linkedDocument().second->scriptingFingerprint();
        });

    registry.registerCommand(
        QStringLiteral("document.undo"), QStringLiteral("Undoes one step."), {}, [](ScriptValue) -> ScriptTask {
            // Lives in this coroutine's frame, so the reference handed to the helper stays valid
            // across its wait.
            TCUndoManager *manager = nullptr;
            co_await waitForUndoManager(manager);
            // An empty undo stack is reported as a failure, so that a script does not take an
            // unchanged document for a step undone.
            if (!manager->canUndo())
                throw ScriptError::failed(QStringLiteral("Nothing to undo"));
            manager->undo();
            co_return info();
        });

    registry.registerCommand(
        QStringLiteral("document.redo"), QStringLiteral("Redoes one step."), {}, [](ScriptValue) -> ScriptTask {
            TCUndoManager *manager = nullptr;
            co_await waitForUndoManager(manager);
            // The mirror of `document.undo`: nothing to redo is a failure, not a silent success.
            if (!manager->canRedo())
                throw ScriptError::failed(QStringLiteral("Nothing to redo"));
            manager->redo();
            co_return info();
        });

    registry.registerCommand(QStringLiteral("document.undoAll"),
        QStringLiteral("Undoes every step there is, up to a limit."),
        {Parameter(
            QStringLiteral("limit"), QStringLiteral("int"), QStringLiteral("At most this many steps (10000)"), true)},
        [](ScriptValue parameters) -> ScriptTask {
            // Kept as an optional because a missing limit and a limit of 0 differ: the first
            // allows 10000 steps, the second allows none.
            const std::optional<std::int64_t> limit = parameters.optionalInt(QStringLiteral("limit"));
            TCUndoManager *manager = nullptr;
            co_await waitForUndoManager(manager);
            const std::int64_t cap = limit.value_or(10000);
            std::int64_t undone = 0;
            // The loop undoes before it compares, so a limit of 0 or less has to be turned away
            // here. With a limit of 3 and five steps to undo it runs until `undone` is 3 and
            // leaves two; with a limit of 0 it is skipped and the answer says 0. Having nothing to
            // undo is no failure here, unlike in `document.undo`.
            if (manager->canUndo() && (!limit || *limit > 0)) {
                do {
                    manager->undo();
                    ++undone;
                } while (manager->canUndo() && undone < cap);
            }
            // `info()` gives an object in each of its forms, so the member list is there to
            // dereference. It is copied so that "undone" can be added after the usual members.
            ScriptValue::Object members = *info().objectMembers();
            members.emplace_back(QStringLiteral("undone"), ScriptValue::integer(undone));
            co_return ScriptValue::object(std::move(members));
        });

    registry.registerCommand(QStringLiteral("document.new"),
        QStringLiteral("Closes the open document and makes a new one."),
        {discardParameter("Discard the open document's changes")}, [](ScriptValue parameters) -> ScriptTask {
            // Comes first because its refusal throws: an edited document then stays open and no
            // new one is made.
            closeOpenDocumentUnlessUnsaved(parameters);
            controller().newDocument();
            // `info()` does not wait, so without this the reply could describe a document that is
            // still loading.
            co_await openDocument(10);
            co_return info();
        });

    registry.registerCommand(QStringLiteral("document.open"),
        QStringLiteral("Opens a file in place of the open document, which stays open when the file is refused."),
        {Parameter(QStringLiteral("path"), QStringLiteral("string"), QStringLiteral("The .tessel file")),
            discardParameter("Discard the open document's changes")},
        [](ScriptValue parameters) -> ScriptTask {
            const QString path = expandedPath(parameters.string(QStringLiteral("path")));
            if (!QFileInfo::exists(path))
                throw ScriptError::failed(QStringLiteral("No file at ") + path);
            // The open document goes only once the file is read; the same file is read afresh.
            QPointer<DocumentRecord> previous = appKitDocument();
            // The same file is closed before it is read, since `documentForPath` would otherwise
            // find the old record further down and the fresh reading would go unused.
            if (previous && previous->path() == path) {
                closeOpenDocumentUnlessUnsaved(parameters);
                // Already closed, so the close near the end must not be tried on it.
                previous = nullptr;
            } else if (previous && previous->isEdited()
                && !parameters.optionalBool(QStringLiteral("discard")).value_or(false)) {
                // Called for its refusal: the document is edited and discard is not true, which is
                // the case in which the guard throws. The script therefore hears of unsaved
                // changes before any file is read.
                closeOpenDocumentUnlessUnsaved(parameters);
            }
            // Read and parsed on a worker, as File > Open reads: the main thread takes the model in.
            // Made before it is awaited: a lambda in the awaited expression would be destroyed twice.
            QFuture<DocumentFileReading> read = QtConcurrent::run([path] {
                // The path is captured by value, so the worker has a copy of its own.
                return DocumentController::readFileAhead(path, DocumentOpenSource::coordinatedRead(path));
            });
            // Other events run while this waits, so whatever was known about open records has to
            // be looked up again afterwards.
            const DocumentFileReading reading = co_await awaitFuture(std::move(read));
            // Straight to the controller: a scripted open shows no alert, its failure is the reply.
            DocumentRecord *opened = controller().documentForPath(path);
            if (opened == nullptr) {
                DocumentOpenFailure failure;
                DocumentOpenSource::note(path);
                std::unique_ptr<TesselDocument> document = DocumentController::readDocument(reading, failure);
                // Cleared before the result is checked, because the throw below would otherwise
                // leave the path noted after a failed open.
                DocumentOpenSource::note(std::nullopt);
                if (!document)
                    throw ScriptError::failed(failure.error.message());
                // The window is built in a turn of its own, as File > Open builds it.
                co_await ScriptThreads::sleepFor(0);
                // Asked a second time because the pause gave other work a turn, and that may have
                // opened the same file. If so, that record is used and the document just read is
                // dropped with its `unique_ptr`.
                opened = controller().documentForPath(path);
                if (opened == nullptr)
                    opened = &controller().adoptDocument(std::move(document), path, true);
            }
            // The old document goes only now, when its replacement is in place; a file that could
            // not be read has thrown long before. The tests cover what may have happened during
            // the waits: the record was deleted, which empties the `QPointer`, it is the very one
            // now opened, or the controller no longer lists it.
            if (previous && previous.data() != opened && controller().documents().contains(previous.data()))
                controller().close(*previous);
            co_await openDocument(60);
            using Clock = std::chrono::steady_clock;
            // A fresh minute that starts after the wait above, so a slow open can take up to about
            // two minutes in all before it fails.
            const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
            for (;;) {
                // Fetched anew in each round, since the document may have closed during the sleep
                // and an older pointer would dangle.
                TesselDocument *document = linkedDocument().second;
                if (document == nullptr)
                    throw ScriptError::noDocument(QStringLiteral("The document is still loading"));
                // Tested before the deadline, so a document that finishes loading during the last
                // sleep still counts as opened.
                if (document->objectData().hasLoadedObjectData)
                    co_return info();
                if (Clock::now() >= deadline)
                    throw ScriptError::noDocument(QStringLiteral("The document is still loading"));
                co_await ScriptThreads::sleepFor(50);
            }
        });

    registry.registerCommand(QStringLiteral("document.save"),
        QStringLiteral("Saves the document to its file, or to a new one."),
        {Parameter(
            QStringLiteral("path"), QStringLiteral("string"), QStringLiteral("Save as this file instead"), true)},
        [](ScriptValue parameters) -> ScriptTask {
            co_await openDocument(10);
            const std::optional<QString> path = parameters.optionalString(QStringLiteral("path"));
            // The wait above has ensured a record. A path given by the script wins over the
            // record's own, and without either there is nowhere to write, which is reported as a
            // fault in the parameters.
            DocumentRecord *record = linkedDocument().first;
            QString target;
            if (path)
                target = expandedPath(*path);
            else if (record->path())
                target = *record->path();
            else
                throw ScriptError::invalidParams(QStringLiteral("The document has no file yet: give a 'path'"));
            // Written on a worker, as Ctrl+S writes; the reply comes once the files are in place.
            auto promise = std::make_shared<QPromise<std::optional<QString>>>();
            QFuture<std::optional<QString>> saved = promise->future();
            promise->start();
            // A `QPromise` can only be moved, so the callback holds it through a shared pointer
            // and may itself be copied. It reports a failure as its message and success as an
            // empty optional. If the callback is destroyed without being called, the promise's
            // destructor cancels and finishes the future, so the wait below still ends.
            controller().saveInBackground(*record, target, [promise](const std::optional<TesselError> &failure) {
                promise->addResult(failure ? std::optional<QString>(failure->message()) : std::nullopt);
                promise->finish();
            });
            // A `QFuture<void>` shares the state of the typed future but carries no result, so a
            // run that ended without one can be awaited as well. The outcome is then read from
            // `saved`, after its result count has been checked.
            QFuture<void> writing(saved);
            co_await awaitFuture(std::move(writing));
            // A run dropped unfinished (the controller went) has no result.
            if (saved.resultCount() == 0)
                throw ScriptError::failed(QStringLiteral("The document was closed before it could be saved."));
            if (const std::optional<QString> failure = saved.result())
                throw ScriptError::failed(*failure);
            co_return info();
        });

    registry.registerCommand(QStringLiteral("document.close"),
        QStringLiteral("Closes the open document without asking."), {discardParameter("Discard its changes")},
        ScriptCommandRegistry::immediate([](const ScriptValue &parameters) {
            closeOpenDocumentUnlessUnsaved(parameters);
            // A fixed answer: a refused close has thrown before this line.
            return ScriptValue{{"open", false}};
        }));
}
