#include "FFTSelectionOutline.h"

#include "FFTEditorSelection.h"

#include <algorithm>

namespace FFTSelectionOutline {

namespace {

struct Edge
{
    Point start;
    Point end;
};

/// Whether y lies in a range of a normalised list.
bool covers(const FFTSpanList &list, std::int64_t y)
{
    const auto it = std::upper_bound(
        list.begin(), list.end(), y, [](std::int64_t value, const FFTClosedRange &r) { return value < r.lo; });
    return it != list.begin() && std::prev(it)->hi >= y;
}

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
    const std::int64_t f0 = map.begin()->first, f1 = map.rbegin()->first;
    std::vector<Edge> edges;
    for (const auto &[f, list] : map) {
        for (const FFTClosedRange &range : list) {
            edges.push_back({{f, range.lo}, {f + 1, range.lo}});
            edges.push_back({{f, range.hi + 1}, {f + 1, range.hi + 1}});
        }
    }
    static const FFTSpanList emptyList;
    std::vector<std::int64_t> breakpoints;
    auto next = map.begin();
    const FFTSpanList *previous = &emptyList;
    for (std::int64_t x = f0; x <= f1 + 1; ++x) {
        const FFTSpanList *current = &emptyList;
        if (next != map.end() && next->first == x) {
            current = &next->second;
            ++next;
        }
        if (*previous != *current) {
            breakpoints.clear();
            for (const FFTSpanList *list : {previous, current}) {
                for (const FFTClosedRange &range : *list) {
                    breakpoints.push_back(range.lo);
                    breakpoints.push_back(range.hi + 1);
                }
            }
            std::sort(breakpoints.begin(), breakpoints.end());
            breakpoints.erase(std::unique(breakpoints.begin(), breakpoints.end()), breakpoints.end());
            for (std::size_t i = 0; i + 1 < breakpoints.size(); ++i) {
                const std::int64_t y0 = breakpoints[i], y1 = breakpoints[i + 1];
                if (covers(*previous, y0) != covers(*current, y0))
                    edges.push_back({{x, y0}, {x, y1}});
            }
        }
        previous = current;
    }

    // Edges by the frame coordinate of their ends: one bucket per corner column, each sorted by bin
    // (stably, so a point's edges stay in edge order).
    struct Incidence
    {
        std::int64_t bin;
        std::uint32_t edge;
    };
    const auto columnsCount = static_cast<std::size_t>(f1 - f0 + 2);
    std::vector<std::uint32_t> bucketStart(columnsCount + 1, 0);
    for (const Edge &edge : edges) {
        ++bucketStart[static_cast<std::size_t>(edge.start.frame - f0) + 1];
        ++bucketStart[static_cast<std::size_t>(edge.end.frame - f0) + 1];
    }
    for (std::size_t i = 1; i < bucketStart.size(); ++i)
        bucketStart[i] += bucketStart[i - 1];
    std::vector<Incidence> incidences(edges.size() * 2);
    std::vector<std::uint32_t> cursor(bucketStart.begin(), bucketStart.end() - 1);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        for (const Point &p : {edges[i].start, edges[i].end})
            incidences[cursor[static_cast<std::size_t>(p.frame - f0)]++] = {p.bin, static_cast<std::uint32_t>(i)};
    }
    for (std::size_t c = 0; c < columnsCount; ++c) {
        std::stable_sort(incidences.begin() + bucketStart[c], incidences.begin() + bucketStart[c + 1],
            [](const Incidence &x, const Incidence &y) { return x.bin < y.bin; });
    }
    std::vector<std::uint8_t> visited(edges.size(), 0);
    const auto nextEdge = [&](const Point &at) {
        const auto c = static_cast<std::size_t>(at.frame - f0);
        const auto first = incidences.begin() + bucketStart[c], last = incidences.begin() + bucketStart[c + 1];
        auto it
            = std::lower_bound(first, last, at.bin, [](const Incidence &x, std::int64_t bin) { return x.bin < bin; });
        for (; it != last && it->bin == at.bin; ++it) {
            if (!visited[it->edge])
                return static_cast<std::size_t>(it->edge);
        }
        return edges.size();
    };
    std::vector<Loop> result;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (visited[i])
            continue;
        visited[i] = 1;
        Loop loop{edges[i].start, edges[i].end};
        Point current = edges[i].end;
        for (;;) {
            const std::size_t chosen = nextEdge(current);
            if (chosen == edges.size())
                break;
            visited[chosen] = 1;
            current = edges[chosen].start == current ? edges[chosen].end : edges[chosen].start;
            loop.push_back(current);
        }
        result.push_back(simplified(loop));
    }
    return result;
}

Loop simplified(const Loop &loop)
{
    if (loop.size() <= 3 || !(loop.back() == loop.front()))
        return loop;
    const std::size_t n = loop.size() - 1;
    Loop kept;
    for (std::size_t i = 0; i < n; ++i) {
        const Point &p = loop[(i + n - 1) % n], &c = loop[i], &q = loop[(i + 1) % n];
        const bool vertical = p.frame == c.frame && c.frame == q.frame;
        const bool horizontal = p.bin == c.bin && c.bin == q.bin;
        if (!vertical && !horizontal)
            kept.push_back(c);
    }
    if (kept.empty())
        return loop;
    kept.push_back(kept.front());
    return kept;
}

} // namespace FFTSelectionOutline
