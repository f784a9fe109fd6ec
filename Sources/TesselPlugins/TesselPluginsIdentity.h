#pragma once

/// Identity of the Plugins module, for diagnostics.
const char *TesselPluginsIdentity();
