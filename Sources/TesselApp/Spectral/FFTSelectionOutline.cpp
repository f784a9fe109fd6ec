#include "TesselApp/Spectral/FFTSelectionOutline.h"

#include "TesselApp/Spectral/FFTEditorSelection.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace FFTSelectionOutline {

namespace {

// The outline is traced again on every repaint: the working arrays stay with the thread, so that a
// trace does not pay fresh pages for them each time (large ones are given back).
struct Ends
{
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

struct Workspace
{
    static constexpr std::size_t keptBytes = std::size_t(16) << 20;
    std::vector<Ends> edges;
    std::vector<Point> points;
    std::vector<std::uint32_t> incident;
    std::vector<std::uint32_t> firstIncident;
    std::vector<std::uint8_t> visited;
    std::vector<std::int64_t> bounds;
    std::vector<std::pair<std::int64_t, std::size_t>> frames;
    Loop corners;
    void release()
    {
        const std::size_t bytes = edges.capacity() * sizeof(Ends) + points.capacity() * sizeof(Point)
            + (incident.capacity() + firstIncident.capacity()) * sizeof(std::uint32_t) + visited.capacity()
            + corners.capacity() * sizeof(Point) + bounds.capacity() * sizeof(std::int64_t)
            + frames.capacity() * sizeof(frames[0]);
        if (bytes > keptBytes)
            *this = Workspace();
    }
};

} // namespace

std::vector<Loop> loops(const FFTEditorSelection &selection, std::optional<FFTClosedRange> frames)
{
    switch (selection.kind()) {
    case FFTEditorSelection::Kind::None:
        return {};
    case FFTEditorSelection::Kind::Rectangle: {
        const auto &r = *selection.rectangleValue();
        std::int64_t a = r.frames.lo, b = r.frames.hi;
        if (frames) {
            a = std::max(a, frames->lo);
            b = std::min(b, frames->hi);
        }
        if (b < a)
            return {};
        const std::int64_t c = r.bins.lo, d = r.bins.hi;
        return {Loop{{a, c}, {b + 1, c}, {b + 1, d + 1}, {a, d + 1}, {a, c}}};
    }
    case FFTEditorSelection::Kind::Spans: {
        const FFTColumnMap &map = *selection.spansValue();
        if (!frames)
            return loops(map);
        FFTColumnMap windowed;
        for (auto it = map.lower_bound(frames->lo); it != map.end() && it->first <= frames->hi; ++it) {
            if (!it->second.empty())
                windowed.emplace_hint(windowed.end(), it->first, it->second);
        }
        return loops(windowed);
    }
    case FFTEditorSelection::Kind::Soft:
        return loops(frames ? selection.softValue()->spans(*frames) : selection.softValue()->spans());
    }
    return {};
}

std::vector<Loop> loops(const FFTColumnMap &map)
{
    if (map.empty())
        return {};
    thread_local Workspace workspace;
    struct Release
    {
        Workspace &workspace;
        ~Release() { workspace.release(); }
    } release{workspace};

    // The range bounds of all frames in one row: lo and hi + 1 of range r at 2r and 2r + 1, which
    // are also the indices of the range's two frame-long edges (below and above it). The walk
    // needs each frame's bounds to rise (ascending, disjoint ranges); a list whose bounds do not is
    // traced as the cells it covers.
    std::vector<std::int64_t> &bounds = workspace.bounds;
    std::vector<std::pair<std::int64_t, std::size_t>> &frames = workspace.frames;
    bool touching = false; // two ranges of a frame meet: their corner has four edges
    const auto flatten = [&](const FFTColumnMap &columns) {
        touching = false;
        bounds.clear();
        frames.clear();
        for (const auto &[f, list] : columns) {
            frames.emplace_back(f, bounds.size());
            for (const FFTClosedRange &range : list) {
                if (range.hi < range.lo
                    || (!bounds.empty() && frames.back().second < bounds.size() && range.lo < bounds.back()))
                    return false;
                if (frames.back().second < bounds.size() && range.lo == bounds.back())
                    touching = true;
                bounds.push_back(range.lo);
                bounds.push_back(range.hi + 1);
            }
        }
        frames.emplace_back(std::numeric_limits<std::int64_t>::max(), bounds.size());
        return true;
    };
    if (!flatten(map)) {
        FFTColumnMap normalised = map;
        for (auto &entry : normalised)
            entry.second = FFTEditorSelection::merged(std::move(entry.second));
        flatten(normalised);
    }
    const std::int64_t f0 = frames.front().first, f1 = frames[frames.size() - 2].first;
    const std::size_t boundCount = bounds.size();

    // Edge order: the frame-long edges of every range, frame by frame, then the bin-long edges of
    // every frame boundary, bin by bin. One pass over the boundaries makes the corner points, each
    // with its edges in edge order, and the bin-long edges: at boundary x the corners are the range
    // bounds of frames x - 1 and x, merged, and a bin-long edge joins two neighbouring corners where
    // one frame covers the bins between them and the other does not.
    // Sized for the most a trace can make: a corner per bound and boundary side, a bin-long edge
    // per corner, and two entries per edge end. The arrays keep their size between traces, so
    // only what a trace writes is touched.
    const auto atLeast = [](auto &vector, std::size_t size) {
        if (vector.size() < size)
            vector.resize(size);
        return vector.data();
    };
    Ends *const edges = atLeast(workspace.edges, 3 * boundCount + 1);
    Point *const points = atLeast(workspace.points, 2 * boundCount + 1);
    std::uint32_t *const incident = atLeast(workspace.incident, 6 * boundCount + 1);
    std::uint32_t *const firstIncident = atLeast(workspace.firstIncident, 2 * boundCount + 2);
    std::uint32_t edgeCount = static_cast<std::uint32_t>(boundCount), pointCount = 0, incidentCount = 0;
    // An edge end is a corner point, or (flagged) the frame-long edge it joins straight on to.
    constexpr std::uint32_t passOn = 0x80000000u, noEdge = UINT32_MAX;
    const std::int64_t *const bound = bounds.data();
    std::size_t frame = 0;
    std::size_t previousBegin = 0, previousEnd = 0;
    for (std::int64_t x = f0; x <= f1 + 1; ++x) {
        std::size_t currentBegin = 0, currentEnd = 0;
        if (frames[frame].first == x) {
            currentBegin = frames[frame].second;
            currentEnd = frames[frame + 1].second;
            ++frame;
        }
        // Most boundaries repeat the frame before: every bound joins straight on.
        const std::size_t count = currentEnd - currentBegin;
        if (!touching && count != 0 && previousEnd - previousBegin == count
            && std::equal(bound + previousBegin, bound + previousEnd, bound + currentBegin)) {
            for (std::size_t k = 0; k < count; ++k) {
                edges[previousBegin + k].end = passOn | static_cast<std::uint32_t>(currentBegin + k);
                edges[currentBegin + k].start = passOn | static_cast<std::uint32_t>(previousBegin + k);
            }
            previousBegin = currentBegin;
            previousEnd = currentEnd;
            continue;
        }
        std::size_t i = previousBegin, j = currentBegin;
        bool coveredByP = false, coveredByC = false;
        std::uint32_t rising = noEdge; // the bin-long edge leaving the last corner
        while (i < previousEnd || j < currentEnd) {
            const std::int64_t y = i < previousEnd && (j >= currentEnd || bound[i] <= bound[j]) ? bound[i] : bound[j];
            const std::size_t i0 = i, j0 = j;
            while (i < previousEnd && bound[i] == y)
                ++i;
            while (j < currentEnd && bound[j] == y)
                ++j;
            if (i > i0)
                coveredByP = (i - 1) % 2 == 0;
            if (j > j0)
                coveredByC = (j - 1) % 2 == 0;
            // A range bound met by the same bound of the next frame, nothing else there: the two
            // frame-long edges simply join.
            if (i - i0 == 1 && j - j0 == 1 && rising == noEdge) {
                edges[i0].end = passOn | static_cast<std::uint32_t>(j0);
                edges[j0].start = passOn | static_cast<std::uint32_t>(i0);
                continue;
            }
            const std::uint32_t id = pointCount++;
            points[id] = {x, y};
            firstIncident[id] = incidentCount;
            for (std::size_t k = i0; k < i; ++k) {
                edges[k].end = id;
                incident[incidentCount++] = static_cast<std::uint32_t>(k);
            }
            for (std::size_t k = j0; k < j; ++k) {
                edges[k].start = id;
                incident[incidentCount++] = static_cast<std::uint32_t>(k);
            }
            if (rising != noEdge) {
                edges[rising].end = id;
                incident[incidentCount++] = rising;
                rising = noEdge;
            }
            if (coveredByP != coveredByC) {
                rising = edgeCount++;
                edges[rising] = {id, 0};
                incident[incidentCount++] = rising;
            }
        }
        previousBegin = currentBegin;
        previousEnd = currentEnd;
    }
    firstIncident[pointCount] = incidentCount;

    std::uint8_t *const visited = atLeast(workspace.visited, edgeCount);
    std::fill(visited, visited + edgeCount, std::uint8_t(0));
    // Consecutive points differ in one coordinate, so a point is a corner exactly where the walk
    // turns from a frame-long edge (index below boundCount) to a bin-long one or back: the walk
    // keeps the corners as it goes, which is what `simplified` would keep of its loop. Every
    // corner point has an even number of edges (the bounds met there toggle the two frames'
    // cover, and a bin-long edge leaves where they differ), so each walk closes at its first
    // point, after at least four turns.
    std::vector<Loop> result;
    Loop &corners = workspace.corners;
    for (std::uint32_t i = 0; i < edgeCount; ++i) {
        if (visited[i])
            continue;
        visited[i] = 1;
        corners.clear();
        std::uint32_t at = edges[i].end;
        bool forward = true; // whether the walk goes from an edge's start to its end
        const bool firstAlongFrames = i < boundCount;
        bool alongFrames = firstAlongFrames;
        for (;;) {
            std::uint32_t chosen = noEdge;
            if (at & passOn) {
                // Straight on along the frames, the same way.
                chosen = at & ~passOn;
                if (visited[chosen])
                    break;
                visited[chosen] = 1;
                at = forward ? edges[chosen].end : edges[chosen].start;
                continue;
            }
            for (std::uint32_t k = firstIncident[at]; k < firstIncident[at + 1]; ++k) {
                if (!visited[incident[k]]) {
                    chosen = incident[k];
                    break;
                }
            }
            if (chosen == noEdge)
                break;
            visited[chosen] = 1;
            if ((chosen < boundCount) != alongFrames) {
                corners.push_back(points[at]);
                alongFrames = !alongFrames;
            }
            forward = edges[chosen].start == at;
            at = forward ? edges[chosen].end : edges[chosen].start;
        }
        // The first point is a corner (and so a point of its own) when the walk came back to it
        // along the other axis.
        const bool firstIsCorner = alongFrames != firstAlongFrames;
        Loop kept;
        kept.reserve(corners.size() + 2);
        if (firstIsCorner)
            kept.push_back(points[edges[i].start]);
        kept.insert(kept.end(), corners.begin(), corners.end());
        kept.push_back(kept.front());
        result.push_back(std::move(kept));
    }
    return result;
}

Loop simplified(const Loop &loop)
{
    if (loop.size() <= 3 || !(loop.back() == loop.front()))
        return loop;
    // The ring is loop[0 … n - 1]; the neighbours of point 0 are points n - 1 and 1.
    const std::size_t n = loop.size() - 1;
    const auto isCorner = [&loop, n](std::size_t i) {
        const Point &p = loop[i == 0 ? n - 1 : i - 1], &c = loop[i], &q = loop[i + 1];
        const bool vertical = p.frame == c.frame && c.frame == q.frame;
        const bool horizontal = p.bin == c.bin && c.bin == q.bin;
        return !vertical && !horizontal;
    };
    std::size_t corners = 0;
    for (std::size_t i = 0; i < n; ++i)
        corners += isCorner(i);
    if (corners == 0)
        return loop;
    Loop kept;
    kept.reserve(corners + 1);
    for (std::size_t i = 0; i < n; ++i) {
        if (isCorner(i))
            kept.push_back(loop[i]);
    }
    kept.push_back(kept.front());
    return kept;
}

} // namespace FFTSelectionOutline
