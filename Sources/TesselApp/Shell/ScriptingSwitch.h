#pragma once

#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <optional>

class TesselUserDefaults;

/// Whether scripting is on, read from the settings and the environment: the one question the facets
/// ask of scripting, answered without its channel.
namespace ScriptingSwitch {

inline constexpr const char *settingsKey = "TesselScripting";

/// The settings Boolean `TesselScripting` is true, or `TESSEL_SCRIPTING` is exactly "1".
bool isEnabled(const TesselUserDefaults &defaults, const QProcessEnvironment &environment);
/// `TESSEL_SCRIPTING_GRAPH_LIBRARY` while scripting is on; none otherwise.
std::optional<QString> graphLibraryDirectory(
    const TesselUserDefaults &defaults, const QProcessEnvironment &environment);

} // namespace ScriptingSwitch
