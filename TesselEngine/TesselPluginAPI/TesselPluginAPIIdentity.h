#pragma once

/// Identity of the de.dravolt.tessel.pluginAPI library, for version checks and diagnostics.
const char *TesselPluginAPIIdentity();
