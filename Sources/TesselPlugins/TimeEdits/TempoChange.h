#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Scales all times from one tempo to another, into a new sequence.
class TempoChange : public Function
{
    TESSEL_FUNCTION(TempoChange)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
