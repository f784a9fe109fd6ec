/*
 * Spreads notes over as few voices as their overlaps allow, voice 0 being the top one.
 * assignVoices counts the lanes needed, then places the notes in start order, choosing for each a
 * free lane that suits the pitches sounding around it. renumberedByPitch finally reorders whole
 * voices so that higher ones come first as often as possible.
 */
#include "TesselNotation/VoiceSeparator.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace VoiceSeparator {

namespace {

// The end and pitch of the latest note in a lane, which is all that placing the next one needs.
struct Lane
{
    Fraction lastEnd;
    double lastFrequency = 0;
};

// Returns indices instead of sorted spans, so results can be written back in input order. Equal
// starts keep that order.
std::vector<std::size_t> orderByStart(const std::vector<Span> &spans)
{
    std::vector<std::size_t> order(spans.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(
        order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return spans[a].start < spans[b].start; });
    return order;
}

// Reusing the first free lane in start order yields the smallest possible count. Spans 0–2, 1–3
// and 2–4 need two lanes, because the third starts just as the first ends.
std::size_t minimumVoiceCount(const std::vector<Span> &spans)
{
    std::vector<Fraction> lanes;
    for (const std::size_t i : orderByStart(spans)) {
        const auto free
            = std::find_if(lanes.begin(), lanes.end(), [&](const Fraction &end) { return end <= spans[i].start; });
        if (free == lanes.end())
            lanes.push_back(spans[i].end);
        else
            *free = spans[i].end;
    }
    return lanes.size();
}

} // namespace

// Both lists run in parallel, and frequencies must be above 0 because pitch distances take a
// logarithm of their ratio.
std::vector<int> assignVoices(const std::vector<Span> &spans, const std::vector<double> &frequencies)
{
    const std::size_t count = spans.size();
    if (count == 0)
        return {};
    const std::size_t m = minimumVoiceCount(spans);

    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Notes of a chord are placed from the top down, so each lower one finds the higher ones
    // already sounding.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (spans[a].start != spans[b].start)
            return spans[a].start < spans[b].start;
        return frequencies[a] > frequencies[b];
    });

    std::vector<Lane> lanes;
    // Inserting a lane shifts positions here but leaves indices into lanes alone, so laneOfSpan
    // stays valid.
    std::vector<std::size_t> laneOrder; // lane numbers, top to bottom
    std::vector<std::size_t> laneOfSpan(count, 0);
    // In octaves, so 13 semitones.
    const double near = 13.0 / 12.0;

    for (const std::size_t index : order) {
        const Span &span = spans[index];
        const double f = frequencies[index];
        const long long laneCount = static_cast<long long>(laneOrder.size());
        // The band for this note lies between the lowest sounding lane at or above its pitch and
        // the first sounding lane below it. The start values stand for no such lane.
        long long above = -1;
        long long below = laneCount;
        std::vector<long long> freePositions;
        for (long long position = 0; position < laneCount; ++position) {
            const Lane &lane = lanes[laneOrder[static_cast<std::size_t>(position)]];
            if (lane.lastEnd > span.start) {
                if (lane.lastFrequency >= f)
                    above = std::max(above, position);
                else if (below == laneCount)
                    below = position;
            } else {
                freePositions.push_back(position);
            }
        }
        // Zero inside the band, otherwise the number of positions outside it. With above = 0 and
        // below = 3, positions 1 and 2 give 0 and position 4 gives 2.
        const auto bandDistance = [&](long long position) {
            return std::max<long long>({0, (above + 1) - position, position - (below - 1)});
        };
        const auto pitchDistance = [&](long long position) {
            return std::fabs(std::log2(lanes[laneOrder[static_cast<std::size_t>(position)]].lastFrequency / f));
        };
        // True when the lane's last note ends exactly where this one starts and lies close in
        // pitch, so the line carries on.
        const auto isNear = [&](long long position) {
            const Lane &lane = lanes[laneOrder[static_cast<std::size_t>(position)]];
            return lane.lastEnd == span.start && pitchDistance(position) <= near;
        };
        if (!freePositions.empty()) {
            long long best = freePositions.front();
            for (std::size_t k = 1; k < freePositions.size(); ++k) {
                const long long candidate = freePositions[k];
                const long long dc = bandDistance(candidate);
                const long long db = bandDistance(best);
                bool better = false;
                // Fitting the band outranks continuing a line, which outranks closeness in pitch.
                // On a full tie the upper lane stays.
                if (dc != db)
                    better = dc < db;
                else if (isNear(candidate) != isNear(best))
                    better = isNear(candidate);
                else
                    better = pitchDistance(candidate) < pitchDistance(best);
                if (better)
                    best = candidate;
            }
            // A lane outside the band is accepted only once m lanes exist; before that a new lane
            // keeps the pitch order.
            if (bandDistance(best) == 0 || laneOrder.size() >= m) {
                const std::size_t lane = laneOrder[static_cast<std::size_t>(best)];
                lanes[lane] = {span.end, f};
                laneOfSpan[index] = lane;
                continue;
            }
        }
        lanes.push_back({span.end, f});
        const std::size_t newLane = lanes.size() - 1;
        // Goes directly under the lowest sounding note that is not lower, or on top when there is
        // none.
        const long long insertAt = std::min<long long>(above + 1, laneCount);
        laneOrder.insert(laneOrder.begin() + insertAt, newLane);
        laneOfSpan[index] = newLane;
    }

    std::vector<int> positionOfLane(lanes.size(), 0);
    for (std::size_t position = 0; position < laneOrder.size(); ++position)
        positionOfLane[laneOrder[position]] = static_cast<int>(position);
    std::vector<int> voices(count);
    for (std::size_t i = 0; i < count; ++i)
        voices[i] = positionOfLane[laneOfSpan[i]];
    return renumberedByPitch(voices, spans, frequencies, static_cast<int>(laneOrder.size()));
}

// Expects voices numbered 0 to n - 1. Only whole voices trade numbers, so notes kept apart stay
// apart. All orders are tried, 5040 for seven voices, which is why larger counts are returned
// unchanged.
std::vector<int> renumberedByPitch(
    const std::vector<int> &voices, const std::vector<Span> &spans, const std::vector<double> &frequencies, int n)
{
    if (n < 2 || n > 7)
        return voices;
    // counts[a][b] is how many overlapping note pairs have voice a above voice b.
    std::vector<std::vector<long long>> counts(
        static_cast<std::size_t>(n), std::vector<long long>(static_cast<std::size_t>(n), 0));
    const std::vector<std::size_t> order = orderByStart(spans);
    for (std::size_t a = 0; a < order.size(); ++a) {
        const std::size_t x = order[a];
        // Starts ascend in this order, so the first span that begins at or after the end of x
        // closes the search.
        for (std::size_t b = a + 1; b < order.size() && spans[order[b]].start < spans[x].end; ++b) {
            const std::size_t y = order[b];
            if (voices[x] == voices[y] || frequencies[x] == frequencies[y])
                continue;
            const bool xHigher = frequencies[x] > frequencies[y];
            const auto higher = static_cast<std::size_t>(xHigher ? voices[x] : voices[y]);
            const auto lower = static_cast<std::size_t>(xHigher ? voices[y] : voices[x]);
            ++counts[higher][lower];
        }
    }
    std::vector<int> permutation(static_cast<std::size_t>(n));
    std::iota(permutation.begin(), permutation.end(), 0);
    std::vector<int> best = permutation;
    long long bestScore = -1;
    // An order scores the pairs it puts the right way round. If voice 0 is higher in one pair and
    // voice 1 in three, the order 1, 0 wins by 3 to 1.
    do {
        long long score = 0;
        for (std::size_t i = 0; i < permutation.size(); ++i)
            for (std::size_t j = i + 1; j < permutation.size(); ++j)
                score += counts[static_cast<std::size_t>(permutation[i])][static_cast<std::size_t>(permutation[j])];
        // The present numbering is tried first and only a higher score replaces it, so a tie
        // changes nothing.
        if (score > bestScore) {
            bestScore = score;
            best = permutation;
        }
    } while (std::next_permutation(permutation.begin(), permutation.end()));
    // Inverts best, which lists old voices by position, into a new number for each old voice.
    std::vector<int> positionOf(static_cast<std::size_t>(n));
    for (std::size_t position = 0; position < best.size(); ++position)
        positionOf[static_cast<std::size_t>(best[position])] = static_cast<int>(position);
    std::vector<int> result(voices.size());
    for (std::size_t i = 0; i < voices.size(); ++i)
        result[i] = positionOf[static_cast<std::size_t>(voices[i])];
    return result;
}

} // namespace VoiceSeparator
