#pragma once

#include "TesselApp/Scripting/ScriptingWindowList.h"

#include <QtCore/QPoint>

class QWidget;

/// The application's top-level windows as `app.windows` reports them.
class ApplicationWindowList : public ScriptingWindowList
{
public:
    ScriptValue windows() const override;
    void registerPoolDrop(ScriptCommandRegistry &registry) const override;
    void registerPointer(ScriptCommandRegistry &registry) const override;

    /// The top-level window with this window-server number, shown or not; none when there is none.
    static QWidget *windowNumbered(qint64 number);
    /// Where the window's own area starts inside its frame (the frame margins: none without a
    /// window manager). Script points are measured from the frame's top left.
    static QPoint frameOffset(const QWidget &window);
    /// The title as the window shows it, with the "[*]" placeholder resolved.
    static QString shownTitle(const QWidget &window);
};
