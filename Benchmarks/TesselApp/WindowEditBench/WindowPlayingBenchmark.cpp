// A card dragged in the real document window while the piece of 64 MIDI strips of 1,000 events
// plays on a JACK dummy server the benchmark starts itself (-t 5000 -r 48000 -p 256), beside the
// same drag with playback stopped (the anchor) in the same run. Playback starts as the window's
// Play action starts it. Each move, the drop and the undo are timed as the longest turn of the
// event loop from the step until the next one (what a ping would wait, the playback ticks that
// follow the edit included), and by the main thread's CPU time over the same span, the figure a
// busy machine disturbs least; xruns are the host's and those a client of the benchmark's own
// hears through jack_set_xrun_callback.
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/MainWindow/Views/DocumentWindow.h"
#include "TesselApp/MainWindow/Views/DocumentWindows.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/OneDocument.h"
#include "TesselApp/Shell/Views/DocumentLoadingGate.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/Views/TimelinePaneView.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselUserDefaults.h>

#include <Container/ContainerView.h>

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include "BenchmarkTiming.h"
#include "JackDummyServer.h"
#include "TimelineStrips.h"
#include "WindowPiece.h"

#include <benchmark/benchmark.h>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using WindowBench::percentile;
using WindowBench::quiet;
using WindowBench::WindowPiece;

/// The freeze of one step, in seconds.
struct Freeze
{
    /// The longest turn of the event loop.
    double longest = 0;
    /// The main thread's CPU time over the whole span.
    double cpu = 0;
};

/// The longest single turn of the event loop from `work` through `span` after it: the freeze a
/// ping sent at the worst moment meets, the playback ticks the step is followed by included.
Freeze longestTurnWithin(const std::function<void()> &work, std::chrono::milliseconds span)
{
    Freeze freeze;
    freeze.cpu = cpuTimed([&] {
        freeze.longest = timed([&] {
            work();
            QCoreApplication::processEvents();
        });
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            freeze.longest = std::max(freeze.longest, timed([] { QCoreApplication::processEvents(); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    return freeze;
}

/// The window with a piece of `strips` MIDI strips of one layer of `events` events each (0.2 s every
/// 0.25 s) open in it.
class PlayingPiece : public WindowPiece
{
public:
    PlayingPiece(int strips, int events)
        : WindowPiece({strips, 1, events, 120, events * 0.25, false,
                          [](int, int, int e) {
                              return TimelineEventPlace{e * 0.25, 0.2, -60.0 + (e * 7 % 60)};
                          }},
              std::min(events, 10), [](TesselDocument &made) {
                  QList<Strip> assigned = made.strips().strips();
                  for (Strip &strip : assigned)
                      strip.playerKind = QStringLiteral("midi");
                  made.strips().setStrips(assigned);
              })
    { }
};

/// The freezes of some drags: every move, each drop and each undo.
struct DragFreezes
{
    /// The moves of each drag, in order.
    std::vector<std::vector<Freeze>> steps;
    std::vector<Freeze> drops, undos;
};

/// Drags the card at 0.5 s by 40 points in 20 moves of 2 a frame apart, drops it and undoes the
/// move through the Edit menu; false, with the benchmark skipped, when a step does not show.
bool drag(benchmark::State &state, const PlayingPiece &piece, DragFreezes &freezes)
{
    constexpr std::chrono::milliseconds frame(17);
    constexpr std::chrono::milliseconds settling(400);
    const QPoint from = piece.card(0.5);
    if (from.isNull()) {
        state.SkipWithError("no card at 0.5 s");
        return false;
    }
    piece.send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    QPoint at = from;
    std::vector<Freeze> &steps = freezes.steps.emplace_back();
    for (int i = 0; i < 20; ++i) {
        at += QPoint(2, 0);
        steps.push_back(longestTurnWithin([&] { piece.send(QEvent::MouseMove, at, Qt::LeftButton); }, frame));
    }
    freezes.drops.push_back(
        longestTurnWithin([&] { piece.send(QEvent::MouseButtonRelease, at, Qt::NoButton); }, settling));
    if (piece.card(0.9).isNull()) {
        state.SkipWithError("the drop did not move the card");
        return false;
    }
    QAction *undo = piece.action("undoAction");
    freezes.undos.push_back(longestTurnWithin([&] { undo->trigger(); }, settling));
    if (piece.card(0.5).isNull()) {
        state.SkipWithError("the undo did not bring the card back");
        return false;
    }
    return true;
}

/// Three drags of a card in the 64-strip piece while it plays, then three with playback stopped
/// (the anchor): `first_step_ms` is the longest move of the first drag while playing (the drag the
/// first costs fall on), `step_p95_ms` over the moves of the later ones, drops and undos the
/// median and the longest; the same with the main thread's CPU time (`_cpu_`) and stopped.
void BM_WindowDragWhilePlaying(benchmark::State &state)
{
    JackDummyServer server(QStringLiteral("tessel-bench-play"), {QStringLiteral("-t"), QStringLiteral("5000")});
    if (server.client == nullptr) {
        state.SkipWithError("the JACK dummy server did not start");
        return;
    }
    TesselAudioHost host;
    PlaybackMenu::install(&host);
    const auto uninstall = qScopeGuard([] { PlaybackMenu::install(nullptr); });
    PlayingPiece piece(64, 1000);
    if (!piece.isOpen()) {
        state.SkipWithError("the piece did not open in its window");
        return;
    }
    QAction *play = piece.action("playAction");
    DocumentPlayback &playback = piece.document().playback();
    if (!play) {
        state.SkipWithError("no Play action");
        return;
    }
    DragFreezes playing, stopped;
    qint64 hostXruns = 0;
    int clientXruns = 0;
    for (auto _ : state) {
        play->trigger();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(playback.isPlaying() && host.currentTime() > 0.5) && std::chrono::steady_clock::now() < deadline)
            quiet(std::chrono::milliseconds(20));
        if (!playback.isPlaying()) {
            state.SkipWithError("playback did not start");
            return;
        }
        quiet();
        const qint64 xrunsBefore = host.xrunCount();
        const int clientBefore = server.xruns.load();
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i)
            if (!drag(state, piece, playing))
                return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        hostXruns += host.xrunCount() - xrunsBefore;
        clientXruns += server.xruns.load() - clientBefore;
        if (!playback.isPlaying()) {
            state.SkipWithError("playback stopped during the drags");
            return;
        }
        play->trigger();
        quiet();
        if (playback.isPlaying()) {
            state.SkipWithError("playback did not stop");
            return;
        }
        for (int i = 0; i < 3; ++i)
            if (!drag(state, piece, stopped))
                return;
        piece.window->undoManager().removeAllActions();
        state.SetIterationTime(seconds);
    }
    const auto report = [&](const std::string &prefix, const DragFreezes &drags) {
        for (const bool cpu : {false, true}) {
            const auto ms = [&](const std::vector<Freeze> &freezes, double share) {
                std::vector<double> values;
                for (const Freeze &freeze : freezes)
                    values.push_back(cpu ? freeze.cpu : freeze.longest);
                return percentile(values, share) * 1000;
            };
            const std::string kind = cpu ? "_cpu" : "";
            std::vector<Freeze> later;
            for (std::size_t d = 1; d < drags.steps.size(); ++d)
                later.insert(later.end(), drags.steps[d].begin(), drags.steps[d].end());
            state.counters[prefix + "first_step" + kind + "_ms"] = drags.steps.empty() ? 0 : ms(drags.steps.front(), 1);
            state.counters[prefix + "step_p95" + kind + "_ms"] = ms(later, 0.95);
            state.counters[prefix + "drop" + kind + "_ms"] = ms(drags.drops, 0.5);
            state.counters[prefix + "undo" + kind + "_ms"] = ms(drags.undos, 0.5);
            if (!cpu) {
                state.counters[prefix + "drop_max_ms"] = ms(drags.drops, 1);
                state.counters[prefix + "undo_max_ms"] = ms(drags.undos, 1);
            }
        }
    };
    report("", playing);
    report("stopped_", stopped);
    state.counters["xruns"] = double(hostXruns);
    state.counters["client_xruns"] = clientXruns;
}
BENCHMARK(BM_WindowDragWhilePlaying)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
