#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Ramps the volumes up in time order, keeping their range.
class Cresc : public Function
{
    TESSEL_FUNCTION(Cresc)

    void perform() override;
};
