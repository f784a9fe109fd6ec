// ScriptingCommands: the canvas and pointer commands; all but `ui.finishEvent` come from the window
// layer.
#include "TesselApp/Scripting/ScriptingCommands.h"

#include "TesselApp/Scripting/ScriptingWindowList.h"

#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptThreads.h>

void ScriptingCommands::registerPointer(ScriptCommandRegistry &registry)
{
    registry.registerCommand(QStringLiteral("ui.finishEvent"),
        QStringLiteral("An empty event through the event loop, as the next move of a person's mouse: closes an "
                       "open undo group."),
        {}, [](ScriptValue) -> ScriptTask {
            co_await ScriptThreads::mainThread();
            // Before launch this answers "still launching", as every document command does.
            (void)appKitDocument();
            co_await ScriptThreads::settle();
            co_return info();
        });
    if (const ScriptingWindowList *windows = ScriptingWindowList::installed())
        windows->registerPointer(registry);
}
