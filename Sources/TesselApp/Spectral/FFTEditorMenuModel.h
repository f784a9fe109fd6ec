#pragma once

#include "TesselApp/Spectral/FFTEditorState.h"

#include <QtCore/QString>

#include <array>
#include <optional>

/// What the spectral editor's own menu bar shows and does beyond calling the state: the enabled
/// flags, titles and check marks of its managed items, and the zoom commands.
namespace FFTEditorMenuModel {

/// The items whose flags follow the editing state, in the order the refresh visits them.
enum class Item {
    Undo,
    Redo,
    RevertToSaved,
    RevertToSessionStart,
    Erase,
    Attenuate,
    Gain,
    Heal,
    FindAllPartials,
    FindPartialsAbove,
    FindPartialsBelow,
    FindPartialsAboveFundamental,
    InvertWithinTimeRange,
    Isolate,
    Reselect,
    SelectSimilar,
    GrowSelection,
    LearnNoiseFloor,
    GateAgainstFloor,
    SaveSelection,
};
inline constexpr std::size_t managedItemCount = 20;

struct ItemState
{
    bool enabled = false;
    std::optional<QString> title;
    std::optional<bool> checked;
    friend bool operator==(const ItemState &, const ItemState &) = default;
};

struct Refresh
{
    std::array<ItemState, managedItemCount> items;
    bool exportAudioPreview = false;
    bool logFrequency = false;
    bool peaksOnly = false;
    bool normaliseColumns = false;
    const ItemState &operator[](Item item) const { return items[static_cast<std::size_t>(item)]; }
};

/// The flags for a state (none once it is gone) over the menu's session.
Refresh refresh(const FFTEditorState *state, const FFTEditSession &session);

/// The content width less 220, at least 200; 680 without a window.
double canvasWidth(std::optional<double> contentWidth);
/// ×2/3 in, ×1.5 out, at least 0.02 and at most frames / 20 frames per point.
void zoom(FFTEditorState &state, bool in, double canvasWidth);
/// The whole spectrum and the whole frequency axis.
void fit(FFTEditorState &state);
/// The axis from its bottom (20 Hz logarithmic, 0 Hz linear) to the top of the spectrum.
void fitFrequency(FFTEditorState &state);
/// "Selection N" for the next saved selection.
QString suggestedSelectionName(const FFTEditorState &state);

} // namespace FFTEditorMenuModel
