#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Moves event starts and ends to the nearest grid times.
class TimeQuantisation : public Function
{
    TESSEL_FUNCTION(TimeQuantisation)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    void perform() override;
};
