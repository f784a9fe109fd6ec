/*
 * Turns a lasso polygon into spans of selected bins, one frame at a time. Each frame's centre line
 * is intersected with the polygon's edges, the crossings are sorted, and the bins between the
 * first and second, third and fourth and so on are taken, so a region the outline encloses twice
 * stays out. With a usable binAxis the edges are straight as drawn rather than in bins.
 */
#include "TesselApp/Spectral/FFTLassoPoint.h"

#include "TesselApp/Spectral/FFTEditorSelection.h"

#include <algorithm>
#include <cmath>

FFTEditorSelection FFTEditorSelection::polygon(const std::vector<FFTLassoPoint> &points, std::int64_t frameCount,
    std::int64_t binCount, const std::optional<BinAxis> &binAxis)
{
    if (points.size() < 3 || frameCount < 1 || binCount < 1)
        return none();
    double smallest = points.front().frame, largest = points.front().frame;
    for (const FFTLassoPoint &p : points) {
        if (!std::isfinite(p.frame) || !std::isfinite(p.bin))
            return none();
        smallest = std::min(smallest, p.frame);
        largest = std::max(largest, p.frame);
    }
    // Positions beyond the grid are clamped before they become integers.
    const auto clampFrame
        = [frameCount](double value) { return std::clamp(value, -1.0, static_cast<double>(frameCount) + 1.0); };
    const std::int64_t first = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(clampFrame(smallest))), 0);
    const std::int64_t last = std::min(frameCount - 1, static_cast<std::int64_t>(std::ceil(clampFrame(largest))));
    if (last < first)
        return none();
    const bool useAxis = binAxis && binAxis->toDrawn && binAxis->fromDrawn;
    FFTColumnMap map;
    std::vector<double> crossings;
    const std::size_t n = points.size();
    for (std::int64_t t = first; t <= last; ++t) {
        const double x = static_cast<double>(t) + 0.5;
        crossings.clear();
        for (std::size_t k = 1; k <= n; ++k) {
            const FFTLassoPoint &start = points[k - 1];
            // The modulo joins the last vertex to the first, closing the outline.
            const FFTLassoPoint &end = points[k % n];
            const double v = start.frame, w = end.frame, a = start.bin, b = end.bin;
            // An edge counts only if its ends lie on different sides, a point on the line
            // belonging to the lower side. Crossings therefore come in pairs and w - v is never
            // zero.
            if ((v <= x) == (w <= x))
                continue;
            const double s = (x - v) / (w - v);
            if (useAxis) {
                const double da = binAxis->toDrawn(a), dbEnd = binAxis->toDrawn(b);
                crossings.push_back(binAxis->fromDrawn(da + s * (dbEnd - da)));
            } else {
                crossings.push_back(a + s * (b - a));
            }
        }
        // NaN sorts last; a plain less-than would not be a valid ordering with NaN present.
        std::sort(crossings.begin(), crossings.end(),
            [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
        FFTSpanList list;
        const double top = static_cast<double>(binCount);
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            if (!std::isfinite(crossings[i]) || !std::isfinite(crossings[i + 1]))
                continue;
            // Subtracting a half compares against bin centres: crossings 2.3 and 5.6 become 1.8
            // and 5.1, which gives bins 2…5.
            const double c0 = std::clamp(crossings[i] - 0.5, -1.0, top),
                         c1 = std::clamp(crossings[i + 1] - 0.5, -1.0, top);
            const FFTClosedRange range{std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(c0)), 0),
                std::min(static_cast<std::int64_t>(std::floor(c1)), binCount - 1)};
            if (!range.isEmpty())
                list.push_back(range);
        }
        // Frames are visited in ascending order, so the end is the right hint.
        if (!list.empty())
            map.emplace_hint(map.end(), t, merged(std::move(list)));
    }
    return map.empty() ? none() : spans(std::move(map));
}
