#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Each child lasts until the next one starts, at every level.
class Legato : public Function
{
    TESSEL_FUNCTION(Legato)

    QString resultSuffix() const override;
    void perform() override;
};
