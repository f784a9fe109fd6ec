#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Writes the whole sequence as a sequence file (an XML property list of its dictionary form).
class ExportSequence : public Function
{
    TESSEL_FUNCTION(ExportSequence)

    void perform() override;
};
