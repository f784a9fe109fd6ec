#pragma once

/// Identity of the de.dravolt.tessel.audioIO library, for version checks and diagnostics.
const char *TesselAudioIOIdentity();
