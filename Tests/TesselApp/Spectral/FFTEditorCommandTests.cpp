/*
 * Runs the editor state's commands without a canvas: selection, navigation and edit commands act
 * on small generated spectra, and the tests check the selection, zoom, magnitudes, notices and
 * undo entries left behind. Edits go through the state into a shared session, and the two keep
 * separate histories whose step names can differ. Selections set directly leave no undo entry, so
 * an entry found after a command belongs to that command. Commands with nothing to do must leave
 * the history as it was.
 */
#include "Support/SpectralFixtures.h"

#include "TesselApp/Spectral/FFTEditorState.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SpectralTest;

TEST(FFTEditorSelectionCommands, TableOfCommands)
{
    using Command = std::function<void(FFTEditorState &)>;
    // One command with the selection it starts from and the one it must leave. The start is set
    // directly and so adds no history, which lets a null description be checked simply as nothing
    // to undo.
    struct Row
    {
        const char *name;
        FFTEditorSelection start;
        Command command;
        FFTEditorSelection expected;
        const char *description; // null: nothing recorded
    };
    // Box ends are inclusive: 11 frames by 6 bins. It keeps clear of the spectrum's edges, so
    // expanding or nudging it isn't cut short.
    const auto sel = box(10, 20, 5, 10);
    const Row rows[] = {
        {"select all", FFTEditorSelection::none(), [](auto &s) { s.selectAll(); }, box(0, 99, 0, 32), "Select All"},
        {"deselect", sel, [](auto &s) { s.deselect(); }, FFTEditorSelection::none(), "Deselect"},
        {"deselect nothing", FFTEditorSelection::none(), [](auto &s) { s.deselect(); }, FFTEditorSelection::none(),
            nullptr},
        {"invert", sel, [](auto &s) { s.invertSelection(); }, sel.inverted(100, 33), "Invert Selection"},
        {"invert in time", sel, [](auto &s) { s.invertFrequencies(); }, sel.invertedFrequencies(33),
            "Invert Within Time Range"},
        {"invert in time, empty", FFTEditorSelection::none(), [](auto &s) { s.invertFrequencies(); },
            FFTEditorSelection::none(), nullptr},
        {"expand", sel, [](auto &s) { s.expandSelection(true); }, sel.expanded(2, 1, 100, 33), "Expand Selection"},
        {"shrink by 2.9 frames", sel,
            [](auto &s) {
                // The fraction is cut off, not rounded: 2.9 shrinks by 2 frames at either end,
                // where rounding would take 3.
                s.setExpandFrames(2.9);
                s.expandSelection(false);
            },
            sel.expanded(-2, -1, 100, 33), "Shrink Selection"},
        {"shrink in frequency only", sel,
            [](auto &s) {
                // No change in time still leaves the bin step of 1, so bins 5 to 10 become 6 to 9
                // and the frames stay.
                s.setExpandFrames(0);
                s.expandSelection(false);
            },
            box(10, 20, 6, 9), "Shrink Selection"},
        {"expand, empty", FFTEditorSelection::none(), [](auto &s) { s.expandSelection(true); },
            FFTEditorSelection::none(), nullptr},
        {"nudge", sel, [](auto &s) { s.nudgeSelection(3, -1); }, sel.shifted(3, -1, 100, 33), "Nudge Selection"},
        {"nudge, empty", FFTEditorSelection::none(), [](auto &s) { s.nudgeSelection(3, -1); },
            FFTEditorSelection::none(), nullptr},
    };
    for (const Row &row : rows) {
        // A new state per row, so canUndo speaks for this row's command alone.
        FFTEditorState state(flatSession());
        state.setSelection(row.start);
        row.command(state);
        EXPECT_EQ(state.selection(), row.expected) << row.name;
        if (row.description)
            EXPECT_EQ(state.undoDescription(), QString::fromUtf8(row.description)) << row.name;
        else
            EXPECT_FALSE(state.canUndo()) << row.name;
    }

    FFTEditorState empty(flatSession(0 + 1));
    EXPECT_NO_THROW(empty.selectAll());
    // With one frame the closed range is 0 to 0, which is a selection of 33 cells and not an empty
    // one.
    EXPECT_EQ(empty.selection(), box(0, 0, 0, 32));
}

TEST(FFTEditorSelectionCommands, ReselectFollowsTheLastNonEmptySelection)
{
    FFTEditorState state(flatSession());
    const auto a = box(1, 2, 1, 2);
    const auto b = box(3, 4, 3, 4);
    state.setSelection(a);
    state.deselect();
    state.reselect();
    EXPECT_EQ(state.selection(), a);
    EXPECT_EQ(state.undoDescription(), QStringLiteral("Reselect"));
    const auto entries = state.undoHistory().size();
    state.reselect(); // lastSelection is still a: nothing changes
    EXPECT_EQ(state.undoHistory().size(), entries);

    // Replacing a non-empty selection remembers the one replaced. After a then b, a is remembered;
    // reselecting it remembers b, so repeated calls swap the two.
    FFTEditorState ab(flatSession());
    ab.setSelection(a);
    ab.setSelection(b);
    ab.reselect();
    EXPECT_EQ(ab.selection(), a);
    ab.reselect();
    EXPECT_EQ(ab.selection(), b);
}

TEST(FFTEditorSelectionCommands, SearchesReportThroughTheNotice)
{
    // A silent spectrum with one loud block.
    std::vector<float> plane(100 * 33, 0.0f);
    // Cells are stored frame by frame, 33 bins at a time. The loud block is 10 frames by 5 bins,
    // the 50 cells counted below.
    for (int f = 20; f < 30; ++f)
        for (int b = 5; b < 10; ++b)
            plane[static_cast<std::size_t>(f * 33 + b)] = 1.0f;
    FFTEditorState state(openSession(100, 64, plane));
    EXPECT_EQ(state.wandSelection(50, 20), FFTEditorSelection::none());
    EXPECT_EQ(state.notice(), QStringLiteral("The wand found nothing at that level."));
    const FFTEditorSelection found = state.wandSelection(25, 7);
    EXPECT_EQ(found.cellCount(), 50);
    // A search that succeeds also clears the notice of the failed one before it, so an old message
    // doesn't linger.
    EXPECT_FALSE(state.notice());

    // Four cells inside the block are enough of a seed to grow to all 50.
    state.setSelection(box(20, 21, 5, 6));
    state.growSelection();
    EXPECT_EQ(state.selection().cellCount(), 50);
    EXPECT_EQ(state.undoDescription(), QStringLiteral("Grow Selection"));

    // The transient reach: 40 points × 0.01 frames per point rounds to 0, raised to 1.
    state.setTransientSearchPoints(40);
    // A reach of one frame around frame 60 sees silence alone. The notice still gives the distance
    // in points, the unit the user set.
    const auto none = state.transientSelection(60, 0.01);
    EXPECT_EQ(none, FFTEditorSelection::none());
    EXPECT_EQ(state.notice(), QStringLiteral("No attack found within 40 points of the click."));
    // At one frame per point the reach is 40 frames. The attack is where the loud block begins,
    // frame 20, and it is selected over all bins, not just the five that sound.
    const auto attack = state.transientSelection(20, 1);
    ASSERT_EQ(attack.kind(), FFTEditorSelection::Kind::Rectangle);
    EXPECT_EQ(attack.rectangleValue()->bins, (FFTClosedRange{0, 32}));
    EXPECT_TRUE(attack.rectangleValue()->frames.contains(20));
    EXPECT_FALSE(state.notice());

    FFTEditSession::LevelSelection stopped;
    // The stopped flag by itself brings up the notice; the result carries no cells here.
    stopped.stopped = true;
    state.noteLevelSelection(stopped, QStringLiteral("Select Similar"));
    EXPECT_EQ(state.notice(), QStringLiteral("Select Similar stopped at 2000k cells — narrow the ± dB."));
}

TEST(FFTEditorNavigation, TimeZoomPanAndPaging)
{
    FFTEditorState state(flatSession(1000));
    EXPECT_DOUBLE_EQ(state.resolvedFramesPerPoint(500), 2);
    // A width under one point counts as one, so the result is 1000 / 1 and not 2000.
    EXPECT_DOUBLE_EQ(state.resolvedFramesPerPoint(0.5), 1000);
    // Starts from the fitted 2 frames per point. Far more halvings than needed, so the value has
    // to come to rest on the closest zoom, 0.02.
    for (int i = 0; i < 40; ++i)
        state.zoomTime(0.5, std::nullopt, 500);
    EXPECT_DOUBLE_EQ(state.framesPerPoint(), 0.02);
    // The far limit keeps the whole spectrum at least 20 points wide: 1000 / 20 = 50.
    for (int i = 0; i < 40; ++i)
        state.zoomTime(2, std::nullopt, 500);
    EXPECT_DOUBLE_EQ(state.framesPerPoint(), 50);

    // Anchored zoom: anchor 100, first 0, 2 → 1 frames per point gives first frame 50.
    FFTEditorState anchored(flatSession(1000));
    anchored.setFramesPerPoint(2);
    // At 2 frames per point, frame 100 sits 50 points from the left. To stay there at 1 frame per
    // point, the view has to begin at 100 - 50.
    anchored.zoomTime(0.5, 100.0, 100);
    EXPECT_EQ(anchored.firstVisibleFrame(), 50);
    anchored.setFirstVisibleFrame(300);
    // An anchor on the left edge has no distance to keep, so the first frame doesn't move.
    anchored.zoomTime(0.5, 300.0, 100);
    EXPECT_EQ(anchored.firstVisibleFrame(), 300);

    // Panning stops at both ends.
    anchored.setFramesPerPoint(1);
    // A negative pan goes to later frames, a positive one to earlier. The last full view starts at
    // 1000 - 100 = 900.
    anchored.panTime(-5000, 100);
    EXPECT_EQ(anchored.firstVisibleFrame(), 900);
    anchored.panTime(5000, 100);
    EXPECT_EQ(anchored.firstVisibleFrame(), 0);

    struct Page
    {
        double playhead;
        std::int64_t first;
        std::int64_t visible;
        std::optional<std::int64_t> expected;
    };
    // Pages start at multiples of the visible count: 450 with 200 visible gives 2 × 200 = 400. No
    // value means stay, because the playhead is in view or nothing is visible to divide by. The
    // right edge is exclusive: 199.9 stays, 200 turns the page. A position before frame 0 gives
    // page 0, not a negative one.
    const Page pages[] = {{450, 0, 200, 400}, {150, 0, 200, std::nullopt}, {-1.5, 200, 200, 0}, {50, 400, 200, 0},
        {10, 0, 0, std::nullopt}, {199.9, 0, 200, std::nullopt}, {200, 0, 200, 200}};
    for (const Page &p : pages)
        EXPECT_EQ(FFTEditorState::pageStart(p.playhead, p.first, p.visible), p.expected) << p.playhead;

    // Following: 1000 frames, 200 visible (1 frame per point, 200 points); hop 16 at 48 kHz.
    FFTEditorState follow(flatSession(1000));
    follow.setFramesPerPoint(1);
    // The time of frame 450 includes the offset of (64 - 16) / 2 = 24 samples. Without it the time
    // would convert to 448.5.
    const double frame450 = (450 * 16 + (64 - 16) / 2.0) / 48000;
    follow.followPlayhead(frame450, 200);
    EXPECT_EQ(follow.firstVisibleFrame(), 400);
    // Time 0 lies 24 samples before frame 0's time, which is frame -1.5, the negative case in the
    // table above.
    follow.followPlayhead(0, 200);
    EXPECT_EQ(follow.firstVisibleFrame(), 0);
}

TEST(FFTEditorNavigation, ZeroFramesZoomSelectionAndFrequencyScroll)
{
    // The zoom-out limit of a spectrum too short to count: max(frames, 1) / 20.
    FFTEditorState one(flatSession(1));
    for (int i = 0; i < 10; ++i)
        one.zoomTime(2, std::nullopt, 100);
    EXPECT_DOUBLE_EQ(one.framesPerPoint(), 0.05);

    FFTEditorState state(flatSession(1000));
    state.zoomToSelection(500); // nothing selected: nothing happens
    // Still 0, the fit-everything value, rather than a zoom worked out from no frames.
    EXPECT_EQ(state.framesPerPoint(), 0);
    state.setSelection(box(100, 109, 4, 8));
    state.zoomToSelection(1000);
    EXPECT_DOUBLE_EQ(state.framesPerPoint(), 0.02); // 10 / 1000 raised to the closest zoom
    EXPECT_EQ(state.firstVisibleFrame(), 100);
    EXPECT_EQ(state.visibleBins(), state.axis().visibleBins());
    EXPECT_LE(state.visibleBins().first, 4);
    // The last selected bin is 8 but the end must reach 9, since the visible range excludes its
    // end.
    EXPECT_GE(state.visibleBins().second, 9);

    // Scroll by +1 with a span of 0.3 starting at 0.6 stops at 0.7.
    FFTEditorState scroll(flatSession(10));
    FFTFrequencyAxis axis = scroll.axis();
    // Positions are fractions of the whole axis, not of the window shown. That is why moving the
    // low end first doesn't change which frequency 0.9 stands for.
    axis.lowHz = axis.hz(0.6);
    axis.highHz = axis.hz(0.9);
    scroll.setAxis(axis);
    scroll.scrollFrequency(1);
    EXPECT_NEAR(scroll.axis().position(scroll.axis().lowHz), 0.7, 1e-9);
    EXPECT_NEAR(scroll.axis().position(scroll.axis().highHz), 1.0, 1e-9);
    // Overshooting stops at the bottom with the span kept at 0.3; clamping the ends one by one
    // would squash the window.
    scroll.scrollFrequencyTo(-3);
    EXPECT_NEAR(scroll.axis().position(scroll.axis().lowHz), 0.0, 1e-9);
    EXPECT_NEAR(scroll.axis().position(scroll.axis().highHz), 0.3, 1e-9);
    // A pan moves relative to the axis at the drag's start.
    const FFTFrequencyAxis start = scroll.axis();
    // Half of the 0.3 span is 0.15. The second identical call must land in the same place, because
    // a drag reports its total distance; adding up would give 0.3.
    scroll.panFrequency(0.5, start);
    scroll.panFrequency(0.5, start);
    EXPECT_NEAR(scroll.axis().position(scroll.axis().lowHz), 0.15, 1e-9);
}

TEST(FFTEditorEditCommands, FactorsDescriptionsAndEmptySelections)
{
    // One edit, checked at a single cell inside the selection. The step is named twice, once in
    // the editor's history and once in the session's; null for both means neither recorded
    // anything.
    struct Row
    {
        const char *name;
        FFTEditorSelection selection;
        std::function<void(FFTEditorState &)> command;
        float expected; // magnitude at (12, 7)
        const char *history;
        const char *sessionStep;
    };
    const auto sel = box(10, 19, 5, 9);
    const Row rows[] = {
        {"erase nothing", FFTEditorSelection::none(), [](auto &s) { s.erase(); }, 1.0f, nullptr, nullptr},
        {"erase", sel, [](auto &s) { s.erase(); }, 0.0f, "Erase", "Erase"},
        {"attenuate by 1", sel,
            [](auto &s) {
                // A factor of 1 would change nothing, so it is raised to 1.0001 and the edit still
                // counts as a step. Gain by 0.5 below meets the same limit, so gain can't turn
                // into attenuation.
                s.setFactor(1);
                s.attenuate();
            },
            1.0f / 1.0001f, "Attenuate", "Attenuate"},
        {"gain by 0.5", sel,
            [](auto &s) {
                s.setFactor(0.5);
                s.gain();
            },
            1.0001f, "Gain", "Gain"},
        {"gate all", FFTEditorSelection::none(),
            [](auto &s) {
                // The cells are at 1, which is 0 dB, so a threshold of 10 dB removes them all.
                // Unlike erase, the gate takes an empty selection to mean the whole spectrum.
                s.setGateDB(10);
                s.gate();
            },
            0.0f, "Gate (whole spectrum)", "Gate (whole spectrum)"},
        {"keep peaks of a flat block: its left end stays", sel, [](auto &s) { s.keepOnlyPeaks(); }, 0.0f,
            "Keep Only Peaks", "Keep Only Peaks"},
        {"keep peaks, empty soft", FFTEditorSelection::soft({}), [](auto &s) { s.keepOnlyPeaks(); }, 1.0f, nullptr,
            nullptr},
        {"revert never saved", sel, [](auto &s) { s.revertToSaved(); }, 1.0f, nullptr, nullptr},
        {"heal nothing", FFTEditorSelection::none(), [](auto &s) { s.heal(); }, 1.0f, nullptr, nullptr},
    };
    for (const Row &row : rows) {
        auto session = flatSession();
        FFTEditorState state(session);
        // With no fade, the cell two frames and two bins inside the edge takes the full effect,
        // and the expected values hold as written.
        state.setFadeAmount(0);
        state.setSelection(row.selection);
        row.command(state);
        EXPECT_FLOAT_EQ(session->magnitude(12, 7), row.expected) << row.name;
        if (row.history) {
            EXPECT_EQ(state.undoDescription(), QString::fromUtf8(row.history)) << row.name;
            EXPECT_EQ(session->lastOperationDescription(), QString::fromUtf8(row.sessionStep)) << row.name;
        } else {
            EXPECT_FALSE(state.canUndo()) << row.name;
            // The session must be untouched as well: a step there without one in the editor would
            // put the two histories out of line.
            EXPECT_FALSE(session->canUndo()) << row.name;
        }
    }
}

TEST(FFTEditorEditCommands, IsolateNoticeFloorGateAndReverts)
{
    auto session = flatSession();
    FFTEditorState state(session);
    // Every bin of the ten frames is selected, so isolating has nothing to silence. The selection
    // survives and no empty step is recorded.
    state.setSelection(box(10, 19, 0, 32));
    state.isolate();
    EXPECT_EQ(state.notice(), QStringLiteral("Nothing else in that stretch of time to remove."));
    EXPECT_EQ(state.selection(), box(10, 19, 0, 32));
    EXPECT_FALSE(state.canUndo());

    // Learning from a silent stretch: the loudest bin is minus infinity.
    std::vector<float> plane(100 * 33, 0.5f);
    for (int f = 0; f < 10; ++f)
        for (int b = 0; b < 33; ++b)
            plane[static_cast<std::size_t>(f * 33 + b)] = 0.0f;
    // One cell at 0 dB above a background of 0.5. It lies outside both stretches learned below, so
    // it can't raise the floor, and the gate has to let it through.
    plane[50 * 33 + 3] = 1.0f;
    auto noisy = openSession(100, 64, plane);
    FFTEditorState floor(noisy);
    floor.learnNoiseFloor();
    EXPECT_EQ(floor.notice(), QStringLiteral("Select a stretch of noise first — the floor is learned from it."));
    floor.setSelection(box(0, 9, 0, 32));
    floor.learnNoiseFloor();
    EXPECT_EQ(floor.notice(), QStringLiteral("Floor learned from 330 cells; its loudest bin is -inf dB."));
    // Learning a floor also switches the gate over to it; nothing else here turns that on.
    EXPECT_TRUE(floor.gateAgainstFloor());
    // Learning again replaces the silent floor. A level of 0.5 is 20 × log10(0.5), about -6.02 dB,
    // shown as -6.
    floor.setSelection(box(20, 29, 0, 32));
    floor.learnNoiseFloor();
    EXPECT_EQ(floor.notice(), QStringLiteral("Floor learned from 330 cells; its loudest bin is -6 dB."));
    // The floor at about -6 dB plus 1 gives a threshold near -5 dB. The 0.5 background falls under
    // it and is erased, while the cell at 0 dB stays.
    floor.setFloorOffsetDB(1);
    floor.setSelection(FFTEditorSelection::none());
    floor.gate();
    EXPECT_EQ(noisy->lastOperationDescription(), QStringLiteral("Gate against floor (whole spectrum)"));
    EXPECT_EQ(floor.undoDescription(), QStringLiteral("Gate (whole spectrum)"));
    EXPECT_EQ(noisy->magnitude(60, 3), 0.0f);
    EXPECT_EQ(noisy->magnitude(50, 3), 1.0f);

    // The revert is a step of its own in both histories, and it brings the erased background back
    // to 0.5.
    floor.revertToSessionStart();
    EXPECT_EQ(floor.undoDescription(), QStringLiteral("Revert to Session Start"));
    EXPECT_EQ(noisy->lastOperationDescription(), QStringLiteral("Revert to session start"));
    EXPECT_EQ(noisy->magnitude(60, 3), 0.5f);
}

TEST(FFTEditorEditCommands, BridgeSaysWhenThereIsNothingToBridge)
{
    FFTEditorState state(flatSession(100, 0.0f));
    // The ends are 30 frames apart in a silent spectrum, so it is the missing partials and not the
    // distance that stops the bridge.
    state.bridge({10, 5}, {40, 5});
    EXPECT_EQ(
        state.notice(), QStringLiteral("Nothing to bridge: no partial at either end, or the ends are too close."));
    EXPECT_FALSE(state.canUndo());
}
