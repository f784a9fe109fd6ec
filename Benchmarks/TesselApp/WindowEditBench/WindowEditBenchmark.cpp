// Edits made in the real document window, timed until the window answers again (the main thread
// blocked, as `app.mainPing` sees it): a card dragged with the pointer (each move, the drop) and the
// undo of that move in a sequence of 1,000 events (the anchor), of 50,000 events and in a piece of
// 64 strips of 1,000; and the undo and redo of a batch of 64 results taken into the 64-strip piece,
// beside that take-in in the same run; a Transpose of every event of one sequence, its undo and
// its redo at 1,000 events (the anchor) and at 50,000; and an inspector edit of the duration of
// every selected event, its undo and its redo, at the same sizes. The run, the edits and their
// steps are timed as the longest turn of the event loop they cause (what a ping would wait). Then
// pieces large in one direction (500 layers in a strip, 500 strips, a name of 1 MB and of 10 MB)
// opened through the window, until it shows them. Then vertical wheel notches over the strips of
// one strip (the anchor) and of 64, until the window answers again. Last, a piece of one strip and
// one of 64 opened and saved through the window: the longest turn of each, and when the cards show
// beside python3's plistlib reading the same file.
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/MainWindow/Views/DocumentWindow.h"
#include "TesselApp/MainWindow/Views/DocumentWindows.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/OneDocument.h"
#include "TesselApp/Shell/Views/DocumentLoadingGate.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/Views/TimelinePaneView.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Conventions/Transpose.h>

#include <Container/ContainerView.h>

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "BenchmarkTiming.h"
#include "PythonAnchor.h"
#include "TimelineStrips.h"
#include "WheelNotch.h"
#include "WindowPiece.h"
#include "WidgetBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

using WindowBench::longestTurn;
using WindowBench::median;
using WindowBench::percentile;
using WindowBench::quiet;
using WindowBench::WindowPiece;

/// Runs the event loop until everything queued by now has been handled, and once more for what
/// that queued (the repaint an edit asks for): a ping sent just after `work` is answered then.
double blocked(const std::function<void()> &work)
{
    return timed([&] {
        work();
        bool reached = false;
        QTimer::singleShot(0, qApp, [&] { reached = true; });
        while (!reached)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    });
}

/// A piece of `strips` strips of one layer of `events` events each (0.2 s every 0.25 s) open in the
/// window; or of `shape`, whose first object is then renamed when `name` is given.
class OpenPiece : public WindowPiece
{
public:
    OpenPiece(int strips, int events)
        : WindowPiece({strips, 1, events, 120, events * 0.25, false,
                          [](int, int, int e) {
                              return TimelineEventPlace{e * 0.25, 0.2, -60.0 + (e * 7 % 60)};
                          }},
              std::min(events, 10))
    { }
    OpenPiece(const TimelineStripsShape &shape, int cards, const std::optional<QString> &name = std::nullopt)
        : WindowPiece(shape, cards, [name](TesselDocument &made) {
            if (name && !made.model().objects().empty())
                made.model().objects().front()->setValueForKey(TCValue(*name), TCKey("name"));
        })
    { }
};

/// The drop and its undo at 1,000 events, measured once per run for the ratios.
std::map<std::string, double> &anchors()
{
    static std::map<std::string, double> measured;
    return measured;
}

/// Times the undo and then the redo of the step just made through the Edit menu with `timing`,
/// checking each with `shows` (whether the document shows the step), then undoes it and forgets
/// the steps; false, with the benchmark skipped, when a check fails.
bool undoAndRedo(benchmark::State &state, const OpenPiece &piece,
    const std::function<double(const std::function<void()> &)> &timing, const std::function<bool(bool)> &shows,
    double &undone, double &redone)
{
    QAction *undo = piece.action("undoAction");
    QAction *redo = piece.action("redoAction");
    undone = timing([&] { undo->trigger(); });
    if (!shows(false)) {
        state.SkipWithError("the undo did not take the step back");
        return false;
    }
    redone = timing([&] { redo->trigger(); });
    if (!shows(true)) {
        state.SkipWithError("the redo did not make the step again");
        return false;
    }
    undo->trigger();
    quiet();
    piece.window->undoManager().removeAllActions();
    return true;
}

/// Drags the card at 0.5 s by 40 points in 20 moves of 2, drops it and undoes the move.
void BM_WindowCardDrag(benchmark::State &state)
{
    const int strips = int(state.range(0));
    const int events = int(state.range(1));
    OpenPiece piece(strips, events);
    if (!piece.isOpen()) {
        state.SkipWithError("the piece did not open in its window");
        return;
    }
    QAction *undo = piece.action("undoAction");
    std::vector<double> steps, drops, undos;
    for (auto _ : state) {
        const QPoint from = piece.card(0.5);
        if (from.isNull()) {
            state.SkipWithError("no card at 0.5 s");
            return;
        }
        piece.send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        QPoint at = from;
        for (int i = 0; i < 20; ++i) {
            at += QPoint(2, 0);
            steps.push_back(blocked([&] { piece.send(QEvent::MouseMove, at, Qt::LeftButton); }));
        }
        const double drop = blocked([&] { piece.send(QEvent::MouseButtonRelease, at, Qt::NoButton); });
        quiet();
        if (piece.card(0.9).isNull()) {
            state.SkipWithError("the drop did not move the card");
            return;
        }
        const double undone = blocked([&] { undo->trigger(); });
        quiet();
        if (piece.card(0.5).isNull()) {
            state.SkipWithError("the undo did not bring the card back");
            return;
        }
        drops.push_back(drop);
        undos.push_back(undone);
        state.SetIterationTime(drop + undone);
    }
    const double drop = median(drops) * 1000, undone = median(undos) * 1000;
    if (strips == 1 && events == 1000) {
        anchors()["drop"] = drop;
        anchors()["undo"] = undone;
    }
    state.counters["step_median_ms"] = median(steps) * 1000;
    state.counters["step_p95_ms"] = percentile(steps, 0.95) * 1000;
    state.counters["drop_ms"] = drop;
    state.counters["undo_ms"] = undone;
    if (anchors().count("drop")) {
        state.counters["drop_vs_1000"] = drop / anchors()["drop"];
        state.counters["undo_vs_1000"] = undone / anchors()["undo"];
    }
}
// The 1,000-event sequence first: it is the anchor of the others.
BENCHMARK(BM_WindowCardDrag)
    ->Args({1, 1000})
    ->Args({1, 50000})
    ->Args({64, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

/// 64 results of 1,000 events taken into the 64-strip piece as one step, its undo and its redo
/// through the Edit menu.
void BM_WindowBatchUndoRedo(benchmark::State &state)
{
    const int results = int(state.range(0));
    OpenPiece piece(64, 1000);
    if (!piece.isOpen()) {
        state.SkipWithError("the piece did not open in its window");
        return;
    }
    TesselDocument &document = piece.document();
    const std::size_t before = document.model().objects().size();
    std::vector<double> takeIns, undos, redos;
    for (auto _ : state) {
        std::vector<TesselObjectPtr> made;
        for (int r = 0; r < results; ++r) {
            TesselObjectPtr result = TesselObject::make<TesselObject>();
            for (int e = 0; e < 1000; ++e) {
                TesselObjectPtr event = TesselObject::make<TesselObject>();
                event->setValueForKey(TCValue(e * 0.25), TCKey("start"));
                event->setValueForKey(TCValue(0.2), TCKey("duration"));
                result->addSubObject(event, false);
            }
            made.push_back(result);
        }
        const double takeIn = blocked([&] {
            for (const TesselObjectPtr &result : made)
                document.pool().addGeneratedResult(result, QStringLiteral("Transpose"), false);
        });
        quiet();
        double undone = 0, redone = 0;
        const auto settled = [](const std::function<void()> &step) {
            const double seconds = blocked(step);
            quiet();
            return seconds;
        };
        if (!undoAndRedo(
                state, piece, settled,
                [&](bool done) {
                    return document.model().objects().size() == before + (done ? std::size_t(results) : 0);
                },
                undone, redone))
            return;
        takeIns.push_back(takeIn);
        undos.push_back(undone);
        redos.push_back(redone);
        state.SetIterationTime(undone);
    }
    const double takeIn = median(takeIns), undone = median(undos), redone = median(redos);
    state.counters["take_in_ms"] = takeIn * 1000;
    state.counters["undo_ms"] = undone * 1000;
    state.counters["redo_ms"] = redone * 1000;
    state.counters["undo_vs_redo"] = undone / redone;
    state.counters["undo_vs_take_in"] = undone / takeIn;
}
BENCHMARK(BM_WindowBatchUndoRedo)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

/// A value of the first or the last event of the sequence the canvas edits (which an undo may
/// have replaced).
double eventValue(TesselDocument &document, bool last, QStringView key)
{
    const TesselObjectPtr sequence = document.canvas().editedSequence();
    if (!sequence || sequence->subObjects().empty())
        return 0;
    return TOReadReal((last ? sequence->subObjects().back() : sequence->subObjects().front())->valueForKey(key));
}

/// Which value of which event an edit changes, and what it makes of it.
struct WatchedValue
{
    bool last = false;
    QStringView key;
    std::function<double(double before)> edited;
};

/// The freezes of an edit of every event of a sequence of `range(0)` events, of its undo and of
/// its redo, each checked on the watched value; medians in milliseconds, and beside those at 1,000
/// events (measured first in the run) the share of the linear bound: the freeze there scaled by
/// the events, plus 20 ms.
void measureEditUndoRedo(benchmark::State &state, const std::string &name,
    const std::function<QFuture<void>(TesselDocument &)> &edit, const WatchedValue &watched)
{
    const int events = int(state.range(0));
    OpenPiece piece(1, events);
    if (!piece.isOpen()) {
        state.SkipWithError("the piece did not open in its window");
        return;
    }
    TesselDocument &document = piece.document();
    const double before = eventValue(document, watched.last, watched.key);
    const auto shows = [&](bool edited) {
        const double expected = edited ? watched.edited(before) : before;
        return std::abs(eventValue(document, watched.last, watched.key) - expected)
            < 1e-9 * std::max(1.0, std::abs(expected));
    };
    std::vector<double> edits, undos, redos;
    for (auto _ : state) {
        piece.selectEveryEditedEvent();
        quiet();
        QFuture<void> running;
        const double made = longestTurn([&] { running = edit(document); }, [&] { return running.isFinished(); });
        quiet();
        if (!shows(true)) {
            state.SkipWithError("the edit did not change the events");
            return;
        }
        double undone = 0, redone = 0;
        if (!undoAndRedo(
                state, piece, [](const std::function<void()> &step) { return longestTurn(step); }, shows, undone,
                redone))
            return;
        edits.push_back(made);
        undos.push_back(undone);
        redos.push_back(redone);
        state.SetIterationTime(undone + redone);
    }
    const double made = median(edits) * 1000, undone = median(undos) * 1000, redone = median(redos) * 1000;
    if (events == 1000) {
        anchors()[name + "_undo"] = undone;
        anchors()[name + "_redo"] = redone;
    }
    state.counters["edit_freeze_ms"] = made;
    state.counters["undo_freeze_ms"] = undone;
    state.counters["redo_freeze_ms"] = redone;
    if (anchors().count(name + "_undo")) {
        const double scale = events / 1000.0;
        state.counters["undo_vs_linear"] = undone / (scale * anchors()[name + "_undo"] + 20);
        state.counters["redo_vs_linear"] = redone / (scale * anchors()[name + "_redo"] + 20);
    }
}

/// A Transpose by 1.5 of every event of the sequence, run as the Functions menu runs it.
void BM_WindowTransposeUndoRedo(benchmark::State &state)
{
    if (!TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("Transpose")))
        TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Transpose>());
    measureEditUndoRedo(state, "transpose",
        [](TesselDocument &document) {
            return document.functions().runFunction(
                QStringLiteral("Transpose"), {{TCKey("transposeFactor"), TCValue(1.5)}}, {});
        },
        {false, u"frequency", [](double before) { return before * 1.5; }});
}
BENCHMARK(BM_WindowTransposeUndoRedo)
    ->Arg(1000)
    ->Arg(25000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

/// The duration of every selected event set to 0.4 as the inspector's row for several sets it.
void BM_WindowInspectorEditUndoRedo(benchmark::State &state)
{
    measureEditUndoRedo(state, "inspector",
        [](TesselDocument &document) {
            document.inspector().setParameterForSelection(QStringLiteral("duration"), QStringLiteral("0.4"));
            return QFuture<void>(QtFuture::makeReadyFuture());
        },
        {true, u"duration", [](double) { return 0.4; }});
}
BENCHMARK(BM_WindowInspectorEditUndoRedo)
    ->Arg(1000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

/// Pieces large in one direction opened through the real window: until the window shows the active
/// canvas with its cards (`shown_s`), then until the main thread answers again (`then_blocked_ms`).
void BM_WindowOpenLarge(benchmark::State &state)
{
    const int strips = int(state.range(0));
    const int layers = int(state.range(1));
    const int nameLength = int(state.range(2));
    const TimelineStripsShape shape{
        strips, layers, 10, 120, 3, false, [](int, int, int e) { return TimelineEventPlace{e * 0.25, 0.2, -30}; }};
    std::optional<QString> name;
    if (nameLength > 0) {
        name = QString(nameLength, u'a');
        for (qsizetype i = 7; i < name->size(); i += 8)
            (*name)[i] = u' ';
    }
    std::vector<double> shown, after;
    for (auto _ : state) {
        OpenPiece piece(shape, 5, name);
        if (!piece.isOpen()) {
            state.SkipWithError("the piece did not open in its window");
            return;
        }
        shown.push_back(piece.shownAfter);
        after.push_back(blocked([] { }));
        state.SetIterationTime(piece.shownAfter);
    }
    state.counters["shown_s"] = median(shown);
    state.counters["then_blocked_ms"] = median(after) * 1000;
}
BENCHMARK(BM_WindowOpenLarge)
    ->ArgNames({"strips", "layers", "name"})
    ->Args({1, 1, 0})
    ->Args({1, 500, 0})
    ->Args({500, 1, 0})
    ->Args({1, 1, 1 << 20})
    ->Args({1, 1, 10 << 20})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

/// Lets the event loop wait out `span` with nothing sent: a notch's deferred work, if any, runs then.
void settle(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Vertical wheel notches over the strips of a piece of `range(0)` strips of 1,000 events: 12 down
/// from the top, then 12 back up, with the pointer over the middle of the strips. Each notch timed
/// until the window answers again (`notch_ms`, its median; `notch_p95_ms`), and the main thread's
/// CPU time from the notch through 40 ms after it (`notch_cpu_ms`), so work a notch defers counts
/// too. One strip (nothing to scroll) is the anchor.
void BM_WindowWheelNotch(benchmark::State &state)
{
    const int strips = int(state.range(0));
    OpenPiece piece(strips, 1000);
    if (!piece.isOpen()) {
        state.SkipWithError("the piece did not open in its window");
        return;
    }
    auto *scroll = piece.window->findChild<QScrollArea *>(QStringLiteral("stripsScroll"));
    if (!scroll) {
        state.SkipWithError("no strips scroll area");
        return;
    }
    QScrollBar *bar = scroll->verticalScrollBar();
    QWidget *viewport = scroll->viewport();
    const QPoint at = viewport->mapTo(piece.window, viewport->rect().center());
    bar->setValue(0);
    quiet();
    std::vector<double> notches, cpus;
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < 24; ++i) {
            const bool down = i < 12;
            const int before = bar->value();
            double notch = 0;
            const double cpu = cpuTimed([&] {
                notch = blocked([&] { sendWheelNotch(piece.window, at, down); });
                settle(std::chrono::milliseconds(40));
            });
            const bool moved = down ? bar->value() > before : bar->value() < before;
            if (moved != (bar->maximum() > 0)) {
                state.SkipWithError("the notch did not scroll the strips as it should");
                return;
            }
            notches.push_back(notch);
            cpus.push_back(cpu);
            total += notch;
        }
        state.SetIterationTime(total);
    }
    const double notch = median(notches) * 1000;
    if (strips == 1)
        anchors()["wheel_notch"] = notch;
    state.counters["notch_ms"] = notch;
    state.counters["notch_p95_ms"] = percentile(notches, 0.95) * 1000;
    state.counters["notch_cpu_ms"] = median(cpus) * 1000;
    if (anchors().count("wheel_notch"))
        state.counters["notch_vs_1_strip"] = notch / anchors()["wheel_notch"];
}
// One strip first: it is the anchor of 64.
BENCHMARK(BM_WindowWheelNotch)->Arg(1)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

/// The longest turn of the event loop from `work` until `settled` holds and 300 ms pass, as
/// `longestTurn` has it, and the seconds until `settled` first held (`reached`; -1 if never).
double longestTurnUntil(const std::function<void()> &work, const std::function<bool()> &settled, double &reached)
{
    const auto started = std::chrono::steady_clock::now();
    const auto since = [&started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    reached = -1;
    double longest = timed([&] {
        work();
        QCoreApplication::processEvents();
    });
    const auto deadline = started + std::chrono::seconds(120);
    auto calmSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        if (reached < 0 && settled())
            reached = since();
        longest = std::max(longest, timed([] { QCoreApplication::processEvents(); }));
        const auto now = std::chrono::steady_clock::now();
        if (!settled())
            calmSince = now;
        else if (reached < 0)
            reached = since();
        else if (now - calmSince > std::chrono::milliseconds(300))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
}

/// Seconds python3's plistlib takes to read the file at `path` (the best of two, timed inside
/// python); -1 if it fails.
double plistlibSeconds(const QString &path)
{
    static const std::string script
        = std::string(plistlibTimingPrelude) + "print('loads', best(lambda: plistlib.loads(open(sys.argv[1], 'rb').read())))\n";
    const std::map<std::string, double> timings = pythonTimings(QString::fromStdString(script), {path});
    const auto found = timings.find("loads");
    return found != timings.end() ? found->second : -1;
}

/// A piece of `range(0)` strips of `range(1)` events, closed once opened and opened again through
/// `OneDocument::open` with nothing else open: the longest turn until the window shows its cards
/// and settles (`open_freeze_ms`) and when it showed them (`shown_ms`). Then an edit of two events'
/// duration, as the inspector makes it, and the window's Save: its longest turn (`save_freeze_ms`).
/// python3's plistlib reads the same file in the same run (`plistlib_ms`, `shown_vs_plistlib`);
/// `first_shown_ms` is the piece's first open in the benchmark's own windows, as `OpenPiece` times it.
void BM_WindowOpenSave(benchmark::State &state)
{
    const int strips = int(state.range(0));
    const int events = int(state.range(1));
    OpenPiece piece(strips, events);
    if (!piece.isOpen()) {
        state.SkipWithError("the piece did not open in its window");
        return;
    }
    const double firstShown = piece.shownAfter;
    const QString path = piece.window->record()->path().value_or(QString());
    std::vector<double> opens, shows, saves, readings;
    int edits = 0;
    for (auto _ : state) {
        piece.window->undoManager().removeAllActions();
        piece.controller->close(*piece.window->record());
        piece.window = nullptr;
        piece.canvas = nullptr;
        quiet();
        double shown = -1;
        const double open
            = longestTurnUntil([&] { piece.one->open(path); }, [&] { return piece.takeShownWindow(); }, shown);
        if (!piece.isOpen() || shown < 0) {
            state.SkipWithError("the piece did not open again in its window");
            return;
        }
        quiet();
        TesselDocument &document = piece.document();
        const TesselObjectList &sequence = document.canvas().editedSequence()->subObjects();
        document.strips().setSelection({sequence[0]->uuid(), sequence[1]->uuid()});
        quiet();
        document.inspector().setParameterForSelection(
            QStringLiteral("duration"), ++edits % 2 ? QStringLiteral("0.3") : QStringLiteral("0.2"));
        quiet();
        DocumentRecord *record = piece.window->record();
        if (!record->isEdited()) {
            state.SkipWithError("the edit did not change the document");
            return;
        }
        const double save = longestTurn([&] { piece.action("saveAction")->trigger(); },
            [&] { return !record->isEdited() && !piece.one->isRequestRunning(); });
        if (record->isEdited()) {
            state.SkipWithError("the save did not finish");
            return;
        }
        quiet();
        opens.push_back(open);
        shows.push_back(shown);
        saves.push_back(save);
        readings.push_back(plistlibSeconds(path));
        state.SetIterationTime(open + save);
    }
    const double plistlib = median(readings);
    state.counters["open_freeze_ms"] = median(opens) * 1000;
    state.counters["shown_ms"] = median(shows) * 1000;
    state.counters["save_freeze_ms"] = median(saves) * 1000;
    state.counters["plistlib_ms"] = plistlib * 1000;
    state.counters["shown_vs_plistlib"] = plistlib > 0 ? median(shows) / plistlib : 0;
    state.counters["first_shown_ms"] = firstShown * 1000;
}
BENCHMARK(BM_WindowOpenSave)
    ->ArgNames({"strips", "events"})
    ->Args({1, 1000})
    ->Args({64, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
