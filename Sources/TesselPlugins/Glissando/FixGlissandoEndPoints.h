#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Makes each glissando end where the next one starts.
class FixGlissandoEndPoints : public Function
{
    TESSEL_FUNCTION(FixGlissandoEndPoints)

    void perform() override;
};
