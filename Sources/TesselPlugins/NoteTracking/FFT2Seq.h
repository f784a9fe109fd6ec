#pragma once

#include <TesselPluginAPI/Functions/Function.h>

#include <vector>

/// Note events read from a spectrum: detections of every frame (estimator or loudest bins) are
/// followed by up to 16 voices that split notes on lasting pitch changes and on new attacks.
class FFT2Seq : public Function
{
    TESSEL_FUNCTION(FFT2Seq)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;
};

/// The frequency of a note from its history: the median, or the geometric mean of the two middle values.
double FFT2SeqNoteFrequency(std::vector<double> history);
