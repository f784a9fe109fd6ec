// The timeline pane as a composer meets it, under Xvfb: three strips over one ruler and scroll
// bar, the controls toggle, the time zoom, wheel and ruler gestures, the key monitor, the strip
// removal question, pool drops, the transport bar, and what the cursor repaints while playing.
#include "TesselTestSupport.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Shell/Views/TesselSelfHandlingWindows.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/TimelinePlaybackTarget.h"
#include "TesselApp/Timeline/Views/AlignedRulerOverlay.h"
#include "TesselApp/Timeline/Views/LayerContentView.h"
#include "TesselApp/Timeline/Views/StripContentView.h"
#include "TesselApp/Timeline/Views/TimelineKeyMonitor.h"
#include "TesselApp/Timeline/Views/TimelineOverlays.h"
#include "TesselApp/Timeline/Views/TimelinePaneView.h"
#include "TesselApp/Timeline/Views/TimelineTransportBar.h"
#include "TesselApp/Timeline/Views/TransportBarLayout.h"
#include "TesselApp/Timeline/Views/TransportButton.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCUndoManager.h>

#include <Container/ContainerView.h>
#include <Controls/TesselButton.h>
#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselSymbolButton.h>
#include <Layout/NextTurn.h>
#include <Pool/PoolDragTracker.h>
#include <Strips/StripView.h>
#include <Timeline/TimeRulerView.h>
#include <Timeline/TimeScrollBar.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QAction>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPaintEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

/// The document's run with a clock that follows the wall clock from where it started.
class WallClockPlayback : public TimelinePlaybackTarget
{
public:
    // The document is held by reference alone, so it must outlive this clock. Whether a run is on
    // is kept in the document's playback; this class keeps just the times.
    explicit WallClockPlayback(TesselDocument &document)
        : m_document(document)
    { }
    bool isPlaying() const override { return m_document.playback().isPlaying(); }
    // The start time and the timer are set before the flag turns on, because currentTime() reads
    // both as soon as isPlaying() is true. With the flag first, a reader told of the change could
    // see the former run's times.
    void startPlayback(double from) override
    {
        m_from = from;
        m_timer.start();
        m_document.playback().setIsPlaying(true);
    }
    void stopPlayback() override
    {
        // Read while the flag is still on: once it is off, currentTime() returns m_from itself and
        // the time played would be lost. A run started at 2 s and stopped 1.5 s later leaves 3.5
        // here. Stopping again changes nothing, since m_from is then set to itself.
        m_from = currentTime();
        m_document.playback().setIsPlaying(false);
    }
    double playbackStartTime() const override { return m_from; }
    // The timer counts whole milliseconds, and dividing by 1000.0 keeps the fraction: 250 ms into
    // a run from 2 s gives 2.25. A stopped clock rests at m_from.
    double currentTime() const override { return isPlaying() ? m_from + m_timer.elapsed() / 1000.0 : m_from; }
    double interpolatedCurrentTime() const override { return currentTime(); }
    void setVideoPreviewTime(double time) override { m_document.playback().setVideoPreviewTime(time); }
    // Each tap is taken whatever its arguments, and the count lets a test tell a key that reached
    // the target from one that was held back.
    bool tapEventDuringPlayback(double, double) override
    {
        ++taps;
        return true;
    }
    int taps = 0;

private:
    TesselDocument &m_document;
    QElapsedTimer m_timer;
    // Where the run began while playing, and where the clock rests while stopped.
    double m_from = 0;
};

/// Records the rectangles a widget is asked to paint.
class PaintRecorder : public QObject
{
public:
    // The filter makes the recorder see the widget's events before the widget does. Nothing is
    // owned either way, and Qt drops the filter when the recorder is destroyed.
    explicit PaintRecorder(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    // The bounding rectangle of each paint, in the coordinates of the top-level window, so that
    // paints of different widgets can be compared with one another.
    QList<QRect> rects;
    /// The rectangles of the painted regions.
    QList<QRect> parts;
    // Off until a test turns it on, so paints left over from showing and laying out the window are
    // not counted.
    bool recording = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (recording && watched == m_widget && event->type() == QEvent::Paint) {
            // A paint event speaks in the widget's own coordinates. With the widget at (200, 40)
            // in its window, a paint at (10, 0) is recorded at (210, 40).
            const QPoint origin = m_widget->mapTo(m_widget->window(), QPoint());
            rects << static_cast<QPaintEvent *>(event)->rect().translated(origin);
            // The bounding rectangle hides gaps: two hairlines 40 points apart are one wide
            // rectangle in rects, but can be two narrow ones here.
            for (const QRect &part : static_cast<QPaintEvent *>(event)->region())
                parts << part.translated(origin);
        }
        // False lets the event go on to the widget, which paints as it would without a recorder.
        return false;
    }

private:
    QWidget *m_widget;
};

// Member order matters. Members are destroyed from the last to the first, so the window, with the
// pane its layout put inside it, goes before the document the pane was built on, and the undo
// manager the document points to goes last.
class TimelinePaneViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        undo.setGroupsByEvent(false);
        document.undoManager = &undo;
        // Each strip is added, then named by the id that addStrip() returns, so ids()[0], [1] and
        // [2] are Bells, Drums and Voice from the top down.
        for (const char *name : {"Bells", "Drums", "Voice"})
            document.strips().renameStrip(document.strips().addStrip(), QString::fromLatin1(name));
        window.resize(1000, 700);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto target = std::make_unique<WallClockPlayback>(document);
        // The raw pointer is taken before the move below, which leaves the unique_ptr null.
        // Through it tests read the tap count; ownership goes to the pane.
        playback = target.get();
        pane = new TimelinePaneView(document, std::move(target));
        layout->addWidget(pane);
        window.show();
        // A fatal failure in SetUp skips the test body but still runs TearDown, which uses the
        // pane; the pane is therefore made before the first check that can fail.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The layout the show asked for: the panes' refreshes, then the layout requests they post.
        ASSERT_TRUE(TesselTest::waitUntil([] { return !NextTurn::anyWaiting(); }));
        // The posted layout requests are delivered first, then the paints and other events that
        // the new layout brings about, so each test starts from settled positions.
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    // The pane lets go of the document while both still exist, and the document's plain pointer to
    // the undo manager is cleared before either is destroyed.
    void TearDown() override
    {
        pane->detachDocument();
        document.undoManager = nullptr;
    }
    // A new list at each call, in the document's order. Loops that remove strips walk this copy
    // and not the list they are changing; an index into it must be looked up again after strips
    // are added, removed or moved.
    QList<QString> ids() const
    {
        QList<QString> out;
        for (const Strip &strip : document.strips().strips())
            out << strip.id;
        return out;
    }

    TCUndoManager undo;
    TesselDocument document;
    QWidget window;
    TimelinePaneView *pane = nullptr;
    WallClockPlayback *playback = nullptr;
};

// Renders the widget with its children, and the point is in the widget's own coordinates. An
// overlay shows up only if it lies inside the widget passed in, which is why the cursor and guide
// tests grab the whole strips area.
QColor pixel(QWidget *widget, QPoint at)
{
    return widget->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0);
}

} // namespace

TEST_F(TimelinePaneViewTest, StacksTheStripsOverOneAxisAndTogglesTheLayerControls)
{
    const QList<StripView *> views = pane->stripViews();
    // Fatal, because the lines below index the list up to 2.
    ASSERT_EQ(views.size(), 3);
    EXPECT_EQ(views[0]->shownTitle(), QStringLiteral("Bells"));
    EXPECT_EQ(views[2]->shownTitle(), QStringLiteral("Voice"));
    EXPECT_EQ(views[1]->height(), 264);
    EXPECT_LT(views[0]->y(), views[1]->y());
    EXPECT_EQ(pane->rulerRow()->height(), 22);
    EXPECT_EQ(pane->scrollRow()->height(), 22);
    EXPECT_EQ(pane->transportBar()->height(), 52);
    // The ruler starts where the strips' content starts.
    const double cw = pane->model().controlsWidth();
    EXPECT_EQ(pane->ruler()->x(), int(cw));
    EXPECT_EQ(pane->ruler()->timeGeometry(), pane->model().baseGeometry());
    ASSERT_TRUE(pane->content(ids()[0]));
    EXPECT_TRUE(views[0]->isAncestorOf(pane->content(ids()[0])));

    EXPECT_EQ(pane->controlsToggle()->toolTip(), QStringLiteral("Hide layer controls"));
    QTest::mouseClick(pane->controlsToggle(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(document.viewState().showStripControls);
    EXPECT_EQ(pane->controlsToggle()->toolTip(), QStringLiteral("Show layer controls"));
    // With the controls hidden, the toggle's own width is all that remains of their column, so the
    // ruler starts at 22 as well.
    EXPECT_EQ(pane->controlsToggle()->width(), 22);
    EXPECT_EQ(pane->ruler()->x(), 22);
    EXPECT_FALSE(pane->stripViews()[0]->inputs().showControls);
    QTest::mouseClick(pane->controlsToggle(), Qt::LeftButton);
    QTest::qWait(50);
    const QString artifacts
        = QDir(TesselTest::servicesDirectory()).absoluteFilePath(QStringLiteral("../test-artifacts"));
    // QPixmap's save() does not create folders, so the path is made first; mkpath() also succeeds
    // when the folder is already there.
    QDir().mkpath(artifacts);
    EXPECT_TRUE(window.grab().save(artifacts + QStringLiteral("/timeline-pane.png")));

    // The toolbar's zoom buttons.
    EXPECT_EQ(pane->zoomInAction()->toolTip(), QStringLiteral("Zoom in (time axis)"));
    EXPECT_EQ(pane->zoomOutAction()->toolTip(), QStringLiteral("Zoom out (time axis)"));
    pane->zoomInAction()->trigger();
    // One step up from the 40 points per second a new document starts with.
    EXPECT_DOUBLE_EQ(document.viewState().pixelsPerSecond, 60);
    // At 2 points per second the axis is at its lower end, so the zoom-out action has nowhere to
    // go and is disabled.
    pane->model().setPixelsPerSecond(2);
    EXPECT_FALSE(pane->zoomOutAction()->isEnabled());

    // No strips: nothing at all.
    for (const QString &id : ids())
        document.strips().removeStrip(id);
    QApplication::processEvents();
    EXPECT_FALSE(pane->rulerRow()->isVisible());
    EXPECT_FALSE(pane->transportBar()->isVisible());
    EXPECT_FALSE(pane->scrollRow()->isVisible());
}

// The strips column keeps each strip's height and place: every way a strip takes a new height moves
// the strips below it, and the body holds them all.
TEST_F(TimelinePaneViewTest, AStripsNewHeightMovesTheStripsBelowIt)
{
    // True when the first strip is at 0, each next one starts exactly where the one above ends,
    // and the body reaches the last one's lower edge. Heights of 264, 340 and 264 need tops at 0,
    // 264 and 604, and a body at least 868 high.
    const auto edgeToEdge = [&] {
        const QList<StripView *> views = pane->stripViews();
        if (views.isEmpty() || views.first()->y() != 0)
            return false;
        for (qsizetype i = 1; i < views.size(); ++i)
            if (views[i]->y() != views[i - 1]->y() + views[i - 1]->height())
                return false;
        const QWidget *body = pane->findChild<QWidget *>(QStringLiteral("stripsBody"));
        return body && body->height() >= views.last()->y() + views.last()->height();
    };
    // Ids are kept instead of indexes: the strip added at the end of the test takes index 0, and
    // this id must still name the former top strip.
    const QString top = ids()[0];
    const QString middle = ids()[1];
    // The steps build on one another and must keep their order. The resize back to 264 is a change
    // only because the drag before it ended at 380.
    const struct
    {
        const char *what;
        std::function<void()> edit;
        QString strip;
        int height;
    } cases[] = {
        {"a live drag of the middle strip's edge",
            [&] { pane->stripView(middle)->callbacks().onLiveResizeHeight(std::optional<double>(340)); }, middle, 340},
        {"the drag ended lower", [&] { pane->stripView(middle)->callbacks().onResizeHeight(380); }, middle, 380},
        {"the middle strip resized back by the document", [&] { document.strips().resizeStrip(middle, 264); }, middle,
            264},
        {"the top strip resized by the document", [&] { document.strips().resizeStrip(top, 300); }, top, 300},
    };
    for (const auto &step : cases) {
        step.edit();
        // Height and places are asked for together and waited for, as the layout may follow the
        // edit in a later turn.
        EXPECT_TRUE(TesselTest::waitUntil([&] {
            return pane->stripView(step.strip)->height() == step.height && edgeToEdge();
        })) << step.what << ": the strip is " << pane->stripView(step.strip)->height() << " high";
    }
    // A strip added above the others pushes them all down.
    document.strips().moveStrip(document.strips().addStrip(), 0);
    EXPECT_TRUE(TesselTest::waitUntil([&] { return pane->stripViews().size() == 4 && edgeToEdge(); }));
    // The views follow the document's order: the new strip's view comes first and the former top
    // strip's view has moved to second place.
    EXPECT_EQ(pane->stripViews().first(), pane->stripView(ids()[0]));
    EXPECT_EQ(pane->stripViews()[1], pane->stripView(top));
}

TEST_F(TimelinePaneViewTest, AFarScrollComesBackByTheBarOrJumpAndAStripAddedAtTheBottomIsScrolledIntoView)
{
    TimelinePaneModel &model = pane->model();
    // A billion seconds lies far past any content here, so both ways back are tried from a place
    // where the strips are out of sight.
    const auto farAway = [&] {
        model.setScrollSeconds(1e9);
        QApplication::processEvents();
    };
    farAway();
    TimeScrollBar *bar = pane->scrollBar();
    // Read after the far scroll, since the thumb's place and width depend on where the axis
    // stands. The press must land on the thumb's middle to take hold of it.
    const TimeScrollBarLayout far = bar->layout();
    EXPECT_GT(far.scrollRange, 0) << "the thumb can move";
    const QPointF thumb(far.thumbLeft() + far.thumbWidth / 2, bar->height() / 2.0);
    // One lambda serves press, move and release. The buttons still held are passed separately
    // because, as in Qt's own events, a release no longer counts the button that was let go.
    const auto mouse = [bar](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, bar->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    mouse(QEvent::MouseButtonPress, thumb, Qt::LeftButton);
    // Moving left by the whole width of the bar overshoots its left end wherever the thumb stood,
    // so the scroll also has to stop at 0 and not go below it.
    mouse(QEvent::MouseMove, QPointF(thumb.x() - bar->width(), thumb.y()), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(0, thumb.y()), Qt::NoButton);
    EXPECT_TRUE(TesselTest::waitUntil([&] { return model.scrollSeconds() == 0; }, 5000))
        << "the thumb dragged to the left end: " << model.scrollSeconds();
    farAway();
    model.jumpToStart();
    // Checked without turning the event loop: the jump takes effect within the call, unlike the
    // drag above, which is waited for.
    EXPECT_EQ(model.scrollSeconds(), 0);
    EXPECT_EQ(model.playheadSeconds(), 0);

    // Strips enough to fill the window, then one more at the bottom.
    for (int i = 0; i < 8; ++i)
        document.strips().addStrip();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return pane->stripView(ids().last()) != nullptr; }));
    QScrollArea *scroll = pane->findChild<QScrollArea *>(QStringLiteral("stripsScroll"));
    ASSERT_NE(scroll, nullptr);
    // Back to the top first, so that the scroll position checked at the end can only come from the
    // strip added next and not from the eight before it.
    scroll->verticalScrollBar()->setValue(0);
    const QString added = document.strips().addStrip();
    // In view means that the strip's top left corner lies in the viewport and its lower edge is
    // not below it; a strip showing just its header does not count. The view is looked up at each
    // try because it may not exist yet.
    const auto shown = [&] {
        StripView *view = pane->stripView(added);
        if (view == nullptr || !view->isVisible())
            return false;
        const QRect inViewport(view->mapTo(scroll->viewport(), QPoint(0, 0)), view->size());
        return scroll->viewport()->rect().contains(inViewport.topLeft())
            && inViewport.bottom() <= scroll->viewport()->rect().bottom();
    };
    EXPECT_TRUE(TesselTest::waitUntil(shown, 5000)) << "the added strip is in view";
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
}

TEST_F(TimelinePaneViewTest, AThousandWheelEventsInOneTurnScrollOnceAndTheRulerPlacesThePlayhead)
{
    pane->model().setPixelsPerSecond(400);
    int writes = 0;
    // Connected after the zoom is set, so the count starts from the wheel events alone.
    QObject::connect(&pane->model(), &TimelinePaneModel::timeAxisChanged, [&] { ++writes; });
    QWidget *target = pane->content(ids()[1]);
    const QPoint local(50, 50);
    const QPoint global = target->mapToGlobal(local);
    for (int i = 0; i < 1000; ++i) {
        // Each event carries one point in its pixel delta and no angle delta, so a thousand of
        // them add up to 1000 points.
        QWheelEvent wheel(
            local, global, QPoint(-1, 0), QPoint(), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target->window()->windowHandle(), &wheel);
    }
    // sendEvent() returns after delivery, so all the events have arrived by now. No write yet
    // means that their deltas are being gathered; the next turn applies the sum in one write.
    EXPECT_EQ(writes, 0);
    QApplication::processEvents();
    EXPECT_EQ(writes, 1);
    // 1000 points at 400 pt/s, within the 10 s of content.
    EXPECT_NEAR(pane->model().scrollSeconds(), std::min(2.5, pane->model().totalSeconds()), 1e-9);

    pane->model().setPixelsPerSecond(100);
    pane->model().setScrollSeconds(1);
    QTest::mouseClick(pane->ruler(), Qt::LeftButton, {}, QPoint(250, 10));
    // The view starts at 1 s and x = 250 is 2.5 s further at 100 points per second, so the click
    // lands on 3.5 s. The video preview goes to the same time.
    EXPECT_DOUBLE_EQ(pane->model().playheadSeconds(), 3.5);
    EXPECT_DOUBLE_EQ(document.playback().videoPreviewTime(), 3.5);
    // A click on the ruler gives the focus to the pane, not to the ruler.
    EXPECT_EQ(window.focusWidget(), pane);
    // A vertical drag zooms about its start and leaves the playhead.
    QTest::mousePress(pane->ruler(), Qt::LeftButton, {}, QPoint(200, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 55), pane->ruler()->mapToGlobal(QPointF(200, 55)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->ruler(), &move);
    QTest::mouseRelease(pane->ruler(), Qt::LeftButton, {}, QPoint(200, 55));
    // Fifty points down multiply the zoom by e: 100 becomes 271.83 points per second.
    EXPECT_NEAR(pane->model().pixelsPerSecond(), 271.83, 0.01);
    // The press at x = 200 was over 1 + 200 / 100 = 3 s. For that time to stay under x = 200 at
    // the new zoom, the view must start at 3 - 0.736, about 2.264 s.
    EXPECT_NEAR(pane->model().scrollSeconds(), 3 - 200 / 271.828, 0.001);
    EXPECT_DOUBLE_EQ(pane->model().playheadSeconds(), 3.5);

    // A horizontal scroll step leaves the strip headers as they are: nothing in them repaints.
    QApplication::processEvents();
    // Held by unique_ptr because a QObject can be neither copied nor moved, which a growing vector
    // would need.
    std::vector<std::unique_ptr<PaintRecorder>> headerPaints;
    for (QWidget *header : pane->findChildren<QWidget *>(QStringLiteral("stripHeader"))) {
        headerPaints.push_back(std::make_unique<PaintRecorder>(header));
        for (QWidget *inside : header->findChildren<QWidget *>())
            headerPaints.push_back(std::make_unique<PaintRecorder>(inside));
    }
    // Three headers alone would give three recorders. More than that proves the widgets inside
    // them were found too, so the check below cannot pass for want of anything to watch.
    ASSERT_GT(headerPaints.size(), 3U);
    for (auto &recorder : headerPaints)
        recorder->recording = true;
    // Scrolls to 1.25, 1.5 and 1.75 s, with the events run after each so that every step gets a
    // chance to paint.
    for (int step = 1; step <= 3; ++step) {
        pane->model().setScrollSeconds(1 + step * 0.25);
        QApplication::processEvents();
    }
    for (const auto &recorder : headerPaints)
        EXPECT_TRUE(recorder->rects.isEmpty()) << recorder->rects.first().x() << "," << recorder->rects.first().y();
}

// The mouse's pinch: Ctrl with the wheel over the strips or the ruler zooms the time axis about the
// pointer, Ctrl+Shift zooms the value window under it, and a touchpad's pinch still zooms.
TEST_F(TimelinePaneViewTest, CtrlWheelZoomsTimeAboutThePointerAsThePinchDoes)
{
    int valueWindowChanges = 0;
    // Counts changes of the value window, so a case can show that Ctrl alone leaves it untouched
    // and that adding Shift moves it.
    QObject::connect(&pane->model(), &TimelinePaneModel::valueWindowChanged, [&] { ++valueWindowChanges; });
    // One wheel notch is 120 in Qt's angle delta. The events are run after sending because wheel
    // input is applied in a later turn.
    const auto wheel = [](QWidget *target, QPoint local, int notches, Qt::KeyboardModifiers modifiers) {
        // The window finds the widget under the point, as it does for the server's events.
        QWheelEvent event(target->mapTo(target->window(), local), target->mapToGlobal(local), QPoint(),
            QPoint(0, 120 * notches), Qt::NoButton,
            modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target->window()->windowHandle(), &event);
        QApplication::processEvents();
    };
    const struct
    {
        const char *what;
        QWidget *target;
        int notches;
        Qt::KeyboardModifiers modifiers;
        double pixelsPerSecond;
        bool valueWindow;
    } cases[] = {
        {"Ctrl+wheel up over a strip", pane->content(ids()[1]), 1, Qt::ControlModifier, 110, false},
        {"Ctrl+wheel down over the ruler", pane->ruler(), -1, Qt::ControlModifier, 90, false},
        {"Ctrl+Shift+wheel over a strip", pane->content(ids()[0]), 1, Qt::ControlModifier | Qt::ShiftModifier, 100,
            true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Zoom and scroll are put back for each case, so the factors do not multiply from one case
        // to the next.
        pane->model().setPixelsPerSecond(100);
        pane->model().setScrollSeconds(1);
        valueWindowChanges = 0;
        const QPoint local(150, 12);
        // The time under the pointer, 1 + 150 / 100 = 2.5 s, has to survive the zoom. At 110
        // points per second the view must then start at 2.5 - 150 / 110, about 1.136 s; at 90, at
        // about 0.833 s. The same x serves for strips and ruler, since both start where the
        // controls end.
        const double atPointer = pane->model().scrollSeconds() + local.x() / pane->model().pixelsPerSecond();
        wheel(c.target, local, c.notches, c.modifiers);
        EXPECT_NEAR(pane->model().pixelsPerSecond(), c.pixelsPerSecond, 1e-9);
        EXPECT_NEAR(pane->model().scrollSeconds() + local.x() / pane->model().pixelsPerSecond(), atPointer, 1e-9);
        EXPECT_EQ(valueWindowChanges > 0, c.valueWindow);
    }

    pane->model().setPixelsPerSecond(100);
    QWidget *target = pane->content(ids()[1]);
    const QPoint local(150, 12);
    const QPoint inWindow = target->mapTo(target->window(), local);
    // A pinch value of 0.5 scales by 1 + 0.5, which takes 100 points per second to 150.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, inWindow, inWindow,
        target->mapToGlobal(local), 0.5, QPointF(), 0);
    QApplication::sendEvent(target->window()->windowHandle(), &pinch);
    QApplication::processEvents();
    EXPECT_NEAR(pane->model().pixelsPerSecond(), 150, 1e-9);
}

TEST_F(TimelinePaneViewTest, SpaceTogglesPlaybackUnlessTextOrAWindowOfItsOwnWantsIt)
{
    QWindow *handle = window.windowHandle();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(handle, Qt::Key_Space);
    EXPECT_TRUE(document.playback().isPlaying());
    EXPECT_TRUE(pane->isCursorTimerRunning());
    EXPECT_TRUE(pane->transportBar()->isTimeRefreshRunning());
    EXPECT_EQ(pane->transportBar()->playButton()->symbol(), QStringLiteral("stop.fill"));
    QTest::keyClick(handle, Qt::Key_Return);
    EXPECT_EQ(playback->taps, 1);
    QTest::keyClick(handle, Qt::Key_Return, Qt::ShiftModifier);
    // Return counts as a tap only without Shift, while Space with Shift still stops the run.
    EXPECT_EQ(playback->taps, 1);
    QTest::keyClick(handle, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_FALSE(document.playback().isPlaying());
    EXPECT_FALSE(pane->isCursorTimerRunning());
    // The same key as before, now with playback stopped: the count stays at 1, so taps are passed
    // on only during a run.
    QTest::keyClick(handle, Qt::Key_Return);
    EXPECT_EQ(playback->taps, 1);

    // Typing into a line edit of the same window.
    auto *field = new QLineEdit(&window);
    field->show();
    field->setFocus();
    QApplication::processEvents();
    QTest::keyClick(handle, Qt::Key_Space);
    EXPECT_FALSE(document.playback().isPlaying());
    EXPECT_EQ(field->text(), QStringLiteral(" "));
    // Deleted before going on, so that no text field in the window holds the focus and takes the
    // keys sent later.
    delete field;

    // A window that handles its own keys, then a sheet.
    QWidget own;
    own.resize(200, 100);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    // While the window is registered, Space leaves playback alone; once it is removed, the same
    // key in the same window starts it. The pair shows that the registration makes the difference.
    TesselSelfHandlingWindows::add(&own);
    QTest::keyClick(own.windowHandle(), Qt::Key_Space);
    EXPECT_FALSE(document.playback().isPlaying());
    TesselSelfHandlingWindows::remove(&own);
    QTest::keyClick(own.windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(document.playback().isPlaying());

    // A window-modal dialog whose parent is the test window. Both the dialog and the window it
    // blocks count as having a sheet; the unrelated window does not.
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(TimelineKeyMonitor::isOrHasSheet(&window));
    EXPECT_TRUE(TimelineKeyMonitor::isOrHasSheet(&sheet));
    EXPECT_FALSE(TimelineKeyMonitor::isOrHasSheet(&own));
    QTest::keyClick(sheet.windowHandle(), Qt::Key_Return);
    // Playback has been running since the Space above, so only the sheet can be what kept this
    // Return from counting as a tap.
    EXPECT_EQ(playback->taps, 1);
    sheet.close();

    // The jump key while the pane has the focus.
    pane->model().setScrollSeconds(0);
    // W is tried while the run is still on, with the pane focused: it both stops playback and puts
    // the playhead at 0.
    pane->setFocus();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(handle, Qt::Key_W);
    EXPECT_FALSE(document.playback().isPlaying());
    EXPECT_DOUBLE_EQ(pane->model().playheadSeconds(), 0);
    pane->hide();
    EXPECT_FALSE(pane->keyMonitor().isInstalled());
}

TEST_F(TimelinePaneViewTest, RemovingAStripAsksFirstAndAPoolObjectDroppedOnAStripLoads)
{
    const QString first = ids()[0];
    QTest::mouseClick(pane->stripView(first)->removeStripButton(), Qt::LeftButton);
    QMessageBox *box = pane->removalBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Remove \"Bells\"?"));
    EXPECT_EQ(box->informativeText(),
        QStringLiteral("This removes every layer in the strip. The objects loaded into them stay in the document."));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // The click has only asked; the strip stays until the box's own button is pressed.
    EXPECT_EQ(document.strips().strips().size(), 3);
    box->findChild<QPushButton *>(QStringLiteral("removeStripButton"))->click();
    QApplication::processEvents();
    EXPECT_EQ(document.strips().strips().size(), 2);
    EXPECT_FALSE(pane->model().stripPendingRemoval());
    EXPECT_EQ(pane->stripViews().size(), 2);

    // The pool's drag ends over the second strip's content: the object loads into it.
    TesselObjectPtr sequence = TesselObject::make<TesselObject>();
    sequence->setValueForKey(TCValue(QStringLiteral("Tune")), TCKey("name"));
    document.model().objects().push_back(sequence);
    // The object was pushed straight into the model's list, so the index is reset before anything
    // looks it up by its id.
    document.resetObjectIndex();
    // Read after the removal: index 1 is now the strip that was third.
    const QString second = ids()[1];
    QTest::qWait(50);
    QWidget *content = pane->content(second);
    const QPointF screen = content->mapToGlobal(QPointF(content->width() / 2.0, content->height() / 2.0));
    EXPECT_EQ(pane->dropTargetAt(screen), StripDropTarget::strip(second));
    // Over the strip's first layer row the hover names that layer.
    const QString layerID = document.strips().strip(second)->layers.first().id;
    QWidget *cell = pane->stripView(second)->cell(layerID);
    ASSERT_TRUE(cell);
    const QPointF overCell = cell->mapToGlobal(QPointF(cell->width() / 2.0, cell->height() / 2.0));
    EXPECT_EQ(pane->dropTargetAt(overCell), StripDropTarget::layer(second, layerID));
    PoolDragTracker::shared().moved(sequence->uuid(), overCell, &window);
    // Compared with the document's own answer instead of a plain true, so the highlight has to
    // agree with what a drop there would be allowed to do.
    EXPECT_EQ(pane->stripView(second)->poolDropHighlights(layerID),
        document.strips().acceptsPoolDrop(sequence->uuid(), second, layerID));
    PoolDragTracker::shared().moved(sequence->uuid(), screen, &window);
    // The pointer moved from the layer's cell to the strip's content, and the cell must give up
    // its highlight.
    EXPECT_FALSE(pane->stripView(second)->poolDropHighlights(layerID));
    PoolDragTracker::shared().ended(sequence->uuid(), screen, &window, false);
    const Strip *loaded = document.strips().strip(second);
    ASSERT_TRUE(loaded);
    // The drop was on the strip as a whole, so the object may be in any of its layers, and all of
    // them are searched.
    bool found = false;
    for (const StripLayer &layer : loaded->layers)
        found = found || layer.objectID == sequence->uuid();
    EXPECT_TRUE(found);
    // Outside every strip nothing is a target.
    EXPECT_FALSE(pane->dropTargetAt(pane->transportBar()->mapToGlobal(QPointF(5, 5))));
}

TEST_F(TimelinePaneViewTest, DuringPlaybackOnlyTheCursorsOldAndNewRectanglesRepaint)
{
    QApplication::processEvents();
    ContainerView *canvas = nullptr;
    // The canvas is looked up anew at each try, because the layer views may not be there yet or
    // the canvas may still be hidden.
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        const QList<LayerContentView *> layers = pane->content(ids()[0])->layerViews();
        canvas = layers.isEmpty() ? nullptr : layers.first()->canvas();
        return canvas && canvas->isVisible();
    }));
    PaintRecorder cursorPaints(pane->cursorOverlay());
    PaintRecorder canvasPaints(canvas);
    // Lets paints still due from the setup pass before recording starts.
    QTest::qWait(100);
    cursorPaints.recording = canvasPaints.recording = true;
    pane->model().togglePlayback();
    // Two seconds of the run's own time, however long a loaded machine takes to play them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->model().cursorSeconds() >= 2.0; }, 30000));
    // Recording ends before playback is stopped, so what the stop itself repaints is left out. The
    // time reached is read before the stop as well.
    cursorPaints.recording = canvasPaints.recording = false;
    const double reached = pane->model().cursorSeconds();
    pane->model().togglePlayback();
    ASSERT_FALSE(cursorPaints.rects.isEmpty());
    // At 40 pt/s the cursor moves under a point per frame: two one-point bars side by side.
    const QPoint origin = pane->cursorOverlay()->mapTo(&window, QPoint());
    const double cw = pane->model().controlsWidth();
    // The columns the cursor can have crossed, with a few points to spare: after 2 s at 40 points
    // per second the band is 84 wide. The height is arbitrary, as the check below flattens each
    // rectangle to one row at the top and compares columns alone.
    const QRect band(origin.x() + int(cw) - 1, 0, int(reached * 40 + 4), 10000);
    for (const QList<QRect> *rects : {&cursorPaints.rects, &canvasPaints.rects})
        for (const QRect &rect : *rects) {
            EXPECT_LE(rect.width(), 6) << rect.x() << "," << rect.width();
            EXPECT_TRUE(band.contains(QRect(rect.x(), 0, rect.width(), 1))) << rect.x() << "," << rect.width();
        }
}

TEST_F(TimelinePaneViewTest, PixelsOfTheCursorAndOfAGuideLine)
{
    // At 40 points per second, x = 80 puts the playhead at 2 s, and the cursor is drawn 80 points
    // right of the controls.
    pane->model().rulerDragEnded({80, 5});
    QApplication::processEvents();
    const double cw = pane->model().controlsWidth();
    QWidget *area = pane->stripsArea();
    const int x = int(cw + 80);
    const QColor cursor = pixel(area, QPoint(x, 100));
    EXPECT_EQ(cursor, QColor(255, 149, 0));
    // Two points further right the cursor's colour is gone, which bounds the width of the bar.
    EXPECT_NE(pixel(area, QPoint(x + 2, 100)), QColor(255, 149, 0));

    // Taken at the guide's place before it is set, since the strip beneath has a colour of its own
    // and the line only darkens it.
    const QColor before = pixel(area, QPoint(int(cw) + 300, 100));
    pane->model().guideXTracker().set(300, std::nullopt);
    QApplication::processEvents();
    const QColor after = pixel(area, QPoint(int(cw) + 300, 100));
    EXPECT_NE(before, after);
    EXPECT_LT(after.lightness(), before.lightness());
    // The start label ends 2 points left of the line, at the top and at the bottom.
    const QList<GuideTimeLabelOverlay::Label> labels = pane->topGuideLabels()->labels();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_DOUBLE_EQ(labels[0].rect.right(), cw + 300 - 2);
    // 300 points at 40 per second are 7.5 s.
    EXPECT_EQ(labels[0].text, QStringLiteral("0:07.500"));
    EXPECT_EQ(pane->bottomGuideLabels()->labels().size(), 1);
    EXPECT_GT(pane->bottomGuideLabels()->y(), pane->topGuideLabels()->y());
    pane->model().guideXTracker().set(100, 130);
    const QList<GuideTimeLabelOverlay::Label> both = pane->topGuideLabels()->labels();
    const double w = GuideTimeLabelOverlay::durationLabelWidth(QStringLiteral("0.750"));
    // The guides are 30 points, or 0.75 s, apart. The duration gets a label of its own only if its
    // text and 4 points fit between the lines; otherwise the start and end labels are the only
    // two. The width depends on the font, so the expected count is worked out here.
    EXPECT_EQ(both.size(), 30 >= w + 4 ? 3 : 2);
    pane->model().guideXTracker().set(130, 100);
    // With the end left of the start there is no duration to show, and two labels remain.
    EXPECT_EQ(pane->topGuideLabels()->labels().size(), 2);
    pane->model().guideXTracker().set(-0.5, pane->model().contentWidth() + 0.5);
    EXPECT_EQ(pane->topGuideLabels()->labels().size(), 1);
}

// The guide overlay lies over every strip: what it repaints is painted again beneath it.
TEST_F(TimelinePaneViewTest, AGuideStepRepaintsTheBandsOfItsLinesAlone)
{
    QApplication::processEvents();
    const double cw = pane->model().controlsWidth();
    QWidget *area = pane->stripsArea();
    const QColor bare = pixel(area, QPoint(int(cw) + 300, 100));
    pane->model().guideXTracker().set(300, std::nullopt);
    QApplication::processEvents();
    // Made after the first guide has been painted, so only the step from 300 to 320 and 340 is
    // recorded.
    PaintRecorder paints(pane->guideLines());
    paints.recording = true;
    pane->model().guideXTracker().set(320, 340);
    QApplication::processEvents();
    paints.recording = false;
    ASSERT_FALSE(paints.parts.isEmpty());
    // The hairlines' bands, and beneath the time read-outs' bands at the top and the bottom.
    const int labelHeight = pane->topGuideLabels()->height();
    // The separate parts are checked and not the bounding rectangles: the lines that go and come
    // span 40 points, so one rectangle around them would be wide even when each repaint is narrow.
    for (const QRect &part : std::as_const(paints.parts))
        EXPECT_TRUE(part.width() <= 3 || part.height() <= labelHeight) << part.width() << "x" << part.height();
    EXPECT_EQ(pixel(area, QPoint(int(cw) + 300, 100)), bare) << "the line that went is gone";
    EXPECT_LT(pixel(area, QPoint(int(cw) + 320, 100)).lightness(), bare.lightness());
    EXPECT_LT(pixel(area, QPoint(int(cw) + 340, 100)).lightness(), bare.lightness());
    pane->model().guideXTracker().set(std::nullopt, std::nullopt);
    QApplication::processEvents();
    for (const int x : {320, 340})
        EXPECT_EQ(pixel(area, QPoint(int(cw) + x, 100)), bare) << x;
}

TEST(TransportBarLayout, PositionsAndMinimumWidths)
{
    using L = TransportBarLayout;
    // The middle item is centred, at (1000 - 300) / 2 = 350, and the last ends at the right edge,
    // at 1000 - 80 = 920.
    EXPECT_EQ(L::positions({100, 300, 80}, 0, 1000, 8), (QList<double>{0, 350, 920}));
    // Centred in 500 the middle item would start at 100 and touch the first, so it is pushed to
    // 100 + 8 = 108.
    EXPECT_EQ(L::positions({100, 300, 80}, 0, 500, 8), (QList<double>{0, 108, 420}));
    EXPECT_EQ(L::positions({100, 300, 0}, 0, 1000, 8), (QList<double>{0, 350, 1000}));
    // With two widths in place of three nothing is spread out; both stay at the left origin.
    EXPECT_EQ(L::positions({100, 300}, 5, 1000, 8), (QList<double>{5, 5}));
    EXPECT_TRUE(L::positions({}, 0, 10, 8).isEmpty());
    // 100 + 300 + 80 and two gaps of 8. An item of zero width takes no gap, so the next case is
    // 100 + 200 + 8 = 308 and the last is the middle item alone.
    EXPECT_DOUBLE_EQ(L::minimumWidth({100, 300, 80}, 8), 496);
    EXPECT_DOUBLE_EQ(L::minimumWidth({100, 200, 0}, 8), 308);
    EXPECT_DOUBLE_EQ(L::minimumWidth({0, 200, 0}, 8), 200);

    QWidget bar;
    L layout(8, &bar);
    std::optional<double> measured;
    layout.setOnMeasured([&](double w) { measured = w; });
    for (int w : {100, 300, 80}) {
        auto *child = new QWidget(&bar);
        child->setFixedSize(w, 20);
        layout.addWidget(child);
    }
    (void)layout.sizeHint();
    EXPECT_EQ(measured, 516);
    bar.setFixedSize(1000, 52);
    layout.setGeometry(bar.rect());
    EXPECT_EQ(layout.itemAt(1)->geometry().x(), 350);
    EXPECT_EQ(layout.itemAt(2)->geometry().x(), 920);
    // Items are centred vertically: (52 - 20) / 2 = 16.
    EXPECT_EQ(layout.itemAt(1)->geometry().y(), 16);
}

TEST_F(TimelinePaneViewTest, TransportBarFollowsPlaybackAndTheLogs)
{
    TimelineTransportBar *bar = pane->transportBar();
    EXPECT_EQ(bar->timeLabel()->text(), QStringLiteral("0:00.000"));
    EXPECT_FALSE(bar->pauseButton()->isEnabled());
    EXPECT_EQ(bar->jumpButton()->toolTip(), QStringLiteral("Jump to 00:00"));
    EXPECT_EQ(bar->playButton()->toolTip(), QStringLiteral("Play"));
    EXPECT_EQ(bar->logsButton()->symbol(), QStringLiteral("doc.text"));
    EXPECT_EQ(bar->logsButton()->toolTip(), QStringLiteral("Logs"));
    EXPECT_TRUE(bar->poolMenu()->isVisible());
    EXPECT_GE(TimelinePaneView::measuredMinimumWidth(), 470);

    // The position is in points, so 75.5 s at 40 points per second is x = 3020, shown as one
    // minute and 15.5 seconds.
    pane->model().rulerDragEnded({75.5 * 40, 5});
    EXPECT_EQ(bar->timeLabel()->text(), QStringLiteral("1:15.500"));
    QTest::mouseClick(bar->playButton(), Qt::LeftButton);
    EXPECT_TRUE(document.playback().isPlaying());
    EXPECT_TRUE(bar->pauseButton()->isEnabled());
    EXPECT_EQ(bar->playButton()->toolTip(), QStringLiteral("Stop"));
    // Gives the wall clock time to move, so the pause can be seen to keep the time reached rather
    // than the start.
    QTest::qWait(150);
    QTest::mouseClick(bar->pauseButton(), Qt::LeftButton);
    EXPECT_FALSE(document.playback().isPlaying());
    EXPECT_GT(pane->model().playheadSeconds(), 75.5);
    QTest::mouseClick(bar->jumpButton(), Qt::LeftButton);
    EXPECT_EQ(bar->timeLabel()->text(), QStringLiteral("0:00.000"));

    document.playback().setScriptLog({QStringLiteral("one"), QStringLiteral("two")});
    EXPECT_EQ(bar->logsButton()->symbol(), QStringLiteral("doc.text.fill"));
    EXPECT_EQ(bar->logsButton()->toolTip(), QStringLiteral("2 script line(s) \u2014 Logs"));
    document.playback().logs()->appendPlaybackLine(QStringLiteral("WARNING late"));
    // A warning in the playback log takes precedence over the two script lines, which are still
    // there.
    EXPECT_EQ(bar->logsButton()->symbol(), QStringLiteral("exclamationmark.bubble.fill"));

    // The pool's menu chooses its auxiliary panel; hidden columns hide their menus.
    bar->poolMenu()->open();
    document.viewState().setPoolAuxiliaryKind(AuxiliaryPanelKind::videoPreview);
    EXPECT_EQ(bar->poolMenu()->trigger()->text(), QStringLiteral("Video"));
    document.viewState().showInspector = false;
    // The flag above is a plain field, so writing it tells nobody and the bar is refreshed by
    // hand. The auxiliary kind went through a setter, and the menu followed without this.
    bar->refresh();
    EXPECT_FALSE(bar->inspectorMenu()->isVisible());
}

TEST_F(TimelinePaneViewTest, TheAlignedRulerCountsFromTheShownObjectsStartAndLetsClicksThrough)
{
    TesselObjectPtr sequence = TesselObject::make<TesselObject>();
    sequence->setValueForKey(TCValue(7.5), TCKey("start"));
    document.model().objects().push_back(sequence);
    document.resetObjectIndex();
    AlignedRulerOverlay ruler(document, &window);
    ContainerGeometry geometry = pane->model().baseGeometry();
    ruler.setInputs(sequence->uuid(), geometry);
    // The expected shift comes from the document's own reckoning of the object's absolute start,
    // so the ruler and the canvas have to agree.
    EXPECT_DOUBLE_EQ(ruler.timeGeometry().timeShift, document.canvas().loadedObjectAbsoluteStart(sequence->uuid()));
    EXPECT_DOUBLE_EQ(ruler.timeGeometry().scrollSeconds, geometry.scrollSeconds);
    EXPECT_TRUE(ruler.testAttribute(Qt::WA_TransparentForMouseEvents));
    // With no object shown the shift goes back to 0 instead of keeping the last object's start.
    ruler.setInputs(std::nullopt, geometry);
    EXPECT_DOUBLE_EQ(ruler.timeGeometry().timeShift, 0);
}
