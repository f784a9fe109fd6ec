#pragma once

/// Identity of the Playback module, for diagnostics.
const char *TesselPlaybackIdentity();
