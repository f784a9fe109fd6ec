/*
 * Returns a string literal, so the pointer stays valid and is never freed.
 */
#include "TesselMusicXMLIOIdentity.h"

const char *TesselMusicXMLIOIdentity()
{
    return "de.dravolt.tessel.musicXMLIO";
}
