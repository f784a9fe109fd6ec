#pragma once

#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <QtCore/QLoggingCategory>

/// "de.dravolt.tessel.plugins": refused registrations, and later the plug-in loaders.
TESSEL_PLUGIN_API const QLoggingCategory &TesselPluginsLog();
