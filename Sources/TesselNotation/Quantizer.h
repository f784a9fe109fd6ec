#pragma once

// The beat quantizer: events in seconds snapped to a per-beat grid (one subdivision per beat, the
// smallest that fits every onset and end in it) and cut at beat boundaries into segments that know
// their written length and tuplet ratio.

#include "TesselNotation/Fraction.h"

#include <unordered_map>
#include <utility>
#include <vector>

/// One piece of a note or rest inside one beat.
struct QuantizedSegment
{
    Fraction onset;
    Fraction realLength;
    /// realLength ÷ tupletRatio.
    Fraction notatedLength;
    /// p ÷ divider, p the largest power of two not above the divider; 1/1 means no tuplet.
    Fraction tupletRatio{1, 1};
    long long divider = 1;
    long long beatIndex = 0;

    Fraction end() const { return onset + realLength; }
    bool isTuplet() const { return tupletRatio != Fraction(1); }

    friend bool operator==(const QuantizedSegment &, const QuantizedSegment &) = default;
};

namespace Quantizer {

struct RawEvent
{
    double onsetSeconds = 0;
    double durationSeconds = 0;
};

struct QuantizedEvent
{
    std::vector<QuantizedSegment> segments;
};

struct BeatGrid
{
    long long divider = 1;
    long long resolution = 1;

    friend bool operator==(const BeatGrid &, const BeatGrid &) = default;
};

/// The grids of one quantization; a beat without an entry has divider and resolution 1.
struct Grid
{
    long long beatUnit = 4;
    Fraction beatLength{1, 4};
    std::unordered_map<long long, BeatGrid> beatGrids;

    BeatGrid beatGrid(long long beat) const;
    /// Segments covering [from, to), one per beat, with the grids chosen.
    std::vector<QuantizedSegment> segments(const Fraction &from, const Fraction &to) const;
};

struct BeatPoint
{
    long long beat = 0;
    double fraction = 0;

    friend bool operator==(const BeatPoint &, const BeatPoint &) = default;
};

struct Result
{
    std::vector<QuantizedEvent> events;
    Grid grid;
};

/// Onsets must be ≥ 0 and the events must end below 2^31 beats.
Result quantizeWithGrid(const std::vector<RawEvent> &events, double tempoBPM, long long beatUnit, long long maxDivider,
    double snapTolerance);

/// The grid of one beat for in-beat positions in [0, 1).
BeatGrid chooseGrid(const std::vector<double> &candidates, long long maxDivider, long long beatUnit, double tolerance);

/// Divider 1 ... maxDivider, each with an equal resolution. The quantizer itself walks them lazily.
std::vector<BeatGrid> grids(long long maxDivider);

/// Where an event's onset and end fall (an end on a beat boundary reports nothing).
std::vector<BeatPoint> beatPoints(double onsetBeats, double endBeats);

/// p ÷ divider reduced, p the largest power of two not above the divider.
Fraction tupletRatio(long long divider);
/// The largest power of two not above a positive value.
long long largestPowerOfTwoAtMost(long long value);

} // namespace Quantizer

namespace TupletGrouping {

/// Index ranges [first, second) that partition the list: single plain segments, or runs of tuplet
/// segments of one beat and divider (zero-length pieces inside a run are taken in).
std::vector<std::pair<std::size_t, std::size_t>> groups(const std::vector<QuantizedSegment> &segments);

} // namespace TupletGrouping
