#pragma once

#include <QtCore/QtGlobal>

#include <optional>

/// The modifier keys of canvas gestures under their logical names: Ctrl is Command, Alt is Option,
/// Meta is both Control and Fn (X11 reports no Fn key).
struct ContainerModifiers
{
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;
    bool fn = false;

    static ContainerModifiers fromQt(Qt::KeyboardModifiers modifiers)
    {
        const bool meta = modifiers.testFlag(Qt::MetaModifier);
        return {modifiers.testFlag(Qt::ShiftModifier), meta, modifiers.testFlag(Qt::AltModifier),
            modifiers.testFlag(Qt::ControlModifier), meta};
    }

    /// The probe's override when set, else `handled` (the event's own keys).
    static ContainerModifiers current(std::optional<Qt::KeyboardModifiers> handled = std::nullopt);

    friend bool operator==(const ContainerModifiers &, const ContainerModifiers &) = default;
};
