/*
 * Calls TORamp with a negative direction, so the earliest child gets the highest volume.
 */
#include "TesselPlugins/Distributions/Decresc.h"

#include "TesselPlugins/Distributions/TesselDistributing.h"

void Decresc::perform()
{
    TORamp(*this, -1);
}
