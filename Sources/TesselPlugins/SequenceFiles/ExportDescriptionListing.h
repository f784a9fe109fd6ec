#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Writes the distinct descriptions of the children as text, one line each, in description order.
class ExportDescriptionListing : public Function
{
    TESSEL_FUNCTION(ExportDescriptionListing)

    void perform() override;
};
