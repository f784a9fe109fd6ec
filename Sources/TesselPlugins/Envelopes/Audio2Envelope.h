#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// An audio file's amplitude envelope: the peak or RMS level of every window of samples.
class Audio2Envelope : public Function
{
    TESSEL_FUNCTION(Audio2Envelope)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    QString outputType() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
