#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Sets every child's frequency to the chronologically first child's.
class AlignOnFreq : public Function
{
    TESSEL_FUNCTION(AlignOnFreq)

    void perform() override;
};
