/*
 * Pure steps for a drag of the pane's handle: the state goes in by value and the next one comes
 * out, so the caller has to pass each result back in.
 */
#include "TesselApp/MainWindow/NotationPreviewResize.h"

#include <algorithm>
#include <cmath>

NotationPreviewResize::State NotationPreviewResize::dragChanged(State state, double translation)
{
    if (!state.dragStartWidth)
        state.dragStartWidth = state.width;
    // `translation` counts from the start of the drag, so it is taken from the width at that
    // moment: from 500, moving 100 right proposes 400 and 250 right proposes 250, which closes the
    // pane.
    const double proposed = *state.dragStartWidth - translation;
    if (proposed < closeBelow) {
        state.shown = false;
        state.width = afterClosing;
        state.dragStartWidth.reset();
    } else {
        state.width = std::min(proposed, largest);
    }
    return state;
}

NotationPreviewResize::State NotationPreviewResize::dragEnded(State state, double translation)
{
    const double proposed = state.dragStartWidth.value_or(state.width) - translation;
    state.dragStartWidth.reset();
    // From 500, a drag ending 150 to the right proposes 350 and is widened to 420; below 280 the
    // width stays as it came in.
    if (proposed >= closeBelow)
        state.width = std::min(std::max(proposed, smallestKept), largest);
    return state;
}

double NotationPreviewResize::initialWidth(std::optional<double> stored)
{
    return stored && std::isfinite(*stored) && *stored > 0 ? *stored : afterClosing;
}
