// ScriptingCommands: the document commands.
#include "ScriptingCommands.h"

#include <TesselScripting/ScriptCommandRegistry.h>

void ScriptingCommands::registerDocumentCommands(ScriptCommandRegistry &) { }
