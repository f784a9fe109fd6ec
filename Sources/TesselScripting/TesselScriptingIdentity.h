#pragma once

/// Identity of the Scripting module, for diagnostics.
const char *TesselScriptingIdentity();
