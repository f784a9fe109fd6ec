// Memory the running application keeps after each open and close of a piece of 64 strips of 1,000
// events, read over the scripting socket (`app.health`), beside a piece of 3 small strips in the same
// process as the anchor. The figure that counts is the growth from the first cycle to the last.
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "RunningTessel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

namespace {

constexpr int cycles = 20;

void BM_OpenCloseMemory(benchmark::State &state)
{
    const int strips = int(state.range(0));
    const int events = int(state.range(1));
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("piece.tessel"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(stripPieceBytes(strips, events)) <= 0) {
            state.SkipWithError("the piece could not be written");
            return;
        }
    }
    for (auto _ : state) {
        RunningTessel tessel(home);
        if (!tessel.connected() || !tessel.waitForLaunch()) {
            state.SkipWithError("Tessel did not answer on its socket");
            return;
        }
        double first = 0;
        double last = 0;
        std::printf("%d strips of %d events, MB after each open and close:", strips, events);
        for (int cycle = 0; cycle < cycles; ++cycle) {
            if (!tessel.call(QStringLiteral("document.open"),
                    {{QStringLiteral("path"), path}, {QStringLiteral("discard"), true}})
                || !tessel.call(QStringLiteral("document.close"), {{QStringLiteral("discard"), true}})) {
                state.SkipWithError("an open or close failed");
                return;
            }
            // Windows and views go with deleteLater: a main-thread round trip lets them.
            tessel.call(QStringLiteral("app.mainPing"));
            last = tessel.memoryMB();
            if (cycle == 0)
                first = last;
            std::printf(" %.1f", last);
        }
        std::printf("\n");
        state.counters["first_MB"] = first;
        state.counters["last_MB"] = last;
        state.counters["kept_MB"] = last - first;
        state.counters["target_kept_MB"] = 10;
    }
}
// The small piece first: its growth is the anchor.
BENCHMARK(BM_OpenCloseMemory)->Args({3, 3})->Args({64, 1000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
