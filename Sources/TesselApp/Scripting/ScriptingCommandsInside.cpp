// ScriptingCommands: the model, selection, function, graph, panel, pool, video, canvas and user-interface commands.
#include "ScriptingCommands.h"

#include <TesselScripting/ScriptCommandRegistry.h>

void ScriptingCommands::registerInside(ScriptCommandRegistry &) { }
