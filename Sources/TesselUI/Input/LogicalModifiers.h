#pragma once

#include <QtCore/Qt>

/// The modifier keys by what they mean: Ctrl is Command, Alt is Option, Meta is both Control and Fn
/// (X11 reports no Fn).
struct LogicalModifiers
{
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;
    bool function = false;

    static LogicalModifiers from(Qt::KeyboardModifiers modifiers)
    {
        LogicalModifiers logical;
        logical.command = modifiers.testFlag(Qt::ControlModifier);
        logical.option = modifiers.testFlag(Qt::AltModifier);
        logical.control = modifiers.testFlag(Qt::MetaModifier);
        logical.function = logical.control;
        logical.shift = modifiers.testFlag(Qt::ShiftModifier);
        return logical;
    }

    friend bool operator==(const LogicalModifiers &, const LogicalModifiers &) = default;
};
