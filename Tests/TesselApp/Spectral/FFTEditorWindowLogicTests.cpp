/*
 * Tests the window logic that needs no window: key presses turned into decisions, menu state
 * computed from the editor state, zoom steps and minimum heights. Key handling has two stages:
 * decide names an action from the press and the current state, and perform carries it out. The
 * menu model is a snapshot, so refresh is called again after a change. Heights are cached by a key
 * built from their inputs.
 */
#include "Support/SpectralFixtures.h"

#include "TesselApp/Spectral/FFTEditorKeys.h"
#include "TesselApp/Spectral/FFTEditorMenuModel.h"
#include "TesselApp/Spectral/FFTEditorMinimumHeights.h"

#include <QtCore/Qt>

#include <gtest/gtest.h>

using namespace SpectralTest;

namespace {

using Action = FFTEditorKeys::Action;
using Tool = FFTEditorState::Tool;

// An FFT of 64 points has 64 / 2 + 1 = 33 bins, so the plane holds 100 × 33 magnitudes, all 1.
std::shared_ptr<FFTEditSession> flat()
{
    return openSession(100, 64, std::vector<float>(100 * 33, 1.0f));
}

FFTEditorKeys::Press key(int k, QString text = {})
{
    return {k, std::move(text)};
}

} // namespace

TEST(FFTEditorKeys, DecisionsInOrder)
{
    FFTEditorState state(flat());
    auto decide = [&](FFTEditorKeys::Press p, QString jump = {}) { return FFTEditorKeys::decide(p, state, jump); };
    EXPECT_EQ(decide(key(Qt::Key_Space, " ")).action, Action::TogglePlay);
    auto typing = key(Qt::Key_Space, " ");
    typing.editingText = true;
    EXPECT_EQ(decide(typing).action, Action::Pass);
    auto command = key(Qt::Key_R, "r");
    command.command = true;
    EXPECT_EQ(decide(command).action, Action::Pass);
    // Arrows pass with nothing selected; Return passes without a lasso.
    EXPECT_EQ(decide(key(Qt::Key_Left)).action, Action::Pass);
    EXPECT_EQ(decide(key(Qt::Key_Return, "\r")).action, Action::Pass);

    state.setSelection(FFTEditorSelection::rectangle({10, 20}, {5, 8}));
    EXPECT_EQ(decide(key(Qt::Key_Left)), (FFTEditorKeys::Decision{Action::Nudge, -1, 0}));
    auto shifted = key(Qt::Key_Up);
    shifted.shift = true;
    // Shift makes the step ten. Up is positive in bins, so the lower edge goes from 5 to 15 and
    // the upper from 8 to 18, within the 33 bins.
    EXPECT_EQ(decide(shifted), (FFTEditorKeys::Decision{Action::Nudge, 0, 10}));
    EXPECT_TRUE(FFTEditorKeys::perform(decide(shifted), state));
    EXPECT_EQ(state.selection().binBounds()->lo, 15);

    state.setLassoVertices({{1, 1}, {2, 2}});
    // Two vertices are enough for Enter and Escape to act on the lasso; with none, Return passed
    // above.
    EXPECT_EQ(decide(key(Qt::Key_Enter, "\r")).action, Action::CloseLasso);
    EXPECT_EQ(decide(key(Qt::Key_Escape)).action, Action::DropLasso);
    FFTEditorKeys::perform(decide(key(Qt::Key_Escape)), state);
    EXPECT_TRUE(state.lassoVertices().empty());

    EXPECT_EQ(decide(key(Qt::Key_Backspace)).action, Action::Erase);
    EXPECT_EQ(decide(key(Qt::Key_Delete)).action, Action::Erase);
    EXPECT_EQ(decide(key(Qt::Key_W, "w")).action, Action::ReturnToStart);
    EXPECT_EQ(decide(key(Qt::Key_A, "a")).action, Action::Attenuate);
    EXPECT_EQ(decide(key(Qt::Key_A, "a"), "a").action, Action::ReturnToStart); // the jump key wins
    // Naming a jump key replaces w instead of adding to it.
    EXPECT_EQ(decide(key(Qt::Key_W, "w"), "a").action, Action::Pass);
    EXPECT_EQ(decide(key(Qt::Key_G, "g")).action, Action::Gain);
    const std::pair<const char *, Tool> tools[]
        = {{"r", Tool::Rectangle}, {"t", Tool::Time}, {"f", Tool::Band}, {"b", Tool::Brush}, {"m", Tool::Wand},
            {"p", Tool::Partial}, {"n", Tool::Transient}, {"d", Tool::Bridge}, {"l", Tool::Lasso}};
    // The key code is 0 here, so tools are recognised by the typed text alone.
    for (auto [text, tool] : tools)
        EXPECT_EQ(decide(key(0, QString::fromLatin1(text))), (FFTEditorKeys::Decision{Action::SwitchTool, 0, 0, tool}));
    auto shiftR = key(Qt::Key_R, "R");
    shiftR.shift = true;
    EXPECT_EQ(decide(shiftR).action, Action::Pass);
    EXPECT_EQ(decide(key(Qt::Key_X, "x")).action, Action::Pass);

    // Attenuate with a factor below the floor scales by 1/1.0001; Gain by the factor.
    state.setSelection(FFTEditorSelection::rectangle({0, 0}, {0, 0}));
    state.setFactor(0.5);
    FFTEditorKeys::perform(decide(key(Qt::Key_A, "a")), state);
    EXPECT_FLOAT_EQ(state.session()->magnitude(0, 0), 1.0f / 1.0001f);
    state.setFactor(3);
    FFTEditorKeys::perform(decide(key(Qt::Key_G, "g")), state);
    // Gain works on what Attenuate left, which gives 3 × 1 / 1.0001 and not 3 times the first
    // magnitude.
    EXPECT_FLOAT_EQ(state.session()->magnitude(0, 0), 3.0f / 1.0001f);
    EXPECT_EQ(state.undoDescription(), QStringLiteral("Gain"));

    state.setStartTime(2);
    state.setFirstVisibleFrame(30);
    state.playhead().setTime(1.5);
    FFTEditorKeys::returnToStart(state);
    EXPECT_EQ(state.startTime(), 0);
    EXPECT_EQ(state.firstVisibleFrame(), 0);
    // The playhead is left with no time, which is not the same as standing at 0.
    EXPECT_FALSE(state.playhead().time());
}

TEST(FFTEditorMenuModel, RefreshFollowsSelectionHistoryAndSaves)
{
    using Item = FFTEditorMenuModel::Item;
    FFTEditorState state(flat());
    auto r = FFTEditorMenuModel::refresh(&state, *state.session());
    // With no selection, no edit, no save and no learned floor, these items have nothing to act
    // on.
    for (Item item : {Item::Erase, Item::Attenuate, Item::Gain, Item::Heal, Item::LearnNoiseFloor, Item::Undo,
             Item::Redo, Item::Reselect, Item::GateAgainstFloor, Item::FindAllPartials, Item::RevertToSaved,
             Item::RevertToSessionStart, Item::SaveSelection})
        EXPECT_FALSE(r[item].enabled) << static_cast<int>(item);
    EXPECT_EQ(r[Item::Undo].title, QStringLiteral("Undo"));
    EXPECT_EQ(r[Item::GateAgainstFloor].checked, false);
    EXPECT_TRUE(r.logFrequency);

    state.setSelection(FFTEditorSelection::rectangle({0, 9}, {0, 9}));
    state.erase();
    r = FFTEditorMenuModel::refresh(&state, *state.session());
    EXPECT_TRUE(r[Item::Erase].enabled);
    EXPECT_TRUE(r[Item::Undo].enabled);
    EXPECT_EQ(r[Item::Undo].title, QStringLiteral("Undo Erase"));
    EXPECT_TRUE(r[Item::RevertToSessionStart].enabled);

    // Just saved: back to the saved state is offered, to the session start is not.
    state.session()->saveHandler = [](const TCByteBlock &, const std::optional<TCByteBlock> &,
                                       const std::optional<FFTEditSession::ChannelPlanes> &) { return true; };
    ASSERT_TRUE(state.session()->save());
    r = FFTEditorMenuModel::refresh(&state, *state.session());
    EXPECT_TRUE(r[Item::RevertToSaved].enabled);
    EXPECT_FALSE(r[Item::RevertToSessionStart].enabled);

    state.learnNoiseFloor();
    state.setGateAgainstFloor(true);
    r = FFTEditorMenuModel::refresh(&state, *state.session());
    EXPECT_TRUE(r[Item::GateAgainstFloor].enabled);
    EXPECT_EQ(r[Item::GateAgainstFloor].checked, true);
    // Without an editor state Erase is off, though the session is there and the selection above is
    // not empty.
    EXPECT_FALSE(FFTEditorMenuModel::refresh(nullptr, *state.session())[Item::Erase].enabled);

    EXPECT_EQ(FFTEditorMenuModel::suggestedSelectionName(state), QStringLiteral("Selection 1"));
    state.saveSelection(QStringLiteral("A"));
    state.saveSelection(QStringLiteral("B"));
    // The number is the count of entries plus one whatever they are called, as for a blank name in
    // saveSelection.
    EXPECT_EQ(FFTEditorMenuModel::suggestedSelectionName(state), QStringLiteral("Selection 3"));
}

TEST(FFTEditorMenuModel, CanvasWidthZoomStepsAndFit)
{
    EXPECT_EQ(FFTEditorMenuModel::canvasWidth(std::nullopt), 680);
    // 1180 loses 220, which from 300 would leave 80; the width is held at 200 instead.
    EXPECT_EQ(FFTEditorMenuModel::canvasWidth(300), 200);
    EXPECT_EQ(FFTEditorMenuModel::canvasWidth(1180), 960);

    FFTEditorState state(flat());
    // 100 frames over 500 points: 0.2 → 0.3 out, never beyond 100 / 20.
    FFTEditorMenuModel::zoom(state, false, 500);
    EXPECT_DOUBLE_EQ(state.framesPerPoint(), 0.2 * 1.5);
    for (int i = 0; i < 40; ++i)
        FFTEditorMenuModel::zoom(state, false, 500);
    // A step out multiplies by 1.5, so 0.3 would pass 5 at the seventh step and the rest stay at
    // the limit.
    EXPECT_DOUBLE_EQ(state.framesPerPoint(), 5);
    for (int i = 0; i < 60; ++i)
        FFTEditorMenuModel::zoom(state, true, 500);
    // The limit inwards is 0.02 frames per point, or 50 points for one frame.
    EXPECT_DOUBLE_EQ(state.framesPerPoint(), 0.02);

    state.setFirstVisibleFrame(50);
    state.zoomFrequency(0.25, std::nullopt);
    FFTEditorMenuModel::fit(state);
    // fit is given no width and stores 0 rather than a computed scale such as 100 / 500 = 0.2.
    EXPECT_EQ(state.framesPerPoint(), 0);
    EXPECT_EQ(state.firstVisibleFrame(), 0);
    EXPECT_EQ(state.axis().lowHz, 20);
    EXPECT_DOUBLE_EQ(state.axis().highHz, 48000.0 * 33 / 64);
}

TEST(FFTEditorMinimumHeights, MeasuredOncePerKeyAndCappedByTheScreen)
{
    EXPECT_EQ(FFTEditorMinimumHeights::key(true, 0, 1180), QStringLiteral("true/0/1180"));
    // Widths share a key in steps: 1199 falls to 1180, and 640 is raised to 900.
    EXPECT_EQ(FFTEditorMinimumHeights::key(false, -2, 1199), QStringLiteral("false/-2/1180"));
    EXPECT_EQ(FFTEditorMinimumHeights::key(false, 0, 640), QStringLiteral("false/0/900"));
    FFTEditorMinimumHeights heights;
    double measuredAt = 0;
    auto measure = [&](double w) {
        measuredAt = w;
        return 611.2;
    };
    EXPECT_EQ(heights.height(false, 0, 1185, 1e9, measure), 612);
    // Measuring is done at the width of the key, not at 1185, so one height serves the whole step.
    // 611.2 is rounded up to 612.
    EXPECT_EQ(measuredAt, 1180);
    EXPECT_EQ(heights.height(false, 0, 1199, 1e9, measure), 612);
    EXPECT_EQ(heights.measurements(), 1);
    // With a preview and only the plain key measured: that plus the meter.
    EXPECT_EQ(heights.height(true, 0, 1190, 1e9, measure), 612 + 141);
    EXPECT_EQ(heights.measurements(), 1);
    // The screen limit applies to a cached height too: 612 comes back as 500.
    EXPECT_EQ(heights.height(false, 0, 1180, 500, measure), 500);
}
