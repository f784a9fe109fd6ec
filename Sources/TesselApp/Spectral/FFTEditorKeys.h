#pragma once

#include "TesselApp/Spectral/FFTEditorState.h"

#include <QtCore/QString>

/// The keys the spectral editor window answers without a menu, decided in a fixed order: Space
/// plays, the arrows nudge a selection, Return and Escape end a lasso, Delete erases, the jump key
/// returns to the start, "a" and "g" attenuate and gain, and the tool letters switch tools.
namespace FFTEditorKeys {

struct Press
{
    int key = 0; ///< a Qt::Key
    QString text; ///< the characters, ignoring modifiers
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;
    bool keypad = false;
    bool editingText = false;
};

enum class Action {
    Pass,
    TogglePlay,
    Nudge,
    CloseLasso,
    DropLasso,
    Erase,
    ReturnToStart,
    Attenuate,
    Gain,
    SwitchTool,
};

struct Decision
{
    Action action = Action::Pass;
    std::int64_t frames = 0;
    std::int64_t bins = 0;
    FFTEditorState::Tool tool = FFTEditorState::Tool::Rectangle;
    friend bool operator==(const Decision &, const Decision &) = default;
};

/// `jumpKey` is the jump-to-start preference; empty means "w".
Decision decide(const Press &press, const FFTEditorState &state, const QString &jumpKey);
/// Carries out everything but playing, which belongs to the preview; false for Pass and TogglePlay.
bool perform(const Decision &decision, FFTEditorState &state);
/// Gain's factor, and Attenuate's divisor: the setting, at least 1.0001 (NaN counts as that).
float gainFactor(double factor);
/// Stops the preview; the playhead, the start time and the scroll back to the beginning.
void returnToStart(FFTEditorState &state);

} // namespace FFTEditorKeys
