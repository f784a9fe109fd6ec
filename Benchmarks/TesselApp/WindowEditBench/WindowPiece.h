#pragma once

// A piece open in the application's real document window, for the benchmarks that edit, play,
// open and save through it.

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/MainWindow/Views/DocumentWindow.h"
#include "TesselApp/MainWindow/Views/DocumentWindows.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/OneDocument.h"
#include "TesselApp/Shell/Views/DocumentLoadingGate.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/Views/TimelinePaneView.h"

#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselUserDefaults.h>

#include <Container/ContainerView.h>

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include "BenchmarkTiming.h"
#include "TimelineStrips.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace WindowBench {

/// Lets timers that coalesce work (tens of milliseconds) fire before the next measure.
inline void quiet(std::chrono::milliseconds span = std::chrono::milliseconds(300))
{
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

/// The longest single turn of the event loop from `work` until `settled` holds and 300 ms pass:
/// the freeze a ping sent at the worst moment meets, with the work deferred to later turns. The work
/// runs inside a turn, as a key or a menu item's does, so what it asks for comes at the turns after.
inline double longestTurn(const std::function<void()> &work, const std::function<bool()> &settled = {})
{
    bool done = false;
    QTimer::singleShot(0, qApp, [&] {
        work();
        done = true;
    });
    double longest = 0;
    while (!done)
        longest = std::max(longest, timed([] { QCoreApplication::processEvents(); }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto calmSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        longest = std::max(longest, timed([] { QCoreApplication::processEvents(); }));
        const auto now = std::chrono::steady_clock::now();
        if (settled && !settled())
            calmSince = now;
        else if (now - calmSince > std::chrono::milliseconds(300))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
}

inline double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))];
}

inline double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

/// The application's windows over a defaults file of their own, with a piece of `shape` (given to
/// `prepare` before it is written) open in its window once the active canvas shows more than `cards`
/// cards. `shownAfter` is how long the window took to get there.
class WindowPiece
{
public:
    WindowPiece(const TimelineStripsShape &shape, int cards,
        const std::function<void(TesselDocument &)> &prepare = {})
        : m_cards(cards)
    {
        m_defaults = TesselUserDefaults::redirectStandardToSuite(m_folder.filePath(QStringLiteral("defaults.plist")));
        windows = std::make_unique<DocumentWindows>();
        controller = std::make_unique<DocumentController>(*windows);
        one = std::make_unique<OneDocument>(*controller);
        windows->setOneDocument(one.get());
        const QString path = m_folder.filePath(QStringLiteral("Piece.tessel"));
        {
            TesselDocument made;
            fillTimelineStrips(made, shape);
            made.viewState().pixelsPerSecond = 100;
            if (prepare)
                prepare(made);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(made.snapshot(std::nullopt).value_or(QByteArray())) <= 0)
                return;
        }
        const auto started = std::chrono::steady_clock::now();
        one->open(path);
        const auto deadline = started + std::chrono::seconds(300);
        while (std::chrono::steady_clock::now() < deadline && !takeShownWindow())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        shownAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        quiet();
    }
    ~WindowPiece()
    {
        if (window)
            window->undoManager().removeAllActions();
        one.reset();
        controller.reset();
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TesselUserDefaults::setStandard(nullptr);
    }
    WindowPiece(const WindowPiece &) = delete;
    WindowPiece &operator=(const WindowPiece &) = delete;

    /// Whether the one window is shown, hydrated and its active canvas shows the piece's cards;
    /// then `window` and `canvas` are those.
    bool takeShownWindow()
    {
        window = nullptr;
        canvas = nullptr;
        const QList<DocumentWindow *> all = windows->windows();
        DocumentWindow *shown = all.size() == 1 ? all.first() : nullptr;
        if (!shown || !shown->isVisible() || !shown->loadingGate().isHydrated() || one->isRequestRunning())
            return false;
        shown->resize(1600, 900);
        ContainerView *active = shown->timeline().activeCanvas();
        if (!active || !active->isVisible() || active->width() <= 600 || qsizetype(active->inputs().events.size()) <= m_cards)
            return false;
        window = shown;
        canvas = active;
        return true;
    }
    bool isOpen() const { return canvas != nullptr; }
    TesselDocument &document() const { return window->record()->document(); }
    /// Selects every event of the sequence the active canvas edits.
    void selectEveryEditedEvent() const
    {
        QSet<QString> all;
        for (const TesselObjectPtr &event : document().canvas().editedSequence()->subObjects())
            all.insert(event->uuid());
        document().strips().setSelection(all);
    }
    QAction *action(const char *name) const { return window->findChild<QAction *>(QLatin1String(name)); }

    /// The centre of the card of the event that starts at `start` seconds.
    QPoint card(double start) const
    {
        const ContainerInputs &inputs = canvas->inputs();
        for (const ContainerEvent &event : inputs.events)
            if (std::abs(event.start - start) < 1e-9)
                return inputs.geometry.rect(event, inputs.config.barHeight + 1, false).center().toPoint();
        return {};
    }
    void send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) const
    {
        QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QApplication::sendEvent(canvas, &event);
    }

    DocumentWindow *window = nullptr;
    ContainerView *canvas = nullptr;
    double shownAfter = 0;
    std::unique_ptr<DocumentWindows> windows;
    std::unique_ptr<DocumentController> controller;
    std::unique_ptr<OneDocument> one;

private:
    QTemporaryDir m_folder;
    std::shared_ptr<TesselUserDefaults> m_defaults;
    qsizetype m_cards = 0;
};

} // namespace WindowBench
