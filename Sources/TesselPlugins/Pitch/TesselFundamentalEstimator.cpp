/*
 * Turns one frame of FFT magnitudes into a fundamental in Hz. A frame is first screened and
 * conditioned into a row with a noise floor, then candidates on a logarithmic grid are scored by
 * the weighted magnitudes at their multiples. The winning grid index is corrected for octave,
 * sub-floor energy and melody, refined between steps and finally fitted to the measured peaks.
 * Weights, scores, support counts and conditioned rows live in members that later calls overwrite,
 * and the weights must be computed before candidates are scored. Amplitude is measured separately,
 * on the unconditioned magnitudes.
 */
#include "TesselPlugins/Pitch/TesselFundamentalEstimator.h"

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kGaussDefaultWidth = 0.4;

// Reads the row between two bins: at position 10.25 with values 2 and 4 in bins 10 and 11 the
// result is 2.5. Positions outside the row, and NaN, fail the negated comparisons and give 0, so
// index + 1 stays inside the row.
inline double interpolated(const float *row, unsigned bins, double position)
{
    if (!(position >= 0) || !(position < double(bins) - 1))
        return 0;
    const auto index = static_cast<unsigned>(position);
    const double fraction = position - double(index);
    return row[index] + fraction * (double(row[index + 1]) - double(row[index]));
}

/// The harmonic sum with weights given for k = 1 … (at least as many as are scored).
double scoreWithWeights(const float *row, unsigned bins, const TesselFundamentalEstimator &estimator,
    const double *weights, std::size_t weightCount, bool requiresFundamental, unsigned *supportOut, double binHz,
    double nyquist, double candidateHz, double noiseFloor)
{
    double accumulated = 0;
    double weightSum = 0;
    unsigned support = 0;
    const double present = estimator.supportThreshold * noiseFloor;
    const unsigned reach = estimator.localMaxBins;
    const bool linear = estimator.compression == 1;
    const auto compression = float(estimator.compression);
    const double perBin = 1.0 / binHz;
    // Bounded by the weights supplied as well as the setting, so weights[k - 1] is never read past
    // its end.
    const auto count = static_cast<unsigned>(std::min<std::size_t>(estimator.harmonics, weightCount));
    for (unsigned k = 1; k <= count; ++k) {
        const double hz = k * candidateHz;
        // Partials at or above Nyquist add neither level nor weight, so a high candidate is
        // averaged over the partials it can have and is not penalised for the rest.
        if (!(hz < nyquist))
            break;
        const double position = hz * perBin;
        double magnitude = interpolated(row, bins, position);
        // Takes the loudest reading up to localMaxBins to either side, which tolerates partials
        // slightly off their exact multiple. With a reach of 0 the interpolated value stands
        // alone.
        for (unsigned l = 1; l <= reach; ++l)
            magnitude
                = std::max({magnitude, interpolated(row, bins, position - l), interpolated(row, bins, position + l)});
        if (requiresFundamental && k == 1 && !(magnitude > present)) {
            if (supportOut)
                *supportOut = 0;
            return 0;
        }
        const double weight = weights[k - 1];
        const double excess = magnitude - noiseFloor;
        // Most candidates' partials fall between the peaks, below the floor: nothing to compress.
        // Single precision is plenty for one partial's compressed level; the sums stay in double.
        if (excess > 0)
            accumulated += weight * (linear ? excess : double(std::pow(float(excess), compression)));
        // The weight counts even when the partial added nothing, so missing partials pull the
        // average down. That is what separates a true fundamental from a candidate that matches
        // only a few peaks.
        weightSum += weight;
        if (magnitude > present)
            ++support;
    }
    if (supportOut)
        *supportOut = support;
    return weightSum > 0 ? accumulated / weightSum : 0;
}

// Partial k weighs k to the power of minus the exponent: with an exponent of 0.5 the fourth
// partial gets 0.5. An exponent of 0 weighs them equally.
double weightFor(unsigned k, double exponent)
{
    return exponent == 1 ? 1.0 / k : std::pow(double(k), -exponent);
}

/// Offset of a peak by a parabola through the logarithms of its neighbours, within ±0.5.
double logParabolaOffset(const float *row, unsigned q)
{
    // The lower bound keeps the logarithm finite for zero bins. The caller must pass a q with a
    // neighbour on both sides.
    const double a = std::log(std::max(double(row[q - 1]), 1e-30));
    const double b = std::log(std::max(double(row[q]), 1e-30));
    const double c = std::log(std::max(double(row[q + 1]), 1e-30));
    const double d = a - 2 * b + c;
    // Without downward curvature there is no peak to interpolate. Otherwise the offset leans to
    // the louder side: logarithms 0, 1 and 0.5 give d = -1.5 and an offset of about +0.17.
    if (!(d < 0))
        return 0;
    return std::clamp((a - c) / 2 / d, -0.5, 0.5);
}

double pitchOf(double hz)
{
    return TesselObject::fToMD(hz);
}

// Rounds 2.5 to 3 and -2.5 to -3. The clamp keeps the cast defined where long has only 32 bits,
// even for infinite input.
long roundedHalfAway(double value)
{
    return static_cast<long>(std::clamp(std::round(value), -1e9, 1e9));
}

// One measured peak taken as partial k: implied is its frequency divided by k, in Hz, and cents is
// the distance of that value from the fundamental being refined.
struct Partial
{
    unsigned k;
    double implied;
    double weight;
    double cents;
};

/// One weighted least-squares fit of F = a + b k² over the flagged partials; false when it cannot be made.
bool fitLine(const Partial *partials, const bool *inlier, unsigned count, double &a, double &b)
{
    double S = 0, X = 0, Z = 0, P = 0, Q = 0;
    unsigned used = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (!inlier[i])
            continue;
        const double w = partials[i].weight;
        const double k2 = double(partials[i].k) * partials[i].k;
        S += w;
        X += w * partials[i].implied;
        Z += w * k2;
        P += w * k2 * partials[i].implied;
        Q += w * k2 * k2;
        ++used;
    }
    if (used == 0 || !(S > 0))
        return false;
    b = 0;
    const double D = S * Q - Z * Z;
    // The k² slope is solved only from five or more partials, since fewer would let it follow
    // measurement noise. A negative slope is forced to 0, which turns a into the plain weighted
    // mean: implied values 100 and 102 with weights 3 and 1 give 100.5.
    if (used >= 5 && D > 0) {
        b = (S * P - X * Z) / D;
        if (!(b > 0))
            b = 0;
    }
    a = (X - b * Z) / S;
    return true;
}

} // namespace

QStringList TesselFundamentalEstimator::modeNames()
{
    return {QStringLiteral("Loudest Bin"), QStringLiteral("Orchestral"), QStringLiteral("Bass"),
        QStringLiteral("Melodic"), QStringLiteral("High")};
}

// Names without a branch, "Loudest Bin" and "Orchestral" among them, keep the member defaults of
// 30 to 4200 Hz and 12 harmonics.
std::unique_ptr<TesselFundamentalEstimator> TesselFundamentalEstimator::estimatorForMode(const QString &name)
{
    auto estimator = std::make_unique<TesselFundamentalEstimator>();
    if (name == u"Bass") {
        estimator->minHz = 25;
        estimator->maxHz = 350;
        estimator->harmonics = 14;
    } else if (name == u"Melodic") {
        estimator->minHz = 110;
        estimator->maxHz = 1400;
        estimator->harmonics = 10;
    } else if (name == u"High") {
        estimator->minHz = 250;
        estimator->maxHz = 4200;
        estimator->harmonics = 6;
    }
    return estimator;
}

double TesselFundamentalEstimator::amplitudeFactorForWindow(const QString &name, double gaussWidth)
{
    if (name == u"Hamming")
        return 0.6304;
    if (name == u"Blackman")
        return 0.5519;
    if (name == u"Rectangular")
        return 0.991;
    if (name == u"Gauss") {
        // A width that is zero or negative falls back to the default before clamping. The default
        // of 0.4 yields a factor of about 0.595.
        const double width = std::clamp(gaussWidth > 0 ? gaussWidth : kGaussDefaultWidth, 0.05, 0.5);
        return std::sqrt(width * 0.886226925);
    }
    return 1;
}

bool TesselFundamentalEstimator::geometryOf(const FFT &fft, Geometry &geometry)
{
    const double size = TOReadReal(fft.fftSize());
    const double rate = fft.sampleRate();
    const std::uint64_t bins = fft.binCount();
    // The upper limit on bins makes the narrowing to unsigned lossless, and the positive size and
    // rate keep binHz finite and above zero for the divisions that follow.
    if (bins == 0 || bins > 1u << 24 || !(size > 0) || !(rate > 0))
        return false;
    geometry.bins = static_cast<unsigned>(bins);
    geometry.binHz = rate / size;
    geometry.nyquist = rate / 2;
    geometry.frames = fft.frameCount();
    return true;
}

bool TesselFundamentalEstimator::gridOf(double binHz, double &lo, double &steps, double &perOctave, int &count) const
{
    // Low candidates need enough bins between partials to be told apart, so coarse spectra raise
    // the lower end. At 48000 Hz and a size of 4096 a bin is 11.72 Hz, and three bins lift the
    // start from 30 to 35.16 Hz.
    lo = std::max(minHz, minBinsPerFundamental * binHz);
    if (!(lo < maxHz) || !(lo > 0))
        return false;
    steps = stepsPerSemitone > 0 ? stepsPerSemitone : 4;
    perOctave = 12 * steps;
    const double n = std::trunc(perOctave * std::log2(maxHz / lo));
    if (!(n >= 1))
        return false;
    // count is the last valid index, not the number of candidates: loops run from 0 through count.
    // Capping it at maximumCandidates - 1 keeps that index inside m_scores and m_support, at the
    // price of a grid that may end below maxHz.
    count = static_cast<int>(std::min(n, double(maximumCandidates - 1)));
    return true;
}

// Must run again after harmonics or weightExponent change, because scoreCandidate uses whatever is
// stored. The vector only grows, so repeated searches do not reallocate and entries past the
// current harmonics may be left from earlier settings.
void TesselFundamentalEstimator::computeWeights()
{
    const std::size_t wanted = std::min<std::size_t>(harmonics, 1u << 16);
    if (m_weights.size() < wanted)
        m_weights.resize(wanted);
    for (std::size_t k = 1; k <= wanted; ++k)
        m_weights[k - 1] = weightFor(unsigned(k), weightExponent);
}

double TesselFundamentalEstimator::scoreCandidate(const float *row, unsigned bins, bool requiresFundamental,
    unsigned *supportOut, double binHz, double nyquist, double candidateHz, double noiseFloor) const
{
    return scoreWithWeights(row, bins, *this, m_weights.data(), std::min<std::size_t>(harmonics, m_weights.size()),
        requiresFundamental, supportOut, binHz, nyquist, candidateHz, noiseFloor);
}

void TesselFundamentalEstimator::reportProgress(std::uint64_t frame, std::uint64_t frames) const
{
    // Reports on every 64th frame to keep the callback cheap. The fraction stays below 1 as long
    // as frame is below frames.
    if (progress && frame % 64 == 0 && frames > 0)
        progress(double(frame) / double(frames));
}

const std::vector<float> &TesselFundamentalEstimator::binFloorInFFT(const FFT &fft)
{
    const TCByteBlock &plane = fft.magnitudeData();
    const std::uint64_t bins = fft.binCount();
    // Holding the block keeps its storage alive, so no later plane can reuse its address.
    if (!m_binFloorPlane.isNull() && m_binFloorPlane.data() == plane.data() && m_binFloorPlane.size() == plane.size()
        && m_binFloorBins == bins && m_binFloor.size() == bins)
        return m_binFloor;
    // The key is stored before the work, so a plane too short for its frames caches a floor of
    // zeros and is not examined again.
    m_binFloorPlane = plane;
    m_binFloorBins = bins;
    m_binFloor.assign(bins, 0.0f);
    const std::uint64_t frames = fft.frameCount();
    if (frames == 0 || plane.size() / 4 < bins * frames)
        return m_binFloor;
    // Long recordings are thinned to limit the sorting: 5120 frames give a stride of 10 and 512
    // samples. Integer division leaves 1000 frames at a stride of 1, so a column can hold nearly
    // twice 512 samples.
    const std::uint64_t stride = frames >= 512 ? frames / 512 : 1;
    const auto *values = reinterpret_cast<const float *>(plane.data());
    std::vector<float> column;
    column.reserve(frames / stride + 1);
    for (std::uint64_t bin = 0; bin < bins; ++bin) {
        column.clear();
        for (std::uint64_t frame = 0; frame < frames; frame += stride)
            column.push_back(values[frame * bins + bin]);
        std::sort(column.begin(), column.end());
        // Index size / 10 of the sorted column: 51 for 512 samples, and the minimum when there are
        // fewer than ten.
        m_binFloor[bin] = column[column.size() / 10];
    }
    return m_binFloor;
}

// The result points into the FFT's own plane or into a scratch member, depending on which steps
// are enabled. The next call may overwrite it, so use it before preparing another frame.
const float *TesselFundamentalEstimator::preparedRowInFFT(const FFT &fft, std::uint64_t frame, double *noiseFloor)
{
    const std::uint64_t bins = fft.binCount();
    const std::uint64_t frames = fft.frameCount();
    if (bins == 0 || frame >= frames)
        return nullptr;
    const auto *plane = reinterpret_cast<const float *>(fft.magnitudeData().data());
    const float *row = plane + frame * bins;
    double peak = 0;
    double sum = 0;
    std::uint64_t zeros = 0;
    for (std::uint64_t i = 0; i < bins; ++i) {
        const double value = row[i];
        if (value > peak)
            peak = value;
        sum += value;
        if (value == 0)
            ++zeros;
    }
    if (!(peak > silencePeak))
        return nullptr;
    // This test applies only when at least 1% of the bins are exactly zero. One bin that is above
    // silence and louder than minPeakToBinFloorRatio times its own usual floor is enough to keep
    // the frame.
    if (minPeakToBinFloorRatio > 0 && zeros * 100 >= bins) {
        const std::vector<float> &floor = binFloorInFFT(fft);
        bool survives = false;
        for (std::uint64_t i = 0; i < bins && !survives; ++i)
            survives = row[i] > silencePeak && row[i] > minPeakToBinFloorRatio * floor[i];
        if (!survives)
            return nullptr;
    }
    const double mean = sum / double(bins);
    // A peak that barely rises above the mean marks a flat spectrum with no clear pitch. The
    // rejections look at the frame itself, before averaging could borrow energy from its
    // neighbours.
    if (minPeakToFloorRatio > 0 && mean > 0 && peak < mean * minPeakToFloorRatio)
        return nullptr;
    if (frameAveraging > 0) {
        if (m_averaged.size() < bins)
            m_averaged.resize(bins);
        // The window is cut at both ends of the recording and the scale follows the real number of
        // rows: frame 1 with an averaging of 3 uses frames 0 to 4 and divides by 5.
        const std::uint64_t first = frame > frameAveraging ? frame - frameAveraging : 0;
        const std::uint64_t last = std::min<std::uint64_t>(frame + frameAveraging, frames - 1);
        const double scale = 1.0 / double(last - first + 1);
        for (std::uint64_t i = 0; i < bins; ++i) {
            double total = 0;
            for (std::uint64_t f = first; f <= last; ++f)
                total += plane[f * bins + i];
            m_averaged[i] = static_cast<float>(total * scale);
        }
        row = m_averaged.data();
    }
    if (whitenBins > 0) {
        if (m_whitened.size() < bins)
            m_whitened.resize(bins);
        double total = 0;
        for (std::uint64_t i = 0; i < bins; ++i)
            total += row[i];
        const double rowMean = total / double(bins);
        // A thousandth of the row's mean bounds the divisor from below, so nearly empty regions
        // are not blown up into false peaks. An all-zero row gets a tiny positive bound instead of
        // a division by zero.
        const double globalFloor = rowMean > 0 ? rowMean * 0.001 : 1e-12;
        const std::int64_t w = whitenBins;
        const auto n = static_cast<std::int64_t>(bins);
        double running = 0;
        // Whitening divides each bin by the mean of its neighbourhood, w bins to either side. The
        // sum starts with the window of bin 0 and then slides, so the cost does not depend on w.
        // It reads from row and writes to another buffer, so whitened values never enter the sum.
        for (std::int64_t i = 0; i <= std::min(w, n - 1); ++i)
            running += row[i];
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t lo = std::max<std::int64_t>(0, i - w);
            const std::int64_t hi = std::min(i + w, n - 1);
            const double local = running / double(hi - lo + 1);
            m_whitened[i] = static_cast<float>(row[i] / std::max(local, globalFloor));
            // Slide the window one bin to the right.
            if (i + w + 1 < n)
                running += row[i + w + 1];
            if (i - w >= 0)
                running -= row[i - w];
        }
        row = m_whitened.data();
    }
    // Measured on the finished row, so the floor has the same scale as the magnitudes it is
    // compared with, also after whitening.
    if (noiseFloor) {
        double total = 0;
        for (std::uint64_t i = 0; i < bins; ++i)
            total += row[i];
        *noiseFloor = total / double(bins);
    }
    return row;
}

// Computes its weights on each call and so needs no earlier computeWeights, but it allocates.
// Loops over many candidates should use the member function.
double TOScoreCandidate(const float *row, unsigned bins, const TesselFundamentalEstimator &estimator,
    bool requiresFundamental, unsigned *supportOut, double binHz, double nyquist, double candidateHz, double noiseFloor)
{
    std::vector<double> weights(std::min<std::size_t>(estimator.harmonics, 1u << 16));
    for (std::size_t k = 1; k <= weights.size(); ++k)
        weights[k - 1] = weightFor(unsigned(k), estimator.weightExponent);
    return scoreWithWeights(row, bins, estimator, weights.data(), weights.size(), requiresFundamental, supportOut,
        binHz, nyquist, candidateHz, noiseFloor);
}

double TOLonePartialHz(const float *row, unsigned bins, const TesselFundamentalEstimator &estimator, double binHz,
    double noiseFloor, double lowestHz, double highestHz)
{
    if (bins < 3)
        return 0;
    const double present = estimator.supportThreshold * noiseFloor;
    // Strong bins at most this far apart belong to one cluster. With localMaxBins at 0 the gap is
    // 4: bins 10 and 14 are joined, while 10 and 15 are two clusters and end the search with 0.
    const unsigned gap = estimator.localMaxBins + 4;
    unsigned clusters = 0;
    unsigned previous = 0;
    unsigned loudest = 0;
    for (unsigned i = 1; i + 1 < bins; ++i) {
        if (!(row[i] > present))
            continue;
        if (clusters == 0 || i - previous > gap) {
            if (++clusters > 1)
                return 0;
            loudest = i;
        }
        if (row[i] > row[loudest])
            loudest = i;
        previous = i;
    }
    if (clusters != 1)
        return 0;
    const double hz = (loudest + logParabolaOffset(row, loudest)) * binHz;
    return hz >= lowestHz && hz <= highestHz ? hz : 0;
}

double TOFitToPartials(const float *row, unsigned bins, const TesselFundamentalEstimator &estimator, double binHz,
    double nyquist, double noiseFloor, double f0)
{
    const double threshold = estimator.supportThreshold * noiseFloor;
    const unsigned limit = std::min(estimator.harmonics, TesselFundamentalEstimator::maximumPartials);
    std::array<Partial, TesselFundamentalEstimator::maximumPartials> partials;
    unsigned count = 0;
    long lastBin = -1;
    for (unsigned k = 1; k <= limit; ++k) {
        const double position = k * f0 / binHz;
        if (!(k * f0 < nyquist) || !(position + 2 < double(bins)))
            break;
        // The search reaches 3% of the position, at least one bin, but never more than half the
        // spacing of partials, so it does not run into the next one. With partials 10 bins apart,
        // the tenth is sought within 3 bins and the twentieth within 5 instead of 6.
        const double halfWidth = std::min(std::max(0.03 * position, 1.0), 0.5 * f0 / binHz);
        const long first = std::max(1L, static_cast<long>(std::floor(position - halfWidth)));
        // Stays one bin away from either end because the peak test and the parabola read both
        // neighbours.
        const long last = std::min(static_cast<long>(std::ceil(position + halfWidth)), long(bins) - 2);
        if (first > last)
            continue;
        long q = first;
        for (long i = first + 1; i <= last; ++i)
            if (row[i] > row[q])
                q = i;
        const double v = row[q];
        // Skips a peak already claimed by the previous accepted partial, and a maximum that merely
        // sits on the window's edge with a louder bin outside.
        if (q == lastBin || !(v > threshold) || v < row[q - 1] || v < row[q + 1])
            continue;
        const double refined = (q + logParabolaOffset(row, unsigned(q))) * binHz;
        // Loudness and k both enter squared: an error in a measured frequency is divided by k in
        // the implied fundamental, so higher partials locate it more finely.
        partials[count++] = {k, refined / k, double(k) * k * v * v, 0};
        lastBin = q;
    }
    if (count == 0)
        return f0;
    std::array<double, TesselFundamentalEstimator::maximumPartials> sortedWeights;
    for (unsigned i = 0; i < count; ++i)
        sortedWeights[i] = partials[i].weight;
    std::sort(sortedWeights.begin(), sortedWeights.begin() + count);
    // No partial may weigh more than four times the median, so one dominant peak cannot decide the
    // fit alone. Weights 1, 2 and 100 have the median 2 and become 1, 2 and 8.
    const double cap = 4 * sortedWeights[count / 2];
    double total = 0;
    for (unsigned i = 0; i < count; ++i) {
        partials[i].weight = std::min(partials[i].weight, cap);
        partials[i].cents = 1200 * std::log2(partials[i].implied / f0);
        total += partials[i].weight;
    }
    std::array<unsigned, TesselFundamentalEstimator::maximumPartials> order;
    for (unsigned i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.begin() + count,
        [&](unsigned x, unsigned y) { return partials[x].cents < partials[y].cents; });
    // The weighted median, where half the total weight is reached in order of cents, is a starting
    // point that a few peaks from other sounds hardly move.
    double median = partials[order[0]].cents;
    double running = 0;
    for (unsigned i = 0; i < count; ++i) {
        running += partials[order[i]].weight;
        if (running >= total / 2) {
            median = partials[order[i]].cents;
            break;
        }
    }
    std::array<bool, TesselFundamentalEstimator::maximumPartials> inlier{};
    for (unsigned i = 0; i < count; ++i)
        inlier[i] = std::fabs(partials[i].cents - median) <= 25;
    double a = 0, b = 0;
    if (!fitLine(partials.data(), inlier.data(), count, a, b))
        return f0;
    // The second pass checks the first pass's inliers against the fitted curve, which allows for
    // partials that stretch upwards, and is stricter at 20 cents. Rejected partials do not come
    // back.
    for (unsigned i = 0; i < count; ++i) {
        if (!inlier[i])
            continue;
        const double predicted = a + b * double(partials[i].k) * partials[i].k;
        inlier[i] = predicted > 0 && std::fabs(1200 * std::log2(partials[i].implied / predicted)) <= 20;
    }
    if (!fitLine(partials.data(), inlier.data(), count, a, b))
        return f0;
    // a is the curve's value without the k² stretch. A result beyond partialFitMaxCents is
    // discarded in favour of f0, not clamped to the limit.
    if (a > 0 && std::fabs(1200 * std::log2(a / f0)) <= estimator.partialFitMaxCents)
        return a;
    return f0;
}

// Compares the summed magnitudes below the grid's start with those of an equally wide band above
// it. With a start at bin 3, bins 0 to 2 are set against bins 3 to 5. An empty lower band never
// rejects.
bool TesselFundamentalEstimator::subFloorRejects(const float *row, unsigned bins, double lo, double binHz) const
{
    const double edge = std::trunc(lo / binHz);
    const unsigned K = edge >= double(bins) ? bins : edge > 0 ? unsigned(edge) : 0;
    double low = 0;
    double high = 0;
    for (unsigned i = 0; i < K; ++i)
        low += row[i];
    for (unsigned i = K; i < std::min(2 * K, bins); ++i)
        high += row[i];
    return low > high;
}

double TesselFundamentalEstimator::bestCandidateInRow(const float *row, unsigned bins, double binHz, double nyquist,
    double noiseFloor, const double *previousPitches, unsigned count, double octaveMargin, unsigned subharmonicDepth,
    bool requiresFundamental, bool lonePartialOK, double *score)
{
    if (score)
        *score = 0;
    double lo = 0, steps = 0, perOctave = 0;
    int N = 0;
    if (!row || !gridOf(binHz, lo, steps, perOctave, N))
        return 0;
    computeWeights();
    const bool continuity = previousPitches && count > 0 && continuityBonus > 0;
    int winner = 0;
    // The grid's pitches climb by 12 / perOctave semitones a step.
    const double lowestPitch = continuity ? pitchOf(lo) : 0;
    for (int i = 0; i <= N; ++i) {
        const double hz = lo * std::exp2(i / perOctave);
        double s = scoreCandidate(row, bins, requiresFundamental, &m_support[i], binHz, nyquist, hz, noiseFloor);
        if (continuity && s > 0) {
            const double pitch = lowestPitch + 12 * i / perOctave;
            double nearest = HUGE_VAL;
            for (unsigned p = 0; p < count; ++p)
                if (previousPitches[p] > 0)
                    nearest = std::min(nearest, std::fabs(pitch - previousPitches[p]));
            // The bonus fades linearly over an octave from the nearest previous pitch: at 0.06 a
            // candidate on that pitch is multiplied by 1.06, one six semitones away by 1.03, and
            // one twelve or more away is unchanged.
            if (nearest < 12)
                s *= 1 + continuityBonus * (1 - nearest / 12);
        }
        m_scores[i] = s;
        // The strict comparison gives ties to the lower candidate.
        if (s > m_scores[winner])
            winner = i;
    }
    double best = m_scores[winner];
    if (score)
        *score = best;
    // Too few supporting partials may still be a plain sine, which the lone-partial search accepts
    // if the caller allows it. The score already written stays that of the grid winner.
    if (!(best > 0) || m_support[winner] < minSupport)
        return lonePartialOK ? TOLonePartialHz(row, bins, *this, binHz, noiseFloor, lo, maxHz) : 0;
    // Divisors past the grid's size can only give negative indices.
    for (unsigned d = std::min(subharmonicDepth, 4096u) + 2; d >= 2; --d) {
        // Step distance to the candidate at 1/d of the winner's frequency; at 24 steps per octave
        // it is 24 for d = 2 and 38 for d = 3. Divisors run from large to small and the first hit
        // ends the loop, so the lowest qualifying subharmonic wins.
        const long j = winner - roundedHalfAway(perOctave * std::log2(double(d)));
        if (j >= 0 && m_scores[j] > octaveMargin * best) {
            winner = int(j);
            best = m_scores[j];
            if (score)
                *score = best;
            break;
        }
    }
    // Only winners in roughly the lowest semitone are checked, where energy from below the range
    // could pass for a fundamental at its edge.
    if (rejectsSubFloorEnergy && winner < roundedHalfAway(steps) && subFloorRejects(row, bins, lo, binHz))
        return 0;
    if (melodyBias > 0 && melodyBias < 1) {
        const double threshold = melodyBias * best;
        // A bias of 0.8 accepts local maxima with at least 80% of the best score, up to
        // melodyBiasMaxSemitones above the winner, and takes the highest. The reach ends at N
        // because later scores do not belong to this grid.
        const long reach = std::min<long>(N, winner + roundedHalfAway(steps * melodyBiasMaxSemitones));
        int highest = -1;
        for (long j = winner + 1; j <= reach; ++j) {
            const double s = m_scores[j];
            if (s >= threshold && s > m_scores[j - 1] && (j == N || s >= m_scores[j + 1]))
                highest = int(j);
        }
        if (highest >= 0) {
            winner = highest;
            best = m_scores[highest];
            if (score)
                *score = best;
        }
    }
    double index = winner;
    // A parabola through three scores places the result between grid steps. The ends lack a
    // neighbour, and a winner moved to a subharmonic need not be a local maximum, so flat
    // curvature or an offset of a full step leaves the index alone.
    if (winner > 0 && winner < N) {
        const double a = m_scores[winner - 1], b = m_scores[winner], c = m_scores[winner + 1];
        const double d = a - 2 * b + c;
        if (std::fabs(d) > 1e-12) {
            const double offset = (a - c) / 2 / d;
            if (std::fabs(offset) < 1)
                index += offset;
        }
    }
    const double f0 = lo * std::exp2(index / perOctave);
    if (!fitsPartials)
        return f0;
    return TOFitToPartials(row, bins, *this, binHz, nyquist, noiseFloor, f0);
}

double TesselFundamentalEstimator::frequencyInFFT(const FFT &fft, std::uint64_t frame, double previousHz)
{
    Geometry geometry;
    if (!geometryOf(fft, geometry) || frame >= geometry.frames || !(minHz > 0) || !(maxHz > minHz))
        return 0;
    double noiseFloor = 0;
    const float *row = preparedRowInFFT(fft, frame, &noiseFloor);
    if (!row)
        return 0;
    if (upperLineVoices < 2) {
        // Continuity is measured in pitch numbers, so the previous frequency is converted first.
        // Without one, a null pointer turns the bonus off.
        const double previous = previousHz > 0 ? pitchOf(previousHz) : 0;
        return bestCandidateInRow(row, geometry.bins, geometry.binHz, geometry.nyquist, noiseFloor,
            previousHz > 0 ? &previous : nullptr, previousHz > 0 ? 1 : 0, octaveMargin, subharmonicDepth, false, true);
    }
    // The upper-line ratio takes the place of polyphonicScoreRatio only during this search. It is
    // put back afterwards so that other searches keep the configured value.
    const double saved = polyphonicScoreRatio;
    polyphonicScoreRatio = upperLineScoreRatio;
    const std::vector<double> continuing{previousHz};
    const std::vector<double> found
        = fundamentalsInFFT(fft, frame, upperLineVoices, previousHz > 0 ? &continuing : nullptr);
    polyphonicScoreRatio = saved;
    double highest = 0;
    for (const double hz : found)
        highest = std::max(highest, hz);
    return highest;
}

double TesselFundamentalEstimator::amplitudeOfFundamental(double hz, const FFT &fft, std::uint64_t frame) const
{
    Geometry geometry;
    if (!(hz > 0) || !geometryOf(fft, geometry) || frame >= geometry.frames)
        return 0;
    // Reads the FFT's row directly, since averaging or whitening would change the level being
    // measured.
    const auto *row = reinterpret_cast<const float *>(fft.magnitudeData().data()) + frame * geometry.bins;
    double energy = 0;
    long summedTo = -1;
    for (unsigned k = 1; k <= harmonics && k * hz < geometry.nyquist; ++k) {
        const long b = roundedHalfAway(k * hz / geometry.binHz);
        // Starting after the last summed bin keeps overlapping lobes from counting twice: partials
        // at bins 10 and 13 sum bins 8 to 12 and then 13 to 15.
        const long first = std::max({b - 2, 0L, summedTo + 1});
        const long last = std::min(b + 2, long(geometry.bins) - 1);
        for (long i = first; i <= last; ++i)
            energy += double(row[i]) * double(row[i]);
        summedTo = std::max(summedTo, last);
    }
    const TCValue window = fft.windowType();
    const double factor = amplitudeFactorForWindow(
        window.isText() ? window.text() : QString(), TOReadReal(fft.valueForKey("gaussWidth")));
    // Squares are summed, so the root returns to linear amplitude, and dividing by the window's
    // factor makes levels comparable across windows.
    return factor > 0 ? std::sqrt(energy) / factor : std::sqrt(energy);
}
