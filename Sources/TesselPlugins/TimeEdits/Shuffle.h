#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Packs the children end to start from the first child's start.
class Shuffle : public Function
{
    TESSEL_FUNCTION(Shuffle)

    void perform() override;
};
