/*
 * Returns the library's identity as a string literal, never to be freed.
 */
#include "TesselAudioIOIdentity.h"

const char *TesselAudioIOIdentity()
{
    return "de.dravolt.tessel.audioIO";
}
