/*
 * Locates the harmonics of a tone in the magnitude plane. fundamental tries a frequency and its
 * integer fractions, scores each by the mean level of its multiples, and refines the winner from
 * interpolated peaks. partialSpans turns a given fundamental into expected bins, finds the
 * strongest frame of each harmonic and follows the peak from there in both time directions,
 * collecting bin spans per frame. Both map frequency to bins as f * fft / sr and share peakOffset
 * to place a peak between bins.
 */
#include "TesselApp/Spectral/FFTEditSession.h"

#include <algorithm>
#include <cmath>

namespace {

/// Offset of an interpolated peak from the logs of three levels, within ±0.5.
double peakOffset(double below, double centre, double above)
{
    // This is the vertex of the parabola through three points. Levels 1, 3 and 2 give den = -3 and
    // an offset of 0.5 * (1 - 2) / -3, about 0.17 towards the higher neighbour. Three points in a
    // line have no vertex and give 0.
    const double den = below - 2 * centre + above;
    return std::fabs(den) <= 1e-12 ? 0.0 : std::clamp(0.5 * (below - above) / den, -0.5, 0.5);
}

// One harmonic as found in one frame: the strongest bin, its magnitude, and the closed bin range
// around it, which includes the peak.
struct Span
{
    std::int64_t peak = 0;
    float level = 0;
    FFTClosedRange bins;
};

} // namespace

// Returns hz unchanged when the frequency, the shape or the clipped frame range leaves nothing to
// measure.
double FFTEditSession::fundamental(
    double hz, FFTClosedRange frames, std::int64_t widthBins, std::int64_t maxSubharmonic, std::int64_t harmonics) const
{
    const double sr = m_shape.sampleRate;
    const auto fft = static_cast<double>(m_shape.fftSize);
    if (!(hz > 0) || !(sr > 0) || !(fft > 0))
        return hz;
    const std::int64_t lower = std::max<std::int64_t>(0, frames.lo);
    const std::int64_t upper = std::min(frames.hi, m_shape.frameCount - 1);
    if (upper < lower)
        return hz;
    std::vector<std::int64_t> samples{lower};
    // Five frames at the quarter points stand for the whole range, so the cost does not grow with
    // its length. Levels are maxima over these frames, so a frame repeated in a short range does
    // no harm.
    if (const std::int64_t d = upper - lower; d > 0)
        samples = {lower, lower + d / 4, lower + d / 2, lower + 3 * d / 4, upper};
    const auto binOf = [&](double f) { return static_cast<std::int64_t>(std::round(f * fft / sr)); };
    const auto levelAtBin = [&](std::int64_t bin) {
        float best = 0;
        for (const std::int64_t frame : samples)
            best = std::max(best, magnitude(frame, bin));
        return best;
    };
    const auto levelOfFrequency = [&](double f) {
        const std::int64_t centre = binOf(f);
        float best = 0;
        for (std::int64_t b = centre - widthBins; b <= centre + widthBins; ++b)
            best = std::max(best, levelAtBin(b));
        return static_cast<double>(best);
    };
    const std::int64_t n = harmonics < 2 ? 1 : harmonics;
    double bestHz = hz, bestScore = 0;
    // The given frequency may itself be a harmonic of a lower tone: 440 Hz over a fundamental of
    // 110 Hz is met at i = 4.
    for (std::int64_t i = 1; i <= std::max<std::int64_t>(maxSubharmonic, 1); ++i) {
        const double t = hz / static_cast<double>(i);
        // A candidate has to lie at least one bin above zero and below half the sample rate.
        if (!(t > 0) || t * fft / sr < 1 || t >= sr / 2)
            continue;
        double sum = 0, evenSum = 0, oddSum = 0;
        std::int64_t count = 0, evenCount = 0, oddCount = 0;
        for (std::int64_t k = 1; k <= n; ++k) {
            const double f = static_cast<double>(k) * t;
            if (f >= sr / 2)
                break;
            const double level = levelOfFrequency(f);
            sum += level;
            ++count;
            if (k % 2 == 0) {
                evenSum += level;
                ++evenCount;
            } else if (k >= 3) {
                oddSum += level;
                ++oddCount;
            }
        }
        if (count == 0)
            continue;
        // This rejects candidates that are too low. If the tone is 200 Hz, the candidate 100 Hz
        // has its even multiples on real harmonics, but 300 and 500 Hz fall between them. An odd
        // mean under a quarter of the even mean gives that away. The first multiple is left out,
        // so a weak fundamental does not count against the candidate.
        if (i >= 2 && evenCount > 0 && oddCount > 0
            && oddSum / static_cast<double>(oddCount) < 0.25 * (evenSum / static_cast<double>(evenCount)))
            continue;
        const double score = sum / static_cast<double>(count);
        // Candidates run from high to low, and a lower one must win by more than 5 percent, so
        // near ties stay with the higher frequency. If no score is above 0, hz stays the best.
        if (score > 1.05 * bestScore) {
            bestHz = t;
            bestScore = score;
        }
    }

    // Refinement of the best candidate from the interpolated peaks of its harmonics.
    if (!(bestHz > 0) || bestHz >= sr / 2)
        return bestHz;
    double weightSum = 0, weighted = 0;
    for (std::int64_t i = 1; i <= n && static_cast<double>(i) * bestHz < sr / 2; ++i) {
        const std::int64_t m = binOf(static_cast<double>(i) * bestHz);
        std::int64_t u = -1;
        float uLevel = 0;
        for (std::int64_t b = m - 2; b <= m + 2; ++b) {
            if (b < 0 || b >= m_shape.binCount)
                continue;
            const float level = levelAtBin(b);
            // The test on u admits the first bin inside the plane even at level 0; a harmonic that
            // is silent throughout is dropped after the loop.
            if (u < 0 || level > uLevel) {
                u = b;
                uLevel = level;
            }
        }
        if (u < 0 || !(uLevel > 0))
            continue;
        const auto logLevel = [&](std::int64_t b) {
            const double level = b < 0 || b >= m_shape.binCount ? 0.0 : levelAtBin(b);
            return std::log(std::max(level, 1e-12));
        };
        const double delta = peakOffset(logLevel(u - 1), logLevel(u), logLevel(u + 1));
        // An error in the peak of harmonic i shrinks by i when divided down: 2 Hz off at the
        // fourth harmonic is 0.5 Hz at the fundamental. Higher harmonics therefore weigh more, by
        // i squared, along with their level.
        const double w = static_cast<double>(uLevel) * static_cast<double>(i * i);
        weightSum += w;
        weighted += w * (sr * (static_cast<double>(u) + delta) / fft / static_cast<double>(i));
    }
    if (!(weightSum > 0))
        return bestHz;
    const double estimate = weighted / weightSum;
    // The refinement may move the result by 10 percent or half a bin, whichever is larger. Beyond
    // that the peaks probably belong to something else, and the unrefined candidate is returned.
    return std::fabs(estimate - bestHz) <= std::max(0.1 * bestHz, 0.5 * sr / fft) ? estimate : bestHz;
}

FFTColumnMap FFTEditSession::partialSpans(double f0, FFTClosedRange frames, std::int64_t maxWidthBins, double floorDB,
    FFTClosedRange harmonics, std::optional<double> toleranceCents) const
{
    const double sr = m_shape.sampleRate;
    const auto fft = static_cast<double>(m_shape.fftSize);
    const std::int64_t bins = m_shape.binCount;
    if (!(f0 > 0) || !(sr > 0) || !(fft > 0))
        return {};
    const std::int64_t lower = std::max<std::int64_t>(0, frames.lo);
    const std::int64_t upper = std::min(frames.hi, m_shape.frameCount - 1);
    if (upper < lower)
        return {};
    // The floor is relative to the plane's peak: -60 dB gives a threshold of 0.001 times the peak.
    const float threshold = peakMagnitude() * std::pow(10.0f, static_cast<float>(floorDB) / 20.0f);
    const std::int64_t width = std::max<std::int64_t>(maxWidthBins, 1);
    const double binHz = std::max(sr / fft, 1e-9);
    // The spacing of the harmonics in bins, at least 2. Its fractions cap the search reach, so
    // that a search does not stray to the neighbouring harmonic.
    const double c = std::max(fft * f0 / sr, 2.0);
    const auto quarter = static_cast<std::int64_t>(c / 4);
    const std::int64_t third = std::max<std::int64_t>(1, static_cast<std::int64_t>(c / 3));
    const auto binOf = [&](double f) { return static_cast<std::int64_t>(std::round(f * fft / sr)); };

    struct Harmonic
    {
        std::int64_t number;
        double frequency;
        std::int64_t bin;
        std::int64_t reach;
        std::optional<double> tolerance;
    };
    std::vector<Harmonic> entries;
    for (std::int64_t i = 1; i <= harmonics.hi && static_cast<double>(i) * f0 < sr / 2; ++i) {
        const double frequency = static_cast<double>(i) * f0;
        const std::int64_t bin = binOf(frequency);
        if (i < harmonics.lo || bin < 0 || bin >= bins)
            continue;
        Harmonic h{i, frequency, bin, 0, std::nullopt};
        // An error in f0 is multiplied by the harmonic number, so the reach grows with it. At a
        // spacing of 40 bins harmonic 10 reaches 5 bins, while harmonic 30 is held to the quarter,
        // 10 bins.
        if (!toleranceCents) {
            h.reach = std::max<std::int64_t>(
                2, std::min(static_cast<std::int64_t>(0.3 * static_cast<double>(i) + 2), quarter));
        } else {
            // The tolerance widens by 3 cents per harmonic up to twice its value: from 30 cents,
            // harmonic 5 gets 45 and harmonic 10 gets 60. The reach is that interval in bins,
            // rounded up and capped at a third of the spacing.
            const double t = *toleranceCents;
            h.tolerance = std::min(t + 3.0 * static_cast<double>(i), 2 * t);
            h.reach = std::max<std::int64_t>(1,
                std::min(third,
                    static_cast<std::int64_t>(
                        std::ceil(frequency * (std::pow(2.0, *h.tolerance / 1200) - 1) / binHz))));
        }
        entries.push_back(h);
    }
    // Following a partial bridges gaps of about 50 ms, but at least 4 frames. At 48000 Hz a hop of
    // 128 gives 18 frames, and a hop of 512 gives 4.
    const std::int64_t gapLimit = std::max<std::int64_t>(
        4, static_cast<std::int64_t>(sr * 0.05 / static_cast<double>(std::max<std::int64_t>(m_shape.hopSize, 1))));
    const std::int64_t valleyLimit = std::max<std::int64_t>(static_cast<std::int64_t>(std::max(c / 2, 3.0)), 0);

    // Takes the strongest bin within reach of centre and accepts it if it passes the level floor,
    // the cents test when a tolerance is set, and the comparison with its valleys. The cents are
    // measured from the harmonic's nominal frequency, not from centre, so a followed peak cannot
    // drift out of tolerance step by step.
    const auto search
        = [&](std::int64_t frame, std::int64_t centre, std::int64_t reach, const Harmonic &h) -> std::optional<Span> {
        Span span{centre, 0, {}};
        for (std::int64_t b = centre - reach; b <= centre + reach; ++b) {
            if (b < 0 || b >= bins)
                continue;
            const float level = magnitude(frame, b);
            if (level > span.level) {
                span.level = level;
                span.peak = b;
            }
        }
        if (span.level < threshold)
            return std::nullopt;
        const std::int64_t p = span.peak;
        if (h.tolerance && h.frequency > 0) {
            const auto logLevel
                = [&](std::int64_t b) { return std::log(std::max(static_cast<double>(magnitude(frame, b)), 1e-12)); };
            const double offset = peakOffset(logLevel(p - 1), logLevel(p), logLevel(p + 1));
            const double frequency = (static_cast<double>(p) + offset) * sr / fft;
            if (fft < 1 || !(frequency > 0) || std::fabs(1200 * std::log2(frequency / h.frequency)) > *h.tolerance)
                return std::nullopt;
        }
        // Finds the lowest level on one side of the peak. A rise above four times that minimum
        // means another peak has begun: after a peak of 10, the levels 4, 1, 2, 5 stop at 5 and
        // give 1.
        const auto valley = [&](std::int64_t step) {
            float m = span.level;
            for (std::int64_t k = 1; k <= valleyLimit; ++k) {
                const std::int64_t b = p + step * k;
                if (b < 0 || b >= bins)
                    break;
                const float v = magnitude(frame, b);
                m = std::min(m, v);
                if (v > 4 * m)
                    break;
            }
            return m;
        };
        // The higher valley counts, so the peak must stand out on both sides and a shoulder of a
        // stronger peak fails. A peak in the first or last bin has no cells on one side, gets its
        // own level as the valley and is refused.
        const float floorLevel = std::max(valley(-1), valley(1));
        if (!(span.level > 1.5f * floorLevel))
            return std::nullopt;
        // The span ends at a quarter of the peak or just above the valley, whichever is higher:
        // peak 10 over valley 3 gives max(2.5, 3.6) = 3.6. It also ends where the level rises
        // again, and at most width bins from the peak.
        const float edge = std::max(0.25f * span.level, 1.2f * floorLevel);
        std::int64_t lo = p, hi = p;
        float previous = span.level;
        while (lo > std::max<std::int64_t>(p - width, 0)) {
            const float v = magnitude(frame, lo - 1);
            if (!(edge <= v && v <= previous))
                break;
            --lo;
            previous = v;
        }
        previous = span.level;
        while (hi < std::min(p + width, bins - 1)) {
            const float v = magnitude(frame, hi + 1);
            if (!(edge <= v && v <= previous))
                break;
            ++hi;
            previous = v;
        }
        span.bins = {lo, hi};
        return span;
    };

    FFTColumnMap recorded;
    for (const Harmonic &h : entries) {
        std::optional<Span> seed;
        std::int64_t seedFrame = lower;
        // Following starts where the harmonic is strongest, not at the first frame, since its
        // position is clearest there. Equal levels keep the earlier frame.
        for (std::int64_t f = lower; f <= upper; ++f) {
            const std::optional<Span> s = search(f, h.bin, h.reach, h);
            if (s && s->level > 0 && (!seed || s->level > seed->level)) {
                seed = s;
                seedFrame = f;
            }
        }
        if (!seed)
            continue;
        recorded[seedFrame].push_back(seed->bins);
        // While following, the search is centred on the last peak found instead of the nominal
        // bin, so a smaller reach is enough to track a gliding pitch.
        const std::int64_t followReach = std::max<std::int64_t>(2, std::min(h.reach, quarter));
        for (const std::int64_t step : {1, -1}) {
            // Misses count in a row: a hit resets them, and centre stays put across a gap. Both
            // directions start again from the seed.
            std::int64_t centre = seed->peak, misses = 0;
            for (std::int64_t f = seedFrame + step; f >= lower && f <= upper && misses < gapLimit; f += step) {
                const std::optional<Span> s = search(f, centre, followReach, h);
                if (!s) {
                    ++misses;
                    continue;
                }
                recorded[f].push_back(s->bins);
                centre = s->peak;
                misses = 0;
            }
        }
    }
    // Spans were appended harmonic by harmonic and those of close harmonics can overlap within a
    // frame, so each list is merged before it is returned.
    for (auto &[frame, list] : recorded)
        list = FFTEditorSelection::merged(std::move(list));
    return recorded;
}
