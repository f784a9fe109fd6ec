#include "Input/ContainerModifiers.h"
#include "Values/CanvasProbe.h"

#include <QtGui/QGuiApplication>

ContainerModifiers ContainerModifiers::current(std::optional<Qt::KeyboardModifiers> handled)
{
    if (const std::optional<Qt::KeyboardModifiers> override = CanvasProbe::modifierOverride())
        return fromQt(*override);
    // Never queryKeyboardModifiers(): it asks the display server and disagrees with posted events.
    return fromQt(handled.value_or(QGuiApplication::keyboardModifiers()));
}
