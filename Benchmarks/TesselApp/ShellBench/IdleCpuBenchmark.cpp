// The CPU the running application takes while nothing plays, in per cent of one core, over 10 s of
// every thread's run time from 8 s after the last action on: an empty document with a JACK dummy
// server of the benchmark's own (48 kHz, 256 frames), and a piece of MIDI strips played for a
// second and stopped on it, beside an empty document with no sound server (the anchor) in the same
// run.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "JackDummyServer.h"
#include "RunningTessel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr auto settle = std::chrono::seconds(8);
constexpr auto window = std::chrono::seconds(10);

/// Nanoseconds every thread of the process has run, as the scheduler counts them.
double runNanoseconds(qint64 pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toDouble();
    }
    return total;
}

enum class Server { none, jack };

void BM_IdleCpu(benchmark::State &state)
{
    const Server server = state.range(0) ? Server::jack : Server::none;
    const bool played = state.range(1) != 0;
    std::optional<JackDummyServer> jack;
    if (server == Server::jack) {
        jack.emplace(QStringLiteral("tessel-idle"));
        if (jack->client == nullptr) {
            state.SkipWithError("the JACK dummy server did not start");
            return;
        }
    } else {
        // No server answers this name.
        qputenv("JACK_DEFAULT_SERVER", QStringLiteral("tessel-idle-none-%1").arg(QCoreApplication::applicationPid()).toLocal8Bit());
        qputenv("JACK_NO_START_SERVER", "1");
    }
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("piece.tessel"));
    if (!writeStripPiece(path, 4, 64)) {
        state.SkipWithError("the piece could not be written");
        return;
    }
    for (auto _ : state) {
        RunningTessel tessel(home);
        if (!tessel.connected() || !tessel.waitForLaunch()) {
            state.SkipWithError("Tessel did not answer on its socket");
            return;
        }
        if (played) {
            const auto opened = tessel.call(QStringLiteral("document.open"),
                {{QStringLiteral("path"), path}, {QStringLiteral("discard"), true}});
            const auto playing = opened ? tessel.call(QStringLiteral("transport.play")) : std::nullopt;
            if (!playing) {
                state.SkipWithError(qPrintable(tessel.lastError()));
                return;
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
            tessel.call(QStringLiteral("transport.stop"));
        }
        std::this_thread::sleep_for(settle);
        tessel.call(QStringLiteral("app.mainPing"));
        const auto began = std::chrono::steady_clock::now();
        const double before = runNanoseconds(tessel.processId());
        std::this_thread::sleep_for(window);
        const double after = runNanoseconds(tessel.processId());
        const double wall = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - began).count();
        state.SetIterationTime(wall * 1e-9);
        state.counters["percent_of_a_core"] = 100 * (after - before) / wall;
        state.counters["target_percent"] = server == Server::jack ? 0.1 : 0;
    }
    if (server == Server::none) {
        qunsetenv("JACK_DEFAULT_SERVER");
        qunsetenv("JACK_NO_START_SERVER");
    }
}

} // namespace

// No sound server is the anchor.
BENCHMARK(BM_IdleCpu)
    ->ArgNames({"jack", "played"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
