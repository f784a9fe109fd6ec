// Bar arithmetic, the voices of grace notes before rests, and the splitting of segments at instants.

#include "TesselNotation/LilyPondSerializer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace LilyPondSerializer {

namespace {

// The measure length must be positive here; barRange checks that before it calls this.
long long barOf(const Fraction &position, const Fraction &measureLength)
{
    return NotationDuration::floorDivision(position, measureLength);
}

// A rough height in semitones that spreads the seven steps evenly over an octave and ignores the
// alteration. Step 4 in octave 4 gives 48 + 6.86 = 54.86. It serves only to compare how far apart
// two pitches lie.
double pitchHeight(const NotatedPitch &pitch)
{
    return double(pitch.step) * 12.0 / 7.0 + 12.0 * double(pitch.octave);
}

} // namespace

// Gives each grace to at most one voice. Voices with a note sounding at the grace's onset are
// ruled out; among the others the one whose nearest note in time is closest in pitch wins. The
// keys are indices into score.voices, and a grace for which every voice is busy appears under no
// key.
std::map<int, std::vector<RestGrace>> restGracesByVoice(const Score &score)
{
    std::map<int, std::vector<RestGrace>> result;
    for (const RestGrace &grace : score.restGraces) {
        std::optional<int> chosen;
        double chosenScore = 0;
        for (std::size_t v = 0; v < score.voices.size(); ++v) {
            bool candidate = true;
            const NotationNote *nearest = nullptr;
            std::optional<Fraction> nearestDistance;
            for (const NotationItem &item : score.voices[v].items) {
                if (!item.isNote() || item.segments().empty())
                    continue;
                const NotationNote &note = item.asNote();
                const Fraction start = note.segments.front().onset;
                const Fraction end = note.segments.back().end();
                // The note's span is half open: a note that ends exactly at the onset leaves the
                // voice free, one that starts there blocks it.
                if (start <= grace.onset && end > grace.onset) {
                    candidate = false;
                    break;
                }
                // The check above has ruled out notes around the onset, so the note lies wholly
                // after it or has already ended, and the distance is never negative.
                const Fraction distance = start > grace.onset ? start - grace.onset : grace.onset - end;
                if (!nearestDistance || distance < *nearestDistance) {
                    nearestDistance = distance;
                    nearest = &note;
                }
            }
            if (!candidate)
                continue;
            // A free voice without notes scores infinity, so it is kept only when no free voice
            // with notes exists.
            const double voiceScore = nearest ? std::fabs(pitchHeight(nearest->pitch) - pitchHeight(grace.pitch))
                                              : std::numeric_limits<double>::infinity();
            // The strict comparison leaves a tie with the lower voice index.
            if (!chosen || voiceScore < chosenScore) {
                chosen = static_cast<int>(v);
                chosenScore = voiceScore;
            }
        }
        if (chosen)
            result[*chosen].push_back(grace);
    }
    return result;
}

std::pair<long long, long long> barRange(const QuantizedSegment &segment, const Fraction &measureLength)
{
    // Without a positive measure length there are no bars to divide into, so everything counts as
    // bar 0.
    if (measureLength.numerator() <= 0)
        return {0, 0};
    const long long first = barOf(segment.onset, measureLength);
    // The small step back keeps a segment that ends on a bar line out of the next bar. In 3/4,
    // onset 1/2 with length 1/4 ends at 3/4, and just before that is still bar 0.
    const long long last = barOf(segment.onset + segment.realLength - Fraction(1, 1000000), measureLength);
    // A segment of no length on a bar line would otherwise end one bar before it starts.
    return {first, std::max(first, last)};
}

std::vector<long long> barsSpanned(const QuantizedSegment &segment, const Fraction &measureLength)
{
    const auto [first, last] = barRange(segment, measureLength);
    std::vector<long long> bars;
    for (long long bar = first; bar <= last; ++bar)
        bars.push_back(bar);
    return bars;
}

std::set<long long> barsContainingNotes(const std::vector<NotationItem> &items, const Fraction &measureLength)
{
    std::set<long long> bars;
    for (const NotationItem &item : items) {
        if (!item.isNote())
            continue;
        for (const QuantizedSegment &segment : item.segments())
            for (auto [bar, last] = barRange(segment, measureLength); bar <= last; ++bar)
                bars.insert(bar);
    }
    return bars;
}

// Rests count here too, unlike in barsContainingNotes, so silent bars at the end are included. The
// optional tells items without segments, which give 0, from music that ends in bar 0, which gives
// 1.
long long barCount(const std::vector<NotationItem> &items, const Fraction &measureLength)
{
    std::optional<long long> highest;
    for (const NotationItem &item : items)
        for (const QuantizedSegment &segment : item.segments()) {
            const long long last = barRange(segment, measureLength).second;
            highest = highest ? std::max(*highest, last) : last;
        }
    return highest ? *highest + 1 : 0;
}

// Silent runs shorter than the minimum stay visible; longer ones are left out. With sounding bars
// 0 and 3, a count of 8 and a minimum of 3, bars 1 and 2 are added, while the run from 4 to 7 is
// not, so the result is 0, 1, 2, 3.
std::set<long long> visibleBars(const std::set<long long> &soundingBars, long long count, long long minimumHiddenBars)
{
    std::set<long long> visible = soundingBars;
    long long bar = 0;
    while (bar < count) {
        if (soundingBars.contains(bar)) {
            ++bar;
            continue;
        }
        long long end = bar;
        while (end < count && !soundingBars.contains(end))
            ++end;
        if (end - bar < minimumHiddenBars)
            for (long long b = bar; b < end; ++b)
                visible.insert(b);
        bar = end;
    }
    return visible;
}

std::vector<QuantizedSegment> segmentsSplitAt(
    const std::vector<QuantizedSegment> &segments, const std::vector<Span> &spans)
{
    if (spans.empty())
        return segments;
    std::set<Fraction> cuts;
    for (const Span &span : spans) {
        cuts.insert(span.first);
        cuts.insert(span.second);
    }
    std::vector<QuantizedSegment> result;
    for (const QuantizedSegment &s : segments) {
        const Fraction end = s.end();
        std::vector<Fraction> boundaries{s.onset};
        // Cuts on the segment's own onset or end are passed over, so no piece is empty. A cut must
        // also fall at a written offset with a power of two below the line: 1/6 into a segment of
        // ratio 2/3 is a written 1/4 and is taken, 1/6 into a plain segment is not.
        for (auto it = cuts.upper_bound(s.onset); it != cuts.end() && *it < end; ++it)
            if (NotationDuration::isPowerOfTwo(((*it - s.onset) / s.tupletRatio).denominator()))
                boundaries.push_back(*it);
        if (boundaries.size() == 1) {
            result.push_back(s);
            continue;
        }
        boundaries.push_back(end);
        for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
            // The copy carries over every other field, among them the tuplet ratio.
            QuantizedSegment piece = s;
            piece.onset = boundaries[i];
            piece.realLength = boundaries[i + 1] - boundaries[i];
            // Keeps the rule that the real length is the written length times the ratio, which
            // innerTexts relies on when it moves its cursor.
            piece.notatedLength = piece.realLength / s.tupletRatio;
            result.push_back(piece);
        }
    }
    return result;
}

} // namespace LilyPondSerializer
