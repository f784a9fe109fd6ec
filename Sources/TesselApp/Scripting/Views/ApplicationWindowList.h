#pragma once

#include "TesselApp/Scripting/ScriptingWindowList.h"

class QWidget;

/// The application's top-level windows as `app.windows` reports them.
class ApplicationWindowList : public ScriptingWindowList
{
public:
    ScriptValue windows() const override;
    /// The title as the window shows it, with the "[*]" placeholder resolved.
    static QString shownTitle(const QWidget &window);
};
