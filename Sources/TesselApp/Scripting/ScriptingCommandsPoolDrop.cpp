// ScriptingCommands: the pool drop commands, which the window layer brings.
#include "TesselApp/Scripting/ScriptingCommands.h"

#include "TesselApp/Scripting/ScriptingWindowList.h"

#include <TesselScripting/ScriptCommandRegistry.h>

void ScriptingCommands::registerPoolDrop(ScriptCommandRegistry &registry)
{
    if (const ScriptingWindowList *windows = ScriptingWindowList::installed())
        windows->registerPoolDrop(registry);
}
