/*
 * Reads the settings and the environment afresh at each call and keeps no state, and
 * `graphLibraryDirectory` builds on `isEnabled`.
 */
#include "TesselApp/Shell/ScriptingSwitch.h"

#include <TesselCore/TesselUserDefaults.h>

namespace ScriptingSwitch {

bool isEnabled(const TesselUserDefaults &defaults, const QProcessEnvironment &environment)
{
    // A setting of false does not turn scripting off while the variable is "1".
    if (defaults.boolValue(QLatin1String(settingsKey)) == true)
        return true;
    return environment.value(QStringLiteral("TESSEL_SCRIPTING")) == QLatin1String("1");
}

std::optional<QString> graphLibraryDirectory(const TesselUserDefaults &defaults, const QProcessEnvironment &environment)
{
    const QString folder = environment.value(QStringLiteral("TESSEL_SCRIPTING_GRAPH_LIBRARY"));
    if (folder.isEmpty() || !isEnabled(defaults, environment))
        return std::nullopt;
    return folder;
}

} // namespace ScriptingSwitch
