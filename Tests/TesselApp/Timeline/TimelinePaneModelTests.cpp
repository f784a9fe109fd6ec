// The timeline pane without widgets: zoom, pinch and scroll, the seeds from a session record, the
// ruler drag, the runs of playback, paging, the tap, value windows and their live zoom, guides,
// the transport texts and the key decisions.
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/GuideXTracker.h"
#include "TesselApp/Timeline/LiveValueZoom.h"
#include "TesselApp/Timeline/StripValueWindowPanScope.h"
#include "TesselApp/Timeline/TimelineKeyDecision.h"
#include "TesselApp/Timeline/TimelinePaneModel.h"
#include "TesselApp/Timeline/TimelinePlaybackTarget.h"
#include "TesselApp/Timeline/TransportTexts.h"

#include "FakeTimelinePlayback.h"

#include <TesselCore/TCUndoManager.h>

#include <cmath>
#include <limits>

using namespace DocumentTesting;

namespace {

// Holds the document, undo manager and playback that a test's panes share. A pane reads its
// starting values from the document's view state, so a test that needs other values sets them
// before calling pane().
class TimelinePaneModelTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        undo.setGroupsByEvent(false);
        doc.undoManager = &undo;
    }
    // Each call builds a new model on the same document and playback. Without preferences the
    // model falls back on its built-in behaviour, which several tests rely on.
    std::unique_ptr<TimelinePaneModel> pane(TesselPreferences *prefs = nullptr)
    {
        auto model = std::make_unique<TimelinePaneModel>(doc, playback, prefs);
        // CW 168, content 832 points wide, strips area 400 high.
        model->setOfferedSize(QSizeF(1000, 496));
        return model;
    }
    // The services are plain functions without side effects, so the preferences can be built
    // without audio, shell or window code.
    std::unique_ptr<TesselPreferences> preferences()
    {
        TesselPreferences::Services services;
        services.currentFunctionName = [](const QString &name) { return name; };
        services.availableOutputs = [] { return QList<TesselPreferences::AudioOutput>(); };
        services.setTooltipsEnabled = [](bool) {};
        services.setBackgroundTexture = [](bool, double) {};
        services.setReferenceFrequency = [](double) {};
        services.isZshInstalled = [] { return false; };
        return std::make_unique<TesselPreferences>(*m_defaults, std::move(services));
    }
    // A new strip comes with a layer, and the type is set on that first layer.
    QString stripOfType(const QString &type)
    {
        const QString id = doc.strips().addStrip();
        doc.strips().setContainerType(id, doc.strips().strip(id)->layers.first().id, type);
        return id;
    }
    // The id must name an existing strip, because the result is dereferenced at once. Tests call
    // this again after each change instead of keeping the reference.
    const Strip &strip(const QString &id) { return *doc.strips().strip(id); }

    // Members are destroyed in reverse order, so the undo manager, declared first, outlives the
    // document that points to it.
    TCUndoManager undo;
    TesselDocument doc;
    FakePlayback playback;
};

// The tolerance allows for expected edges written with two decimals, such as -41.14 for 6 - 66 /
// 1.4 = -41.1429.
void expectWindow(const std::pair<double, double> &window, double lo, double hi, double tolerance = 0.01)
{
    EXPECT_NEAR(window.first, lo, tolerance);
    EXPECT_NEAR(window.second, hi, tolerance);
}

} // namespace

TEST_F(TimelinePaneModelTest, ZoomButtonsPinchAndWheelStayInsideTheirBounds)
{
    auto model = pane();
    struct ZoomCase
    {
        double from;
        bool in;
        double to;
    };
    // A button step is a factor of 1.5, limited to 1 and 100000: 80000 * 1.5 = 120000 ends at
    // 100000, and 1.2 / 1.5 = 0.8 ends at 1.
    for (const ZoomCase &c : {ZoomCase{80000, true, 100000}, ZoomCase{40, true, 60}, ZoomCase{1.2, false, 1},
             ZoomCase{60, false, 40}, ZoomCase{3, false, 2}}) {
        model->setPixelsPerSecond(c.from);
        c.in ? model->zoomIn() : model->zoomOut();
        EXPECT_DOUBLE_EQ(model->pixelsPerSecond(), c.to) << c.from;
    }
    model->setPixelsPerSecond(2);
    // canZoomOut already answers no at 2, although the scale itself can go down to 1, as the case
    // from 1.2 shows.
    EXPECT_FALSE(model->canZoomOut());
    model->setPixelsPerSecond(2.5);
    EXPECT_TRUE(model->canZoomOut());

    // The pinch keeps the time under the pointer: 12 s at CW + 200.
    model->setPixelsPerSecond(100);
    model->setScrollSeconds(10);
    // The scale becomes 100 * (1 - 0.5) = 50. The pointer is 200 points into the content, so its
    // time is 10 + 200 / 100 = 12 s and the new scroll is 12 - 200 / 50 = 8 s. The pinch does not
    // hold the scroll to the content's end, as scrollHorizontally does below.
    model->pinch(-0.5, 168 + 200);
    EXPECT_DOUBLE_EQ(model->pixelsPerSecond(), 50);
    EXPECT_DOUBLE_EQ(model->scrollSeconds(), 8);
    model->setPixelsPerSecond(100);
    model->setScrollSeconds(0);
    // From scroll 0 the anchor is 2 s, and 2 - 200 / 50 = -2 is raised to 0, so here the time
    // under the pointer does move.
    model->pinch(-0.5, 168 + 200);
    EXPECT_DOUBLE_EQ(model->scrollSeconds(), 0);
    model->pinch(1e9, 168 + 10);
    EXPECT_DOUBLE_EQ(model->pixelsPerSecond(), 100000);

    // The empty document's content is 10 s, shorter than the 20.8 s shown at 40 pt/s.
    model->setPixelsPerSecond(40);
    model->setScrollSeconds(3);
    model->scrollHorizontally(-400);
    EXPECT_DOUBLE_EQ(model->scrollSeconds(), 0);
    // At 400 pt/s 2.08 s show: the scroll stops where the content's end reaches the right edge.
    model->setPixelsPerSecond(400);
    // A negative distance moves to later times: 800 points at 400 per second are 2 s.
    model->scrollHorizontally(-800);
    EXPECT_DOUBLE_EQ(model->scrollSeconds(), 2);
    model->scrollHorizontally(-1e6);
    EXPECT_NEAR(model->scrollSeconds(), 10 - 832.0 / 400, 1e-9);
    // The other direction stops at 0, however large the distance.
    model->scrollHorizontally(1e6);
    EXPECT_DOUBLE_EQ(model->scrollSeconds(), 0);
}

// The view state comes from a saved session and may hold any number, so the model has to start
// with a usable scale and scroll whatever it finds.
TEST_F(TimelinePaneModelTest, SeedsRepairBrokenSessionValuesAndWriteBackOnlyChanges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double zoom, scroll, seededZoom, seededScroll;
    };
    // Values that are not finite fall back to the defaults 40 and 0, while finite ones are moved
    // to the nearest bound: zoom 0 becomes 1, 1e9 becomes 100000 and scroll -3 becomes 0.
    for (const Case &c : {Case{nan, nan, 40, 0}, Case{inf, inf, 40, 0}, Case{-inf, -3, 40, 0}, Case{0, 5, 1, 5},
             Case{1e9, 0, 100000, 0}, Case{250, 12.5, 250, 12.5}}) {
        doc.viewState().pixelsPerSecond = c.zoom;
        doc.viewState().scrollSeconds = c.scroll;
        auto model = pane();
        EXPECT_DOUBLE_EQ(model->pixelsPerSecond(), c.seededZoom) << c.zoom;
        EXPECT_DOUBLE_EQ(model->scrollSeconds(), c.seededScroll) << c.scroll;
        // Both values depend on the scale; a zero or NaN that slipped through would show up here
        // as a result that is not finite.
        EXPECT_TRUE(std::isfinite(model->visibleSeconds()));
        EXPECT_TRUE(std::isfinite(model->baseGeometry().x(30)));
    }

    doc.viewState().pixelsPerSecond = 40;
    doc.viewState().scrollSeconds = 0;
    doc.viewState().showStripControls = false;
    // Taken before the pane exists, so that the comparison at the end covers the seeding as well
    // as the later changes.
    const int edits = undo.changeCount();
    auto model = pane();
    EXPECT_FALSE(model->showStripControls());
    // With the strip controls hidden a narrow column of 22 points remains instead of 168.
    EXPECT_DOUBLE_EQ(model->controlsWidth(), 22);
    // The seed writes nothing; an unchanged value writes nothing either.
    doc.viewState().pixelsPerSecond = 77;
    // The model already stands at 40, so the call is no change for it and the 77 placed in the
    // view state behind its back stays.
    model->setPixelsPerSecond(40);
    EXPECT_DOUBLE_EQ(doc.viewState().pixelsPerSecond, 77);
    // The step counts from the model's own 40, not from the 77, and its result 60 overwrites the
    // stored value.
    model->zoomIn();
    EXPECT_DOUBLE_EQ(doc.viewState().pixelsPerSecond, 60);
    model->setScrollSeconds(4);
    EXPECT_DOUBLE_EQ(doc.viewState().scrollSeconds, 4);
    model->toggleStripControls();
    model->setShowPlaybackPanel(false);
    EXPECT_TRUE(doc.viewState().showStripControls);
    EXPECT_FALSE(doc.viewState().showPlaybackPanel);
    // Zoom, scroll and panel visibility are stored with the document but leave no undoable change.
    EXPECT_EQ(undo.changeCount(), edits);
}

TEST_F(TimelinePaneModelTest, ReportedWidthsAboveZeroAreTakenEvenSmallerOnes)
{
    auto model = pane();
    // A width of 0 or less is ignored, so the starting 168 stays; a layout that has not been
    // measured yet cannot collapse the column.
    model->reportControlsWidth(0);
    EXPECT_DOUBLE_EQ(model->stripControlsWidth(), 168);
    model->reportControlsWidth(190);
    EXPECT_DOUBLE_EQ(model->controlsWidth(), 190);
    // The width is the last one reported and not the largest, so it can shrink from 190 to 150.
    model->reportControlsWidth(150);
    EXPECT_DOUBLE_EQ(model->stripControlsWidth(), 150);
    model->reportPlaybackPanelWidth(-1);
    EXPECT_DOUBLE_EQ(model->playbackPanelWidth(), 104);
    // 1000 offered minus the 150 last reported for the controls.
    EXPECT_DOUBLE_EQ(model->contentWidth(), 850);
    EXPECT_DOUBLE_EQ(model->stripsAreaHeight(), 400);
    // Too small a size would give 10 - 150 and 10 - 96. The width stops at 1, which keeps
    // divisions by it defined, and the height at 0.
    model->setOfferedSize(QSizeF(10, 10));
    EXPECT_DOUBLE_EQ(model->contentWidth(), 1);
    EXPECT_DOUBLE_EQ(model->stripsAreaHeight(), 0);
}

// One gesture serves two purposes: released close to its starting height it places the playhead,
// and moved far enough up or down it zooms. The first point passed to rulerDragChanged is the
// press, the second the present position.
TEST_F(TimelinePaneModelTest, RulerClicksPlaceThePlayheadAndVerticalDragsZoomAboutTheirStart)
{
    auto model = pane();
    model->setPixelsPerSecond(100);
    model->setScrollSeconds(10);
    playback.playing = true;
    playback.clock = 14;
    // Pausing leaves a remembered run start, which the click below has to clear.
    model->pausePlayback();
    ASSERT_TRUE(model->pausedRunStart());
    model->rulerDragChanged({250, 5}, {250, 5});
    model->rulerDragEnded({250, 5});
    // 10 s of scroll plus 250 / 100 gives 12.5 s.
    EXPECT_DOUBLE_EQ(model->playheadSeconds(), 12.5);
    EXPECT_DOUBLE_EQ(playback.videoPreviewTime, 12.5);
    EXPECT_FALSE(model->pausedRunStart());
    EXPECT_EQ(model->focusRequestToken(), 1);

    // Three points down and back up stays a click, released at x 300.
    model->rulerDragChanged({250, 5}, {260, 8});
    // The threshold lies above 3 points: a vertical move of 3 does not start the zoom, and one of
    // 3.5 further down does.
    model->rulerDragChanged({250, 5}, {300, 5});
    EXPECT_FALSE(model->rulerIsZooming());
    model->rulerDragEnded({300, 5});
    EXPECT_DOUBLE_EQ(model->playheadSeconds(), 13);
    EXPECT_DOUBLE_EQ(model->pixelsPerSecond(), 100);

    model->rulerDragChanged({250, 5}, {250, 8.5});
    EXPECT_TRUE(model->rulerIsZooming());
    // Ending a zoom leaves the playhead at 13 s, although x 250 stands for another time.
    model->rulerDragEnded({250, 8.5});
    EXPECT_DOUBLE_EQ(model->playheadSeconds(), 13);

    struct Drag
    {
        double dy, zoom, scroll;
    };
    // From x 200 the anchor is 12 s; the first step counts from the start, not the threshold.
    for (const Drag &d : {Drag{50, 271.83, 11.264}, Drag{-50, 36.79, 6.563}}) {
        model->setPixelsPerSecond(100);
        model->setScrollSeconds(10);
        model->rulerDragChanged({200, 5}, {200, 5 + d.dy});
        EXPECT_NEAR(model->pixelsPerSecond(), d.zoom, 0.01) << d.dy;
        EXPECT_NEAR(model->scrollSeconds(), d.scroll, 0.001) << d.dy;
        // A move without vertical change keeps the anchor's time under x 200.
        model->rulerDragChanged({200, 5}, {260, 5 + d.dy});
        EXPECT_NEAR(model->scrollSeconds(), d.scroll, 0.001);
        model->rulerDragEnded({260, 5 + d.dy});
        EXPECT_DOUBLE_EQ(model->playheadSeconds(), 13);
    }
    model->setPixelsPerSecond(90000);
    // Ten points down ask for 90000 * e^0.2, about 109900, which the upper bound cuts to 100000.
    model->rulerDragChanged({200, 5}, {200, 15});
    EXPECT_DOUBLE_EQ(model->pixelsPerSecond(), 100000);
    model->rulerDragEnded({200, 15});
    model->setPixelsPerSecond(1.5);
    model->rulerDragChanged({200, 5}, {200, -500});
    EXPECT_DOUBLE_EQ(model->pixelsPerSecond(), 1);
    model->rulerDragEnded({200, -500});

    // Left of 0 only focuses.
    model->setScrollSeconds(0);
    // A new paused run is set up here so that the test can show that the click leaves it in place.
    playback.playing = true;
    model->pausePlayback();
    const double paused = model->playheadSeconds();
    const int token = model->focusRequestToken();
    // At scroll 0 an x of -20 stands for -0.2 s, a time before the start, so no playhead position
    // follows from it.
    model->rulerDragChanged({-20, 5}, {-20, 5});
    model->rulerDragEnded({-20, 5});
    EXPECT_DOUBLE_EQ(model->playheadSeconds(), paused);
    EXPECT_TRUE(model->pausedRunStart());
    EXPECT_EQ(model->focusRequestToken(), token + 1);
}

// A run is the stretch from the first start to the stop, with pauses in between. Its start and the
// place where playback resumes are separate values, and the cursor preference picks between the
// run's start and the stop position.
TEST_F(TimelinePaneModelTest, RunsRememberTheirStartAcrossPausesAndTheCursorBehaviourPlacesTheStop)
{
    auto prefs = preferences();
    for (const auto behaviour : {TesselPreferences::PlaybackCursorBehavior::returnToStart,
             TesselPreferences::PlaybackCursorBehavior::stayAtStopPosition}) {
        prefs->setPlaybackCursorBehavior(behaviour);
        auto model = pane(prefs.get());
        // A release without any earlier move counts as a click. At the default 40 points per
        // second and scroll 0, x 480 is 12 s.
        model->rulerDragEnded({12 * 40, 0});
        model->togglePlayback();
        EXPECT_DOUBLE_EQ(model->runStartSeconds(), 12);
        playback.clock = 20;
        model->pausePlayback();
        EXPECT_DOUBLE_EQ(model->playheadSeconds(), 20);
        EXPECT_DOUBLE_EQ(playback.videoPreviewTime, 20);
        // Pausing a second time must not disturb the remembered start, which the 12 s after the
        // resume confirm.
        model->pausePlayback();
        model->startPlaybackFromCursor();
        EXPECT_EQ(playback.starts.back(), 20);
        EXPECT_DOUBLE_EQ(model->runStartSeconds(), 12);
        // A start while playback runs is ignored. Each pass therefore logs two starts, 12 and 20,
        // and as both passes share one playback the total is 2 and then 4; a third start would
        // make it odd.
        model->startPlaybackFromCursor();
        EXPECT_EQ(playback.starts.size() % 2, 0u);
        playback.clock = 25;
        // Toggling while playing stops the run instead of pausing it, so now the cursor preference
        // applies.
        model->togglePlayback();
        const bool returns = behaviour == TesselPreferences::PlaybackCursorBehavior::returnToStart;
        EXPECT_DOUBLE_EQ(model->playheadSeconds(), returns ? 12 : 25);
        EXPECT_DOUBLE_EQ(playback.videoPreviewTime, model->playheadSeconds());
    }

    auto model = pane();
    model->rulerDragEnded({12 * 40, 0});
    model->startPlaybackFromCursor();
    playback.clock = 15;
    model->pausePlayback();
    // Jumping to the start forgets the paused run; otherwise the next start would still report 12
    // s as the run's beginning.
    model->jumpToStart();
    EXPECT_DOUBLE_EQ(model->playheadSeconds(), 0);
    model->startPlaybackFromCursor();
    EXPECT_DOUBLE_EQ(model->runStartSeconds(), 0);
    // The jump also stops playback that is under way.
    model->jumpToStart();
    EXPECT_FALSE(playback.playing);
    model->startPlaybackFromCursor();
    playback.clock = 4;
    model->pausePlayback();
    // A ruler click drops the paused run in the same way, so the run that follows begins at the
    // clicked 1200 / 40 = 30 s.
    model->rulerDragEnded({30 * 40, 0});
    model->startPlaybackFromCursor();
    EXPECT_DOUBLE_EQ(model->runStartSeconds(), 30);

    // Playback that ends by itself after a resume returns to the run's first start.
    playback.clock = 33;
    model->pausePlayback();
    model->startPlaybackFromCursor();
    // The flag is cleared directly, as when playback reaches its end without a call from the
    // model.
    playback.playing = false;
    // The stop comes at 33 s, where the resume also began, yet the playhead goes to 30. This pane
    // has no preferences, so returning to the start is the default.
    model->applyStopCursorBehavior(33);
    EXPECT_DOUBLE_EQ(model->playheadSeconds(), 30);
}

TEST_F(TimelinePaneModelTest, AutoScrollPagesByWholeSpansCountedFromZero)
{
    auto model = pane();
    struct Case
    {
        double scroll, playhead, visible, result;
    };
    // The scroll lands on floor(playhead / visible) * visible: playhead 12 with 10 s visible gives
    // 10, also when the view stood later, at 35. A visible span of 0 or less leaves the scroll
    // alone, as there is no page to divide by.
    for (const Case &c : {Case{0, 10, 10, 10}, Case{0, 9.99, 10, 0}, Case{35, 12, 10, 10}, Case{20, 3, 10, 0},
             Case{5, 100, 0, 5}, Case{5, 100, -1, 5}}) {
        model->setScrollSeconds(c.scroll);
        model->autoScrollForPlayback(c.playhead, c.visible);
        EXPECT_DOUBLE_EQ(model->scrollSeconds(), c.result) << c.scroll << " " << c.playhead;
    }
}

// The argument is how many seconds ago the key went down, so the event starts at the clock minus
// that time.
TEST_F(TimelinePaneModelTest, TapsLastFiveBarHeightsPlusFivePointsAndStartWhenTheKeyWentDown)
{
    stripOfType(QStringLiteral("Volume"));
    auto model = pane();
    playback.playing = true;
    playback.clock = 7.5;
    EXPECT_TRUE(model->tapDuringPlayback(0.25));
    ASSERT_EQ(playback.taps.size(), 1u);
    EXPECT_DOUBLE_EQ(playback.taps[0].first, 7.25);
    // The length is fixed in points and turned into seconds by the scale: 5 * 7 + 5 = 40 points at
    // 40 per second are 1 s.
    EXPECT_DOUBLE_EQ(playback.taps[0].second, 1);
    // The scale 0.5 is raised to its lower bound 1, which is why the tap below lasts 40 s and not
    // 80.
    model->setPixelsPerSecond(0.5);
    playback.clock = 0.1;
    playback.tapSucceeds = false;
    EXPECT_FALSE(model->tapDuringPlayback(3));
    // 0.1 - 3 lies before the start and is raised to 0. The tap is passed on all the same, and the
    // model returns the target's refusal.
    EXPECT_DOUBLE_EQ(playback.taps[1].first, 0);
    EXPECT_DOUBLE_EQ(playback.taps[1].second, 40);
    EXPECT_EQ(model->jumpToStartKey(), QChar(u'w'));
    auto prefs = preferences();
    // Of a longer text the first character counts; an empty text, or no preferences at all, gives
    // 'w'.
    prefs->setJumpToStartShortcutKey(QStringLiteral("qz"));
    EXPECT_EQ(pane(prefs.get())->jumpToStartKey(), QChar(u'q'));
    prefs->setJumpToStartShortcutKey(QString());
    EXPECT_EQ(pane(prefs.get())->jumpToStartKey(), QChar(u'w'));
}

// A zoom multiplies the window's span by the factor. With an anchor that value keeps its relative
// place in the window; without one the edge drawn on top stays.
TEST_F(TimelinePaneModelTest, ValueZoomsKeepTheirAnchorOrTopEdgeAndNeverNarrowBelowOne)
{
    auto model = pane();
    StripValueWindows &windows = model->valueWindows();
    const QString volume = stripOfType(QStringLiteral("Volume"));
    struct Case
    {
        std::pair<double, double> from;
        double factor;
        std::optional<double> anchor;
        std::pair<double, double> to;
    };
    // Around anchor 8 the edges become 8 - 8 * 0.5 = 4 and 8 + 2 * 0.5 = 9. A span of 1 is not
    // narrowed to 0.7. With top edge 6 the span 66 * 1.4 = 92.4 puts the lower edge at -86.4.
    for (const Case &c : {Case{{0, 10}, 0.5, 8, {4, 9}}, Case{{0, 1}, 0.7, std::nullopt, {0, 1}},
             Case{{-60, 6}, 1.4, std::nullopt, {-86.4, 6}}, Case{{-60, 6}, 1 / 1.4, std::nullopt, {-41.14, 6}}}) {
        doc.strips().setStripValueWindow(volume, c.from);
        // Settling with nothing shown does nothing. It makes sure that the case starts from the
        // committed window and not from a live one.
        model->liveZooms().zoom(volume).settle();
        windows.zoom(strip(volume), c.factor, c.anchor);
        expectWindow(model->currentValueWindow(strip(volume)), c.to.first, c.to.second);
        // Shown live; the strip keeps its committed window until the zoom settles.
        EXPECT_EQ(strip(volume).valueWindow, c.from);
        // Settling by hand stands for the timer running out and writes the live window to the
        // document.
        model->liveZooms().zoom(volume).settle();
        expectWindow(*strip(volume).valueWindow, c.to.first, c.to.second);
    }

    // A flipped panning strip keeps its lower edge on top.
    const QString panning = stripOfType(QStringLiteral("Panning"));
    doc.strips().setStripValueWindow(panning, std::pair(0.5, 2.5));
    ASSERT_TRUE(windows.isFlipped(strip(panning)));
    // The span 2 * 1.4 = 2.8 is added above the fixed 0.5, giving 3.3.
    windows.zoom(strip(panning), 1.4, std::nullopt);
    expectWindow(model->currentValueWindow(strip(panning)), 0.5, 3.3);

    // Two steps in one burst compound and reach the document once.
    int commits = 0;
    QObject::connect(&doc.strips(), &DocumentStrips::stripsChanged, [&] { ++commits; });
    doc.strips().setStripValueWindow(volume, std::pair(-60.0, 6.0));
    // The count starts after the window has been set, because that edit may itself be signalled as
    // a change of the strips.
    commits = 0;
    windows.zoom(strip(volume), 1.4, std::nullopt);
    windows.zoom(strip(volume), 1.4, std::nullopt);
    // The second step builds on the live window of the first: 66 * 1.4 * 1.4 = 129.36, so the
    // lower edge is 6 - 129.36 = -123.36.
    expectWindow(model->currentValueWindow(strip(volume)), -60 - 66 * 1.96 + 66, 6);
    EXPECT_EQ(commits, 0);
    model->liveZooms().zoom(volume).settle();
    EXPECT_EQ(commits, 1);
}

TEST_F(TimelinePaneModelTest, PinchUnderThePointerAnchorsTheValueAtItsHeight)
{
    const QString first = stripOfType(QStringLiteral("Volume"));
    stripOfType(QStringLiteral("Volume"));
    auto model = pane();
    doc.strips().setStripValueWindow(first, std::pair(-60.0, 6.0));
    // 66 points down a strip 264 high is a quarter of the way, which is the value 6 - 66 / 4 =
    // -10.5. A pinch of 1.25 divides the distances to it: up 16.5 / 1.25 = 13.2 gives 2.7, down
    // 49.5 / 1.25 = 39.6 gives -50.1.
    model->pinchValueWindow(1.25, TimelinePaneModel::rulerHeight + 66);
    expectWindow(model->currentValueWindow(strip(first)), -50.1, 2.7);
    // Above the strips area, below its bottom and below the last strip: nothing.
    model->liveZooms().zoom(first).settle();
    for (double y : {10.0, 22.0 + 401, 22.0 + 399}) {
        // Both larger heights are tried with the strips scrolled by 200. The last one lies inside
        // the area, but 399 + 200 = 599 is past the two strips of 264.
        model->setStripsScrollOffsetY(y > 400 ? 200 : 0);
        model->pinchValueWindow(2, y);
    }
    EXPECT_FALSE(model->liveZooms().zoom(first).window());
    // The one entry belongs to the first strip, so the ignored pinches did not create one for the
    // second.
    EXPECT_EQ(model->liveZooms().size(), 1u);
}

TEST_F(TimelinePaneModelTest, DefaultWindowsFollowTheActiveLayerAndBrokenStoredWindowsCountAsAbsent)
{
    auto model = pane();
    StripValueWindows &windows = model->valueWindows();
    // Builds a strip that is not in the document, which is enough here because default windows are
    // worked out from the strip passed in.
    const auto make = [](const char *type) {
        Strip s;
        s.id = QStringLiteral("S-") + QLatin1String(type);
        s.height = 264;
        s.layers = {StripLayer{QStringLiteral("L"), {}, QString::fromLatin1(type), {}, false, false, 0, false, 1}};
        s.activeLayerID = QStringLiteral("L");
        return s;
    };
    const auto pitchRange = ContainerTypes::containerTypeSpecs().value(QStringLiteral("Pitch")).defaultRange;
    // This type uses the same default range as Pitch.
    EXPECT_EQ(windows.defaultValueWindow(make("FFT(log)")), pitchRange);
    EXPECT_EQ(windows.defaultValueWindow(make("Pitch")), pitchRange);
    EXPECT_EQ(windows.defaultValueWindow(make("Annotation")), StripValueWindows::dbWindow);
    EXPECT_EQ(windows.defaultValueWindow(make("TimeGrid")), StripValueWindows::dbWindow);
    Strip lost = make("Pitch");
    // The strip does have a Pitch layer, but the type is taken from the active one, and an id that
    // matches no layer leads to the decibel window.
    lost.activeLayerID = QStringLiteral("no such layer");
    EXPECT_EQ(windows.defaultValueWindow(lost), StripValueWindows::dbWindow);

    const QString volume = stripOfType(QStringLiteral("Volume"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Three kinds of unusable window: an edge that is not a number, an infinite edge, and edges in
    // the wrong order.
    for (const std::pair<double, double> &broken : {std::pair(nan, 1.0), std::pair(0.0, inf), std::pair(5.0, -5.0)}) {
        Strip stored = make("Pitch");
        stored.valueWindow = broken;
        EXPECT_EQ(windows.currentValueWindow(stored), pitchRange);
        // The zoom has to start from the default range as well, since any arithmetic on the stored
        // edges would carry the NaN or infinity on.
        windows.zoom(stored, 0.5, std::nullopt);
        EXPECT_TRUE(StripValueWindows::isUsable(model->currentValueWindow(stored)));
        // The strips of all three turns share one id and therefore one live zoom; settling clears
        // it so that the next turn does not start from this window.
        model->liveZooms().zoom(stored.id).settle();
        // The document refuses to store one.
        doc.strips().setStripValueWindow(volume, broken);
        EXPECT_FALSE(strip(volume).valueWindow);
    }
    // A factor or anchor that is not finite is refused before a live zoom is made. The check uses
    // find because zoom would create the missing entry itself.
    windows.zoom(strip(volume), nan, std::nullopt);
    windows.zoom(strip(volume), 0.5, inf);
    EXPECT_EQ(model->liveZooms().find(volume), nullptr);

    // Bird's eye over a strip without events leaves the notice and the window alone.
    windows.birdsEye(strip(volume));
    EXPECT_EQ(doc.notices().functionNotice(), QStringLiteral("Bird's eye: this strip has no events to fit."));
    EXPECT_FALSE(strip(volume).valueWindow);
}

TEST_F(TimelinePaneModelTest, LiveZoomCommitsTheLastWindowOnceAfterItSettles)
{
    LiveValueZoomStore store;
    // The store makes an entry the first time an id is asked for and then hands out that same
    // object. find just looks, so asking it for "c" leaves the size at 2.
    LiveValueZoom &zoom = store.zoom(QStringLiteral("a"));
    EXPECT_EQ(&zoom, &store.zoom(QStringLiteral("a")));
    EXPECT_NE(&zoom, &store.zoom(QStringLiteral("b")));
    EXPECT_EQ(store.find(QStringLiteral("c")), nullptr);
    EXPECT_EQ(store.size(), 2u);

    // With no window shown there is nothing to commit.
    zoom.settle();
    EXPECT_FALSE(zoom.window());
    std::vector<std::pair<double, double>> first, second;
    zoom.show({0, 1}, [&](const auto &w) { first.push_back(w); });
    EXPECT_TRUE(zoom.isSettlePending());
    EXPECT_EQ(zoom.settleTimer().interval(), 300);
    zoom.show({0, 2}, [&](const auto &w) { second.push_back(w); });
    // The clock runs out: the wait restarted with the second show, whose action alone runs.
    QMetaObject::invokeMethod(&zoom.settleTimer(), "timeout");
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], std::pair(0.0, 2.0));
    EXPECT_FALSE(zoom.window());
    EXPECT_FALSE(zoom.isSettlePending());
    // Emitting the signal again runs the handler without waiting. The window was already handed
    // over, so the action is not called a second time.
    QMetaObject::invokeMethod(&zoom.settleTimer(), "timeout");
    EXPECT_EQ(second.size(), 1u);

    // A settle before the time commits at once and not again when the time has passed.
    int commits = 0;
    zoom.show({1, 3}, [&](const auto &) { ++commits; });
    zoom.settle();
    EXPECT_EQ(commits, 1);
    // 450 ms is longer than the 300 ms interval, so a timer still running after the early settle
    // would have fired by now.
    spin(450);
    EXPECT_EQ(commits, 1);
    zoom.show({1, 4}, [&](const auto &) { ++commits; });
    // Here the real timer does the work, with twice its interval allowed for a slow machine.
    spin(600);
    EXPECT_EQ(commits, 2);

    // A zoom that goes away never commits.
    bool committed = false;
    {
        LiveValueZoom gone;
        // The flag is declared outside the block so that it still exists if the action were called
        // after the zoom is gone.
        gone.show({0, 9}, [&](const auto &) { committed = true; });
    }
    spin(400);
    EXPECT_FALSE(committed);
}

// The scope moves a window by the distance dragged and hands it over when the pan ends. The second
// argument of onPan tells one press from the next.
TEST_F(TimelinePaneModelTest, PanScopeCommitsAPendingZoomFirstAndOneWindowPerPan)
{
    LiveValueZoom zoom;
    std::vector<std::pair<double, double>> commits;
    StripValueWindowPanScope scope(zoom, [&](const auto &w) { commits.push_back(w); });
    scope.setCommitted({0, 10});
    zoom.show({2, 8}, [&](const auto &w) { commits.push_back(w); });
    EXPECT_EQ(scope.shownWindow(), std::pair(2.0, 8.0));
    // The zoom still waiting is committed first, so that the pan starts from (2, 8) and the older
    // window is not written over the panned one later.
    scope.onPan(1, 7);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], std::pair(2.0, 8.0));
    // Distances count from the press's first report: 3 - 1 = 2 moves (2, 8) to (4, 10).
    scope.onPan(3, 7);
    EXPECT_EQ(scope.shownWindow(), std::pair(4.0, 10.0));
    // A new press hands back what the last one left and starts from it.
    scope.onPan(0, 8);
    // The changed press number ends the earlier pan even though onPanEnded was not called for it,
    // so its window is not lost.
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[1], std::pair(4.0, 10.0));
    scope.onPan(-1, 8);
    // Ending commits (4, 10) moved by -1; a second end finds no pan open and commits nothing.
    scope.onPanEnded();
    ASSERT_EQ(commits.size(), 3u);
    EXPECT_EQ(commits[2], std::pair(3.0, 9.0));
    scope.onPanEnded();
    EXPECT_EQ(commits.size(), 3u);
}

TEST_F(TimelinePaneModelTest, RemovalAsksWithTheStripNameAndRemovesOnConfirm)
{
    const QString first = doc.strips().addStrip();
    const QString id = doc.strips().addStrip();
    // Without a name the strip is called by its position counted from one, hence "strip 2" for the
    // second.
    doc.strips().renameStrip(id, QString());
    auto model = pane();
    model->requestStripRemoval(id);
    EXPECT_EQ(model->removalTitle(), QStringLiteral("Remove \"strip 2\"?")) << "as its header names it";
    // Renaming while the question is open changes the title, so it is read from the document when
    // asked for and not kept from the request.
    doc.strips().renameStrip(id, QStringLiteral("Bells"));
    EXPECT_EQ(model->removalTitle(), QStringLiteral("Remove \"Bells\"?"));
    model->cancelRemoval();
    EXPECT_EQ(doc.strips().strips().size(), 2);
    model->requestStripRemoval(id);
    model->confirmRemoval();
    EXPECT_EQ(doc.strips().strips().size(), 1);
    EXPECT_EQ(doc.strips().strips().first().id, first);
    EXPECT_FALSE(model->stripPendingRemoval());
    // The strip with this id is already gone. The title falls back to general words, and
    // confirming has to cope with an id that finds nothing.
    model->requestStripRemoval(id);
    EXPECT_EQ(model->removalTitle(), QStringLiteral("Remove \"this strip\"?"));
    model->confirmRemoval();
}

TEST(TimelineTexts, GuideAndTransportLabels)
{
    struct Case
    {
        double t;
        const char *precise, *duration, *transport;
    };
    // The precise label always has minutes, the duration leaves them out below a minute, and the
    // transport shows negative times as zero. Minutes run on past an hour, so 3600 is 60:00.000. A
    // tiny negative such as -1e-10 rounds to zero and must lose its minus sign.
    for (const Case &c : {Case{65.25, "1:05.250", "1:05.250", "1:05.250"}, Case{5, "0:05.000", "5.000", "0:05.000"},
             Case{-3, "-0:03.000", "-3.000", "0:00.000"}, Case{-1e-10, "0:00.000", "0.000", "0:00.000"},
             Case{2.5, "0:02.500", "2.500", "0:02.500"}, Case{75, "1:15.000", "1:15.000", "1:15.000"},
             Case{3600, "60:00.000", "60:00.000", "60:00.000"}, Case{600, "10:00.000", "10:00.000", "10:00.000"},
             Case{std::numeric_limits<double>::quiet_NaN(), "\u2014", "\u2014", "0:00.000"},
             Case{1e300, "\u2014", "\u2014", nullptr}}) {
        EXPECT_EQ(guidePreciseTimeLabel(c.t), QString::fromUtf8(c.precise)) << c.t;
        EXPECT_EQ(guideDurationLabel(c.t), QString::fromUtf8(c.duration)) << c.t;
        // A null text leaves the transport label unchecked for that time.
        if (c.transport) {
            EXPECT_EQ(TransportTexts::timeLabel(c.t), QString::fromUtf8(c.transport)) << c.t;
        }
    }
    EXPECT_EQ(guideDurationLabel(-2.5), QStringLiteral("-2.500"));
    EXPECT_EQ(TransportTexts::timeLabel(75.5), QStringLiteral("1:15.500"));
}

TEST(TimelineTexts, LogsHelpAndTheTabTheLogWindowOpensOn)
{
    struct Case
    {
        TransportLogs logs;
        const char *help;
        LogTab tab;
    };
    const QStringList four{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QStringLiteral("line");
    // Lines of the first log are sorted by their text: the one beginning with WARNING counts as a
    // warning, the other as a skipped event.
    const QStringList skipped{QStringLiteral("WARNING late"), QStringLiteral("skipped one")};
    // The four lists are player, shell, csound and script lines in that order. Of several filled
    // logs the tab goes to the earlier one: shell before csound, csound before script. With no
    // lines at all it is the player's.
    for (const Case &c : {
             Case{{}, "Logs", LogTab::Player},
             Case{{{}, {}, {}, four}, "4 script line(s) \u2014 Logs", LogTab::Script},
             Case{{skipped, {}, {}, {}}, "1 event(s) skipped, 1 warning(s) \u2014 Logs", LogTab::Player},
             Case{{{}, twelve, {QStringLiteral("x")}, {}}, "12 shell line(s), 1 csound line(s) \u2014 Logs",
                 LogTab::Shell},
             Case{{{}, {}, {QStringLiteral("x")}, four}, "1 csound line(s), 4 script line(s) \u2014 Logs",
                 LogTab::Csound},
         }) {
        EXPECT_EQ(TransportTexts::logsHelp(c.logs), QString::fromUtf8(c.help));
        EXPECT_EQ(TransportTexts::defaultLogTab(c.logs), c.tab);
        // The string_view makes this a comparison of the characters; two plain pointers would be
        // compared by address.
        EXPECT_EQ(TransportTexts::hasAnyLogActivity(c.logs), c.help != std::string_view("Logs"));
    }
}

TEST(TimelineKeys, SpaceTogglesOutsideTextAndReturnTapsOnlyWhenEveryPassTestFails)
{
    using Key = TimelineKeyFacts::Key;
    using A = TimelineKeyAction;
    // The starting point for the return cases: playback runs and nothing stands in the way, so
    // each case below changes one fact and shows that this alone prevents the tap.
    const TimelineKeyFacts playingReturn{Key::returnKey, true};
    struct Case
    {
        const char *what;
        TimelineKeyFacts facts;
        A action;
    };
    // Takes the facts by value and changes the copy, so the shared playingReturn stays as it is
    // for the next case.
    auto with = [](TimelineKeyFacts f, auto change) {
        change(f);
        return f;
    };
    // Modifiers do not matter for space but make return pass. Each case carries a name that is
    // printed when it fails, because the facts themselves would be hard to read.
    for (const Case &c : {
             Case{"space", {Key::space}, A::togglePlayback},
             Case{"shift-space", with({Key::space}, [](auto &f) { f.modifiers = true; }), A::togglePlayback},
             Case{"space in a line edit", with({Key::space}, [](auto &f) { f.editableTextFocus = true; }), A::pass},
             Case{"space in a self-handling window", with({Key::space}, [](auto &f) { f.selfHandlingWindow = true; }),
                 A::pass},
             Case{"space without a window",
                 with({Key::space},
                     [](auto &f) {
                         // Without a window the text focus no longer counts, so space toggles
                         // playback; for return a missing window has the opposite effect and the
                         // key passes.
                         f.hasWindow = false;
                         f.editableTextFocus = true;
                     }),
                 A::togglePlayback},
             Case{"return while playing", playingReturn, A::tap},
             Case{"return while stopped", {Key::returnKey, false}, A::pass},
             Case{"shift-return", with(playingReturn, [](auto &f) { f.modifiers = true; }), A::pass},
             Case{"return without window", with(playingReturn, [](auto &f) { f.hasWindow = false; }), A::pass},
             Case{"return in a sheet", with(playingReturn, [](auto &f) { f.sheet = true; }), A::pass},
             Case{"return in a self-handling window", with(playingReturn, [](auto &f) { f.selfHandlingWindow = true; }),
                 A::pass},
             Case{"return with a text field elsewhere",
                 with(playingReturn, [](auto &f) { f.textFieldElsewhere = true; }), A::pass},
             Case{"return in a line edit", with(playingReturn, [](auto &f) { f.editableTextFocus = true; }), A::pass},
             Case{"another key", {Key::other, true}, A::pass},
         })
        EXPECT_EQ(TimelineKeyDecision::decide(c.facts), c.action) << c.what;
}
