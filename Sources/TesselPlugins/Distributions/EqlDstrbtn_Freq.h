#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Spreads one value evenly between its lowest and highest.
class EqlDstrbtn_Freq : public Function
{
    TESSEL_FUNCTION(EqlDstrbtn_Freq)

    void perform() override;
};
