#pragma once

/// Identity of the Notation module, for diagnostics.
const char *TesselNotationIdentity();
