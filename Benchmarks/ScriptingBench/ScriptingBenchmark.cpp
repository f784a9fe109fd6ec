// Round trips over the scripting socket against a bare Unix-socket echo with the same framing, and
// the reply writer against python's json.dumps, each anchor measured in the same run.
#include "PythonAnchor.h"

#include <TesselApp/Scripting/ScriptingCommands.h>
#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptSocketServer.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Client threads time request-and-reply trips over Unix sockets, and the sorted latencies become
// the p50, p99 and trip-count counters. The same client code, measure() and roundTrip(), drives
// both the echo server and the scripting server, so the two sets of figures can be compared
// directly. The reply writer and its python counterpart both start from the value
// tenMegabyteValue() builds. The benchmarks run on a worker thread while main() sits in the Qt
// event loop, and the worker ends that loop after the last benchmark.
constexpr int connections = 8;
constexpr int roundTripsPerConnection = 2000;

sockaddr_un addressOf(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    return address;
}

// Returns a connected descriptor that the caller must close, or -1 with the socket already closed.
int connectTo(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Sends one line and reads one line back; false on failure.
bool roundTrip(int fd, const QByteArray &line, QByteArray &pending)
{
    // A partial send counts as failure, since the rest of the line is not sent again. MSG_NOSIGNAL
    // turns a write to a closed peer into an error return instead of a SIGPIPE that would end the
    // process.
    if (::send(fd, line.constData(), std::size_t(line.size()), MSG_NOSIGNAL) != line.size())
        return false;
    char buffer[4096];
    for (;;) {
        // Look in `pending` before reading: it keeps whatever arrived after the previous newline,
        // and if a whole reply is already there, read() could block for data that never comes.
        const qsizetype feed = pending.indexOf('\n');
        if (feed >= 0) {
            pending.remove(0, feed + 1);
            return true;
        }
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        pending.append(buffer, count);
    }
}

/// Latencies in microseconds of `perConnection` round trips on each of `parallel` connections.
std::vector<double> measure(const QString &path, const QByteArray &line, int parallel, int perConnection)
{
    // Sized before the threads start, so the outer vector never reallocates under them. Each
    // thread appends to its own inner list, which is why no lock is needed.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(parallel));
    std::vector<std::thread> threads;
    for (int c = 0; c < parallel; ++c) {
        threads.emplace_back([&, c] {
            const int fd = connectTo(path);
            QByteArray pending;
            // A failed connection or trip ends this thread's loop early without an error. It shows
            // as a "trips" counter below `parallel` x `perConnection`.
            for (int i = 0; i < perConnection && fd >= 0; ++i) {
                const auto start = std::chrono::steady_clock::now();
                if (!roundTrip(fd, line, pending))
                    break;
                latencies[std::size_t(c)].push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    for (auto &thread : threads)
        thread.join();
    std::vector<double> all;
    for (const auto &list : latencies)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    return all;
}

double percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    // Takes the element at floor(p * n) without interpolating: of 16,000 latencies, p = 0.50 reads
    // index 8,000. The clamp matters for p = 1, which would index one past the end.
    return sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size())))];
}

/// A bare echo server: the same newline framing, one thread per connection, no parsing.
class EchoServer
{
public:
    // The socket is bound and listening before the constructor returns, so clients may connect at
    // once; they queue until the accept thread takes them.
    explicit EchoServer(const QString &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path);
        ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 8);
        m_accept = std::thread([this] {
            for (;;) {
                const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    return;
                m_clients.emplace_back([client] {
                    std::vector<char> buffer(65536);
                    QByteArray pending;
                    for (;;) {
                        const ssize_t count = ::read(client, buffer.data(), buffer.size());
                        if (count <= 0)
                            break;
                        pending.append(buffer.data(), count);
                        qsizetype start = 0;
                        // One read may hold several lines or part of one. With "a\nb\nc" pending,
                        // "a\n" and "b\n" are sent back separately, `start` ends at 4, and "c"
                        // stays for the next read.
                        for (qsizetype feed; (feed = pending.indexOf('\n', start)) >= 0; start = feed + 1) {
                            const QByteArray line = pending.mid(start, feed - start + 1);
                            ::send(client, line.constData(), std::size_t(line.size()), MSG_NOSIGNAL);
                        }
                        pending.remove(0, start);
                    }
                    ::close(client);
                });
            }
        });
    }
    // Shutting the listening socket down makes the blocked accept4() fail, which ends the accept
    // thread. That thread is joined first because it is the one that adds to m_clients. A client
    // thread ends when its peer closes, so the clients must have disconnected or the joins wait on
    // them.
    ~EchoServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_accept.join();
        for (auto &client : m_clients)
            client.join();
    }

private:
    int m_fd = -1;
    std::thread m_accept;
    std::vector<std::thread> m_clients;
};

struct Fixture
{
    QTemporaryDir folder;
    std::shared_ptr<ScriptCommandRegistry> registry = std::make_shared<ScriptCommandRegistry>();
    // Declared after the folder and the registry, so it is destroyed before both: the socket's
    // directory outlives the server.
    std::unique_ptr<ScriptSocketServer> server;
    QString path;

    Fixture()
    {
        // The commands are registered before the server starts, so the first request already finds
        // them.
        ScriptingCommands::registerApplicationCommands(*registry);
        path = folder.filePath("tessel.sock");
        server = std::make_unique<ScriptSocketServer>(path, registry);
        server->start();
    }
};

// The newline is a separate ordinary literal because a raw string would keep the backslash and the
// n as two characters.
const QByteArray pingLine = R"({"jsonrpc":"2.0","method":"app.ping","id":1})"
                            "\n";
// Differs from pingLine in the method alone, so the two BM_OneConnection runs compare the
// commands, not the requests.
const QByteArray mainPingLine = R"({"jsonrpc":"2.0","method":"app.mainPing","id":1})"
                                "\n";

void reportLatencies(benchmark::State &state, const std::vector<double> &sorted)
{
    state.counters["p50_us"] = percentile(sorted, 0.50);
    state.counters["p99_us"] = percentile(sorted, 0.99);
    state.counters["trips"] = double(sorted.size());
}

void BM_EchoRoundTripAnchor(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("echo.sock");
    EchoServer echo(path);
    std::vector<double> sorted;
    // Same line, connection count and trip count as BM_PingRoundTrip, which makes this the floor
    // that socket and thread costs set for it.
    for (auto _ : state)
        sorted = measure(path, pingLine, connections, roundTripsPerConnection);
    reportLatencies(state, sorted);
}

void BM_PingRoundTrip(benchmark::State &state)
{
    Fixture fixture;
    std::vector<double> sorted;
    for (auto _ : state)
        sorted = measure(fixture.path, pingLine, connections, roundTripsPerConnection);
    reportLatencies(state, sorted);
    fixture.server->stop();
    fixture.server->closeConnections();
}

/// One connection, the main thread idle in its event loop.
void BM_OneConnection(benchmark::State &state, const QByteArray &line)
{
    Fixture fixture;
    std::vector<double> sorted;
    for (auto _ : state)
        sorted = measure(fixture.path, line, 1, roundTripsPerConnection);
    reportLatencies(state, sorted);
}

/// About 10 MB of JSON: event-like objects with numbers, texts, arrays and nested objects. Keys are
/// shared texts, as they are in replies built from the object model (whose keys are interned).
ScriptValue tenMegabyteValue()
{
    const QString id = QStringLiteral("id"), start = QStringLiteral("start"), duration = QStringLiteral("duration"),
                  pitch = QStringLiteral("pitch"), muted = QStringLiteral("muted"), name = QStringLiteral("name"),
                  tags = QStringLiteral("tags"), colour = QStringLiteral("colour"), hex = QStringLiteral("hex"),
                  alpha = QStringLiteral("alpha");
    ScriptValue::Array events;
    for (int i = 0; i < 52000; ++i) {
        // The different moduli keep neighbouring events from repeating each other. For i = 10 the
        // id is "E00000010-4C1D-9A7B-70", start 2.5, duration 3.125, pitch 70, muted true and
        // alpha 1 / 2 = 0.5.
        events.push_back(
            ScriptValue::object({{id, QStringLiteral("E%1-4C1D-9A7B-%2").arg(i, 8, 10, QLatin1Char('0')).arg(i * 7)},
                {start, i * 0.25}, {duration, 0.125 + i % 7}, {pitch, 60 + i % 24}, {muted, i % 5 == 0},
                {name, QStringLiteral("event number %1 of the piece").arg(i)},
                {tags, ScriptValue(ScriptValue::Array{"strings", "pizzicato", i})},
                {colour, ScriptValue::object({{hex, "3A7BD5FF"}, {alpha, 1.0 / (1 + i % 9)}})}}));
    }
    // "count" repeats the loop's bound by hand, so the two have to change together.
    return ScriptValue{{"events", ScriptValue(std::move(events))}, {"count", 52000}};
}

void BM_WriteTenMegabyteReply(benchmark::State &state)
{
    // Built outside the loop, so the timing covers jsonData() and the release of its bytes, not
    // the making of the value.
    const ScriptValue value = tenMegabyteValue();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray json = value.jsonData();
        bytes = json.size();
        benchmark::DoNotOptimize(json.constData());
    }
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_PythonDumpsAnchor(benchmark::State &state)
{
    const ScriptValue value = tenMegabyteValue();
    // The library expects the state to be iterated, but nothing is timed here: the python script
    // takes its own times, and the result is the counter, not the benchmark's reported time.
    for (auto _ : state) { }
    QTemporaryDir folder;
    QFile file(folder.filePath("value.json"));
    file.open(QIODevice::WriteOnly);
    file.write(value.jsonData());
    // Closing flushes the buffered bytes, so python reads the complete file.
    file.close();
    // Loading the JSON stays outside the python timing. The lambda's argument reads the clock
    // before its body calls dumps, and the best of three passes is printed in seconds under the
    // name looked up below.
    const auto timings = pythonTimings(QStringLiteral(R"(
import json, sys, time
v = json.load(open(sys.argv[1]))
best = min((lambda t: (json.dumps(v, sort_keys=True, separators=(',', ':')), time.perf_counter() - t)[1])(time.perf_counter()) for _ in range(3))
print('dumps', best)
)"),
        {file.fileName()});
    // Without a "dumps" timing the counter is left out, so a missing anchor cannot be mistaken for
    // 0 ms.
    const auto found = timings.find("dumps");
    if (found != timings.end())
        state.counters["python_dumps_ms"] = found->second * 1000.0;
}

// One iteration is enough because it already makes 8 x 2,000 = 16,000 trips. Real time is used
// because the work happens on other threads, which the calling thread's CPU time would not show.
BENCHMARK(BM_EchoRoundTripAnchor)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PingRoundTrip)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneConnection, ping, pingLine)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneConnection, mainPing, mainPingLine)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// No fixed iteration count: the library repeats the write until its timing is long enough.
BENCHMARK(BM_WriteTenMegabyteReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonDumpsAnchor)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The benchmarks run on a worker while the main thread serves main-thread commands in its event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must follow the QCoreApplication constructor, which on Unix adopts the environment's locale.
    // A locale with a decimal comma would otherwise affect C number formatting and parsing.
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    int status = 0;
    std::thread runner([&] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        // Queued onto the main thread, so the quit waits in the event queue even if the benchmarks
        // finish before exec() starts. A direct quit() at that moment would have no loop to end,
        // and exec() would then run on.
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    status = QCoreApplication::exec();
    // exec() returns after the worker has posted the quit, so this wait is short. It is still
    // required, since destroying a joinable std::thread terminates the program.
    runner.join();
    return status;
}
