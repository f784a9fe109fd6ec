/*
 * Chooses the keys a canvas gesture sees, the probe's override first, then the event's own, then
 * the application's last known state, and maps them together with the buttons through fromQt().
 */
#include "Input/ContainerModifiers.h"
#include "Values/CanvasProbe.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>

ContainerModifiers ContainerModifiers::current(std::optional<Qt::KeyboardModifiers> handled, Qt::MouseButtons buttons)
{
    if (const std::optional<Qt::KeyboardModifiers> override = CanvasProbe::modifierOverride())
        return fromQt(*override, buttons);
    // Never queryKeyboardModifiers(): it asks the display server and disagrees with posted events.
    return fromQt(handled.value_or(QGuiApplication::keyboardModifiers()), buttons);
}

ContainerModifiers ContainerModifiers::of(const QMouseEvent &event)
{
    // On a release, buttons() no longer contains the released button; adding button() keeps the
    // gesture's meaning the same to its end.
    return current(event.modifiers(), event.buttons() | event.button());
}
