#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Sets each event's frequency from a pitch contour at its start (and, gliding, at its end).
class ApplyPitchContour : public Function
{
    TESSEL_FUNCTION(ApplyPitchContour)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
