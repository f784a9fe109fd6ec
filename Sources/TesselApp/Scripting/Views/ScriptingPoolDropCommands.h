#pragma once

#include <TesselScripting/ScriptTask.h>
#include <TesselScripting/ScriptValue.h>

#include <Values/StripDropTarget.h>

class QWidget;
class ScriptCommandRegistry;
class TesselDocument;

/// `pool.dropTargets` and `pool.dropOnStrip`: a script drags a pool object over a window's strip
/// rows through the same tracker a pool row's drag feeds, so the outline, the routing, the pane
/// that takes the drop and the document's drop plan all run as for the mouse. Main thread.
class ScriptingPoolDropCommands
{
public:
    static void registerInto(ScriptCommandRegistry &registry);

    /// The shown window named by the "window" parameter, or throws.
    static QWidget &dropWindow(const ScriptValue &parameters);
    /// Each strip and layer row of the window with its frame from the window frame's top left,
    /// rows higher up first, then those further right.
    static ScriptValue dropTargets(QWidget &window);
    static ScriptValue targetValue(const StripDropTarget &target);
    /// Moves the object's drag over (x, y) of the window frame, then lets go there unless
    /// `hoverOnly`, and reports what the outline showed and what the drop loaded.
    static ScriptTask poolDrop(
        QString objectID, TesselDocument *document, QWidget *window, double x, double y, bool hoverOnly);
};
