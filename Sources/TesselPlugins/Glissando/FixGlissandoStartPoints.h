#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Makes each glissando start where the previous one ended.
class FixGlissandoStartPoints : public Function
{
    TESSEL_FUNCTION(FixGlissandoStartPoints)

    void perform() override;
};
