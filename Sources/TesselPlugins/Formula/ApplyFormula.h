#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Sets a numeric key from a JavaScript expression.
class ApplyFormula : public Function
{
    TESSEL_FUNCTION(ApplyFormula)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
