#pragma once

#include "TesselApp/Functions/CustomScriptConsole.h"
#include "TesselApp/Functions/CustomScriptLibrary.h"

#include <TesselPluginAPI/Functions/Function.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

/// A function that runs one custom script: a fresh JavaScript engine per perform, on the
/// performing thread (never the main thread, which must stay free for the long-run question),
/// with the globals "console" and "Tessel" and the input as a proxied node.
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

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;

    /// "13 s" from 12.5 s; below a second "%.1f s".
    static QString durationDescription(double seconds);
    /// The text evaluated before every script: `__wrapNode`, `__callRun` and the proxy over "Tessel".
    static QString prelude();

    /// Interrupts every running script and waits up to `milliseconds` for their runs to end (at quit,
    /// so an endless script cannot hold the thread pool).
    static bool interruptAllRuns(int milliseconds);

    /// The question comes after this much wall time (10 s); tests lower it.
    static std::chrono::milliseconds &timeLimit();
    /// The memory margin a run may grow by; none takes the default (tests lower it).
    static std::optional<std::int64_t> &memoryMarginForTesting();

    /// Replaces the engine run for tests of the callers; unset in the application.
    using Performer = std::function<void(CustomScriptFunction &)>;
    static Performer &performer();

private:
    void runScript();
};
