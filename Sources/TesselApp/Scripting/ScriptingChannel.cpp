/*
 * Chooses the socket path, prepares the process for scripting once and holds the one running
 * socket server. `startIfEnabled` does the preparation and starts the server, `stop` ends
 * listening when the application is about to quit, and `closeConnections` then drops the server
 * after the event loop. The server and the command set share the registry made here.
 */
#include "TesselApp/Scripting/ScriptingChannel.h"

#include "TesselApp/Scripting/ScriptingCommands.h"
#include "TesselApp/Scripting/ScriptingFilePanelGuard.h"
#include "TesselApp/Shell/ScriptingSwitch.h"

#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptLogging.h>
#include <TesselScripting/ScriptSocketServer.h>

#include <TesselCore/TesselUserDefaults.h>

#include <Values/CanvasProbe.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>

#include <atomic>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Atomic, so it can be read on a thread other than the one whose event loop sets it.
std::atomic<bool> launched{false};
std::unique_ptr<ScriptSocketServer> runningServer;

bool isPrivateRuntimeFolder(const QString &folder)
{
    struct stat info
    { };
    // `stat` follows symbolic links, so the target is what gets judged. The mode must match
    // exactly: 0755 fails, and so does 0500.
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

/// The default folder is ours to keep private: one we own is tightened to 0700.
void tightenDefaultFolder(const QString &folder)
{
    const QByteArray bytes = QFile::encodeName(folder);
    struct stat info
    { };
    // A missing folder fails `stat` and is left to be made later; one of another user is not
    // touched. An owned folder at 0755 becomes 0700.
    if (::stat(bytes.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 0777) != 0700)
        ::chmod(bytes.constData(), 0700);
}

} // namespace

QString ScriptingChannel::defaultSocketFolder(const QProcessEnvironment &environment)
{
    // A runtime folder that fails any test is passed over without an error, and the per-user data
    // folder is used instead.
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateRuntimeFolder(runtime))
        return QDir(runtime).filePath(QStringLiteral("tessel"));
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tessel/Scripting");
}

QString ScriptingChannel::socketPath(const QProcessEnvironment &environment)
{
    const QString given = environment.value(QStringLiteral("TESSEL_SCRIPTING_SOCKET"));
    if (!given.isEmpty())
        return given;
    return defaultSocketFolder(environment) + QStringLiteral("/tessel.sock");
}

bool ScriptingChannel::hasLaunched()
{
    return launched.load();
}

void ScriptingChannel::setHasLaunchedForTesting(bool value)
{
    launched.store(value);
}

std::shared_ptr<ScriptCommandRegistry> ScriptingChannel::registry()
{
    static const std::shared_ptr<ScriptCommandRegistry> shared = std::make_shared<ScriptCommandRegistry>();
    return shared;
}

ScriptSocketServer *ScriptingChannel::server()
{
    return runningServer.get();
}

void ScriptingChannel::startIfEnabled()
{
    startIfEnabled(TesselUserDefaults::standard(), QProcessEnvironment::systemEnvironment());
}

void ScriptingChannel::startIfEnabled(TesselUserDefaults &defaults, const QProcessEnvironment &environment)
{
    static bool prepared = false;
    // A server that was stopped but not yet dropped still counts here, so a new start has to wait
    // for `closeConnections`.
    if (!ScriptingSwitch::isEnabled(defaults, environment) || runningServer)
        return;
    // Set apart from the server's own success: after a failed start a later call tries again
    // without connecting `stop` or registering the commands twice.
    if (!prepared) {
        prepared = true;
        QCoreApplication *app = QCoreApplication::instance();
        // Finished launching: the first turn of the event loop.
        QTimer::singleShot(0, app, [] { launched.store(true); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { stop(); });
        if (defaults.boolValue(QLatin1String(noFilePanelsKey)) == true)
            ScriptingFilePanelGuard::install();
        CanvasProbe::setOn(true);
        ScriptingCommands::registerAll(*registry());
    }

    const QString path = socketPath(environment);
    // Only the default folder has its mode changed; a path given through the environment leaves
    // its folder as it is.
    if (environment.value(QStringLiteral("TESSEL_SCRIPTING_SOCKET")).isEmpty())
        tightenDefaultFolder(defaultSocketFolder(environment));
    auto server = std::make_unique<ScriptSocketServer>(path, registry());
    try {
        server->start();
    } catch (const ScriptSocketServer::StartError &error) {
        // The failure is logged and goes no further, so the application runs on without scripting.
        // `runningServer` stays null, which lets another call retry.
        qCInfo(tesselScriptingLog).noquote()
            << QStringLiteral("Tessel scripting: not started (%1)").arg(error.description());
        return;
    }
    runningServer = std::move(server);
    qCInfo(tesselScriptingLog).noquote() << QStringLiteral("Tessel scripting: listening on %1").arg(path);
}

void ScriptingChannel::stop()
{
    // Keeps the server object, because its connections are closed later; `server()` therefore
    // still returns it after this.
    if (runningServer)
        runningServer->stop();
}

void ScriptingChannel::closeConnections()
{
    if (!runningServer)
        return;
    // Stops first, in case the quit signal never came, so that no new connection arrives while the
    // open ones are being closed.
    runningServer->stop();
    runningServer->closeConnections();
    runningServer.reset();
}
