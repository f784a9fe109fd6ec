/*
 * Holds one program-wide pointer to the installed window list, null until `install` is called, and
 * turns screen rectangles into the arrays that scripts receive.
 */
#include "TesselApp/Scripting/ScriptingWindowList.h"

namespace {

ScriptingWindowList *installedList = nullptr;

} // namespace

ScriptValue ScriptingWindowList::frameValue(const QRect &frame, const QRect &primaryScreen)
{
    return ScriptValue(ScriptValue::Array{frame.x(), frame.y() - primaryScreen.top(), frame.width(), frame.height()});
}

ScriptingWindowList *ScriptingWindowList::installed()
{
    return installedList;
}

void ScriptingWindowList::install(ScriptingWindowList *list)
{
    installedList = list;
}
