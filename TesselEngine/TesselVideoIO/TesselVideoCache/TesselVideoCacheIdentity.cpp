/*
 * Returns a string literal, which the caller must not free.
 */
#include "TesselVideoCacheIdentity.h"

const char *TesselVideoCacheIdentity()
{
    return "de.dravolt.tessel.videoCache";
}
