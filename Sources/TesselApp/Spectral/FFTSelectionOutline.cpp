#include "FFTSelectionOutline.h"

#include "FFTEditorSelection.h"

#include <algorithm>
#include <unordered_map>

namespace FFTSelectionOutline {

namespace {

struct PointHash
{
    std::size_t operator()(const Point &p) const noexcept
    {
        return std::hash<std::int64_t>()(p.frame) ^ (std::hash<std::int64_t>()(p.bin) * 0x9E3779B97F4A7C15ull);
    }
};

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

    std::unordered_map<Point, std::vector<std::size_t>, PointHash> index;
    index.reserve(edges.size() * 2);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        index[edges[i].start].push_back(i);
        index[edges[i].end].push_back(i);
    }
    std::vector<bool> visited(edges.size(), false);
    std::vector<Loop> result;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (visited[i])
            continue;
        visited[i] = true;
        Loop loop{edges[i].start, edges[i].end};
        Point current = edges[i].end;
        for (;;) {
            std::size_t chosen = edges.size();
            for (const std::size_t candidate : index[current]) {
                if (!visited[candidate]) {
                    chosen = candidate;
                    break;
                }
            }
            if (chosen == edges.size())
                break;
            visited[chosen] = true;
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
