/*
 * Derives drawable variants of a magnitude plane stored column after column, with binCount floats
 * in each. The block versions copy the plane into a float vector, work there and build a new
 * block, so the input keeps its values. The scaling itself is done in place on a span, and the
 * block version calls that same code on its copy.
 */
#include "TesselApp/Spectral/FFTDisplayTransforms.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace FFTDisplayTransforms {

namespace {

std::vector<float> floatsOf(const TCByteBlock &plane)
{
    std::vector<float> values(plane.size() / sizeof(float));
    if (!values.empty())
        std::memcpy(values.data(), plane.data(), values.size() * sizeof(float));
    return values;
}

TCByteBlock blockOf(const std::vector<float> &values, const TCByteBlock &plane)
{
    // Starting from the plane's own bytes keeps a tail shorter than one float, which the float
    // vector cannot hold.
    QByteArray bytes = plane.toByteArray();
    bytes.detach();
    if (!values.empty())
        std::memcpy(bytes.data(), values.data(), values.size() * sizeof(float));
    return TCByteBlock::fromByteArray(std::move(bytes));
}

} // namespace

TCByteBlock peaksOnly(const TCByteBlock &plane, std::int64_t binCount)
{
    if (binCount < 1)
        return plane;
    std::vector<float> values = floatsOf(plane);
    const auto bins = static_cast<std::size_t>(binCount);
    const std::size_t columns = values.size() / bins;
    std::vector<float> column(bins);
    for (std::size_t c = 0; c < columns; ++c) {
        float *cells = values.data() + c * bins;
        // Neighbours are read from this copy, because cells is overwritten as the loop advances.
        std::copy(cells, cells + bins, column.begin());
        for (std::size_t j = 0; j < bins; ++j) {
            const float v = column[j];
            const float above = j + 1 < bins ? column[j + 1] : 0.0f;
            // Of equal neighbours the lowest bin wins: 1, 3, 3, 2 becomes 0, 3, 0, 0. Bin 0 is
            // never a peak.
            const bool peak = j >= 1 && column[j - 1] < v && !(above > v);
            cells[j] = peak && v > 0 ? v : 0.0f;
        }
    }
    return blockOf(values, plane);
}

TCByteBlock normalisedColumns(const TCByteBlock &plane, std::int64_t binCount, float peak)
{
    if (binCount < 1)
        return plane;
    std::vector<float> values = floatsOf(plane);
    normaliseColumns(values, binCount, peak);
    return blockOf(values, plane);
}

void normaliseColumns(std::span<float> values, std::int64_t binCount, float peak)
{
    if (binCount < 1)
        return;
    const auto bins = static_cast<std::size_t>(binCount);
    const std::size_t columns = values.size() / bins;
    for (std::size_t c = 0; c < columns; ++c) {
        float *cells = values.data() + c * bins;
        float m = 0;
        for (std::size_t j = 0; j < bins; ++j)
            m = cells[j] > m ? cells[j] : m;
        // A column without a positive value has nothing to scale by and stays as it is.
        if (!(m > 0))
            continue;
        const float factor = peak / m;
        for (std::size_t j = 0; j < bins; ++j)
            cells[j] *= factor;
    }
}

} // namespace FFTDisplayTransforms
