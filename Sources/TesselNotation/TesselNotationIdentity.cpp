/*
 * Returns a string literal, which callers must not free.
 */
#include "TesselNotationIdentity.h"

const char *TesselNotationIdentity()
{
    return "de.dravolt.tessel.notation";
}
