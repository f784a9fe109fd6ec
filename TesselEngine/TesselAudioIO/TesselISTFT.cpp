/*
 * Rebuilds a signal from rows of magnitudes and phases by inverse transform and overlap-add. Sizes
 * are validated and checked for overflow before any memory is taken. Each row then becomes a
 * complex spectrum, is transformed into one time frame and is added into the output at its hop
 * offset, while a parallel buffer gathers the weights. A final pass divides the output by those
 * weights. Bad arguments, short planes and lack of memory all give an empty block.
 */
#include "TesselISTFT.h"
#include "TesselFFTW.h"
#include "TesselSpectrumKernels.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

TCByteBlock TesselISTFT::samplesFromMagnitudes(QByteArrayView magnitudes, QByteArrayView phases,
    std::uint64_t frameCount, std::uint32_t binCount, std::uint32_t fftSize, std::uint32_t hopSize,
    TesselWindowKind window, double windowWidth)
try {
    const std::uint64_t n = fftSize;
    // The size must be a power of two: 1024 & 1023 is 0. It then needs exactly 513 bins.
    if (n < 2 || (n & (n - 1)) != 0 || frameCount == 0 || hopSize == 0 || binCount != n / 2 + 1)
        return {};
    if (window < TesselWindowRectangular || window > TesselWindowGauss)
        return {};
    // FFTW counts in int; a larger transform could not be held anyway.
    if (n > static_cast<std::uint64_t>(INT_MAX))
        return {};
    // The output covers frameCount hops plus one transform. Ten frames with hop 256 and size 1024
    // give 3584 samples; the last frame starts at 2304 and ends at 3328, so each frame stays
    // inside both buffers.
    std::uint64_t planeElements = 0, planeBytes = 0, spread = 0, length = 0, outputBytes = 0;
    if (__builtin_mul_overflow(frameCount, static_cast<std::uint64_t>(binCount), &planeElements)
        || __builtin_mul_overflow(planeElements, 4u, &planeBytes)
        || __builtin_mul_overflow(frameCount, static_cast<std::uint64_t>(hopSize), &spread)
        || __builtin_add_overflow(spread, n, &length) || __builtin_mul_overflow(length, 4u, &outputBytes))
        return {};
    if (static_cast<std::uint64_t>(magnitudes.size()) < planeBytes
        || static_cast<std::uint64_t>(phases.size()) < planeBytes)
        return {};
    if (outputBytes > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()))
        return {};

    QByteArray output(static_cast<qsizetype>(outputBytes), '\0');
    float *out = reinterpret_cast<float *>(output.data());
    // These allocations answer null when memory is short, unlike the QByteArray above, which
    // throws; hence both the test below and the catch at the end.
    auto sum = TesselFFTW::allocate<float>(length);
    auto windowValues = TesselFFTW::allocate<float>(n);
    auto spectrum = TesselFFTW::allocate<fftwf_complex>(binCount);
    auto frame = TesselFFTW::allocate<float>(n);
    auto rowMagnitudes = TesselFFTW::allocate<float>(binCount);
    auto rowPhases = TesselFFTW::allocate<float>(binCount);
    if (!sum || !windowValues || !spectrum || !frame || !rowMagnitudes || !rowPhases)
        return {};
    std::fill(sum.get(), sum.get() + length, 0.0f);
    TesselWindow::fill(windowValues.get(), n, window, windowWidth);
    const TesselFFTW::RealPlan plan = TesselFFTW::RealPlan::inverse(static_cast<int>(n), spectrum.get(), frame.get());
    if (!plan)
        return {};

    // FFTW's inverse is not normalised, so the result is multiplied by 1/n. For n = 8 the scale is
    // 0.25: a DC magnitude of 2 at phase 0 becomes 8 in the spectrum and contributes 1 to each
    // sample before windowing.
    const float magnitudeScale = 2.0f / static_cast<float>(n);
    const float inverseSize = 1.0f / static_cast<float>(n);
    const std::size_t rowBytes = static_cast<std::size_t>(binCount) * 4;
    const std::uint32_t nyquist = binCount - 1;
    float *interleaved = reinterpret_cast<float *>(spectrum.get());
    for (std::uint64_t f = 0; f < frameCount; ++f) {
        // Copied per row: the planes need not be float-aligned (slices of a file).
        std::memcpy(rowMagnitudes.get(), magnitudes.data() + f * rowBytes, rowBytes);
        std::memcpy(rowPhases.get(), phases.data() + f * rowBytes, rowBytes);
        // The inverse transform overwrites its input, so the spectrum is rebuilt for every frame.
        TesselSpectrumKernels::complexFromPolar(
            rowMagnitudes.get(), rowPhases.get(), interleaved, binCount, magnitudeScale);
        // DC and Nyquist are real: their sine parts are dropped.
        spectrum[0][0] = (rowMagnitudes[0] / magnitudeScale) * std::cos(rowPhases[0]);
        spectrum[0][1] = 0.0f;
        spectrum[nyquist][0] = (rowMagnitudes[nyquist] / magnitudeScale) * std::cos(rowPhases[nyquist]);
        spectrum[nyquist][1] = 0.0f;
        fftwf_execute_dft_c2r(plan.get(), spectrum.get(), frame.get());
        TesselSpectrumKernels::overlapAdd(
            out + f * hopSize, sum.get() + f * hopSize, frame.get(), windowValues.get(), n, inverseSize);
    }

    const float *weights = sum.get();
    // Where next to no weight was gathered, such as after the last frame, the sample is set to 0,
    // as dividing would blow up rounding noise or give NaN.
    for (std::uint64_t t = 0; t < length; ++t)
        out[t] = weights[t] > 1e-6f ? out[t] / weights[t] : 0.0f;
    return TCByteBlock::fromByteArray(std::move(output));
} catch (const std::exception &) {
    // Heap exhaustion while making the output; failure is a null block.
    return {};
}
