#pragma once

#include <TesselPluginAPI/Functions/Function.h>

#include <cstdint>
#include <optional>

/// Sets a numeric key from a JavaScript expression.
class ApplyFormula : public Function
{
    TESSEL_FUNCTION(ApplyFormula)

public:
    /// How far a run may grow the formula process before it is stopped; none takes the sampler's default
    /// (at most 1 GiB).
    static std::optional<std::int64_t> &memoryMarginForTesting();

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
