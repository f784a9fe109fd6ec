/*
 * Drives the spectral editor's canvas state with made-up drags, clicks and clock times, then
 * checks the geometry, selections, history entries and snapshots that result. A small harness
 * joins an editor state to a canvas built on it: gestures go into the canvas, which reads and
 * changes the state, and the checks look at both. Some gesture results and the snapshots arrive
 * through the Qt event loop, so events have to be processed between the last move and the check.
 * The outline cache is tested alone, by counting how often it has to trace.
 */
#include "Support/SpectralFixtures.h"

#include "TesselApp/Spectral/FFTEditorCanvasState.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

using namespace SpectralTest;

namespace {

using Mode = FFTEditorCanvasState::SelectionMode;
using Tool = FFTEditorState::Tool;

/// 100 frames × 33 bins of 1 on a 100 × 33 point canvas: one frame per point across, one bin per
/// point up a linear 0…24750 Hz axis.
struct Canvas
{
    // 100 frames from a 64-point transform, which has 64 / 2 + 1 = 33 bins. The canvas below holds
    // on to this state, so the state has to be declared first: it is then built before the canvas
    // and destroyed after it.
    FFTEditorState state{openSession(100, 64, std::vector<float>(100 * 33, 1.0f))};
    FFTEditorCanvasState canvas{state};
    // Seconds on a hand-moved clock. Tests add to it to decide whether two clicks count as a
    // double click, so no test has to sleep.
    double now = 100;

    Canvas()
    {
        state.setLogFrequency(false);
        // A bin is 48000 / 64 = 750 Hz wide, and 33 × 750 = 24750. That top edge is what makes one
        // bin exactly one point high.
        state.setAxis(FFTFrequencyAxis{33, 48000, 64, false, 0, 24750});
        canvas.setCanvasSize({100, 33});
        // The lambda reads now through this, so a later change to now is seen at once. It also
        // ties the canvas to this object's address: a Canvas must stay where it was built.
        canvas.setClock([this] { return now; });
    }
    // Asks the canvas's own geometry for the cell, so expected boxes follow its mapping instead of
    // repeating the arithmetic in the tests.
    FFTCell cellAt(QPointF p) const { return canvas.currentGeometry().cell(p.x(), p.y(), 100, 33); }
    // Plays a whole gesture: press, a move to the midpoint, a move to the end, release. The press
    // is a change whose position equals its start. Events are processed before the release so that
    // updates waiting in the queue have landed by then.
    void drag(QPointF from, QPointF to, FFTEditorModifiers m = {})
    {
        canvas.dragChanged(from, from, m);
        canvas.dragChanged((from + to) / 2, from, m);
        canvas.dragChanged(to, from, m);
        QCoreApplication::processEvents();
        canvas.dragEnded(to, from);
    }
    // A click is a drag of no length, so it takes the same path and the canvas has to tell the two
    // apart by distance.
    void click(QPointF at, FFTEditorModifiers m = {}) { drag(at, at, m); }
};

// Pumps the event loop until the background refresh is done. After 10 seconds it returns without
// failing, and the caller's checks on the snapshot then report the trouble.
void waitForSnapshot(const FFTEditorCanvasState &canvas)
{
    QElapsedTimer timer;
    timer.start();
    while (canvas.isRefreshing() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(FFTEditorCanvas, GeometriesScrollersAndLayout)
{
    Canvas c;
    EXPECT_EQ(FFTEditorCanvasState::spectrogramSize({1180 - 190, 600}), QSizeF(1180 - 190 - 23, 600 - 46));
    // Taking the margins from 10 × 10 would give negative sizes; each side is held at 1 or more.
    EXPECT_EQ(FFTEditorCanvasState::spectrogramSize({10, 10}), QSizeF(1, 1));

    // Fewer frames than the canvas shows: frame 0 first whatever the state holds; total = visible.
    c.canvas.setCanvasSize({500, 33});
    // 500 points × 0.5 frames per point would show 250 frames, but there are 100.
    c.state.setFramesPerPoint(0.5);
    c.state.setFirstVisibleFrame(40);
    EXPECT_EQ(c.canvas.firstVisibleFrame(500), 0);
    const auto scroll = c.canvas.timeScroll(500);
    EXPECT_EQ(scroll.total, scroll.visible);
    EXPECT_EQ(scroll.offset, 0);
    EXPECT_DOUBLE_EQ(c.canvas.secondsPerFrame(), 16.0 / 48000);

    // Zoomed in: 50 frames across, frame 40 first; writing an offset rounds to a frame.
    c.canvas.setCanvasSize({100, 33});
    EXPECT_EQ(c.canvas.visibleFrameCount(100), 50);
    EXPECT_EQ(c.canvas.firstVisibleFrame(100), 40);
    const auto g = c.canvas.currentGeometry();
    EXPECT_EQ(g.visibleFrames, (std::pair<std::int64_t, std::int64_t>{40, 90}));
    const auto t = c.canvas.timelineGeometry({100, 33});
    EXPECT_DOUBLE_EQ(t.pixelsPerSecond, 100.0 / 50 / (16.0 / 48000));
    // Frame 40 begins at sample 640, and its time is taken 24 samples later, (64 - 16) / 2, the
    // same offset the ruler test expects. Time and frame conversions must agree on it, or the
    // timeline drifts from the picture.
    EXPECT_DOUBLE_EQ(t.scrollSeconds, (40 * 16 + 24) / 48000.0);
    EXPECT_DOUBLE_EQ(c.canvas.timeX(t.scrollSeconds, {100, 33}), 0);
    c.canvas.setTimeScrollOffset(12.4 * 16 / 48000);
    EXPECT_EQ(c.state.firstVisibleFrame(), 12);
    c.canvas.setTimeScrollOffset(-1);
    EXPECT_EQ(c.state.firstVisibleFrame(), 0);

    EXPECT_EQ(c.canvas.frequencyScroll().toolTip, QStringLiteral("The whole frequency range fits — zoom in to scroll"));
    // Half the axis stays in view, so there is something to scroll and the tool tip changes with
    // it.
    c.state.zoomFrequency(0.5, std::nullopt);
    const auto zoomed = c.canvas.frequencyScroll();
    EXPECT_EQ(zoomed.toolTip, QStringLiteral("Scroll the frequency axis"));
    EXPECT_NEAR(zoomed.visible, 0.5, 1e-9);

    // A logarithmic axis with equal ends still has a window 0.001 wide.
    c.state.setLogFrequency(true);
    c.state.setAxis(FFTFrequencyAxis{33, 48000, 64, true, 1000, 1000});
    const auto flat = c.canvas.currentGeometry().valueWindow;
    EXPECT_NEAR(flat.second - flat.first, 0.001, 1e-9);

    // Still 0 after the zooms, scrolls and axis changes above; setting a selection raises it by
    // one.
    EXPECT_EQ(c.canvas.cursorGeneration(), 0);
    c.state.setSelection(box(1, 2, 1, 2));
    EXPECT_EQ(c.canvas.cursorGeneration(), 1);
}

TEST(FFTEditorCanvas, SnapshotVersionsAndChangedFrames)
{
    // The version packs the revision and two switches: (revision + 1) × 4, plus 1 for the first
    // switch and 2 for the second. Revision 0 with both off gives 4, and revision 2 with both on
    // gives 12 + 3 = 15. Real content therefore starts at 4, which leaves 0 for a canvas that has
    // no snapshot yet.
    EXPECT_EQ(FFTEditorCanvasState::contentVersion(0, false, false), 4);
    EXPECT_EQ(FFTEditorCanvasState::contentVersion(2, true, true), 15);
    const FFTClosedRange edited{3, 5};
    // 4 and 8 are revisions 0 and 1 with equal switches. The edited range describes one edit, so
    // it may stand for the difference only across a single revision; in other cases the whole
    // picture has to be redrawn.
    EXPECT_EQ(FFTEditorCanvasState::changedFrames(8, 4, edited), (FFTSnapshot::FrameRange{3, 5}));
    EXPECT_FALSE(FFTEditorCanvasState::changedFrames(9, 4, edited)); // the switches differ
    EXPECT_FALSE(FFTEditorCanvasState::changedFrames(12, 4, edited)); // two revisions later

    Canvas c;
    EXPECT_EQ(c.canvas.snapshot().contentVersion, 0);
    int stored = 0;
    QObject::connect(&c.canvas, &FFTEditorCanvasState::snapshotChanged, [&stored] { ++stored; });
    c.canvas.refreshSnapshot();
    c.state.setPeaksOnly(true);
    c.canvas.refreshSnapshot(); // overtakes the first
    waitForSnapshot(c.canvas);
    QCoreApplication::processEvents();
    // Two refreshes were asked for but one result was stored: the overtaken one is dropped without
    // a signal, so an older picture can't replace a newer one.
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(c.canvas.snapshot().contentVersion, 5);

    c.state.setPeaksOnly(false);
    c.canvas.refreshSnapshot();
    waitForSnapshot(c.canvas);
    EXPECT_EQ(c.canvas.snapshot().contentVersion, 4);
    EXPECT_FALSE(c.canvas.snapshot().changedFrames); // the switches changed: everything

    // One erase takes the revision from 0 to 1, so the version goes from 4 to (1 + 1) × 4 = 8. The
    // switches are as they were in the last snapshot, so the frames can be narrowed to 10 to 12.
    c.state.setSelection(box(10, 12, 0, 32));
    c.state.erase();
    c.canvas.refreshSnapshot();
    waitForSnapshot(c.canvas);
    const FFTSnapshot &s = c.canvas.snapshot();
    EXPECT_EQ(s.contentVersion, 8);
    EXPECT_EQ(s.changedSinceVersion, 4);
    EXPECT_EQ(s.changedFrames, (FFTSnapshot::FrameRange{10, 12}));
    EXPECT_EQ(s.frameCount, 100);
    EXPECT_EQ(s.binCount, 33);
    EXPECT_EQ(s.magnitude(11, 4), 0.0f);
    EXPECT_EQ(s.magnitude(13, 4), 1.0f);
    EXPECT_FLOAT_EQ(s.maxMagnitude, 1.0f);
}

TEST(FFTEditorCanvas, RectangleDragsComposeByModifierWithOneHistoryEntryEach)
{
    struct Case
    {
        FFTEditorModifiers m;
        Mode mode;
        QString description;
    };
    // Command with Shift is a mode of its own, Intersect; it must not be taken for Add or Extend,
    // which the two keys give singly.
    const Case cases[] = {
        {{}, Mode::Replace, QStringLiteral("Select")},
        {{.command = true}, Mode::Add, QStringLiteral("Add Select")},
        {{.shift = true}, Mode::Extend, QStringLiteral("Extend Select")},
        {{.control = true}, Mode::Subtract, QStringLiteral("Subtract Select")},
        {{.command = true, .shift = true}, Mode::Intersect, QStringLiteral("Intersect Select")},
    };
    for (const Case &k : cases) {
        // A new canvas per case keeps histories apart. Setting the base selection records nothing,
        // so the single entry expected below comes from the drag.
        Canvas c;
        EXPECT_EQ(FFTEditorCanvasState::selectionMode(k.m), k.mode);
        const auto base = box(0, 9, 0, 9);
        c.state.setSelection(base);
        const QPointF from(5.5, 20.5), to(20.5, 10.5);
        c.drag(from, to, k.m);
        const FFTCell a = c.cellAt(from), b = c.cellAt(to);
        // A smaller y is a higher bin, so the drag's end has the larger bin. The corners are
        // sorted because a box needs its low end first.
        const auto drawn = box(
            std::min(a.frame, b.frame), std::max(a.frame, b.frame), std::min(a.bin, b.bin), std::max(a.bin, b.bin));
        FFTEditorSelection expected = drawn;
        if (k.mode == Mode::Add)
            expected = FFTEditorSelection::unionOf(base, drawn);
        // Extend gives the bounding box of both selections, not their union: frames 0 to 9 and 5
        // to 20 become 0 to 20, and the bins run from 0 to the higher of the two tops.
        if (k.mode == Mode::Extend)
            expected = box(0, 20, 0, std::max<std::int64_t>(9, b.bin > a.bin ? b.bin : a.bin));
        if (k.mode == Mode::Subtract)
            expected = base.subtracting(drawn);
        if (k.mode == Mode::Intersect)
            expected = base.intersecting(drawn);
        EXPECT_EQ(c.state.selection(), expected) << k.description.toStdString();
        ASSERT_EQ(c.state.undoHistory().size(), 1u) << k.description.toStdString();
        // The drawn box lies wholly above the base's top bin, 9, so intersecting leaves nothing.
        // An emptied selection is recorded as Deselect whatever the modifier was.
        EXPECT_EQ(FFTEditorState::descriptionOf(c.state.undoHistory().back()),
            expected.isEmpty() ? QStringLiteral("Deselect") : k.description);
    }

    // Time and band tools span the other axis; a plain click deselects.
    Canvas c;
    c.state.setTool(Tool::Time);
    c.drag({5.5, 20.5}, {20.5, 10.5});
    EXPECT_EQ(c.state.selection(), box(5, 20, 0, 32));
    c.state.setTool(Tool::Band);
    c.drag({5.5, 20.5}, {20.5, 10.5});
    EXPECT_EQ(c.state.selection(), box(0, 99, c.cellAt({0, 20.5}).bin, c.cellAt({0, 10.5}).bin));
    c.click({30, 30});
    EXPECT_EQ(c.state.selection(), FFTEditorSelection::none());
    EXPECT_EQ(FFTEditorState::descriptionOf(c.state.undoHistory().back()), QStringLiteral("Deselect"));
    // A Command click keeps the selection.
    c.state.setSelection(box(1, 2, 1, 2));
    c.click({30, 30}, {.command = true});
    EXPECT_FALSE(c.state.selection().isEmpty());
}

TEST(FFTEditorCanvas, BrushesWandPanAndBridge)
{
    Canvas c;
    // A feathered brush gives a soft selection; the soft fill is redrawn whole on the first dab.
    c.state.setTool(Tool::Brush);
    c.state.setBrushSize(4);
    c.state.setBrushFeather(4);
    c.canvas.dragChanged({20, 16}, {20, 16}, {});
    EXPECT_TRUE(c.canvas.softFillCache().needsWhole());
    ASSERT_TRUE(c.state.selection().softValue());
    // The canvas paints between dabs; later dabs patch only the frames they touched.
    c.canvas.softFillCache().image(*c.state.selection().softValue(), c.canvas.currentGeometry());
    c.canvas.dragChanged({30, 16}, {20, 16}, {});
    EXPECT_FALSE(c.canvas.softFillCache().needsWhole());
    const auto radiusFrames = c.canvas.brushRadius(c.canvas.currentGeometry(), 16, 8).first;
    // Dabs at frames 20 and 30 with a reach of 8 frames touch 12 to 38. The range runs from the
    // earlier dab because the stroke between the two is filled as well.
    EXPECT_EQ(c.canvas.softFillCache().pending(), (FFTClosedRange{20 - radiusFrames, 30 + radiusFrames}));
    c.canvas.softFillCache().image(*c.state.selection().softValue(), c.canvas.currentGeometry());
    // One render for the whole image and one for the patch, which drew just the pixel columns
    // under those frames.
    EXPECT_EQ(c.canvas.softFillCache().renderCount(), 2);
    EXPECT_EQ(c.canvas.softFillCache().lastColumns(),
        FFTSoftFillImage::pixelColumns({20 - radiusFrames, 30 + radiusFrames}, c.canvas.currentGeometry(), 1));
    c.canvas.dragEnded({30, 16}, {20, 16});
    EXPECT_EQ(FFTEditorState::descriptionOf(c.state.undoHistory().back()), QStringLiteral("Brush"));
    const auto radius = c.canvas.brushRadius(c.canvas.currentGeometry(), 16, 8);
    EXPECT_EQ(radius, (std::pair<std::int64_t, std::int64_t>{8, 8}));

    // Intersecting a feathered stroke with nothing in common leaves nothing.
    c.state.setSelection(box(80, 90, 0, 3));
    c.canvas.dragChanged({20, 16}, {20, 16}, {.command = true, .shift = true});
    // The result has to equal the plain empty selection. A soft selection with no weight left
    // would compare as something else.
    EXPECT_EQ(c.state.selection(), FFTEditorSelection::none());
    c.canvas.dragEnded({20, 16}, {20, 16});

    // Hard brush in add mode over a rectangle.
    c.state.setBrushFeather(0);
    c.state.setSelection(box(80, 90, 0, 3));
    c.drag({20, 16}, {24, 16}, {.command = true});
    EXPECT_EQ(FFTEditorState::descriptionOf(c.state.undoHistory().back()), QStringLiteral("Add Brush"));
    EXPECT_TRUE(c.state.selection().columns().count(85));
    EXPECT_TRUE(c.state.selection().columns().count(22));

    // The wand widens by 1 dB per 6 points beyond a 6-point dead zone.
    c.state.setTool(Tool::Wand);
    c.state.setWandToleranceDB(6);
    c.canvas.dragChanged({50, 16}, {50, 16}, {});
    c.canvas.dragChanged({54, 16}, {50, 16}, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(c.state.wandToleranceDB(), 6);
    c.canvas.dragChanged({74, 16}, {50, 16}, {});
    // 30 points from the press, less the dead zone of 6, leaves 24, and 24 / 6 = 4 dB on top of 6.
    // The move to 74 alone would have added 3; the total is 10 and not 13 because the tolerance is
    // worked out from its value at the press.
    c.canvas.dragChanged({80, 16}, {50, 16}, {});
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(c.state.wandToleranceDB(), 10);
    c.canvas.dragEnded({80, 16}, {50, 16});
    EXPECT_EQ(FFTEditorState::descriptionOf(c.state.undoHistory().back()), QStringLiteral("Wand"));

    // Alt-drag pans: right shows earlier frames, and nothing is selected.
    c.state.setTool(Tool::Rectangle);
    c.state.setFramesPerPoint(0.5);
    c.state.setFirstVisibleFrame(40);
    const auto before = c.state.selection();
    c.canvas.dragChanged({50, 10}, {50, 10}, {.option = true});
    EXPECT_TRUE(c.canvas.isPanning());
    EXPECT_EQ(c.canvas.cursor({}), FFTEditorCursor::Panning);
    // Option is no longer held here, yet the pan goes on: the press decides the gesture. 20 points
    // × 0.5 frames per point move the view back 10 frames, from 40 to 30.
    c.canvas.dragChanged({70, 10}, {50, 10}, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(c.state.firstVisibleFrame(), 30);
    c.canvas.dragEnded({70, 10}, {50, 10});
    EXPECT_FALSE(c.canvas.isPanning());
    EXPECT_EQ(c.state.selection(), before);

    // A bridge drag of 2 points edits nothing; a longer one bridges.
    c.state.setFramesPerPoint(0);
    c.state.setTool(Tool::Bridge);
    const auto revision = c.state.session()->revision();
    c.drag({10, 10}, {12, 12});
    EXPECT_EQ(c.state.session()->revision(), revision);
    // The pending bridge line must go away on release even when the drag was too short to edit.
    EXPECT_FALSE(c.canvas.bridgeDrag());
}

TEST(FFTEditorCanvas, RulerClickSetsTheStartAndADragZooms)
{
    Canvas c;
    c.canvas.rulerDragChanged({25, 10}, {25, 10});
    // A wobble of 1 × 2 points is still a click, and the start comes from the release at x 26, not
    // the press at 25: 26 × 16 + 24 = 440 samples.
    c.canvas.rulerDragChanged({26, 12}, {25, 10});
    c.canvas.rulerDragEnded({26, 12});
    EXPECT_DOUBLE_EQ(c.state.startTime(), (24 + 26 * 16) / 48000.0);
    c.canvas.rulerDragChanged({25, 10}, {25, 10});
    c.canvas.rulerDragChanged({25, 30}, {25, 10});
    QCoreApplication::processEvents();
    c.canvas.rulerDragEnded({25, 30});
    // 20 points downwards zoom in by e^0.4, about 1.49, from the fitted 1 frame per point to about
    // 0.67.
    EXPECT_NEAR(c.state.framesPerPoint(), 1.0 / std::exp(0.02 * 20), 1e-9);
    EXPECT_DOUBLE_EQ(c.state.startTime(), (24 + 26 * 16) / 48000.0); // a zoom sets no start
}

TEST(FFTEditorCanvas, LassoClicksCloseByDoubleClickOrFirstCorner)
{
    Canvas c;
    c.state.setTool(Tool::Lasso);
    c.click({10, 5});
    // A full second rules out a double click, so the next click is judged by its position alone.
    c.now += 1;
    c.click({40, 5});
    EXPECT_EQ(c.state.lassoVertices().size(), 2u);
    // Two corners and a click near the first: a third corner.
    c.now += 1;
    // 5 points from the first corner is near enough to close, but two corners enclose no area, so
    // the click adds a corner instead.
    c.click({14, 8});
    EXPECT_EQ(c.state.lassoVertices().size(), 3u);
    c.now += 1;
    c.click({40, 28});
    // 7 points from the first corner with more than two: closes.
    c.now += 1;
    c.click({10 + 7, 5});
    EXPECT_TRUE(c.state.lassoVertices().empty());
    EXPECT_FALSE(c.state.selection().isEmpty());
    EXPECT_EQ(FFTEditorState::descriptionOf(c.state.undoHistory().back()), QStringLiteral("Lasso"));

    // A double click within 0.4 s and 8 points closes even with one corner, and discards it.
    const auto selected = c.state.selection();
    const auto entries = c.state.undoHistory().size();
    c.now += 1;
    c.click({60, 20});
    c.now += 0.3;
    c.click({63, 22});
    EXPECT_TRUE(c.state.lassoVertices().empty());
    EXPECT_EQ(c.state.selection(), selected);
    EXPECT_EQ(c.state.undoHistory().size(), entries);

    // Begun with Command: later plain corners still add to the selection.
    c.state.setSelection(box(90, 95, 0, 2));
    c.now += 1;
    // The mode is fixed by the first corner's modifiers. If the last click decided, the plain ones
    // below would replace the box at frames 90 to 95.
    c.click({10, 5}, {.command = true});
    c.now += 1;
    c.click({40, 5});
    c.now += 1;
    c.click({40, 28});
    c.canvas.closeLasso();
    EXPECT_TRUE(c.state.selection().columns().count(92));
    EXPECT_TRUE(c.state.selection().columns().count(30));

    // A freehand drag adds no duplicate corner and closes on release.
    c.canvas.dragChanged({10, 10}, {10, 10}, {});
    c.canvas.dragChanged({30, 10}, {10, 10}, {});
    c.canvas.dragChanged({30, 10}, {10, 10}, {});
    EXPECT_EQ(c.state.lassoVertices().size(), 1u);
    EXPECT_TRUE(c.canvas.lassoDragging());
    c.canvas.dragChanged({30, 30}, {10, 10}, {});
    c.canvas.dragEnded({30, 30}, {10, 10});
    EXPECT_TRUE(c.state.lassoVertices().empty());
}

TEST(FFTEditorCanvas, OutlineWindowsAreReusedWhileScrollingInside)
{
    // The window is snapped to multiples of the visible width, with one width spare: for 1000 to
    // 1400, (2 - 1) × 400 = 400 and (3 + 1) × 400 = 1600. Division rounds down, which matters
    // below zero: -5 with width 10 falls in block -1, giving -20, where rounding towards zero
    // would give -10.
    EXPECT_EQ(FFTSelectionOutlineCache::window(1000, 1400), (FFTClosedRange{400, 1600}));
    EXPECT_EQ(FFTSelectionOutlineCache::window(0, 1), (FFTClosedRange{-1, 2}));
    EXPECT_EQ(FFTSelectionOutlineCache::window(-5, 5), (FFTClosedRange{-20, 10}));
    FFTSelectionOutlineCache cache;
    const auto selection = box(1100, 1200, 3, 9);
    const auto loops = cache.loops(selection, 1000, 1400);
    EXPECT_FALSE(loops.empty());
    // 1550 + 1 is inside 400 to 1600, so the earlier trace serves again.
    cache.loops(selection, 1150, 1550);
    EXPECT_EQ(cache.traceCount(), 1);
    cache.loops(selection, 1200, 1600); // hi + 1 leaves the window
    EXPECT_EQ(cache.traceCount(), 2);
    // The same view with a selection one frame longer: a change of selection discards the trace
    // even though the window still fits.
    cache.loops(box(1100, 1201, 3, 9), 1200, 1600);
    EXPECT_EQ(cache.traceCount(), 3);
}
