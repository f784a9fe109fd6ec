/*
 * Hands out one constant string literal, which callers must not free.
 */
#include "TesselMIDIIOIdentity.h"

const char *TesselMIDIIOIdentity()
{
    return "de.dravolt.tessel.midiIO";
}
