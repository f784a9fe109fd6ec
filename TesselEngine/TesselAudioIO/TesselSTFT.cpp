/*
 * Slices mono float audio into overlapping frames, windows and transforms each one, and stores the
 * spectrum as a magnitude and a phase plane; a second operation averages several such spectra as
 * complex numbers. Both check the geometry, allocate planes and scratch buffers, fill one row per
 * frame, then publish the planes into an immutable result. Publishing spends a plane, so it must
 * follow the last row write. Scratch buffers and the FFT plan belong to a single call, so parallel
 * calls do not touch each other's frames.
 */
#include "TesselSTFT.h"
#include "TesselFFTW.h"
#include "TesselSTFTPlane.h"
#include "TesselSpectrumKernels.h"

#include <algorithm>
#include <cstring>

std::atomic<std::uint64_t> TesselSTFT::mappedPlaneThreshold{TesselSTFT::defaultMappedPlaneThreshold};

namespace {

constexpr float singlePi = 3.14159274f;

/// Reports after frame 0, every `interval` frames and after the last one, which passes exactly 1.
class FrameProgress
{
public:
    // Keeps a reference to the callback, which must outlive the reporter. The interval rounds up:
    // 1000 frames give (1000 + 199) / 200 = 5, so calls follow frames 0, 5, 10 and so on to 995,
    // then 999.
    FrameProgress(const TesselSTFT::Progress &progress, std::uint64_t frames)
        : m_progress(progress)
        , m_frames(frames)
        , m_interval(std::max<std::uint64_t>(1, (frames + 199) / 200))
    { }

    void frameDone(std::uint64_t frame) const
    {
        if (m_progress && (frame % m_interval == 0 || frame + 1 == m_frames))
            m_progress(frame + 1 == m_frames ? 1.0 : static_cast<double>(frame + 1) / static_cast<double>(m_frames));
    }

private:
    const TesselSTFT::Progress &m_progress;
    std::uint64_t m_frames;
    std::uint64_t m_interval;
};

bool isPowerOfTwo(std::uint64_t n)
{
    // Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
    // Zero would pass that test, so it is refused first.
    return n != 0 && (n & (n - 1)) == 0;
}

/// frames × bins × 4, or false when it does not fit in 64 bits.
bool planeBytes(std::uint64_t frames, std::uint64_t bins, std::uint64_t *bytes)
{
    std::uint64_t elements = 0;
    // A wrapped product would make the planes too small for the row writes. `bytes` is meaningful
    // only after true.
    return !__builtin_mul_overflow(frames, bins, &elements) && !__builtin_mul_overflow(elements, 4u, bytes);
}

} // namespace

std::shared_ptr<const TesselSTFTResult> TesselSTFT::analyzeMonoFloat32(QByteArrayView samples, double sampleRate,
    std::uint32_t fftSize, std::uint32_t hopSize, TesselWindowKind window, const Progress &progress)
{
    return analyzeMonoFloat32(samples, sampleRate, fftSize, hopSize, window, TesselGaussWindowDefaultWidth, progress);
}

std::shared_ptr<const TesselSTFTResult> TesselSTFT::analyzeMonoFloat32(QByteArrayView samples, double sampleRate,
    std::uint32_t fftSize, std::uint32_t hopSize, TesselWindowKind window, double windowWidth, const Progress &progress)
try {
    // The form !(sampleRate > 0) refuses a NaN rate too.
    if (fftSize < 2 || fftSize > 32768 || !isPowerOfTwo(fftSize) || !(sampleRate > 0))
        return nullptr;
    if (window < TesselWindowRectangular || window > TesselWindowGauss)
        return nullptr;
    const std::uint32_t n = fftSize;
    const std::uint32_t bins = n / 2 + 1;
    std::uint32_t hop = hopSize == 0 ? n / 4 : hopSize;
    // N / 4 is 0 for N = 2, and a hop of 0 would divide by zero in the frame count below.
    if (hop < 2)
        hop = 1;

    const auto empty = [] { return TCByteBlock::fromByteArray(QByteArray()); };
    if (samples.size() < 4)
        return std::make_shared<const TesselSTFTResult>(empty(), empty(), 0, bins, n, hop, sampleRate);

    const std::uint64_t sampleCount = static_cast<std::uint64_t>(samples.size()) / 4;
    // For S = 10000, N = 1024 and hop 256 this is 8976 / 256 + 1 = 36; the last frame ends at
    // 9984, so the 16 samples left over are not analysed. A stream shorter than N needs its own
    // case because the unsigned S - N would wrap.
    const std::uint64_t frames = sampleCount < n ? 1 : (sampleCount - n) / hop + 1;
    std::uint64_t bytes = 0;
    if (!planeBytes(frames, bins, &bytes))
        return nullptr;

    auto in = TesselFFTW::allocate<float>(n);
    auto out = TesselFFTW::allocate<fftwf_complex>(bins);
    auto windowValues = TesselFFTW::allocate<float>(n);
    if (!in || !out || !windowValues)
        return nullptr;
    // FFTW may overwrite the arrays while planning, so `in` gets its samples only later, inside
    // the loop.
    const TesselFFTW::RealPlan plan = TesselFFTW::RealPlan::forward(static_cast<int>(n), in.get(), out.get());
    if (!plan)
        return nullptr;
    TesselSTFTPlane magnitudes = TesselSTFTPlane::allocate(bytes);
    if (!magnitudes.isValid())
        return nullptr;
    TesselSTFTPlane phases = TesselSTFTPlane::allocate(bytes);
    if (!phases.isValid())
        return nullptr;
    TesselWindow::fill(windowValues.get(), n, window, windowWidth);

    // The kernel doubles this to 2/N: under the rectangular window a sine of amplitude A centred
    // on a bin reads A, while a constant A reads 2A in bin 0, which has no mirrored twin.
    const float inverseSize = 1.0f / static_cast<float>(n);
    const char *source = samples.data();
    const float *interleaved = reinterpret_cast<const float *>(out.get());
    const FrameProgress reporter(progress, frames);
    for (std::uint64_t f = 0; f < frames; ++f) {
        const std::uint64_t start = f * hop;
        // Below N only when the whole stream is shorter than one frame: 100 samples with N = 256
        // copy 100 and zero 156. Other frames end within the stream, so the subtraction cannot
        // wrap.
        const std::uint64_t available = std::min<std::uint64_t>(n, sampleCount - start);
        // Copied, not read in place: the caller's bytes need not be float-aligned.
        std::memcpy(in.get(), source + start * 4, available * 4);
        std::fill(in.get() + available, in.get() + n, 0.0f);
        TesselSpectrumKernels::applyWindow(in.get(), windowValues.get(), n);
        fftwf_execute_dft_r2c(plan.get(), in.get(), out.get());

        float *magnitudeRow = magnitudes.floats() + f * bins;
        float *phaseRow = phases.floats() + f * bins;
        TesselSpectrumKernels::polarFromComplex(interleaved, magnitudeRow, phaseRow, bins, inverseSize);
        // The DC and Nyquist bins of a real signal have no imaginary part, so the sign of the real
        // part alone decides between 0 and π. This must follow the kernel call, which writes these
        // two entries as well.
        phaseRow[0] = out[0][0] >= 0 ? 0.0f : singlePi;
        phaseRow[bins - 1] = out[bins - 1][0] >= 0 ? 0.0f : singlePi;
        reporter.frameDone(f);
    }

    TCByteBlock magnitudeBytes = magnitudes.publish();
    TCByteBlock phaseBytes = phases.publish();
    if (magnitudeBytes.isNull() || phaseBytes.isNull())
        return nullptr;
    return std::make_shared<const TesselSTFTResult>(
        std::move(magnitudeBytes), std::move(phaseBytes), frames, bins, n, hop, sampleRate);
} catch (const std::exception &) {
    // Only allocation can throw here (the result object itself); failure is a null result.
    return nullptr;
}

std::shared_ptr<const TesselSTFTResult> TesselSTFT::mixOfResults(const Results &results, const Progress &progress)
try {
    if (results.empty() || !results.front())
        return nullptr;
    const TesselSTFTResult &first = *results.front();
    const std::uint64_t frames = first.frameCount();
    const std::uint32_t bins = first.binCount();
    std::uint64_t bytes = 0;
    if (!planeBytes(frames, bins, &bytes))
        return nullptr;
    // The plane sizes are compared as well as the counts, which keeps the row reads below in
    // bounds.
    for (const auto &result : results) {
        if (!result || result->frameCount() != frames || result->binCount() != bins
            || result->fftSize() != first.fftSize() || result->hopSize() != first.hopSize()
            || result->magnitudes().size() != bytes || result->phases().size() != bytes)
            return nullptr;
    }
    // Decided after the checks, so a lone result with incomplete planes still answers null; no
    // progress is reported on this path.
    if (results.size() == 1)
        return results.front();
    if (bins == 0)
        return nullptr;

    TesselSTFTPlane magnitudes = TesselSTFTPlane::allocate(bytes);
    if (!magnitudes.isValid())
        return nullptr;
    TesselSTFTPlane phases = TesselSTFTPlane::allocate(bytes);
    if (!phases.isValid())
        return nullptr;

    // Planes read in place are float-aligned unless they are slices of some other buffer; those
    // rows are copied into scratch first.
    auto re = TesselFFTW::allocate<float>(bins);
    auto im = TesselFFTW::allocate<float>(bins);
    auto rowMagnitudes = TesselFFTW::allocate<float>(bins);
    auto rowPhases = TesselFFTW::allocate<float>(bins);
    if (!re || !im || !rowMagnitudes || !rowPhases)
        return nullptr;
    const float inverseCount = 1.0f / static_cast<float>(results.size());
    const std::size_t rowBytes = static_cast<std::size_t>(bins) * 4;
    const FrameProgress reporter(progress, frames);
    for (std::uint64_t f = 0; f < frames; ++f) {
        std::fill(re.get(), re.get() + bins, 0.0f);
        std::fill(im.get(), im.get() + bins, 0.0f);
        for (const auto &result : results) {
            const char *m = result->magnitudes().data() + f * rowBytes;
            const char *p = result->phases().data() + f * rowBytes;
            const float *mRow = reinterpret_cast<const float *>(m);
            const float *pRow = reinterpret_cast<const float *>(p);
            if (reinterpret_cast<std::uintptr_t>(m) % alignof(float) != 0) {
                std::memcpy(rowMagnitudes.get(), m, rowBytes);
                mRow = rowMagnitudes.get();
            }
            if (reinterpret_cast<std::uintptr_t>(p) % alignof(float) != 0) {
                std::memcpy(rowPhases.get(), p, rowBytes);
                pRow = rowPhases.get();
            }
            TesselSpectrumKernels::accumulatePolar(mRow, pRow, re.get(), im.get(), bins);
        }
        // Phases interfere in the mean: two bins of magnitude 1 at phases 0 and π/2 sum to (1, 1),
        // giving 1.414 × 0.5 = 0.707 at π/4, and equal bins of opposite phase cancel.
        TesselSpectrumKernels::polarFromSums(
            re.get(), im.get(), magnitudes.floats() + f * bins, phases.floats() + f * bins, bins, inverseCount);
        reporter.frameDone(f);
    }

    TCByteBlock magnitudeBytes = magnitudes.publish();
    TCByteBlock phaseBytes = phases.publish();
    if (magnitudeBytes.isNull() || phaseBytes.isNull())
        return nullptr;
    return std::make_shared<const TesselSTFTResult>(std::move(magnitudeBytes), std::move(phaseBytes), frames, bins,
        first.fftSize(), first.hopSize(), first.sampleRate());
} catch (const std::exception &) {
    return nullptr;
}
