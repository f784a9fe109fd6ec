// ScriptingCommands: the player events command.
#include "ScriptingCommands.h"

#include <TesselScripting/ScriptCommandRegistry.h>

void ScriptingCommands::registerPlayers(ScriptCommandRegistry &) { }
