#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Spreads one value evenly between its lowest and highest.
class EqlDstrbtn_Volume : public Function
{
    TESSEL_FUNCTION(EqlDstrbtn_Volume)

    void perform() override;
};
