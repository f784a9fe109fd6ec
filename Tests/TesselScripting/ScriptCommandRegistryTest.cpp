/*
 * Feeds JSON-RPC lines to a command registry in process and checks the text of the replies. A
 * fixture fills the registry with small commands that echo, fail in two ways, count calls or
 * report their thread, and a helper turns the callback's reply into a return value while
 * main-thread commands can still run. A missing reply is a result of its own here, as a
 * well-formed request without an id is run but not answered.
 */
#include "TesselTestSupport.h"

#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptThreads.h>

#include <TesselCore/TesselError.h>

#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

/// Answers one line in process, letting main-thread commands run.
std::optional<QByteArray> answer(const ScriptCommandRegistry &registry, const QByteArray &line)
{
    // A notification calls back with no bytes, so an empty `reply` cannot mean that the work is
    // unfinished; `done` tells the two apart and is raised after the reply is stored.
    bool done = false;
    std::optional<QByteArray> reply;
    registry.respond(line, [&](std::optional<QByteArray> bytes) {
        reply = std::move(bytes);
        done = true;
    });
    EXPECT_TRUE(TesselTest::waitUntil([&] { return done; }, 5000)) << line.toStdString();
    return reply;
}

class ScriptCommandRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registry.registerOffMain("test.echo", "Echoes.", {{"value", "any", "What comes back"}},
            ScriptCommandRegistry::immediate([](const ScriptValue &p) { return p; }));
        registry.registerCommand("test.main", "On the main thread.", {},
            ScriptCommandRegistry::immediate(
                [](const ScriptValue &) { return ScriptValue(ScriptThreads::isMainThread()); }));
        registry.registerOffMain("test.user", "Fails as the application does.", {},
            ScriptCommandRegistry::immediate([](const ScriptValue &) -> ScriptValue {
                throw TesselUserError(QStringLiteral("The file “x” is damaged"));
            }));
        // Reading `n` raises the script error when it is not a whole number: 0.5 gives code
        // -32602, and the return below is not reached.
        registry.registerOffMain("test.script", "Fails as a script error.", {},
            ScriptCommandRegistry::immediate([](const ScriptValue &p) -> ScriptValue {
                (void)p.optionalInt("n");
                return 1;
            }));
        registry.registerOffMain("test.count", "Counts calls.", {},
            ScriptCommandRegistry::immediate([this](const ScriptValue &) { return ScriptValue(++calls); }));
    }

    ScriptCommandRegistry registry;
    // Atomic because the counting handler runs off the main thread while the test reads the total.
    std::atomic<int> calls{0};
};

TEST_F(ScriptCommandRegistryTest, EachRequestShapeGetsItsReply)
{
    // The `j` delimiter is needed because the message itself holds `)"`, which would end a plain
    // raw string.
    const char *const batch
        = R"j({"error":{"code":-32600,"message":"A request is a JSON object (batches are not supported)"},"id":null,"jsonrpc":"2.0"})j";
    const char *const needs
        = R"({"error":{"code":-32600,"message":"A request needs \"jsonrpc\": \"2.0\" and a \"method\""},"id":%1,"jsonrpc":"2.0"})";
    const char *const byName
        = R"({"error":{"code":-32602,"message":"Parameters are given by name, as a JSON object"},"id":5,"jsonrpc":"2.0"})";
    // A malformed envelope is answered even without an id, using a null one, whereas an unknown
    // method, bad parameters or a failing handler stay silent without an id. An explicit
    // `"id":null` still counts as a request. An empty array and null parameters are taken as an
    // empty object, while `[1]` and `true` are refused. Ids are written back by the usual value
    // rules, so 7.0 returns as 7 and an object id comes back with sorted keys.
    const struct
    {
        const char *line;
        std::optional<QString> reply;
    } cases[] = {
        {"[]", batch},
        {"3", batch},
        {"\"text\"", batch},
        {"{}", QString::fromUtf8(needs).arg("null")},
        {R"({"jsonrpc":2.0,"method":"test.echo","id":4})", QString::fromUtf8(needs).arg(4)},
        {R"({"jsonrpc":"2.0","method":7,"id":"s"})", QString::fromUtf8(needs).arg("\"s\"")},
        {R"({"jsonrpc":"2.0","method":7})", QString::fromUtf8(needs).arg("null")},
        {R"({"jsonrpc":"2.0","method":"nope","id":8})",
            R"({"error":{"code":-32601,"message":"No method 'nope'"},"id":8,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"nope"})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"test.echo","params":[1],"id":5})", byName},
        {R"({"jsonrpc":"2.0","method":"test.echo","params":true,"id":5})", byName},
        {R"({"jsonrpc":"2.0","method":"test.echo","params":[1]})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"test.echo","params":[],"id":1})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","method":"test.echo","params":null,"id":1})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","method":"test.echo","params":{"b":1,"a":"/"},"id":null})",
            R"({"id":null,"jsonrpc":"2.0","result":{"a":"/","b":1}})"},
        {R"({"jsonrpc":"2.0","method":"test.echo","id":{"z":1,"y":[2.0]}})",
            R"({"id":{"y":[2],"z":1},"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","method":"test.echo","id":7.0,"extra":1})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","method":"test.main","id":2})", R"({"id":2,"jsonrpc":"2.0","result":true})"},
        {R"({"jsonrpc":"2.0","method":"test.user","id":3})",
            QString::fromUtf8(
                R"({"error":{"code":-32000,"message":"The file “x” is damaged"},"id":3,"jsonrpc":"2.0"})")},
        {R"({"jsonrpc":"2.0","method":"test.script","params":{"n":0.5},"id":3})",
            R"({"error":{"code":-32602,"message":"'n' must be a whole number"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"test.script","params":{"n":0.5}})", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<QByteArray> reply = answer(registry, c.line);
        // gtest evaluates the streamed message on failure only, so `reply` is dereferenced just
        // when it holds a value.
        if (c.reply)
            EXPECT_EQ(reply.value_or("(none)").toStdString(), c.reply->toStdString()) << c.line;
        else
            EXPECT_FALSE(reply.has_value()) << c.line << " got " << reply->toStdString();
    }
    // The middle of this message is the parser's own wording, so only the text around it is
    // checked.
    const std::optional<QByteArray> notJSON = answer(registry, "{\"jsonrpc\":");
    ASSERT_TRUE(notJSON);
    EXPECT_TRUE(notJSON->startsWith(R"({"error":{"code":-32700,"message":"Not JSON: )")) << notJSON->toStdString();
    EXPECT_TRUE(notJSON->endsWith(R"("},"id":null,"jsonrpc":"2.0"})"));
}

TEST_F(ScriptCommandRegistryTest, NotificationsStillRun)
{
    EXPECT_FALSE(answer(registry, R"({"jsonrpc":"2.0","method":"test.count"})"));
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(ScriptCommandRegistryTest, PingAndMethodsDescribeTheTable)
{
    const ScriptValue ping = ScriptValue::parse(*answer(registry, R"({"jsonrpc":"2.0","method":"app.ping","id":1})"));
    const ScriptValue result = *ping["result"];
    EXPECT_EQ(result["pong"], ScriptValue(true));
    EXPECT_GT(*(*result["time"]).doubleValue(), 1.6e9);
    EXPECT_FALSE(answer(registry, R"({"jsonrpc":"2.0","method":"app.ping"})"));

    // Registering a name again replaces its entry: the name is then listed once, with the new
    // summary and parameters.
    registry.registerOffMain("test.echo", "Echoes again.", {{"b", "int", "Second", true}},
        ScriptCommandRegistry::immediate([](const ScriptValue &p) { return p; }));
    const QByteArray methods = *answer(registry, R"({"jsonrpc":"2.0","method":"app.methods","id":1})");
    EXPECT_EQ(methods.count("\"name\":\"test.echo\""), 1);
    EXPECT_TRUE(methods.contains(
        R"({"mainThread":false,"name":"test.echo","parameters":[{"name":"b","optional":true,"summary":"Second","type":"int"}],"summary":"Echoes again."})"))
        << methods.toStdString();
    QStringList names;
    const ScriptValue list = *ScriptValue::parse(methods)["result"];
    for (const ScriptValue &entry : *list.arrayElements())
        names << *(*entry["name"]).stringValue();
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    // `app.methods` leads because the list is sorted by name, which puts it before `app.ping` and
    // the `test.` names.
    EXPECT_TRUE(names.startsWith("app.methods"));
}

TEST_F(ScriptCommandRegistryTest, HandlersAwaitHopsPausesAndSettling)
{
    registry.registerOffMain("test.hops", "Hops.", {}, [](ScriptValue) -> ScriptTask {
        const bool startedOff = !ScriptThreads::isMainThread();
        co_await ScriptThreads::mainThread();
        const bool onMain = ScriptThreads::isMainThread();
        QElapsedTimer timer;
        timer.start();
        co_await ScriptThreads::sleepFor(40);
        // `elapsed()` gives whole milliseconds, so a 40 ms pause may read as 39.
        const bool paused = timer.elapsed() >= 39;
        co_await ScriptThreads::settle();
        // The timer has run since before the sleep, so 69 covers the 40 ms pause and about 30 ms
        // of settling, less one for rounding.
        co_return ScriptValue{
            {"startedOff", startedOff}, {"onMain", onMain}, {"paused", paused}, {"settled", timer.elapsed() >= 69}};
    });
    std::optional<QByteArray> reply;
    std::atomic<bool> done = false;
    // `respondAndWait` blocks its thread while the handler hops to the main thread, so the call is
    // made on a worker and the main thread stays free to serve the hop.
    QThread *worker = QThread::create([&] {
        reply = registry.respondAndWait(R"({"jsonrpc":"2.0","method":"test.hops","id":1})");
        done = true;
    });
    worker->start();
    EXPECT_TRUE(TesselTest::waitUntil([&] { return done.load(); }, 5000));
    // The thread must have ended before the object is deleted, as Qt aborts when a running QThread
    // is destroyed.
    worker->wait();
    delete worker;
    EXPECT_EQ(reply.value_or("").toStdString(),
        R"({"id":1,"jsonrpc":"2.0","result":{"onMain":true,"paused":true,"settled":true,"startedOff":true}})");
}

} // namespace
