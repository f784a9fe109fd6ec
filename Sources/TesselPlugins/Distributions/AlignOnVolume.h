#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Sets every child's volume to the chronologically first child's.
class AlignOnVolume : public Function
{
    TESSEL_FUNCTION(AlignOnVolume)

    void perform() override;
};
