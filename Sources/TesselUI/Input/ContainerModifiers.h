#pragma once

#include "Input/LogicalModifiers.h"

#include <QtCore/QtGlobal>

#include <optional>

class QMouseEvent;

/// The modifier keys of canvas gestures under their logical names (`LogicalModifiers` maps them).
struct ContainerModifiers
{
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;
    bool fn = false;

    static ContainerModifiers fromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {})
    {
        const LogicalModifiers logical = LogicalModifiers::from(modifiers, buttons);
        return {logical.shift, logical.control, logical.option, logical.command, logical.function};
    }

    /// The probe's override when set, else `handled` (the event's own keys), with the gesture's `buttons`.
    static ContainerModifiers current(
        std::optional<Qt::KeyboardModifiers> handled = std::nullopt, Qt::MouseButtons buttons = {});

    /// The keys of a mouse event and the buttons of its gesture, its own button included.
    static ContainerModifiers of(const QMouseEvent &event);

    friend bool operator==(const ContainerModifiers &, const ContainerModifiers &) = default;
};
