#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// A copy of an envelope divided by its largest absolute value.
class NormaliseEnvelope : public Function
{
    TESSEL_FUNCTION(NormaliseEnvelope)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    QString outputType() const override;
    void perform() override;
};
