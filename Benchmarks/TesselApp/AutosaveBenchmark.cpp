// The main thread's share of a recovery copy of the 64-strip piece (64 strips of 1,000 events): the
// longest the event loop waits, in the copy's start and in the turns that follow until the copy is in
// place (the objects' forms made a slice a turn, the root taken, the worker's end taken in). Beside it
// as the anchor, the same document's bytes made on the main thread as a synchronous save makes them.
// The target is 16 ms (one frame).
#include "BenchmarkTiming.h"
#include "RunningTessel.h"
// The test suites' window layer without windows.
#include "../../Tests/Support/RecordingPresenter.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Shell/DocumentAutosave.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/RecoveryStore.h"

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

void BM_AutosaveMainThreadGap(benchmark::State &state)
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("piece.tessel"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(stripPieceBytes(64, 1000)) <= 0) {
            state.SkipWithError("the piece could not be written");
            return;
        }
    }
    // Windows without a display: each document gets an undo manager.
    RecordingPresenter windows;
    DocumentController controller(windows);
    RecoveryStore store(home.filePath(QStringLiteral("Recovery")));
    DocumentAutosave autosave(controller, store);
    // The timers stay out of the way: each write is started here.
    autosave.setDelays(3600000, 3600000);
    DocumentRecord *record = nullptr;
    controller.openDocumentWithContentsOfPath(
        path, true, [&](DocumentRecord *opened, const DocumentOpenFailure *) { record = opened; });
    if (record == nullptr) {
        state.SkipWithError("the piece did not open");
        return;
    }
    bool written = false;
    QObject::connect(&autosave, &DocumentAutosave::copyWritten, [&](DocumentRecord &, bool ok) { written = ok; });

    double longestStart = 0;
    double longestTurn = 0;
    double workerSeconds = 0;
    int copies = 0;
    for (auto _ : state) {
        record->undoManager()->updateChangeCount(TCUndoManager::ChangeDone);
        written = false;
        bool started = false;
        const double start = timed([&] { started = autosave.writeNow(*record); });
        if (!started) {
            state.SkipWithError("no copy was started");
            return;
        }
        const double waited = timed([&] {
            while (autosave.isWriting(*record)) {
                longestTurn = std::max(longestTurn, timed([] { QCoreApplication::processEvents(); }));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        if (!written) {
            state.SkipWithError("the copy was not written");
            return;
        }
        longestStart = std::max(longestStart, start);
        workerSeconds += waited;
        ++copies;
        state.SetIterationTime(start);
    }
    // The anchor: the bytes a save made on the main thread would cost it.
    const double synchronous = bestOf(3, [&] { (void)record->document().snapshot(std::nullopt); });
    // The first copy of the opened piece makes every object's saved form, a slice a turn.
    state.counters["longest_gap_ms"] = std::max(longestStart, longestTurn) * 1e3;
    state.counters["start_ms"] = longestStart * 1e3;
    state.counters["longest_turn_ms"] = longestTurn * 1e3;
    state.counters["copy_in_place_ms"] = copies > 0 ? workerSeconds / copies * 1e3 : 0;
    state.counters["anchor_main_thread_bytes_ms"] = synchronous * 1e3;
    state.counters["target_ms"] = 16;
    controller.close(*record);
}
BENCHMARK(BM_AutosaveMainThreadGap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
