#pragma once

/// Identity of the Csound module, for diagnostics.
const char *TesselCsoundIdentity();
