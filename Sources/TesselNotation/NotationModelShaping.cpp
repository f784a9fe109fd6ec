// Chord members and segment shaping of the notation model.

#include "TesselNotation/NotationModel.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <unordered_map>

namespace NotationModel {

// The four lists share one index. Notes are first grouped by onset, end and register staff through
// a hash, which is cheap, and only within a group are whole segment lists compared. Each root is
// the highest member of its chord.
std::map<std::size_t, ChordMembers> chordMembers(const std::vector<std::vector<QuantizedSegment>> &segments,
    const std::vector<NotatedPitch> &pitches, const std::vector<double> &frequencies, const std::vector<bool> &isPlain)
{
    using Key = std::tuple<Fraction, Fraction, RegisterStaff>;
    // The standard library has no hash for tuples, so the parts are combined through Qt's, with
    // the enum passed as an int.
    struct KeyHash
    {
        std::size_t operator()(const Key &key) const noexcept
        {
            return qHashMulti(0, std::get<0>(key), std::get<1>(key), static_cast<int>(std::get<2>(key)));
        }
    };
    std::unordered_map<Key, std::size_t, KeyHash> groupOfKey;
    // Kept apart from the hash map so that groups are visited in order of first appearance, not in
    // hash order.
    std::vector<std::vector<std::size_t>> groups;
    groupOfKey.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // The key below reads the first and last segment, which an empty list does not have.
        if (!isPlain[i] || segments[i].empty())
            continue;
        // A new key receives the index its group is about to get; a known key keeps its old one,
        // and groups.size() is ignored.
        const auto [at, added] = groupOfKey.try_emplace(
            Key{segments[i].front().onset, segments[i].back().end(), naturalStaff(pitches[i])}, groups.size());
        if (added)
            groups.emplace_back();
        groups[at->second].push_back(i);
    }
    std::map<std::size_t, ChordMembers> result;
    for (const std::vector<std::size_t> &members : groups) {
        if (members.size() < 2)
            continue;
        // Equal onset and end do not yet mean equal pieces: a quarter may be one segment or two
        // eighths. Comparing with the first member of a cluster is enough, since all its members
        // are equal.
        std::vector<std::vector<std::size_t>> clusters;
        for (const std::size_t i : members) {
            const auto found = std::find_if(clusters.begin(), clusters.end(),
                [&](const std::vector<std::size_t> &cluster) { return segments[cluster.front()] == segments[i]; });
            if (found == clusters.end())
                clusters.push_back({i});
            else
                found->push_back(i);
        }
        for (std::vector<std::size_t> &cluster : clusters) {
            if (cluster.size() < 2)
                continue;
            // Puts the root in front; equal frequencies keep their index order.
            std::stable_sort(cluster.begin(), cluster.end(),
                [&](std::size_t a, std::size_t b) { return frequencies[a] > frequencies[b]; });
            ChordMembers chord;
            std::vector<NotatedPitch> kept{pitches[cluster.front()]};
            for (std::size_t k = 1; k < cluster.size(); ++k) {
                const std::size_t member = cluster[k];
                // kept begins with the root's pitch, so a member written like the root is absorbed
                // as well.
                const bool duplicate = std::any_of(kept.begin(), kept.end(),
                    [&](const NotatedPitch &pitch) { return pitch.sameWrittenPitch(pitches[member]); });
                if (duplicate) {
                    chord.absorbed.push_back(member);
                } else {
                    chord.shown.push_back(member);
                    kept.push_back(pitches[member]);
                }
            }
            // Stored even when every other member was absorbed, because build() must still keep
            // those out of the voices. An index belongs to one cluster only, so no root occurs
            // twice.
            result.emplace(cluster.front(), std::move(chord));
        }
    }
    return result;
}

// A piece starting exactly at the cut is dropped, so a cut at or before the first onset gives an
// empty list, which build() takes as a sign to shorten the other note.
std::vector<QuantizedSegment> segmentsEndingAt(const std::vector<QuantizedSegment> &segments, const Fraction &cut)
{
    std::vector<QuantizedSegment> result;
    for (const QuantizedSegment &segment : segments) {
        if (segment.onset >= cut)
            continue;
        QuantizedSegment kept = segment;
        if (segment.end() > cut) {
            kept.realLength = cut - segment.onset;
            // The written length follows from the sounding one: with a ratio of 2/3, a remaining
            // 1/12 is written as 1/8.
            kept.notatedLength = kept.realLength / kept.tupletRatio;
        }
        result.push_back(kept);
    }
    return result;
}

// Mirrors segmentsEndingAt. A plain piece from 1/4 to 1/2 cut at 3/8 keeps its end, starts at 3/8
// and is 1/8 long.
std::vector<QuantizedSegment> segmentsStartingAt(const std::vector<QuantizedSegment> &segments, const Fraction &cut)
{
    std::vector<QuantizedSegment> result;
    for (const QuantizedSegment &segment : segments) {
        const Fraction end = segment.end();
        if (end <= cut)
            continue;
        QuantizedSegment kept = segment;
        if (segment.onset < cut) {
            kept.onset = cut;
            kept.realLength = end - cut;
            kept.notatedLength = kept.realLength / kept.tupletRatio;
        }
        result.push_back(kept);
    }
    return result;
}

std::vector<QuantizedSegment> flattenFullBeatRestSegments(
    const std::vector<QuantizedSegment> &segments, long long beatUnit)
{
    const Fraction beat(1, beatUnit);
    std::vector<QuantizedSegment> result = segments;
    for (QuantizedSegment &segment : result) {
        // With a beat of 1/4, a rest written as 3/8 at ratio 2/3 sounds for 1/4 and becomes a
        // plain 1/4. Onset and sounding length stay, so nothing after it moves; shorter tuplet
        // pieces are left alone.
        if (segment.isTuplet() && segment.realLength == beat) {
            segment.notatedLength = beat;
            segment.tupletRatio = Fraction(1);
            segment.divider = 1;
        }
    }
    return result;
}

std::vector<QuantizedSegment> mergeContiguousPlainSegments(
    const std::vector<QuantizedSegment> &segments, long long beatsPerMeasure)
{
    // Also keeps an empty list away from front() below.
    if (segments.size() < 2)
        return segments;
    std::vector<QuantizedSegment> result{segments.front()};
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const QuantizedSegment &s = segments[i];
        QuantizedSegment &last = result.back();
        // Pieces join only if they touch and their beats fall in one measure. With 4 beats,
        // indices 2 and 3 both divide to 0 and may join, while 3 and 4 give 0 and 1 and stay apart
        // at the barline.
        if (!last.isTuplet() && !s.isTuplet() && s.onset == last.end()
            && last.beatIndex / beatsPerMeasure == s.beatIndex / beatsPerMeasure) {
            // The sum need not be a single note value: 1/4, 1/4 and 1/8 make 5/8.
            last.realLength += s.realLength;
            last.notatedLength += s.notatedLength;
            last.tupletRatio = Fraction(1);
            last.divider = 1;
        } else {
            result.push_back(s);
        }
    }
    return result;
}

} // namespace NotationModel
