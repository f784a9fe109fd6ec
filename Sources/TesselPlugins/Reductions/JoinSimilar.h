#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Merges runs of neighbouring events whose value for a parameter stays within a tolerance (or,
/// for "• Gap", whose time gaps stay within it) into the run's first event.
class JoinSimilar : public Function
{
    TESSEL_FUNCTION(JoinSimilar)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
