#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Coarsens an envelope in place: a whole number of windows becomes one, keeping their maximum.
class ResampleEnvelope : public Function
{
    TESSEL_FUNCTION(ResampleEnvelope)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    QString outputType() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    QString resultSuffix() const override;
    void perform() override;
};
