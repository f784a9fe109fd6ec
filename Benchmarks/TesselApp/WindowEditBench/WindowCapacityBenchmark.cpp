// Pieces of many strips and a strip of many layers through the real document window: the longest the
// main thread is held (a thread of its own asks it for an answer every millisecond, as a second
// socket connection's `app.mainPing` does) from the open until every strip has its view, through a
// scroll to the bottom and back, one edit (a strip added) and from the close until the last view is
// gone. The piece of one strip of one layer in the same run is the anchor.
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/MainWindow/Views/DocumentWindow.h"
#include "TesselApp/MainWindow/Views/DocumentWindows.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/OneDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/Views/TimelinePaneView.h"

#include <Strips/StripView.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "TimelineStrips.h"
#include "WindowPiece.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace {

/// The longest wait of a call queued to the main thread, asked again as soon as it is answered.
class MainThreadGaps
{
public:
    MainThreadGaps()
        : m_thread([this] {
            while (!m_stopping) {
                std::atomic<bool> answered = false;
                const auto asked = std::chrono::steady_clock::now();
                QMetaObject::invokeMethod(
                    qApp, [&answered] { answered = true; }, Qt::QueuedConnection);
                while (!answered && !m_stopping)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                if (!answered) {
                    // The call is still queued: it must not outlive this frame.
                    while (!answered)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
                if (waited > m_longest)
                    m_longest = waited;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            m_finished = true;
        })
    { }
    ~MainThreadGaps() { stop(); }
    /// Stops asking (the main thread keeps turning meanwhile) and answers the longest wait.
    double stop()
    {
        m_stopping = true;
        while (m_thread.joinable() && !m_joined) {
            QCoreApplication::processEvents();
            if (m_finished) {
                m_thread.join();
                m_joined = true;
            }
        }
        return m_longest;
    }

private:
    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_finished = false;
    bool m_joined = false;
    std::atomic<double> m_longest = 0;
    std::thread m_thread;
};

/// Turns the event loop until `done` holds, then 300 ms more.
bool turnUntil(const std::function<bool()> &done, std::chrono::seconds patience = std::chrono::seconds(300))
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    WindowBench::quiet();
    return true;
}

std::map<std::string, double> &anchor()
{
    static std::map<std::string, double> measured;
    return measured;
}

void BM_WindowManyStrips(benchmark::State &state)
{
    const int strips = int(state.range(0));
    const int layers = int(state.range(1));
    // The window the fixture opens first holds one strip; the piece measured is opened after it.
    WindowBench::WindowPiece piece({1, 1, 2, 120, 3, false,
                                       [](int, int, int e) {
                                           return TimelineEventPlace{e * 0.5, 0.3, -30};
                                       }},
        0);
    if (!piece.isOpen()) {
        state.SkipWithError("the anchor piece did not open");
        return;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Many.tessel"));
    {
        TesselDocument made;
        fillTimelineStrips(made, {strips, layers, 2, 120, 3, false, [](int, int, int e) {
                                      return TimelineEventPlace{e * 0.5, 0.3, -30};
                                  }});
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(made.snapshot(std::nullopt).value_or(QByteArray())) <= 0) {
            state.SkipWithError("the piece could not be written");
            return;
        }
    }
    piece.controller->close(*piece.window->record());
    // The closed window goes: the piece must not reach into it when it ends.
    piece.window = nullptr;
    turnUntil([&] { return piece.windows->windows().isEmpty(); });
    double open = 0, scroll = 0, edit = 0, close = 0, shown = 0;
    for (auto _ : state) {
        DocumentWindow *window = nullptr;
        const auto started = std::chrono::steady_clock::now();
        {
            MainThreadGaps gaps;
            piece.one->open(path);
            const bool made = turnUntil([&] {
                const QList<DocumentWindow *> all = piece.windows->windows();
                window = all.size() == 1 && all.first()->isVisible() ? all.first() : nullptr;
                return window && window->timeline().stripViews().size() == strips;
            });
            shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            open = gaps.stop();
            if (!made) {
                state.SkipWithError("the strips did not all come up");
                return;
            }
        }
        {
            MainThreadGaps gaps;
            auto *area = window->findChild<QScrollArea *>(QStringLiteral("stripsScroll"));
            QScrollBar *bar = area->verticalScrollBar();
            bar->setValue(bar->maximum());
            WindowBench::quiet();
            bar->setValue(0);
            WindowBench::quiet();
            scroll = gaps.stop();
        }
        {
            MainThreadGaps gaps;
            TesselDocument &document = window->record()->document();
            const qsizetype before = document.strips().strips().size();
            window->findChild<QAction *>(QStringLiteral("addStripAction"))->trigger();
            turnUntil([&] { return window->timeline().stripViews().size() == before + 1; });
            edit = gaps.stop();
        }
        {
            MainThreadGaps gaps;
            window->undoManager().removeAllActions();
            // The views go from the last; the first is the last to go.
            const QPointer<StripView> first = window->timeline().stripViews().first();
            piece.controller->close(*window->record());
            turnUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return piece.windows->windows().isEmpty() && first.isNull();
            });
            close = gaps.stop();
        }
        state.SetIterationTime(open + close);
    }
    if (strips == 1 && layers == 1) {
        anchor()["open"] = open;
        anchor()["close"] = close;
    }
    state.counters["open_gap_ms"] = open * 1000;
    state.counters["all_shown_s"] = shown;
    state.counters["scroll_gap_ms"] = scroll * 1000;
    state.counters["edit_gap_ms"] = edit * 1000;
    state.counters["close_gap_ms"] = close * 1000;
    if (anchor().count("open")) {
        state.counters["anchor_open_gap_ms"] = anchor()["open"] * 1000;
        state.counters["anchor_close_gap_ms"] = anchor()["close"] * 1000;
    }
    state.counters["target_ms"] = strips >= 10000 ? 500 : 100;
}
// One strip of one layer first: the anchor of the others.
BENCHMARK(BM_WindowManyStrips)
    ->ArgNames({"strips", "layers"})
    ->Args({1, 1})
    ->Args({500, 1})
    ->Args({2000, 1})
    ->Args({10000, 1})
    ->Args({1, 1000})
    ->Args({1, 5000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
