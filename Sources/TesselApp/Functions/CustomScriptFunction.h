#pragma once

#include "TesselApp/Functions/CustomScriptLibrary.h"

#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QStringList>

#include <functional>
#include <memory>

/// The lines a custom script logs while it runs.
class CustomScriptConsole
{
public:
    QStringList lines;
};

/// A function that runs one custom script. The script engine plugs in through `performer`; until
/// it does, a script performs nothing and so produces no output.
class CustomScriptFunction : public Function
{
    TESSEL_FUNCTION(CustomScriptFunction)

public:
    CustomScriptFunction() = default;
    CustomScriptFunction(CustomScript script, std::shared_ptr<CustomScriptConsole> console);

    CustomScript script;
    std::shared_ptr<CustomScriptConsole> console = std::make_shared<CustomScriptConsole>();
    /// Set by perform when the script returned an object of its own rather than its input.
    bool returnedNewObject = false;

    void perform() override;

    /// Runs a script on the performing thread; process-wide, set before runs start.
    using Performer = std::function<void(CustomScriptFunction &)>;
    static Performer &performer();
};
