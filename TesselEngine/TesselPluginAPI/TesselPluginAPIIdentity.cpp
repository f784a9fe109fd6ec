/*
 * Returns a string literal, which the caller must not free.
 */
#include "TesselPluginAPIIdentity.h"

const char *TesselPluginAPIIdentity()
{
    return "de.dravolt.tessel.pluginAPI";
}
