#pragma once

/// Identity of the MIDIIO module, for diagnostics.
const char *TesselMIDIIOIdentity();
