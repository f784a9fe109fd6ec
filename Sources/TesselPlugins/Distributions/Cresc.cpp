/*
 * Calls TORamp with a positive direction, so the earliest child gets the lowest volume.
 */
#include "TesselPlugins/Distributions/Cresc.h"

#include "TesselPlugins/Distributions/TesselDistributing.h"

void Cresc::perform()
{
    TORamp(*this, 1);
}
