#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Gathers the events that share a value of a parameter into sub-sequences, one per value that
/// more than one event has.
class FoldByParameter : public Function
{
    TESSEL_FUNCTION(FoldByParameter)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
