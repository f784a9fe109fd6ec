#pragma once

#include <TesselPluginAPI/Functions/Function.h>

/// Writes an FFT object to an FFT file of the user's choosing.
class ExportFFTFile : public Function
{
    TESSEL_FUNCTION(ExportFFTFile)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    bool worksOnSelection() const override;
    bool needsFFTPhase() const override;
    void perform() override;
};
