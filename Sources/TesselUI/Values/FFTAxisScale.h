#pragma once

#include <algorithm>
#include <cmath>

/// How a spectrogram's value axis maps to hertz: semitones with 69 at the reference, or hertz.
enum class FFTAxisScale { log, linear };

inline double fftAxisValue(FFTAxisScale scale, double hz, double referenceHz)
{
    return scale == FFTAxisScale::log ? 69 + 12 * std::log2(std::max(hz, 1e-6) / referenceHz) : hz;
}

inline double fftAxisHz(FFTAxisScale scale, double value, double referenceHz)
{
    return scale == FFTAxisScale::log ? referenceHz * std::exp2((value - 69) / 12) : value;
}
