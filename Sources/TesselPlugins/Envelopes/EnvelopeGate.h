#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// A copy of an envelope with every value at or below a level replaced by a near-silent floor.
class EnvelopeGate : public Function
{
    TESSEL_FUNCTION(EnvelopeGate)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    QString outputType() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
