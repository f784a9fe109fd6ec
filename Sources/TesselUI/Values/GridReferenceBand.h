#pragma once

#include <algorithm>
#include <vector>

/// Which axis a grid reference layer's positions lie on.
enum class GridReferenceAxis { time, value };

/// The band around one reference position, in canvas points along its axis.
struct GridReferenceBand
{
    double position = 0;
    double bandStart = 0;
    double bandEnd = 0;

    friend bool operator==(const GridReferenceBand &, const GridReferenceBand &) = default;
};

/// Bands tiling 0 … extent, each reaching halfway to its neighbours, positions sorted first.
inline std::vector<GridReferenceBand> gridReferenceBands(std::vector<double> positions, double extent)
{
    std::sort(positions.begin(), positions.end());
    std::vector<GridReferenceBand> bands;
    bands.reserve(positions.size());
    double previousEnd = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double end = i + 1 < positions.size() ? (positions[i] + positions[i + 1]) / 2 : extent;
        bands.push_back({positions[i], previousEnd, end});
        previousEnd = end;
    }
    return bands;
}
