#pragma once

/// Identity of the de.dravolt.tessel.videoIO library, for version checks and diagnostics.
const char *TesselVideoIOIdentity();
