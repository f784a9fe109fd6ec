#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Moves frequencies to the nearest frequency of a pitch grid.
class PitchQuantisation : public Function
{
    TESSEL_FUNCTION(PitchQuantisation)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    void perform() override;
};
