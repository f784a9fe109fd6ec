#pragma once

#include <TesselScripting/ScriptValue.h>

#include <QtCore/QRect>

class ScriptCommandRegistry;

/// What `app.windows` reports, from the window layer (which installs it at start); the model
/// cannot see widgets itself.
class ScriptingWindowList
{
public:
    virtual ~ScriptingWindowList() = default;
    /// One object per window on screen (visible or minimised). Main thread.
    virtual ScriptValue windows() const = 0;

    /// The commands that work on windows themselves (pool drops; canvases and the pointer), added
    /// where the command set places them. None by default.
    virtual void registerPoolDrop(ScriptCommandRegistry &) const { }
    virtual void registerPointer(ScriptCommandRegistry &) const { }

    /// [x, y, width, height] with y measured down from the top of the primary screen.
    static ScriptValue frameValue(const QRect &frame, const QRect &primaryScreen);

    static ScriptingWindowList *installed();
    /// Not owned; nullptr removes it.
    static void install(ScriptingWindowList *list);
};
