/*
 * Returns a string literal, which callers must not free.
 */
#include "TesselPluginsIdentity.h"

const char *TesselPluginsIdentity()
{
    return "de.dravolt.tessel.plugins";
}
