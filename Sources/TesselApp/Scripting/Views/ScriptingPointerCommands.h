#pragma once

#include <TesselScripting/ScriptTask.h>
#include <TesselScripting/ScriptValue.h>

#include <QtCore/QEvent>
#include <QtCore/QPointF>
#include <QtCore/Qt>

class QWidget;
class ScriptCommandRegistry;

/// `canvas.layout`, `app.activate`, `ui.click` and `ui.drag`: where the event canvases are, and
/// mouse events posted into one window's queue as a person's would arrive (the pointer does not
/// move). The canvases read the modifier keys from `CanvasProbe::modifierOverride` while a click or
/// drag runs. Main thread.
class ScriptingPointerCommands
{
public:
    static void registerInto(ScriptCommandRegistry &registry);

    /// The shown window named by "window", brought to the front as the key window, or throws.
    static QWidget &mouseWindow(const ScriptValue &parameters);
    /// The member as a number, or throws "'key' must be a number".
    static double number(const ScriptValue &parameters, const QString &key);
    /// A point from the window frame's top left as a point of the window's own area; throws "The
    /// point is outside the window" unless it lies on the frame (its edges included).
    static QPointF mousePoint(const QWidget &window, double x, double y);
    /// The known names of "modifiers" (shift, option, command, control, function); the rest is
    /// ignored.
    static Qt::KeyboardModifiers mouseModifiers(const ScriptValue &parameters);
    /// Posts one mouse event to the window at a point of its own area, time-stamped now.
    static void post(QWidget &window, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
        QPointF point, Qt::KeyboardModifiers modifiers);
    /// Activates the application (its key window, else a document window, else any shown window).
    static void activateApplication();

    static ScriptValue canvasLayout();
    static ScriptTask click(ScriptValue parameters);
    static ScriptTask drag(ScriptValue parameters);
};
