#pragma once

#include "ScriptTask.h"
#include "ScriptValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

/// The table of script commands and its JSON-RPC 2.0 dispatch: one request line in, one reply line
/// (or none, for a notification) out. Named parameters only, no batches. Registration and lookup
/// may come from any thread; the lock is never held while a handler runs.
class ScriptCommandRegistry
{
public:
    static constexpr int protocolVersion = 1;

    struct Parameter
    {
        Parameter(QString name, QString type, QString summary, bool optional = false)
            : name(std::move(name))
            , type(std::move(type))
            , summary(std::move(summary))
            , optional(optional)
        { }
        QString name;
        /// "string", "int", "number", "bool", "array" or "object": a label for clients only.
        QString type;
        QString summary;
        bool optional = false;
    };

    /// Receives the parameter object (always an object).
    using Handler = std::function<ScriptTask(ScriptValue parameters)>;

    struct Command
    {
        QString name;
        QString summary;
        std::vector<Parameter> parameters;
        bool onMainThread = false;
        Handler handler;
    };

    /// An empty table with the built-ins `app.ping` and `app.methods`.
    ScriptCommandRegistry();
    ScriptCommandRegistry(const ScriptCommandRegistry &) = delete;
    ScriptCommandRegistry &operator=(const ScriptCommandRegistry &) = delete;

    /// A command whose handler runs on the main thread. Replaces one of the same name.
    void registerCommand(
        const QString &name, const QString &summary, std::vector<Parameter> parameters, Handler handler);
    /// A command whose handler runs on the worker serving the request; it must not touch the user
    /// interface or a document. Replaces one of the same name.
    void registerOffMain(
        const QString &name, const QString &summary, std::vector<Parameter> parameters, Handler handler);
    /// A handler from a plain function.
    static Handler immediate(std::function<ScriptValue(const ScriptValue &parameters)> work);

    /// Every command, sorted by name.
    std::vector<Command> allCommands() const;
    std::optional<Command> command(const QString &name) const;

    /// Runs the named command: on the main thread when it asks for it. Fails only with a
    /// `ScriptError`; another failure of the handler becomes code -32000 with its description.
    ScriptTask call(QString method, ScriptValue parameters) const;

    /// Answers one request line; `done` gets the reply bytes, or none for a notification. It runs
    /// once, on the thread the command ends on (before this returns when nothing had to wait).
    void respond(const QByteArray &line, std::function<void(std::optional<QByteArray>)> done) const;
    /// `respond`, waiting for the reply: never on the main thread.
    std::optional<QByteArray> respondAndWait(const QByteArray &line) const;

    static QByteArray encode(const ScriptValue &id, const ScriptValue &result);
    static QByteArray encode(const ScriptValue &id, const ScriptError &error);

private:
    void store(Command command);

    mutable std::mutex m_lock;
    std::map<QString, Command> m_commands; // guarded by m_lock
};
