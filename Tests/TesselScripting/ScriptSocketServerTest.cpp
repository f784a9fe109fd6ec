/*
 * Runs a scripting server on a Unix socket in a temporary folder and talks to it as a raw client.
 * The tests cover how bytes are cut into lines, what a start accepts and leaves in the file
 * system, and what stopping and closing do to open connections. Where the reply of a main-thread
 * command is awaited, the reading happens on another thread while the main thread polls, since it
 * has to run the handler. The call counter's values show which requests ran.
 */
#include "ScriptSocketTestClient.h"
#include "TesselTestSupport.h"

#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptSocketServer.h>
#include <TesselScripting/ScriptThreads.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <sys/stat.h>

namespace {

// Gives the line without its line feed, so that callers decide where and whether it ends.
QByteArray request(const char *method, int id)
{
    return QStringLiteral(R"({"jsonrpc":"2.0","method":"%1","id":%2})").arg(QLatin1String(method)).arg(id).toUtf8();
}

int modeOf(const QString &path)
{
    struct stat info
    { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Drops the file type bits: a socket's 0140600 becomes 0600.
    return int(info.st_mode & 07777);
}

std::string startFailure(ScriptSocketServer &server)
{
    try {
        server.start();
    } catch (const ScriptSocketServer::StartError &error) {
        return error.description().toStdString();
    }
    return "started";
}

/// Raises `running` and never ends; the flag is a parameter, so it lives in the coroutine's frame.
ScriptTask runForever(std::atomic<bool> *running)
{
    *running = true;
    co_await ScriptThreads::sleepFor(60000);
    co_return true;
}

/// Replies on a worker thread, so that the test's main thread can serve main-thread commands.
std::future<std::optional<QByteArray>> readLater(ScriptSocketTestClient &client, int timeout = 5000)
{
    // The client is captured by reference and must outlive the future, whose destructor waits for
    // the read to end.
    return std::async(std::launch::async, [&client, timeout] { return client.readLine(timeout); });
}

std::optional<QByteArray> waitFor(std::future<std::optional<QByteArray>> &reply)
{
    // Polls instead of calling `get()` at once, which would block the main thread and with it the
    // handler whose reply is awaited. The 10 s limit is longer than the 5 s default of the read,
    // so the read gives up first.
    TesselTest::waitUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
    return reply.get();
}

class ScriptSocketServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registry = std::make_shared<ScriptCommandRegistry>();
        registry->registerOffMain("test.count", "Counts.", {},
            ScriptCommandRegistry::immediate([this](const ScriptValue &) { return ScriptValue(++calls); }));
        registry->registerCommand("test.main", "Main thread.", {},
            ScriptCommandRegistry::immediate([](const ScriptValue &) { return ScriptValue(true); }));
        registry->registerCommand(
            "test.block", "Holds the main thread.", {}, ScriptCommandRegistry::immediate([this](const ScriptValue &) {
                // Raised before the sleep, so a test can tell that the handler now holds the main
                // thread.
                blocking = true;
                // Long enough for the other connections' requests to arrive meanwhile, even when
                // their thread is held up for a second on a loaded machine.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                return ScriptValue(true);
            }));
        path = folder.filePath("run/tessel.sock");
    }

    TesselTest::TemporaryFolder folder;
    std::shared_ptr<ScriptCommandRegistry> registry;
    std::atomic<int> calls{0};
    std::atomic<bool> blocking{false};
    QString path;
};

TEST_F(ScriptSocketServerTest, LinesAreFramedByLineFeeds)
{
    ScriptSocketServer server(path, registry);
    server.start();
    ScriptSocketTestClient client(path);
    ASSERT_TRUE(client.isConnected());

    client.send(request("test.count", 1) + "\n" + request("test.count", 2) + "\n");
    EXPECT_EQ(client.readLine().value_or(""), R"({"id":1,"jsonrpc":"2.0","result":1})");
    EXPECT_EQ(client.readLine().value_or(""), R"({"id":2,"jsonrpc":"2.0","result":2})");

    // Cut after ten bytes, the request gets no reply until its line feed arrives; the carriage
    // return before it is tolerated.
    const QByteArray split = request("test.count", 3) + "\r\n";
    client.send(split.left(10));
    EXPECT_FALSE(client.readLine(100));
    client.send(split.mid(10));
    EXPECT_EQ(client.readLine().value_or(""), R"({"id":3,"jsonrpc":"2.0","result":3})");

    // Blank lines get no reply: the next one to arrive belongs to id 4.
    client.send("\n \t\r\n\r\n" + request("test.count", 4) + "\n");
    EXPECT_EQ(client.readLine().value_or(""), R"({"id":4,"jsonrpc":"2.0","result":4})");

    // One level past the limit of 512 costs an error reply, not the connection, and id 5 is still
    // served.
    client.send(QByteArray(513, '[') + QByteArray(513, ']') + "\n" + request("test.count", 5) + "\n");
    EXPECT_EQ(client.readLine().value_or(""),
        R"({"error":{"code":-32700,"message":"Not JSON: nesting deeper than 512 levels"},"id":null,"jsonrpc":"2.0"})");
    EXPECT_EQ(client.readLine().value_or(""), R"({"id":5,"jsonrpc":"2.0","result":5})");

    // Unterminated, then closed: never run.
    client.send(request("test.count", 6));
    client.close();
    ScriptSocketTestClient next(path);
    next.send(request("test.count", 7) + "\n");
    // The count goes from 5 to 6, not to 7, so the request with id 6 did not run.
    EXPECT_EQ(next.readLine().value_or(""), R"({"id":7,"jsonrpc":"2.0","result":6})");
}

TEST_F(ScriptSocketServerTest, AnOverlongLineIsRefusedAndTheNextServed)
{
    ScriptSocketServer server(path, registry);
    server.start();
    ScriptSocketTestClient client(path);
    // Within the limit: one line of exactly 16 MiB of white space and a number.
    QByteArray atLimit(ScriptSocketServer::maximumLineBytes - 1, ' ');
    atLimit.append('1');
    // A socket's buffers hold far less than these lines, so the writes block until the server has
    // read; a thread of their own lets the replies be read meanwhile.
    std::thread writer([&] {
        client.send(atLimit + "\n");
        // One byte too many, still without a line feed. The `x` bytes that follow belong to the
        // same line and are dropped with it up to the line feed, so there is one error and then
        // the reply to id 9.
        QByteArray over(ScriptSocketServer::maximumLineBytes + 1, ' ');
        client.send(over);
        client.send(QByteArray(1000, 'x') + "\n" + request("test.count", 9) + "\n");
    });
    // Code -32600 rather than -32700 shows that the longest line was parsed: its content is a
    // number, not an object.
    EXPECT_EQ(client.readLine(20000).value_or(""),
        R"j({"error":{"code":-32600,"message":"A request is a JSON object (batches are not supported)"},"id":null,"jsonrpc":"2.0"})j");
    EXPECT_EQ(client.readLine(20000).value_or(""),
        R"({"error":{"code":-32700,"message":"Not JSON: a request line longer than 16 MiB"},"id":null,"jsonrpc":"2.0"})");
    EXPECT_EQ(client.readLine(20000).value_or(""), R"({"id":9,"jsonrpc":"2.0","result":1})");
    writer.join();
}

TEST_F(ScriptSocketServerTest, PathLengthModesAndExistingFiles)
{
    // 103 bytes fit, 104 do not.
    QString base = folder.path() + QStringLiteral("/");
    while (QFile::encodeName(base).size() < 80)
        base += QLatin1Char('d');
    base += QLatin1Char('/');
    // Counts encoded bytes, as the socket address does, and fills up with one-byte letters: from a
    // base of 81 bytes, 103 takes 22.
    auto ofLength = [&](int bytes) { return base + QString(bytes - QFile::encodeName(base).size(), QLatin1Char('s')); };
    {
        ScriptSocketServer tooLong(ofLength(104), registry);
        EXPECT_EQ(startFailure(tooLong), "The socket path is too long for a Unix socket");
        EXPECT_FALSE(QFile::exists(ofLength(104)));
        ScriptSocketServer fits(ofLength(103), registry);
        EXPECT_EQ(startFailure(fits), "started");
        EXPECT_EQ(modeOf(ofLength(103)), 0600);
    }
    EXPECT_FALSE(QFile::exists(ofLength(103)));

    ScriptSocketServer first(path, registry);
    first.start();
    EXPECT_EQ(modeOf(QFileInfo(path).path()), 0700);
    // The refused server must leave the file alone, since it belongs to `first`, which still
    // answers below.
    ScriptSocketServer second(path, registry);
    EXPECT_EQ(startFailure(second), "Another process is already listening on the socket");
    EXPECT_TRUE(QFile::exists(path));
    ScriptSocketTestClient client(path);
    client.send(request("test.count", 1) + "\n");
    EXPECT_TRUE(client.readLine());

    // A socket file nobody listens on is stale: removed, and the start succeeds.
    const QString stalePath = folder.filePath("run/stale.sock");
    {
        // Binding creates the file and closing the descriptor does not remove it, which leaves a
        // socket file without a listener.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(stalePath).constData());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    ScriptSocketServer stale(stalePath, registry);
    EXPECT_EQ(startFailure(stale), "started");

    // A regular file is not taken for a stale socket: it stays, `bind` fails on it and its content
    // is unchanged.
    const QString regular = folder.write("run/regular.sock", "keep");
    ScriptSocketServer onFile(regular, registry);
    EXPECT_EQ(startFailure(onFile), "bind failed: Address already in use");
    QFile kept(regular);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep");
}

TEST_F(ScriptSocketServerTest, APublicFolderOrAFailedModeChangeRefusesTheStart)
{
    const QString open = folder.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    ScriptSocketServer inOpen(open + "/tessel.sock", registry);
    EXPECT_EQ(startFailure(inOpen), "The socket's folder is not private to this user");
    EXPECT_FALSE(QFile::exists(open + "/tessel.sock"));

    ScriptSocketServer refused(path, registry);
    // Fails the way `chmod` does, through `errno` and -1. The start must then undo itself: no
    // socket file stays and nothing listens.
    refused.setChangeModeForTesting([](const char *, mode_t) {
        errno = EPERM;
        return -1;
    });
    EXPECT_EQ(startFailure(refused), "chmod failed: Operation not permitted");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(refused.isListening());
}

TEST_F(ScriptSocketServerTest, NewFoldersAre0700WhateverTheUmask)
{
    // This umask takes away the owner's write bit: a folder created as 0777 would end as 0500, and
    // an ordinary user could not make the next level in it. The expected 0700 thus cannot come
    // from the creation mode alone.
    const mode_t previous = ::umask(0277);
    const QString nested = folder.filePath("a/b/c/tessel.sock");
    ScriptSocketServer server(nested, registry);
    // Kept for later, because the umask is shared by the whole process and is put back before the
    // checks.
    const std::string outcome = startFailure(server);
    ::umask(previous);
    EXPECT_EQ(outcome, "started");
    for (const char *name : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(modeOf(folder.filePath(name)), 0700) << name;
    EXPECT_EQ(modeOf(nested), 0600);
}

TEST_F(ScriptSocketServerTest, StopEndsListeningButServesOlderConnections)
{
    ScriptSocketServer server(path, registry);
    server.start();
    ScriptSocketTestClient older(path);
    ASSERT_TRUE(older.isConnected());
    // `connect` succeeds as soon as the kernel queues the connection, so a full round trip is
    // needed before the stop.
    older.send(request("app.ping", 0) + "\n");
    ASSERT_TRUE(older.readLine()); // accepted, not only queued
    server.stop();
    server.stop();
    EXPECT_FALSE(QFile::exists(path));
    ScriptSocketTestClient newer(path);
    EXPECT_FALSE(newer.isConnected());
    older.send(request("test.count", 1) + "\n");
    EXPECT_EQ(older.readLine().value_or(""), R"({"id":1,"jsonrpc":"2.0","result":1})");
}

TEST_F(ScriptSocketServerTest, ABusyMainThreadDelaysOnlyMainThreadCommands)
{
    ScriptSocketServer server(path, registry);
    server.start();
    ScriptSocketTestClient first(path);
    ScriptSocketTestClient second(path);
    ScriptSocketTestClient third(path);

    // On one connection, a main-thread command and then a ping: in order.
    first.send(request("test.main", 1) + "\n" + request("app.ping", 2) + "\n");
    // Read on another thread, because `test.main` is run by the main thread, which has to keep
    // serving in the wait below.
    auto firstReplies = std::async(std::launch::async, [&] {
        auto a = first.readLine();
        auto b = first.readLine();
        return std::make_pair(a, b);
    });
    TesselTest::waitUntil([&] { return firstReplies.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto [mainReply, pingReply] = firstReplies.get();
    EXPECT_TRUE(mainReply.value_or("").contains(R"("id":1)"));
    EXPECT_TRUE(pingReply.value_or("").contains(R"("pong":true)"));

    // While a handler holds the main thread, a ping on another connection is answered at once and a
    // main-thread command waits.
    first.send(request("test.block", 3) + "\n");
    auto blocked = readLater(first);
    // Starts before the request is sent, so its 5 s limit must cover the wait for the handler and
    // its 1.5 s hold.
    auto waiting = readLater(third);
    // Stays at -1 when no ping reply came, which the check for at least 0 catches.
    std::atomic<qint64> pingMilliseconds = -1;
    std::thread pinger([&] {
        QElapsedTimer timer;
        timer.start();
        while (!blocking && timer.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(blocking) << "the handler holds the main thread";
        third.send(request("test.main", 5) + "\n");
        // Restarted, so that the time spent waiting for the handler is not counted.
        timer.start();
        second.send(request("app.ping", 4) + "\n");
        if (second.readLine())
            pingMilliseconds = timer.elapsed();
        // The main-thread command is still waiting when the ping comes back.
        EXPECT_NE(waiting.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    });
    // The blocking handler runs inside this wait, on the main thread, which is why the ping is
    // sent from `pinger`.
    EXPECT_TRUE(waitFor(blocked));
    pinger.join();
    EXPECT_GE(pingMilliseconds.load(), 0);
    // Well under the 1.5 s the main thread is held, with room for a loaded machine's scheduling.
    EXPECT_LT(pingMilliseconds.load(), 300);
    EXPECT_TRUE(waitFor(waiting).value_or("").contains(R"("id":5)"));
}

TEST_F(ScriptSocketServerTest, ClosingConnectionsAbandonsARequestInFlight)
{
    std::atomic<bool> running{false};
    registry->registerCommand(
        "test.forever", "Never ends.", {}, [&running](ScriptValue) { return runForever(&running); });
    auto server = std::make_unique<ScriptSocketServer>(path, registry);
    server->start();
    ScriptSocketTestClient client(path);
    client.send(request("test.forever", 1) + "\n");
    ASSERT_TRUE(TesselTest::waitUntil([&] { return running.load(); })) << "the request is in flight";
    QElapsedTimer timer;
    timer.start();
    server->stop();
    server->closeConnections();
    // Far below the 60 s of the handler's sleep, so closing did not wait for it.
    EXPECT_LT(timer.elapsed(), 2000);
    // True for an end of stream with nothing before it, so no reply was sent for the abandoned
    // request.
    EXPECT_TRUE(client.closedByServer(1000));
}

} // namespace
