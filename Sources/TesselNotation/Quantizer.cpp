/*
 * Converts seconds to beats, picks a subdivision for each beat from the positions that fall in it,
 * and rounds the events onto those grids as exact fractions. quantizeWithGrid needs two passes,
 * because a beat's grid depends on all onsets and ends inside it. beatPoints says which beat a
 * position counts toward, and snap rounds it there. The finished Grid can cut further spans with
 * segments, and TupletGrouping bundles the segments of one tuplet beat.
 */
#include "TesselNotation/Quantizer.h"

#include "TesselNotation/NotationDuration.h"
#include "TesselNotation/NotationPipelineError.h"

#include <cmath>
#include <limits>

namespace Quantizer {

namespace {

double snapError(double position, long long resolution)
{
    const double r = double(resolution);
    return std::fabs(position - std::round(position * r) / r);
}

// Range-checked: the entry points keep every event below 2^31 beats, so this only guards.
long long checkedInteger(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 4.0e18)
        throw NotationPipelineError::overflow();
    return static_cast<long long>(value);
}

struct Snapped
{
    long long beat = 0;
    Fraction fraction;
};

// The step is clamped to the beat, and the last step is carried over: with resolution 4, 2.9 beats
// rounds to step 4 of beat 2 and comes back as beat 3, fraction 0. A returned fraction is
// therefore below 1.
Snapped snap(double beats, long long nominalBeat, const Grid &grid)
{
    const long long r = grid.beatGrid(nominalBeat).resolution;
    long long k = checkedInteger(std::round((beats - double(nominalBeat)) * double(r)));
    k = std::clamp<long long>(k, 0, r);
    if (k == r)
        return {nominalBeat + 1, Fraction::zero()};
    return {nominalBeat, Fraction(k, r)};
}

// The fractions are parts of the beat and are scaled by beatLength. With divider 3 the ratio is
// 2/3, so a third of a quarter beat has real length 1/12 and notated length 1/8.
QuantizedSegment makeSegment(long long beat, const Fraction &startFraction, const Fraction &endFraction,
    const BeatGrid &beatGrid, const Grid &grid)
{
    QuantizedSegment segment;
    segment.divider = beatGrid.divider;
    segment.tupletRatio = tupletRatio(beatGrid.divider);
    segment.onset = (Fraction(beat) + startFraction) * grid.beatLength;
    segment.realLength = (endFraction - startFraction) * grid.beatLength;
    segment.notatedLength = ((endFraction - startFraction) / segment.tupletRatio) * grid.beatLength;
    segment.beatIndex = beat;
    return segment;
}

} // namespace

long long largestPowerOfTwoAtMost(long long value)
{
    long long p = 1;
    // Comparing with value / 2 keeps p from passing the value or overflowing; 6 gives 4, and a
    // value below 2 gives 1.
    while (p <= value / 2)
        p *= 2;
    return p;
}

Fraction tupletRatio(long long divider)
{
    return Fraction(largestPowerOfTwoAtMost(divider), divider);
}

BeatGrid Grid::beatGrid(long long beat) const
{
    const auto found = beatGrids.find(beat);
    return found == beatGrids.end() ? BeatGrid{} : found->second;
}

std::vector<QuantizedSegment> Grid::segments(const Fraction &from, const Fraction &to) const
{
    const Fraction fromBeats = from / beatLength;
    const Fraction toBeats = to / beatLength;
    const long long first = NotationDuration::floorDivision(fromBeats, Fraction(1));
    const Fraction startFraction = fromBeats - Fraction(first);
    long long last = 0;
    Fraction endFraction;
    // An end on a beat boundary belongs to the beat before it, as fraction 1. With a beat of 1/4,
    // the span 3/8 to 3/4 gives the second half of beat 1 and all of beat 2, with no empty piece
    // in beat 3.
    if (toBeats.isInteger()) {
        last = toBeats.numerator() - 1;
        endFraction = Fraction(1);
    } else {
        last = NotationDuration::floorDivision(toBeats, Fraction(1));
        endFraction = toBeats - Fraction(last);
    }
    std::vector<QuantizedSegment> result;
    for (long long i = first; i <= last; ++i) {
        const Fraction start = i == first ? startFraction : Fraction::zero();
        const Fraction end = i == last ? endFraction : Fraction(1);
        if (start < end)
            result.push_back(makeSegment(i, start, end, beatGrid(i), *this));
    }
    return result;
}

std::vector<BeatGrid> grids(long long maxDivider)
{
    std::vector<BeatGrid> list;
    for (long long d = 1; d <= maxDivider; ++d)
        list.push_back({d, d});
    return list;
}

BeatGrid chooseGrid(const std::vector<double> &candidates, long long maxDivider, long long, double tolerance)
{
    if (candidates.empty())
        return {};
    // The smallest divider that brings every position within the tolerance wins: 0.33 alone with
    // tolerance 0.02 fails for 1 and 2 and settles on 3.
    for (long long d = 1; d <= maxDivider; ++d) {
        bool fitsAll = true;
        for (const double c : candidates)
            if (snapError(c, d) > tolerance) {
                fitsAll = false;
                break;
            }
        if (fitsAll)
            return {d, d};
    }
    // Reached when no divider fits. The least total error decides, and the 1e-12 margin keeps
    // rounding noise from replacing a divider with an equally good larger one.
    BeatGrid best;
    double bestSum = std::numeric_limits<double>::infinity();
    for (long long d = 1; d <= maxDivider; ++d) {
        double sum = 0;
        for (const double c : candidates)
            sum += snapError(c, d);
        if (sum < bestSum - 1e-12) {
            bestSum = sum;
            best = {d, d};
        }
    }
    return best;
}

std::vector<BeatPoint> beatPoints(double onsetBeats, double endBeats)
{
    std::vector<BeatPoint> points;
    const double onsetBeat = std::floor(onsetBeats);
    points.push_back({checkedInteger(onsetBeat), onsetBeats - onsetBeat});
    const double rounded = std::round(endBeats);
    // An end within 1e-9 of a boundary is given to the beat before, where its distance is about 1
    // and the next test drops it; 2.0 thus adds no candidate to either beat.
    const double beat = std::fabs(endBeats - rounded) < 1e-9 ? rounded - 1 : std::floor(endBeats);
    if (endBeats - beat < 0.999999999)
        points.push_back({checkedInteger(beat), endBeats - beat});
    return points;
}

Result quantizeWithGrid(const std::vector<RawEvent> &events, double tempoBPM, long long beatUnit, long long maxDivider,
    double snapTolerance)
{
    Result result;
    result.grid.beatUnit = beatUnit;
    result.grid.beatLength = Fraction(1, beatUnit);
    const double beatsPerSecond = tempoBPM / 60.0;

    std::vector<std::pair<double, double>> spans;
    spans.reserve(events.size());
    std::unordered_map<long long, std::vector<double>> positions;
    positions.reserve(events.size());
    for (const RawEvent &event : events) {
        const double onsetBeats = event.onsetSeconds * beatsPerSecond;
        const double endBeats = onsetBeats + event.durationSeconds * beatsPerSecond;
        spans.emplace_back(onsetBeats, endBeats);
        for (const BeatPoint &point : beatPoints(onsetBeats, endBeats))
            positions[point.beat].push_back(point.fraction);
    }
    result.grid.beatGrids.reserve(positions.size());
    for (const auto &[beat, list] : positions)
        result.grid.beatGrids.emplace(beat, chooseGrid(list, maxDivider, beatUnit, snapTolerance));

    const Grid &grid = result.grid;
    result.events.reserve(events.size());
    for (const auto &[onsetBeats, endBeats] : spans) {
        const Snapped onset = snap(onsetBeats, checkedInteger(std::floor(onsetBeats)), grid);
        const double rounded = std::round(endBeats);
        // Uses the same boundary test as beatPoints, so an end is rounded on the grid its position
        // helped to choose.
        const long long nominalEnd
            = checkedInteger(std::fabs(endBeats - rounded) < 1e-9 ? rounded - 1 : std::floor(endBeats));
        Snapped end = snap(endBeats, nominalEnd, grid);
        // An end is kept as the close of a beat, not the opening of the next, so the loop below
        // does not visit a beat the event never enters.
        if (end.fraction == Fraction::zero())
            end = {end.beat - 1, Fraction(1)};

        QuantizedEvent quantized;
        for (long long i = onset.beat; i <= end.beat; ++i) {
            const Fraction start = i == onset.beat ? onset.fraction : Fraction::zero();
            const Fraction stop = i == end.beat ? end.fraction : Fraction(1);
            if (start < stop)
                quantized.segments.push_back(makeSegment(i, start, stop, grid.beatGrid(i), grid));
        }
        // Rounding left no room between onset and end, which would lose the event, so it gets one
        // grid step. The step stays inside the beat because the onset fraction is a multiple of it
        // below 1.
        if (quantized.segments.empty()) {
            const BeatGrid beatGrid = grid.beatGrid(onset.beat);
            const Fraction step(1, beatGrid.resolution);
            quantized.segments.push_back(
                makeSegment(onset.beat, onset.fraction, onset.fraction + step, beatGrid, grid));
        }
        result.events.push_back(std::move(quantized));
    }
    return result;
}

} // namespace Quantizer

namespace TupletGrouping {

std::vector<std::pair<std::size_t, std::size_t>> groups(const std::vector<QuantizedSegment> &segments)
{
    std::vector<std::pair<std::size_t, std::size_t>> result;
    std::size_t j = 0;
    const std::size_t n = segments.size();
    while (j < n) {
        const QuantizedSegment &first = segments[j];
        if (!first.isTuplet()) {
            result.emplace_back(j, j + 1);
            ++j;
            continue;
        }
        const auto continues = [&first](const QuantizedSegment &s) {
            return s.isTuplet() && s.beatIndex == first.beatIndex && s.divider == first.divider;
        };
        std::size_t end = j + 1;
        for (;;) {
            if (end < n && continues(segments[end])) {
                ++end;
                continue;
            }
            // Zero-length pieces of another kind are taken in only when the same tuplet goes on
            // after them; at the end of a run they are left for the next group.
            std::size_t skip = end;
            while (skip < n && segments[skip].notatedLength == Fraction::zero())
                ++skip;
            if (skip > end && skip < n && continues(segments[skip])) {
                end = skip + 1;
                continue;
            }
            break;
        }
        result.emplace_back(j, end);
        j = end;
    }
    return result;
}

} // namespace TupletGrouping
