/*
 * Runs the arithmetic on whole rows of bins or samples, converting between complex and polar form,
 * windowing and overlap-adding. The functions keep no state and check nothing: callers supply
 * arrays long enough for the count, and the __restrict pointers require that written arrays
 * overlap no other argument. Two of them add to their outputs instead of replacing them, so the
 * caller must zero those before the first call.
 */
#include "TesselSpectrumKernels.h"

#include <cmath>

// Clones for the common x86 vector widths; the loader picks one at start-up. clang (the fuzz
// builds) knows no vector forms of these math calls and would only warn about every loop.
#if defined(__GNUC__) && !defined(__clang__)
#define TESSEL_SIMD _Pragma("omp simd")
#if defined(__x86_64__)
#define TESSEL_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TESSEL_VECTOR_CLONES
#endif
#else
#define TESSEL_SIMD
#define TESSEL_VECTOR_CLONES
#endif

namespace TesselSpectrumKernels {

TESSEL_VECTOR_CLONES
void applyWindow(float *__restrict x, const float *__restrict window, std::size_t count)
{
    TESSEL_SIMD
    for (std::size_t n = 0; n < count; ++n)
        x[n] *= window[n];
}

TESSEL_VECTOR_CLONES
void polarFromComplex(const float *__restrict interleaved, float *__restrict magnitudes, float *__restrict phases,
    std::size_t count, float scale)
{
    TESSEL_SIMD
    for (std::size_t k = 0; k < count; ++k) {
        const float re = interleaved[2 * k];
        const float im = interleaved[2 * k + 1];
        // With N = 8 the scale is 1/8, so the bin (3, 4) gives 2 × 5 / 8 = 1.25.
        magnitudes[k] = (2.0f * std::sqrt(re * re + im * im)) * scale;
        phases[k] = std::atan2(im, re);
    }
}

TESSEL_VECTOR_CLONES
void accumulatePolar(const float *__restrict magnitudes, const float *__restrict phases, float *__restrict re,
    float *__restrict im, std::size_t count)
{
    // Two loops: in one, g++ would merge sin and cos into a scalar sincosf and vectorise neither.
    TESSEL_SIMD
    for (std::size_t k = 0; k < count; ++k)
        re[k] += magnitudes[k] * std::cos(phases[k]);
    TESSEL_SIMD
    for (std::size_t k = 0; k < count; ++k)
        im[k] += magnitudes[k] * std::sin(phases[k]);
}

TESSEL_VECTOR_CLONES
void polarFromSums(const float *__restrict re, const float *__restrict im, float *__restrict magnitudes,
    float *__restrict phases, std::size_t count, float scale)
{
    TESSEL_SIMD
    for (std::size_t k = 0; k < count; ++k) {
        magnitudes[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]) * scale;
        phases[k] = std::atan2(im[k], re[k]);
    }
}

// Undoes polarFromComplex when magnitudeScale is 2/N: for N = 8, a magnitude of 1.25 / 0.25 gives
// back 5. The scale is a divisor here and must not be 0.
TESSEL_VECTOR_CLONES
void complexFromPolar(const float *__restrict magnitudes, const float *__restrict phases, float *__restrict interleaved,
    std::size_t count, float magnitudeScale)
{
    // Two loops, as in accumulatePolar.
    TESSEL_SIMD
    for (std::size_t k = 0; k < count; ++k)
        interleaved[2 * k] = (magnitudes[k] / magnitudeScale) * std::cos(phases[k]);
    TESSEL_SIMD
    for (std::size_t k = 0; k < count; ++k)
        interleaved[2 * k + 1] = (magnitudes[k] / magnitudeScale) * std::sin(phases[k]);
}

// The output is not normalised here: `sum` gathers the squared window so that the caller can
// divide by it once all frames are added.
TESSEL_VECTOR_CLONES
void overlapAdd(float *__restrict out, float *__restrict sum, const float *__restrict y, const float *__restrict window,
    std::size_t count, float scale)
{
    std::size_t n = 0;
    // A count of 20 takes two blocks, up to 16, and leaves 4 samples to the scalar loop.
    for (; n + 8 <= count; n += 8) {
        TESSEL_SIMD
        for (std::size_t i = n; i < n + 8; ++i) {
            out[i] += window[i] * (y[i] * scale);
            sum[i] += window[i] * window[i];
        }
    }
    for (; n < count; ++n) {
        out[n] += window[n] * (y[n] * scale);
        sum[n] += window[n] * window[n];
    }
}

} // namespace TesselSpectrumKernels
