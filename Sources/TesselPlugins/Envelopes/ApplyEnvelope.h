#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Writes envelope levels into the volumes of a sequence's events, in place.
class ApplyEnvelope : public Function
{
    TESSEL_FUNCTION(ApplyEnvelope)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    QString outputType() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
