#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Sets the Csound instrument (a number or a name) on the whole tree.
class SetCSInstr : public Function
{
    TESSEL_FUNCTION(SetCSInstr)

    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};
