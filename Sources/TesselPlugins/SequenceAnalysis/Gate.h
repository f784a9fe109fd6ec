#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Keeps the events louder than a threshold, or quieter when inverted; an event exactly at the
/// threshold is never kept.
class Gate : public Function
{
    TESSEL_FUNCTION(Gate)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
