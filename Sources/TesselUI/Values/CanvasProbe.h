#pragma once

#include <QtCore/QtGlobal>

#include <optional>

/// The process-wide switch of the canvas probes that scripting reads: off at launch, switched on
/// by the scripting start-up and never back; and the modifier keys a scripted click carries, which
/// replace the real ones while set. Main thread only.
class CanvasProbe
{
public:
    static bool isOn() { return state(); }
    static void setOn(bool on) { state() = on; }

    static std::optional<Qt::KeyboardModifiers> modifierOverride() { return override(); }
    static void setModifierOverride(std::optional<Qt::KeyboardModifiers> modifiers) { override() = modifiers; }

private:
    static bool &state()
    {
        static bool on = false;
        return on;
    }
    static std::optional<Qt::KeyboardModifiers> & override()
    {
        static std::optional<Qt::KeyboardModifiers> modifiers;
        return modifiers;
    }
};
