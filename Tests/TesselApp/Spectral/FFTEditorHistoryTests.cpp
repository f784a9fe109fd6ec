/*
 * Checks how the editor's undo history puts selection changes and spectrum edits into one sequence
 * of steps while the session keeps an undo list of its own. The tests build a state on a flat
 * spectrum, make changes, then walk undo and redo and compare the selection, the session and the
 * descriptions. setSelection by itself records nothing; a step comes from recordSelectionChange,
 * push or an operation such as selectAll, erase or isolate.
 */
#include "Support/SpectralFixtures.h"

#include "TesselApp/Spectral/FFTEditorState.h"

#include <gtest/gtest.h>

using namespace SpectralTest;

TEST(FFTEditorHistory, KeepsTheNewest64AndUnboundedRedo)
{
    FFTEditorState state(flatSession());
    for (int i = 0; i < 65; ++i) {
        const FFTEditorSelection before = state.selection();
        state.setSelection(box(i, i, 0, 0));
        state.recordSelectionChange(before, QStringLiteral("Step %1").arg(i));
    }
    EXPECT_EQ(state.undoHistory().size(), 64u);
    int undone = 0;
    while (state.canUndo()) {
        state.undo();
        ++undone;
    }
    // 65 steps were recorded and the oldest, from no selection to box(0, 0, 0, 0), was dropped at
    // the limit of 64. Undoing all that is left therefore stops at that box and not at an empty
    // selection.
    EXPECT_EQ(undone, 64);
    EXPECT_EQ(state.selection(), box(0, 0, 0, 0)); // the first change can no longer be undone
    EXPECT_EQ(state.redoHistory().size(), 64u);
    while (state.canRedo())
        state.redo();
    EXPECT_EQ(state.undoHistory().size(), 64u);
    EXPECT_EQ(state.selection(), box(64, 64, 0, 0));
}

TEST(FFTEditorHistory, SelectionEntriesSetTheStatusText)
{
    auto session = flatSession();
    FFTEditorState state(session);
    state.setSelection(box(1, 2, 1, 2));
    state.selectAll();
    state.undo();
    EXPECT_EQ(state.selection(), box(1, 2, 1, 2));
    EXPECT_EQ(session->lastOperationDescription(), QStringLiteral("Undo Select All"));
    EXPECT_EQ(state.redoDescription(), QStringLiteral("Select All"));
    state.redo();
    EXPECT_EQ(session->lastOperationDescription(), QStringLiteral("Select All"));
    EXPECT_EQ(state.selection(), box(0, 99, 0, 32));

    // Deselecting with nothing selected records nothing.
    state.deselect();
    const auto size = state.undoHistory().size();
    state.deselect();
    EXPECT_EQ(state.undoHistory().size(), size);
}

TEST(FFTEditorHistory, InterleavesEditsAndSelectionsAndDropsStaleEdits)
{
    auto session = flatSession();
    FFTEditorState state(session);
    state.setSelection(box(10, 19, 5, 9));
    state.erase();
    state.gate();
    EXPECT_EQ(state.undoDescription(), QStringLiteral("Gate"));
    state.selectAll();
    // Undo walks selection, then the edits, in the order made.
    state.undo();
    EXPECT_EQ(state.selection(), box(10, 19, 5, 9));
    const std::int64_t revision = session->revision();
    state.undo();
    EXPECT_NE(session->revision(), revision);
    // A new change after an undo empties the redo history though the session could redo.
    state.deselect();
    EXPECT_FALSE(state.canRedo());
    // The undone gate is still in the session's own redo list, so canRedo of the state has to
    // answer from the editor history.
    EXPECT_TRUE(session->canRedo());

    // Only edit entries left and the session has nothing to undo: they are passed over.
    FFTEditorState stale(flatSession());
    // The entries are pushed without an edit being made, so the history names two steps the
    // session cannot take back. A single undo clears both and puts neither on the redo side.
    stale.push(FFTEditorState::EditEntry{QStringLiteral("Erase")});
    stale.push(FFTEditorState::EditEntry{QStringLiteral("Heal")});
    const auto plane = planeOf(*stale.session());
    stale.undo();
    EXPECT_FALSE(stale.canUndo());
    EXPECT_FALSE(stale.canRedo());
    EXPECT_EQ(planeOf(*stale.session()), plane);
}

TEST(FFTEditorHistory, IsolateIsOneStepOfSpectrumAndSelection)
{
    auto session = flatSession();
    FFTEditorState state(session);
    state.setFadeAmount(0);
    const auto isolated = box(10, 19, 5, 9);
    state.setSelection(isolated);
    state.isolate();
    EXPECT_EQ(state.selection(), FFTEditorSelection::none());
    // Frame 12 lies in the isolated block; bin 2 is below its bins 5–9 and is silenced, while bin
    // 7 is inside and keeps its 1.
    EXPECT_EQ(session->magnitude(12, 2), 0.0f);
    EXPECT_EQ(session->magnitude(12, 7), 1.0f);
    ASSERT_EQ(state.undoHistory().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<FFTEditorState::EditAndSelectionEntry>(state.undoHistory().back()));
    state.undo();
    EXPECT_EQ(state.selection(), isolated);
    EXPECT_EQ(session->magnitude(12, 2), 1.0f);
    state.redo();
    EXPECT_EQ(state.selection(), FFTEditorSelection::none());
    EXPECT_EQ(session->magnitude(12, 2), 0.0f);
}
