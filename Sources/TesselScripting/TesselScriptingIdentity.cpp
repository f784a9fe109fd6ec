/*
 * Hands out a string literal, so the pointer stays valid for the whole run and must not be freed.
 */
#include "TesselScriptingIdentity.h"

const char *TesselScriptingIdentity()
{
    return "de.dravolt.tessel.scripting";
}
