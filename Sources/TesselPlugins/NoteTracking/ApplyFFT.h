#pragma once

#include <TesselPluginAPI/Functions/Function.h>

#include <cstdint>

/// Gives the events of a sequence frequencies from a spectrum: chords take the loudest bins at their
/// start, and every matched event follows its partial to its end for the glissando target.
class ApplyFFT : public Function
{
    TESSEL_FUNCTION(ApplyFFT)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    void perform() override;
};

/// One event following its partial from frame to frame.
struct ApplyFFTWorm
{
    TesselObjectPtr event;
    std::uint64_t startFrame = 0;
    std::uint64_t endFrame = 0;
    double currentFrequency = 0;
};
