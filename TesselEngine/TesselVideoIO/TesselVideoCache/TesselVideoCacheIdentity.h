#pragma once

/// Identity of the de.dravolt.tessel.videoCache library, for version checks and diagnostics.
const char *TesselVideoCacheIdentity();
