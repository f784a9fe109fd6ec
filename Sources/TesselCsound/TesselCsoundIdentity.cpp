/*
 * Hands out one static string literal that callers must not free.
 */
#include "TesselCsoundIdentity.h"

const char *TesselCsoundIdentity()
{
    return "de.dravolt.tessel.csound";
}
