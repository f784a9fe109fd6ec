#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// "• Gap": as the "parameter" of JoinSimilar, the silence before the next event is compared.
extern const QString TesselJoinSimilarGapParameter;

/// Merges runs of neighbouring events whose value for a parameter stays within a tolerance (or,
/// for "• Gap", whose time gaps stay within it) into the run's first event.
class JoinSimilar : public Function
{
    TESSEL_FUNCTION(JoinSimilar)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
