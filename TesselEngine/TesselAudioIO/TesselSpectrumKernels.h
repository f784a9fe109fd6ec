#pragma once

// The per-bin loops of analysis, mixing and synthesis. They live in a translation unit of their own,
// built with -O3 -ffast-math -fopenmp-simd, so that g++ vectorises them and calls glibc's vector
// atan2f, sinf and cosf: with scalar atan2f the phase loop takes about nine tenths of an analysis
// frame. Fast math means no NaN or sign-of-zero care inside these loops; the callers set the DC and
// Nyquist phases themselves, and compare against thresholds outside.

#include <cstddef>

namespace TesselSpectrumKernels {

/// x[n] *= w[n].
void applyWindow(float *x, const float *window, std::size_t count);

/// From interleaved complex bins (re, im): magnitude = 2·|z|·scale, phase = atan2(im, re).
void polarFromComplex(const float *interleaved, float *magnitudes, float *phases, std::size_t count, float scale);

/// re[k] += m[k]·cos(φ[k]), im[k] += m[k]·sin(φ[k]).
void accumulatePolar(const float *magnitudes, const float *phases, float *re, float *im, std::size_t count);

/// magnitude = sqrt(re² + im²)·scale, phase = atan2(im, re).
void polarFromSums(const float *re, const float *im, float *magnitudes, float *phases, std::size_t count, float scale);

/// Interleaved complex bins a·(cos φ, sin φ) with a = m / magnitudeScale.
void complexFromPolar(
    const float *magnitudes, const float *phases, float *interleaved, std::size_t count, float magnitudeScale);

/// out[n] += w[n]·(y[n]·scale), sum[n] += w[n]², in blocks of 8 with a scalar tail.
void overlapAdd(float *out, float *sum, const float *y, const float *window, std::size_t count, float scale);

} // namespace TesselSpectrumKernels
