// Memory the running application keeps over open and close cycles of a piece of 50 strips of 1,000
// events, read over the scripting socket (`app.health`), beside a piece of 3 small strips in the
// same process as the anchor. The figure that counts is the growth over 20 cycles after a warm-up
// of 5 (caches and pools the first documents fill stay).
#include <QtCore/QTemporaryDir>

#include "RunningTessel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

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
    for (auto _ : state) {
        RunningTessel tessel(home);
        if (!tessel.connected() || !tessel.waitForLaunch()) {
            state.SkipWithError("Tessel did not answer on its socket");
            return;
        }
        const double start = tessel.memoryMB();
        double warm = 0;
        double last = 0;
        std::printf("%d strips of %d events, MB after each open and close:", strips, events);
        for (int cycle = 0; cycle < warmUp + cycles; ++cycle) {
            if (!tessel.call(QStringLiteral("document.open"),
                    {{QStringLiteral("path"), path}, {QStringLiteral("discard"), true}})
                || !tessel.call(QStringLiteral("document.close"), {{QStringLiteral("discard"), true}})) {
                state.SkipWithError("an open or close failed");
                return;
            }
            // Windows and views go with deleteLater and the heap is trimmed a turn later: main-thread
            // round trips a moment apart let both happen.
            tessel.call(QStringLiteral("app.mainPing"));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            tessel.call(QStringLiteral("app.mainPing"));
            last = tessel.memoryMB();
            if (cycle == warmUp - 1)
                warm = last;
            std::printf(" %.1f", last);
        }
        std::printf("\n");
        state.counters["start_MB"] = start;
        state.counters["warm_MB"] = warm;
        state.counters["last_MB"] = last;
        state.counters["kept_MB"] = last - warm;
        state.counters["kept_per_cycle_MB"] = (last - warm) / cycles;
        state.counters["target_kept_MB"] = 2;
    }
}
// The small piece first: its growth is the anchor.
BENCHMARK(BM_OpenCloseMemory)->Args({3, 3})->Args({50, 1000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
