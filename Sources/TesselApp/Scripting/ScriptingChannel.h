#pragma once

#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <memory>
#include <optional>

class ScriptCommandRegistry;
class ScriptSocketServer;
class TesselUserDefaults;

/// Where the scripting socket lives, and the scripting start-up (whether scripting is on:
/// Shell/ScriptingSwitch): the observers of
/// launch and termination, the file panel guard, the probe switch, the command set and the socket
/// server. Main thread, except where a member says otherwise.
class ScriptingChannel
{
public:
    static constexpr const char *noFilePanelsKey = "TesselScriptingNoFilePanels";

    /// `TESSEL_SCRIPTING_SOCKET` unchanged when set, else "tessel.sock" in `defaultSocketFolder`.
    static QString socketPath(const QProcessEnvironment &environment);
    /// "$XDG_RUNTIME_DIR/tessel" when that folder is absolute, exists, is the user's and has mode
    /// 0700; else "Tessel/Scripting" in the per-user data folder. Never a shared temporary folder.
    static QString defaultSocketFolder(const QProcessEnvironment &environment);

    /// Set once the application has finished launching (scripting on only).
    static bool hasLaunched();
    static void setHasLaunchedForTesting(bool launched);

    /// The process's registry, made on first use. Any thread.
    static std::shared_ptr<ScriptCommandRegistry> registry();
    /// The running server; none before a successful start.
    static ScriptSocketServer *server();

    /// When scripting is on and no server runs yet: prepares the scripted run and starts the
    /// server, logging either "Tessel scripting: listening on <path>" or
    /// "Tessel scripting: not started (<reason>)".
    static void startIfEnabled();
    static void startIfEnabled(TesselUserDefaults &defaults, const QProcessEnvironment &environment);
    /// Stops listening and removes the socket file (the will-terminate observer).
    static void stop();
    /// After the event loop: shuts every connection down, abandons requests in flight, joins the
    /// connection threads and drops the server.
    static void closeConnections();
};
