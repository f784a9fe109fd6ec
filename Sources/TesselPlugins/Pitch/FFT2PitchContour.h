#pragma once

#include <TesselPluginAPI/Functions/Function.h>

#include <cstdint>
#include <vector>

class FFT;

/// The melody of a spectrum as a pitch contour on a uniform grid: the loudest bin of every frame,
/// kept continuous by a look-ahead, or the fundamental estimator in one of its modes.
class FFT2PitchContour : public Function
{
    TESSEL_FUNCTION(FFT2PitchContour)

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    QString outputType() const override;
    bool worksOnSelection() const override;
    void perform() override;

    /// 0.8 when the value is present and true, else 1.0.
    static double melodyBiasKnobForValue(const TCValue &value);
    /// One pitch number per frame (0 where none).
    std::vector<double> loudestBinCurveInFFT(const FFT &fft, std::int64_t lookAhead);
};
