#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Ramps the volumes down in time order, keeping their range.
class Decresc : public Function
{
    TESSEL_FUNCTION(Decresc)

    void perform() override;
};
