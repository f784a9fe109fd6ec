#pragma once

#include <TesselScripting/ScriptTask.h>
#include <TesselScripting/ScriptValue.h>

#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class DocumentRecord;
class ScriptCommandRegistry;
class TCUndoManager;
class TesselDocument;
class TesselObject;

/// The application's command set, registered into the process's registry at start-up. Split by
/// area into several source files; each `register…` adds its area's commands.
class ScriptingCommands
{
public:
    /// Everything, in order: the application commands, the document commands, then
    /// `registerInside`, `registerUpdates`, `registerPoolDrop` and `registerPlayers`.
    static void registerAll(ScriptCommandRegistry &registry);
    /// `app.hello`, `app.mainPing`, `app.health`, `app.windows`, `app.quit`.
    static void registerApplicationCommands(ScriptCommandRegistry &registry);
    static void registerDocumentCommands(ScriptCommandRegistry &registry);
    static void registerInside(ScriptCommandRegistry &registry);
    /// `functions.run`, `functions.batch` and `graphs.run`; part of `registerInside`.
    static void registerFunctionRuns(ScriptCommandRegistry &registry);
    /// `panels.answerNext`, `pool.addFiles` and `video.questions`; part of `registerInside`.
    static void registerImport(ScriptCommandRegistry &registry);
    /// `ui.finishEvent`, then the window layer's `canvas.layout`, `app.activate`, `ui.click` and
    /// `ui.drag`; part of `registerInside`.
    static void registerPointer(ScriptCommandRegistry &registry);
    static void registerUpdates(ScriptCommandRegistry &registry);
    static void registerPoolDrop(ScriptCommandRegistry &registry);
    static void registerPlayers(ScriptCommandRegistry &registry);

    // Document access shared by the commands (main thread).

    /// Finished launching, or a document window has appeared.
    static bool applicationHasLaunched();
    /// The open document's record, or none; never waits. Throws `notReady` "Tessel is still
    /// launching" before launch.
    static DocumentRecord *appKitDocument();
    /// The unsaved-changes guard: reads the optional Boolean "discard", refuses with -32002 when the
    /// open document is edited and discard is not true, else closes the open document, unasked.
    static void closeOpenDocumentUnlessUnsaved(const ScriptValue &parameters);
    /// The open record and the document its window shows, when that link holds; never waits.
    static std::pair<DocumentRecord *, TesselDocument *> linkedDocument();
    /// Waits until `linkedDocument()` has both, polling every 0.05 s, for at most `seconds`. Throws
    /// `notReady` before launch (at once), then `noDocument` "The document is still loading" or "No
    /// document is open" once the time is up. Gives null; read the pair with `linkedDocument()`.
    static ScriptTask openDocument(double seconds);
    /// {"open": false}, {"open": true, "ready": false}, or the fifteen members of the open document.
    static ScriptValue info();
    /// The document's own undo manager, else its record's; none without either.
    static TCUndoManager *undoManager(DocumentRecord &record, TesselDocument &document);
    /// A dictionary form without what differs between runs: "id", "date" and "…IDS" entries
    /// go, UUID texts become "<id>", absolute paths their last component. Pure.
    static TCValue scrubbed(const TCValue &value);
    /// One object of `events.list`.
    static ScriptValue eventValue(const TesselObject &object);
    /// A leading "~" (alone or before "/") as the home folder; other paths unchanged.
    static QString expandingTilde(const QString &path);
    /// The ids of a set, ascending.
    static ScriptValue ascending(const QSet<QString> &ids);

    /// What playback hands the players: the cached events of the audible strips in gathering
    /// order (gathered first when out of date), of one strip when given, their values reduced to
    /// `keys` when given. Main thread.
    static ScriptValue playerEvents(
        TesselDocument &document, const std::optional<QString> &strip, const std::optional<QSet<QString>> &keys);
    /// A stored value as scripts see it: Booleans stay Booleans, numbers, texts, lists and
    /// dictionaries as they are, dates and data as text. Never fails.
    static ScriptValue scriptValue(const TCValue &value);

    /// What `app.quit` runs 0.2 s after its answer; empty: `ApplicationQuit::request()`.
    static void setQuitActionForTesting(std::function<void()> action);

    // The application commands' values.

    /// The greeting of `app.hello`.
    static ScriptValue greeting(const QString &version, const QString &build, const QString &commit);
    /// Bytes as MiB to one decimal, halves away from zero.
    static double megabytes(std::int64_t bytes);
    /// RssAnon + VmSwap of /proc/self/status in bytes; 0 when it cannot be read.
    static std::int64_t memoryFootprintBytes();
    /// The same figures from the text of a status file.
    static std::int64_t memoryFootprintBytes(const QByteArray &statusText);
};
