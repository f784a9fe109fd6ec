#pragma once

#include <TesselScripting/ScriptValue.h>

#include <QtCore/QString>

#include <cstdint>
#include <functional>

class DocumentRecord;
class ScriptCommandRegistry;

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
