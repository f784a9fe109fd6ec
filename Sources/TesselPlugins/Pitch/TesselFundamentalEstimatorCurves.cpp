// The estimator's operations over several voices and over whole curves.

#include "TesselPlugins/Pitch/TesselFundamentalEstimator.h"

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Finds fundamentals in FFT frames: several voices in one frame, a set of scored candidates for
// one frame, or one pitch per frame along a whole curve. The curve comes either from following the
// last voiced pitch frame by frame or from a Viterbi path over the candidate sets, and both are
// then median smoothed. A frequency of 0 in a curve marks an unvoiced frame. The member buffers
// m_working and m_scores are scratch that gets overwritten without locking, so calls on one
// instance must not overlap.
long roundedHalfAway(double value)
{
    return static_cast<long>(std::clamp(std::round(value), -1e9, 1e9));
}

} // namespace

// Picks voices one at a time: the best candidate is taken, the bins around its partials are
// zeroed, and the remainder is searched again. Voices come back in the order found. An unusable
// FFT, a frame past the end or a maxCount of 0 gives an empty list.
std::vector<double> TesselFundamentalEstimator::fundamentalsInFFT(
    const FFT &fft, std::uint64_t frame, unsigned maxCount, const std::vector<double> *continuingFrom)
{
    std::vector<double> found;
    Geometry geometry;
    if (maxCount == 0 || !geometryOf(fft, geometry) || frame >= geometry.frames)
        return found;
    double noiseFloor = 0;
    const float *row = preparedRowInFFT(fft, frame, &noiseFloor);
    if (!row)
        return found;
    // The buffer grows but is not shrunk here, so it may be longer than this row; the bin count
    // has to be passed along with its data.
    if (m_working.size() < geometry.bins)
        m_working.resize(geometry.bins);
    // Cancellation writes zeros, so it works on a copy and leaves the prepared row as it was. The
    // noise floor still belongs to the uncancelled row and is reused for every voice.
    std::copy(row, row + geometry.bins, m_working.begin());
    std::array<double, maximumPartials> previous;
    unsigned previousCount = 0;
    if (continuingFrom)
        for (const double hz : *continuingFrom)
            if (hz > 0 && previousCount < maximumPartials)
                previous[previousCount++] = TesselObject::fToMD(hz);
    double firstScore = 0;
    for (unsigned voice = 0; voice < maxCount; ++voice) {
        double score = 0;
        const double hz = bestCandidateInRow(m_working.data(), geometry.bins, geometry.binHz, geometry.nyquist,
            noiseFloor, previous.data(), previousCount, polyphonicOctaveMargin, polyphonicSubharmonicDepth,
            polyphonicRequiresFundamental, voice == 0, &score);
        // Written as a negation so that a NaN ends the search as well as a zero.
        if (!(hz > 0))
            break;
        // The first voice sets the scale for later ones: with a ratio of 0.3 and a first score of
        // 10, a voice scoring 2.9 ends the search.
        if (voice == 0)
            firstScore = score;
        else if (firstScore > 0 && score < firstScore * polyphonicScoreRatio)
            break;
        found.push_back(hz);
        for (unsigned k = 1; k <= harmonics && k * hz < geometry.nyquist; ++k) {
            // With hz 220, binHz 10 and cancellationBins 2, partial 2 centres on bin 44 and bins
            // 42 to 46 are cleared. The limits below keep the range inside the row.
            const long centre = roundedHalfAway(k * hz / geometry.binHz);
            const long first = std::max(0L, centre - long(cancellationBins));
            const long last = std::min(long(geometry.bins) - 1, centre + long(cancellationBins));
            for (long i = first; i <= last; ++i)
                m_working[i] = 0;
        }
    }
    return found;
}

std::vector<double> TesselFundamentalEstimator::frequenciesInFFT(const FFT &fft)
{
    if (viterbiPath)
        return medianSmoothed(viterbiCurveInFFT(fft));
    const std::uint64_t frames = fft.frameCount();
    std::vector<double> curve(frames, 0.0);
    double previous = 0;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        reportProgress(frame, frames);
        const double hz = frequencyInFFT(fft, frame, previous);
        curve[frame] = hz;
        // An unvoiced frame leaves the previous pitch in place, so tracking resumes from the last
        // voiced one after a gap.
        if (hz > 0)
            previous = hz;
    }
    return medianSmoothed(curve);
}

// Running median over the voiced neighbours of each voiced frame. Unvoiced frames stay 0 and do
// not enter the median; results go to a separate vector so that smoothed values don't feed later
// windows.
std::vector<double> TesselFundamentalEstimator::medianSmoothed(const std::vector<double> &curve) const
{
    const std::size_t w = medianSmoothingFrames;
    if (w < 2 || curve.size() < w)
        return curve;
    // An even width is raised to the next odd one, which centres the window: 4 gives span 5 and
    // half 2, the same as 5.
    const std::size_t span = w | 1;
    const std::size_t half = w / 2;
    std::vector<double> result(curve.size(), 0.0);
    std::array<double, 1024> fixed;
    std::vector<double> spill;
    double *logs = fixed.data();
    if (span > fixed.size()) {
        spill.resize(span);
        logs = spill.data();
    }
    for (std::size_t i = 0; i < curve.size(); ++i) {
        if (!(curve[i] > 0))
            continue;
        std::size_t n = 0;
        const std::size_t first = i >= half ? i - half : 0;
        // Near the start the window loses the part before frame 0: with half 2, frame 0 skips 2
        // and reads frames 0 to 2.
        const std::size_t skipped = i >= half ? 0 : half - i;
        for (std::size_t j = first; j < curve.size() && j < first + span - skipped; ++j)
            if (curve[j] > 0)
                logs[n++] = std::log2(curve[j]);
        std::sort(logs, logs + n);
        // Frame i itself is voiced and inside the window, so n is at least 1. With an even n this
        // is the upper of the two middle values.
        result[i] = std::exp2(logs[n / 2]);
    }
    return result;
}

// Scores the whole frequency grid into m_scores, then stores up to max peaks, unsorted. Both
// output arrays need room for max entries; only the returned number of them is written.
unsigned TesselFundamentalEstimator::topCandidatesInFFT(
    const FFT &fft, std::uint64_t frame, unsigned max, double *frequencies, double *scores)
{
    Geometry geometry;
    if (max == 0 || !geometryOf(fft, geometry) || frame >= geometry.frames)
        return 0;
    double noiseFloor = 0;
    const float *row = preparedRowInFFT(fft, frame, &noiseFloor);
    double lo = 0, steps = 0, perOctave = 0;
    int N = 0;
    if (!row || !gridOf(geometry.binHz, lo, steps, perOctave, N))
        return 0;
    computeWeights();
    int bestIndex = 0;
    for (int i = 0; i <= N; ++i) {
        unsigned support = 0;
        double s = scoreCandidate(row, geometry.bins, false, &support, geometry.binHz, geometry.nyquist,
            lo * std::exp2(i / perOctave), noiseFloor);
        if (support < minSupport)
            s = 0;
        m_scores[i] = s;
        if (s > m_scores[bestIndex])
            bestIndex = i;
    }
    if (!(m_scores[bestIndex] > 0)) {
        // With no grid point scoring, a single partial may still be accepted. Its score of 1 is a
        // fixed value, not one from the grid.
        const double hz = TOLonePartialHz(row, geometry.bins, *this, geometry.binHz, noiseFloor, lo, maxHz);
        if (!(hz > 0))
            return 0;
        frequencies[0] = hz;
        scores[0] = 1;
        return 1;
    }
    if (rejectsSubFloorEnergy && bestIndex < roundedHalfAway(steps)
        && subFloorRejects(row, geometry.bins, lo, geometry.binHz))
        return 0;
    unsigned stored = 0;
    // The cap bounds the loop below and keeps depth + 2 from wrapping round.
    const unsigned depth = std::min(subharmonicDepth, 4096u);
    for (int j = 1; j < N; ++j) {
        const double s = m_scores[j];
        if (!(s > 0) || s < m_scores[j - 1] || s < m_scores[j + 1])
            continue;
        int e = j;
        // Looks for a strong enough submultiple, largest divisor first, so the lowest qualifying
        // frequency wins. With 48 steps per octave, divisor 3 lies 76 steps down and divisor 2
        // lies 48.
        for (unsigned d = depth + 2; d >= 2; --d) {
            const long candidate = j - roundedHalfAway(perOctave * std::log2(double(d)));
            if (candidate > 0 && m_scores[candidate] > octaveMargin * s) {
                e = int(candidate);
                break;
            }
        }
        const double chosen = m_scores[e];
        if (!(chosen > 0))
            continue;
        double position = e;
        // Refines the position with a parabola through three scores: 1, 3, 2 gives d = -3 and an
        // offset of about 0.17 towards the higher neighbour. After a move to a submultiple, e need
        // not be a peak, hence the guards against flat curves and far offsets.
        if (e > 0 && e < N) {
            const double a = m_scores[e - 1], b = m_scores[e], c = m_scores[e + 1];
            const double d = a - 2 * b + c;
            if (std::fabs(d) > 1e-12) {
                const double offset = (a - c) / 2 / d;
                if (std::fabs(offset) < 1)
                    position += offset;
            }
        }
        const double hz = lo * std::exp2(position / perOctave);
        if (stored < max) {
            frequencies[stored] = hz;
            scores[stored] = chosen;
            ++stored;
            continue;
        }
        // Once the arrays are full, a new peak replaces the weakest entry, and only if it scores
        // higher.
        unsigned lowest = 0;
        for (unsigned k = 1; k < stored; ++k)
            if (scores[k] < scores[lowest])
                lowest = k;
        if (chosen > scores[lowest]) {
            frequencies[lowest] = hz;
            scores[lowest] = chosen;
        }
    }
    return stored;
}

// Chooses the candidate path with the best sum of log scores minus penalties for pitch jumps,
// separately for each unbroken stretch of voiced frames.
std::vector<double> TesselFundamentalEstimator::viterbiCurveInFFT(const FFT &fft)
{
    const std::uint64_t frames = fft.frameCount();
    std::vector<double> curve;
    try {
        curve.assign(frames, 0.0);
        const unsigned K = std::clamp(viterbiCandidates, 1u, maximumViterbiCandidates);
        // The tables are flat, with K slots per frame: candidate c of frame i is at i * K + c.
        // Counts are kept in one byte, so maximumViterbiCandidates must not exceed 255.
        std::vector<double> frequency(frames * K);
        std::vector<double> accumulated(frames * K);
        std::vector<int> predecessor(frames * K, -1);
        std::vector<unsigned char> counts(frames, 0);
        std::array<double, maximumViterbiCandidates> scores;
        const double floorScore = std::log(1e-12);
        for (std::uint64_t i = 0; i < frames; ++i) {
            reportProgress(i, frames);
            const unsigned n = topCandidatesInFFT(fft, i, K, &frequency[i * K], scores.data());
            counts[i] = static_cast<unsigned char>(n);
            // After an unvoiced frame the path starts afresh, with predecessor -1 and no penalty.
            const bool linked = i > 0 && counts[i - 1] > 0;
            for (unsigned c = 0; c < n; ++c) {
                const double f = frequency[i * K + c];
                const double local = scores[c] > 0 ? std::max(std::log(scores[c]), floorScore) : floorScore;
                if (!linked) {
                    accumulated[i * K + c] = local;
                    continue;
                }
                const double pitch = TesselObject::fToMD(f);
                double best = -HUGE_VAL;
                int from = -1;
                for (unsigned p = 0; p < counts[i - 1]; ++p) {
                    const double interval = std::fabs(pitch - TesselObject::fToMD(frequency[(i - 1) * K + p]));
                    double penalty = viterbiStepPenalty * interval;
                    // Intervals of 11 to 13 or 23 to 25 cost extra on top of the step penalty,
                    // which discourages octave jumps.
                    if (std::fabs(interval - 12) <= 1 || std::fabs(interval - 24) <= 1)
                        penalty += viterbiOctavePenalty;
                    const double value = local + accumulated[(i - 1) * K + p] - penalty;
                    if (from < 0 || value > best) {
                        best = value;
                        from = int(p);
                    }
                }
                accumulated[i * K + c] = best;
                predecessor[i * K + c] = from;
            }
        }
        // Trace every voiced stretch back from its end.
        std::uint64_t i = frames;
        while (i > 0) {
            --i;
            if (counts[i] == 0)
                continue;
            unsigned chosen = 0;
            for (unsigned c = 1; c < counts[i]; ++c)
                if (accumulated[i * K + c] > accumulated[i * K + chosen])
                    chosen = c;
            // Follows predecessors to the stretch's first frame; the outer loop then carries on
            // before it. If frames 0 to 2 and 4 to 5 are voiced, it traces 5 and 4, skips 3, then
            // traces 2 to 0.
            while (true) {
                curve[i] = frequency[i * K + chosen];
                const int from = predecessor[i * K + chosen];
                if (from < 0 || i == 0)
                    break;
                chosen = unsigned(from);
                --i;
            }
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory yields an all-unvoiced curve, or an empty one if the curve itself
        // could not be allocated.
        std::fill(curve.begin(), curve.end(), 0.0);
    }
    return curve;
}
