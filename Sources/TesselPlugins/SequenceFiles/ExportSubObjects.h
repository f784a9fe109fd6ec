#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Writes one sequence file per child into a folder: "<n>_<name>.xml".
class ExportSubObjects : public Function
{
    TESSEL_FUNCTION(ExportSubObjects)

    void perform() override;
};
