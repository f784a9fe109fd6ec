#pragma once

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>

/// The process-wide switch of the canvas probes that scripting reads: off at launch, switched on
/// by the scripting start-up and never back; and the modifier keys a scripted click carries, which
/// replace the real ones while set. Main thread only.
class CanvasProbe
{
public:
    struct Event
    {
        QString id;
        /// In the canvas's own points, origin top left.
        QRectF rect;
        bool folded = false;
        bool selected = false;

        friend bool operator==(const Event &, const Event &) = default;
    };
    struct Snapshot
    {
        bool interactive = false;
        double pixelsPerSecond = 0;
        double valueLower = 0;
        double valueUpper = 0;
        QSizeF size;
        QList<Event> events;

        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };
    struct Canvas
    {
        qint64 windowNumber = 0;
        /// The canvas's bounds in its window, origin at the window frame's top left.
        QRectF frame;
        Snapshot snapshot;
    };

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
