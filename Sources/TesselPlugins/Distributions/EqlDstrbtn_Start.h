#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Spreads one value evenly between its lowest and highest.
class EqlDstrbtn_Start : public Function
{
    TESSEL_FUNCTION(EqlDstrbtn_Start)

    void perform() override;
};
