#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// The loudness of a sequence over time as constant-level segments from time 0, silence at
/// -90 dB, optionally continued silent up to "endTime".
class ExtractEnvSequence : public Function
{
    TESSEL_FUNCTION(ExtractEnvSequence)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
