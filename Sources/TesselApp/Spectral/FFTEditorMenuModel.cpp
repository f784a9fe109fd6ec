/*
 * Derives the menu's flags, titles and check marks from the editing state and the session, and
 * carries out the zoom and fit commands by writing back to the state. A refresh starts from a
 * blank result with every item disabled and fills it in, so nothing carries over from an earlier
 * one. The zoom commands work in frames per point, where a smaller value means a closer view.
 */
#include "TesselApp/Spectral/FFTEditorMenuModel.h"

#include <algorithm>

FFTEditorMenuModel::Refresh FFTEditorMenuModel::refresh(const FFTEditorState *state, const FFTEditSession &session)
{
    Refresh r;
    // The enum value is the array index, so managedItemCount has to match the number of items.
    auto set = [&r](Item item, bool enabled) { r.items[static_cast<std::size_t>(item)].enabled = enabled; };
    // Each use of the state is guarded by this null test, so without a state only the entries that
    // depend on the session alone can be enabled.
    const bool selected = state && !state->selection().isEmpty();
    for (Item item :
        {Item::SaveSelection, Item::Erase, Item::Attenuate, Item::Gain, Item::Heal, Item::InvertWithinTimeRange,
            Item::Isolate, Item::SelectSimilar, Item::LearnNoiseFloor, Item::GrowSelection})
        set(item, selected);
    set(Item::Undo, state && state->canUndo());
    set(Item::Redo, state && state->canRedo());
    const auto undo = state ? state->undoDescription() : std::nullopt;
    const auto redo = state ? state->redoDescription() : std::nullopt;
    // With a description of "Erase" the title reads "Undo Erase"; without one it is the bare verb.
    r.items[static_cast<std::size_t>(Item::Undo)].title
        = undo ? QStringLiteral("Undo ") + *undo : QStringLiteral("Undo");
    r.items[static_cast<std::size_t>(Item::Redo)].title
        = redo ? QStringLiteral("Redo ") + *redo : QStringLiteral("Redo");
    set(Item::RevertToSaved, session.lastSavedSnapshot().has_value());
    set(Item::RevertToSessionStart, !session.openingSnapshot().isNull() && session.hasUnsavedEdits());
    set(Item::GateAgainstFloor, state && state->noiseProfile().has_value());
    r.items[static_cast<std::size_t>(Item::GateAgainstFloor)].checked = state && state->gateAgainstFloor();
    set(Item::Reselect, state && !state->lastSelection().isEmpty());
    const bool fundamental = state && state->selectionFundamental().has_value();
    for (Item item :
        {Item::FindAllPartials, Item::FindPartialsAbove, Item::FindPartialsBelow, Item::FindPartialsAboveFundamental})
        set(item, fundamental);
    r.logFrequency = state && state->logFrequency();
    r.peaksOnly = state && state->peaksOnly();
    r.normaliseColumns = state && state->normaliseColumns();
    r.exportAudioPreview = session.canPreview();
    return r;
}

double FFTEditorMenuModel::canvasWidth(std::optional<double> contentWidth)
{
    if (!contentWidth)
        return 680;
    // A content width of 1000 gives 780; anything under 420 ends at 200.
    return std::max(*contentWidth - 220, 200.0);
}

void FFTEditorMenuModel::zoom(FFTEditorState &state, bool in, double canvasWidth)
{
    // Scales the resolved value, not the stored one, since fit stores 0 and multiplying that would
    // go nowhere.
    const double current = state.resolvedFramesPerPoint(canvasWidth);
    const double candidate = std::max(current * (in ? 2.0 / 3 : 1.5), FFTEditorState::closestFramesPerPoint);
    // At least one frame is assumed, so the limit never drops below 0.05, which stays above the
    // closest zoom of 0.02. With 10000 frames it is 500.
    const double limit = static_cast<double>(std::max<std::int64_t>(state.frameCount(), 1)) / 20;
    state.setFramesPerPoint(std::min(limit, candidate));
    // Comes after the new zoom is set, because the scroll is clamped against the scale then in
    // force.
    state.clampScroll(canvasWidth);
}

void FFTEditorMenuModel::fit(FFTEditorState &state)
{
    state.setFramesPerPoint(0);
    state.setFirstVisibleFrame(0);
    fitFrequency(state);
}

void FFTEditorMenuModel::fitFrequency(FFTEditorState &state)
{
    FFTFrequencyAxis axis = state.axis();
    // A logarithmic axis cannot begin at 0 Hz, so it starts at 20.
    axis.lowHz = axis.logarithmic ? 20 : 0;
    axis.highHz = axis.topHz();
    state.setAxis(axis);
}

QString FFTEditorMenuModel::suggestedSelectionName(const FFTEditorState &state)
{
    return QStringLiteral("Selection ") + QString::number(state.savedSelections().size() + 1);
}
