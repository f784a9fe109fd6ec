#pragma once

#include <cstdint>
#include <map>
#include <vector>

/// The largest frame or bin number a decoded selection may name: far beyond any spectrum, and small
/// enough that the arithmetic on ranges (hi + 1, lo − reach, binFrom + count) never overflows.
inline constexpr std::int64_t FFTLargestCellIndex = std::int64_t(1) << 40;
inline constexpr bool FFTIsBeyondAnySpectrum(std::int64_t index)
{
    return index < -FFTLargestCellIndex || index > FFTLargestCellIndex;
}

/// A closed integer range lo…hi of frames or bins, both ends included.
struct FFTClosedRange
{
    std::int64_t lo = 0;
    std::int64_t hi = 0;

    bool isEmpty() const { return hi < lo; }
    bool contains(std::int64_t value) const { return value >= lo && value <= hi; }
    friend bool operator==(const FFTClosedRange &, const FFTClosedRange &) = default;
};

/// One cell of the spectrum grid.
struct FFTCell
{
    std::int64_t frame = 0;
    std::int64_t bin = 0;
    friend bool operator==(const FFTCell &, const FFTCell &) = default;
};

/// Bin ranges of one frame, normalised (ascending, disjoint, not adjacent) wherever this code builds one.
using FFTSpanList = std::vector<FFTClosedRange>;
/// Frame → bin ranges; an absent frame, or an empty list, selects nothing there.
using FFTColumnMap = std::map<std::int64_t, FFTSpanList>;
