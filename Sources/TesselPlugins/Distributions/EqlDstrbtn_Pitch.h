#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Spreads frequencies in equal intervals between the lowest and highest.
class EqlDstrbtn_Pitch : public Function
{
    TESSEL_FUNCTION(EqlDstrbtn_Pitch)

    void perform() override;
};
