/*
 * Returns a string literal, which the caller must not free.
 */
#include "TesselVideoIOIdentity.h"

const char *TesselVideoIOIdentity()
{
    return "de.dravolt.tessel.videoIO";
}
