#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Shifts all volumes so that the loudest child is at 0 dB.
class Normalise : public Function
{
    TESSEL_FUNCTION(Normalise)

    void perform() override;
};
