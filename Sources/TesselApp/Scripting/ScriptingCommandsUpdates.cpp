// ScriptingCommands: the update and colour commands.
#include "ScriptingCommands.h"

#include <TesselScripting/ScriptCommandRegistry.h>

void ScriptingCommands::registerUpdates(ScriptCommandRegistry &) { }
