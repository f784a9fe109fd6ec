/*
 * Returns a string literal, so callers never free the pointer.
 */
#include "TesselPlaybackIdentity.h"

const char *TesselPlaybackIdentity()
{
    return "de.dravolt.tessel.playback";
}
