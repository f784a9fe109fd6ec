// ScriptingCommands: the pool drop commands.
#include "ScriptingCommands.h"

#include <TesselScripting/ScriptCommandRegistry.h>

void ScriptingCommands::registerPoolDrop(ScriptCommandRegistry &) { }
