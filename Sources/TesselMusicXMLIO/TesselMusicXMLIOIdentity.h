#pragma once

/// Identity of the MusicXMLIO module, for diagnostics.
const char *TesselMusicXMLIOIdentity();
