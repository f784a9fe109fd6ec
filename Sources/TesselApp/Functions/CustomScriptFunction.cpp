#include "TesselApp/Functions/CustomScriptFunction.h"

CustomScriptFunction::CustomScriptFunction(CustomScript script, std::shared_ptr<CustomScriptConsole> console)
    : script(std::move(script))
    , console(std::move(console))
{ }

void CustomScriptFunction::perform()
{
    if (const Performer &run = performer())
        run(*this);
}

CustomScriptFunction::Performer &CustomScriptFunction::performer()
{
    static Performer hook;
    return hook;
}
