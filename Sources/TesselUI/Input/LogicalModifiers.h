#pragma once

#include <QtCore/Qt>

/// The modifier keys by what they mean: Ctrl is Command, Alt is Option, Meta is both Control and Fn
/// (X11 reports no Fn). Super belongs to the desktop and Alt with a drag to the window manager, so a
/// gesture's button stands in for them: the middle button is Option, the middle button with Ctrl is Fn
/// (that Ctrl then is no Command), the right button is Control. Meta and Alt still count where the
/// desktop lets them through.
struct LogicalModifiers
{
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;
    bool function = false;

    /// The buttons that press, drag and release on a canvas.
    static constexpr Qt::MouseButtons canvasButtons = Qt::LeftButton | Qt::MiddleButton;

    /// Whether a press of `button` starts a canvas gesture: a second button pressed during one does not.
    static bool startsGesture(Qt::MouseButton button, Qt::MouseButtons held)
    {
        return canvasButtons.testFlag(button) && !(held & ~Qt::MouseButtons(button) & canvasButtons);
    }

    /// `buttons`: those held for the gesture (a release's own button included).
    static LogicalModifiers from(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {})
    {
        const bool middle = buttons.testFlag(Qt::MiddleButton);
        const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
        const bool meta = modifiers.testFlag(Qt::MetaModifier);
        LogicalModifiers logical;
        logical.command = ctrl && !middle;
        logical.option = modifiers.testFlag(Qt::AltModifier) || (middle && !ctrl);
        logical.control = meta || buttons.testFlag(Qt::RightButton);
        logical.function = meta || (middle && ctrl);
        logical.shift = modifiers.testFlag(Qt::ShiftModifier);
        return logical;
    }

    friend bool operator==(const LogicalModifiers &, const LogicalModifiers &) = default;
};
