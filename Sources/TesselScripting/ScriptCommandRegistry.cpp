/*
 * Keeps named commands in a locked map and answers JSON-RPC request lines with them. respond
 * parses and checks a line, then starts the coroutine made by call, which looks the command up,
 * moves to the main thread if the command asks for it, awaits the handler and turns its failures
 * into ScriptError. The callback given to start encodes the outcome, or passes no bytes when the
 * request had no id. Lookups hand out copies, so a command can be replaced while an earlier copy
 * of it still runs.
 */
#include "ScriptCommandRegistry.h"

#include "ScriptThreads.h"

#include <QtCore/QDateTime>

#include <future>

namespace {

ScriptValue methodsList(const std::vector<ScriptCommandRegistry::Command> &commands)
{
    ScriptValue::Array list;
    list.reserve(commands.size());
    for (const auto &command : commands) {
        ScriptValue::Array parameters;
        for (const auto &parameter : command.parameters) {
            parameters.push_back(ScriptValue{{"name", parameter.name}, {"type", parameter.type},
                {"summary", parameter.summary}, {"optional", parameter.optional}});
        }
        list.push_back(ScriptValue{{"name", command.name}, {"summary", command.summary},
            {"mainThread", command.onMainThread}, {"parameters", ScriptValue(std::move(parameters))}});
    }
    return ScriptValue(std::move(list));
}

} // namespace

ScriptCommandRegistry::ScriptCommandRegistry()
{
    registerOffMain(QStringLiteral("app.ping"),
        QStringLiteral("Answers at once, from any thread, even while Tessel's main thread is busy."), {},
        immediate([](const ScriptValue &) {
            // Milliseconds become seconds with a fraction: 1500 gives 1.5.
            const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
            return ScriptValue{{"pong", true}, {"time", now}};
        }));
    // The registry outlives every request it serves, so the built-in may refer back to it.
    registerOffMain(QStringLiteral("app.methods"), QStringLiteral("Every command, with its parameters."), {},
        immediate([this](const ScriptValue &) { return methodsList(allCommands()); }));
}

void ScriptCommandRegistry::registerCommand(
    const QString &name, const QString &summary, std::vector<Parameter> parameters, Handler handler)
{
    store({name, summary, std::move(parameters), true, std::move(handler)});
}

void ScriptCommandRegistry::registerOffMain(
    const QString &name, const QString &summary, std::vector<Parameter> parameters, Handler handler)
{
    store({name, summary, std::move(parameters), false, std::move(handler)});
}

void ScriptCommandRegistry::store(Command command)
{
    std::lock_guard guard(m_lock);
    // The key is a copy of its own, so it does not refer into the command that the same call moves
    // from.
    const QString name = command.name;
    m_commands.insert_or_assign(name, std::move(command));
}

ScriptCommandRegistry::Handler ScriptCommandRegistry::immediate(
    std::function<ScriptValue(const ScriptValue &parameters)> work)
{
    // The lambda is itself a coroutine: work stays in the closure and not in the coroutine frame,
    // so whoever invokes the handler must keep it until the task ends. The parameters are taken by
    // value and do live in the frame.
    return [work = std::move(work)](ScriptValue parameters) -> ScriptTask { co_return work(parameters); };
}

// Copies the table under the lock. app.methods calls this from inside a handler, which works
// because call has let go of the non-recursive mutex by then.
std::vector<ScriptCommandRegistry::Command> ScriptCommandRegistry::allCommands() const
{
    std::lock_guard guard(m_lock);
    std::vector<Command> commands;
    commands.reserve(m_commands.size());
    for (const auto &entry : m_commands)
        commands.push_back(entry.second);
    return commands;
}

std::optional<ScriptCommandRegistry::Command> ScriptCommandRegistry::command(const QString &name) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_commands.find(name);
    if (found == m_commands.end())
        return std::nullopt;
    return found->second;
}

// Both arguments are taken by value, since the coroutine may suspend and go on after the caller's
// own variables are gone.
ScriptTask ScriptCommandRegistry::call(QString method, ScriptValue parameters) const
{
    // The copy keeps the handler (and a coroutine lambda's captures) alive until it ends.
    const std::optional<Command> found = command(method);
    if (!found)
        throw ScriptError::methodNotFound(method);
    // Everything after this await, the handler's start included, runs on the main thread; without
    // it the handler starts on the caller's thread.
    if (found->onMainThread)
        co_await ScriptThreads::mainThread();
    // Reached again only when the handler failed, as success returns from inside the try. Each
    // catch fills it, so the final throw always has a value and only a ScriptError leaves.
    std::optional<ScriptError> failure;
    try {
        co_return co_await found->handler(std::move(parameters));
    } catch (const ScriptError &error) {
        failure = error;
    } catch (const std::exception &error) {
        failure = ScriptError::failed(QString::fromUtf8(error.what()));
    } catch (...) {
        failure = ScriptError::failed(QStringLiteral("The command failed"));
    }
    throw *failure;
}

QByteArray ScriptCommandRegistry::encode(const ScriptValue &id, const ScriptValue &result)
{
    return ScriptValue{{"id", id}, {"jsonrpc", "2.0"}, {"result", result}}.jsonData();
}

QByteArray ScriptCommandRegistry::encode(const ScriptValue &id, const ScriptError &error)
{
    return ScriptValue{
        {"error", ScriptValue{{"code", error.code}, {"message", error.message}}}, {"id", id}, {"jsonrpc", "2.0"}}
        .jsonData();
}

void ScriptCommandRegistry::respond(const QByteArray &line, std::function<void(std::optional<QByteArray>)> done) const
{
    ScriptValue request;
    try {
        request = ScriptValue::parse(line);
    } catch (const ScriptError &error) {
        // The id is unknown when the line cannot be parsed, so the reply carries a null one.
        done(encode(ScriptValue(), ScriptError::parseError(QStringLiteral("Not JSON: ") + error.message)));
        return;
    }
    if (!request.isObject()) {
        done(encode(ScriptValue(),
            ScriptError::invalidRequest(QStringLiteral("A request is a JSON object (batches are not supported)"))));
        return;
    }
    const std::optional<ScriptValue> id = request[QStringLiteral("id")];
    const std::optional<ScriptValue> version = request[QStringLiteral("jsonrpc")];
    const std::optional<ScriptValue> method = request[QStringLiteral("method")];
    const std::optional<QString> methodName = method ? method->stringValue() : std::nullopt;
    // A malformed request is answered even without an id, then with null: it does not count as a
    // notification.
    if (!version || version->stringValue() != QStringLiteral("2.0") || !methodName) {
        done(encode(id.value_or(ScriptValue()),
            ScriptError::invalidRequest(QStringLiteral("A request needs \"jsonrpc\": \"2.0\" and a \"method\""))));
        return;
    }
    ScriptValue parameters = ScriptValue::emptyObject();
    if (const std::optional<ScriptValue> given = request[QStringLiteral("params")]) {
        // Missing, null and [] parameters all become the empty object, so a handler gets an object
        // in each case; [1] or a bare string is refused.
        const bool empty = given->isNull() || (given->isArray() && given->arrayElements()->empty());
        if (given->isObject()) {
            parameters = *given;
        } else if (!empty) {
            // A notification gets no reply even for an error, but done must still be called,
            // because respondAndWait blocks until it is.
            done(id ? std::optional(encode(
                     *id, ScriptError::invalidParams(QStringLiteral("Parameters are given by name, as a JSON object"))))
                    : std::nullopt);
            return;
        }
    }
    // The callback owns its id and done, because it may run long after respond has returned.
    call(*methodName, std::move(parameters))
        .start([id, done = std::move(done)](ScriptValue value, std::exception_ptr failure) {
            if (!id) {
                done(std::nullopt);
                return;
            }
            if (!failure) {
                done(encode(*id, value));
                return;
            }
            // Rethrowing is the way to learn the type behind an exception_ptr. The second catch
            // keeps other exceptions from leaving the callback without a reply.
            try {
                std::rethrow_exception(failure);
            } catch (const ScriptError &error) {
                done(encode(*id, error));
            } catch (...) {
                done(encode(*id, ScriptError::failed(QStringLiteral("The command failed"))));
            }
        });
}

std::optional<QByteArray> ScriptCommandRegistry::respondAndWait(const QByteArray &line) const
{
    // The promise is shared because std::function needs a copyable callable and a promise can only
    // be moved. On the main thread get would block the very thread a main-thread command has to
    // run on.
    auto reply = std::make_shared<std::promise<std::optional<QByteArray>>>();
    std::future<std::optional<QByteArray>> result = reply->get_future();
    respond(line, [reply](std::optional<QByteArray> bytes) { reply->set_value(std::move(bytes)); });
    return result.get();
}
