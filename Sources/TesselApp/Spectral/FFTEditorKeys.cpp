/*
 * Turns a key press into an edit in two steps. First decide reads the press and the state without
 * changing either and returns the first rule that matches; then perform carries that decision out
 * on the state. A false result from perform leaves the press, or the playing, to the caller. The
 * order of the tests in decide is therefore part of the behaviour.
 */
#include "TesselApp/Spectral/FFTEditorKeys.h"

#include <QtCore/Qt>

#include <algorithm>
#include <cmath>

FFTEditorKeys::Decision FFTEditorKeys::decide(const Press &press, const FFTEditorState &state, const QString &jumpKey)
{
    Decision d;
    if (press.editingText || press.control || press.option || press.command)
        return d;
    if (press.key == Qt::Key_Space)
        return {Action::TogglePlay};
    // Without a selection the arrows fall through to the later rules. Shift makes the step 10, so
    // Shift+Left nudges by -10 frames and Shift+Up by 10 bins.
    if (!state.selection().isEmpty()) {
        const std::int64_t step = press.shift ? 10 : 1;
        switch (press.key) {
        case Qt::Key_Left:
            return {Action::Nudge, -step, 0};
        case Qt::Key_Right:
            return {Action::Nudge, step, 0};
        case Qt::Key_Down:
            return {Action::Nudge, 0, -step};
        case Qt::Key_Up:
            return {Action::Nudge, 0, step};
        default:
            break;
        }
    }
    if (!state.lassoVertices().empty()) {
        if (press.key == Qt::Key_Return || press.key == Qt::Key_Enter)
            return {Action::CloseLasso};
        if (press.key == Qt::Key_Escape)
            return {Action::DropLasso};
    }
    if (press.key == Qt::Key_Backspace || press.key == Qt::Key_Delete)
        return {Action::Erase};
    // Tested before the fixed letters, so a jump key set to "g" takes that key from Gain.
    if (press.text == (jumpKey.isEmpty() ? QStringLiteral("w") : jumpKey))
        return {Action::ReturnToStart};
    if (press.text == QLatin1String("a"))
        return {Action::Attenuate};
    if (press.text == QLatin1String("g"))
        return {Action::Gain};
    // Shift blocks only the tool letters; the jump key, "a" and "g" are matched on their text
    // alone. The size check also guards at(0) against empty text.
    if (!press.shift && press.text.size() == 1) {
        for (FFTEditorState::Tool tool : FFTEditorState::allTools())
            if (press.text.at(0) == FFTEditorState::toolKey(tool))
                return {Action::SwitchTool, 0, 0, tool};
    }
    return d;
}

float FFTEditorKeys::gainFactor(double factor)
{
    // NaN needs its own branch because std::max would return it when it comes first. The lower
    // bound also keeps Attenuate's division away from zero.
    return std::isnan(factor) ? FFTEditorState::leastFactor
                              : static_cast<float>(std::max(factor, double(FFTEditorState::leastFactor)));
}

bool FFTEditorKeys::perform(const Decision &d, FFTEditorState &state)
{
    switch (d.action) {
    case Action::Pass:
    case Action::TogglePlay:
        return false;
    case Action::Nudge:
        state.nudgeSelection(d.frames, d.bins);
        return true;
    case Action::CloseLasso:
        state.requestLassoClose();
        return true;
    case Action::DropLasso:
        state.setLassoVertices({});
        return true;
    case Action::Erase:
        state.apply(0.0f, QStringLiteral("Erase"));
        return true;
    case Action::ReturnToStart:
        returnToStart(state);
        return true;
    case Action::Attenuate:
        // The reciprocal of what Gain applies: a setting of 4 attenuates by 0.25 and gains by 4.
        state.apply(1.0f / gainFactor(state.factor()), QStringLiteral("Attenuate"));
        return true;
    case Action::Gain:
        state.apply(gainFactor(state.factor()), QStringLiteral("Gain"));
        return true;
    case Action::SwitchTool:
        state.setTool(d.tool);
        return true;
    }
    return false;
}

void FFTEditorKeys::returnToStart(FFTEditorState &state)
{
    state.returnToStart();
}
