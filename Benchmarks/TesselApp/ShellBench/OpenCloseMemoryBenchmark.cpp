// Memory the running application keeps over open and close cycles of a piece of 50 strips of 1,000
// events, read over the scripting socket (`app.health`), beside a piece of 3 small strips in the
// same process as the anchor. The figure that counts is the growth over 20 cycles after a warm-up
// of 5 (caches and pools the first documents fill stay), each read once the close's trim of the
// heap has run.
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include "RunningTessel.h"
#include "TesselApp/Shell/TesselVersion.h"
#include "TesselApp/Tools/InstallationCheck.h"

#include <TesselCore/TesselUserDefaults.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int warmUp = 5;
constexpr int cycles = 20;

void BM_OpenCloseMemory(benchmark::State &state)
{
    const int strips = int(state.range(0));
    const int events = int(state.range(1));
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("piece.tessel"));
    if (!writeStripPiece(path, strips, events)) {
        state.SkipWithError("the piece could not be written");
        return;
    }
    {
        // As after the first launch: the installation check opens its window once per version, a
        // couple of seconds in, whose backing store (over a megabyte) would land among the cycles.
        TesselUserDefaults suite(home.filePath(QStringLiteral("suite.plist")));
        suite.setString(QString::fromLatin1(InstallationCheck::lastCheckedVersionKey), TesselVersion::full());
        suite.flush();
    }
    for (auto _ : state) {
        RunningTessel tessel(home);
        if (!tessel.connected() || !tessel.waitForLaunch()) {
            state.SkipWithError("Tessel did not answer on its socket");
            return;
        }
        const double start = tessel.memoryMB();
        double warm = 0;
        double last = 0;
        double warmInUse = 0;
        double lastInUse = 0;
        std::vector<double> opens;
        std::printf("%d strips of %d events, MB after each open and close (the allocator's in use):", strips, events);
        for (int cycle = 0; cycle < warmUp + cycles; ++cycle) {
            const auto opening = std::chrono::steady_clock::now();
            if (!tessel.call(QStringLiteral("document.open"),
                    {{QStringLiteral("path"), path}, {QStringLiteral("discard"), true}})) {
                state.SkipWithError("an open failed");
                return;
            }
            if (cycle >= warmUp)
                opens.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count());
            // The first open also closes the launch's untitled window, whose trim may come later.
            const int trims = tessel.health().value(QStringLiteral("heapTrims")).toInt();
            if (!tessel.call(QStringLiteral("document.close"), {{QStringLiteral("discard"), true}})) {
                state.SkipWithError("a close failed");
                return;
            }
            // Windows and views go with deleteLater, the last of them once the strip views they
            // held have ended, and the heap is trimmed a turn later.
            QJsonObject health;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (;;) {
                tessel.call(QStringLiteral("app.mainPing"));
                health = tessel.health();
                if (health.value(QStringLiteral("heapTrims")).toInt() > trims)
                    break;
                if (std::chrono::steady_clock::now() > deadline) {
                    state.SkipWithError("the heap was not trimmed after a close");
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // The answer may have been read while the trim still ran on the main thread. The pause
            // keeps the pace a person would, so that what the launch starts a few seconds on
            // (one-off, a megabyte or two) falls within the warm-up, as it did before.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            tessel.call(QStringLiteral("app.mainPing"));
            health = tessel.health();
            last = health.value(QStringLiteral("memoryMB")).toDouble();
            lastInUse = health.value(QStringLiteral("heapInUseMB")).toDouble();
            if (cycle == warmUp - 1) {
                warm = last;
                warmInUse = lastInUse;
            }
            std::printf(" %.1f (%.1f)", last, lastInUse);
        }
        std::printf("\n");
        state.counters["start_MB"] = start;
        state.counters["warm_MB"] = warm;
        state.counters["last_MB"] = last;
        state.counters["kept_MB"] = last - warm;
        state.counters["kept_per_cycle_MB"] = (last - warm) / cycles;
        // What the allocator counts in use: growth here is blocks kept; resident growth beyond it is
        // pages that blocks kept here and there in the freed heap hold.
        state.counters["kept_in_use_MB"] = lastInUse - warmInUse;
        state.counters["target_kept_MB"] = 2;
        // What keeping the heap in small or huge pages costs the read: the median open.
        std::sort(opens.begin(), opens.end());
        state.counters["open_median_s"] = opens[opens.size() / 2];
    }
}
// The small piece first: its growth is the anchor.
BENCHMARK(BM_OpenCloseMemory)->Args({3, 3})->Args({50, 1000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
