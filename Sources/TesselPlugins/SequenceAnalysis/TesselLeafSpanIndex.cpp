/*
 * Answers which spans sound at a given time without scanning them all. The constructor sorts span
 * positions by start and builds a tree holding the latest end below each node; spansAtTime()
 * descends only where a start is early enough and an end late enough, and valuesAtTime() looks up
 * the values of the spans found.
 */
#include "TesselPlugins/SequenceAnalysis/TesselLeafSpanIndex.h"

#include <algorithm>
#include <limits>
#include <numeric>

TesselLeafSpanIndex::TesselLeafSpanIndex(const TesselObjectPtr &sequence, const QString &key)
    : m_spans(sequence, key)
{
    const std::vector<double> &starts = m_spans.starts();
    const std::vector<double> &ends = m_spans.ends();
    m_byStart.resize(starts.size());
    std::iota(m_byStart.begin(), m_byStart.end(), std::size_t(0));
    std::stable_sort(
        m_byStart.begin(), m_byStart.end(), [&](std::size_t a, std::size_t b) { return starts[a] < starts[b]; });
    m_sortedStarts.reserve(starts.size());
    for (const std::size_t i : m_byStart)
        m_sortedStarts.push_back(starts[i]);
    // A power of two puts all leaves at one depth, with the children of node n at 2n and 2n + 1.
    // Five spans get 8 leaves: nodes 8 to 12 hold their ends, and 13 to 15 stay at minus infinity
    // and never match.
    m_leaves = 1;
    while (m_leaves < m_byStart.size())
        m_leaves *= 2;
    m_maxEnd.assign(2 * m_leaves, -std::numeric_limits<double>::infinity());
    for (std::size_t k = 0; k < m_byStart.size(); ++k)
        m_maxEnd[m_leaves + k] = ends[m_byStart[k]];
    // Runs from the bottom up, as each node needs its children finished.
    for (std::size_t node = m_leaves - 1; node >= 1; --node)
        m_maxEnd[node] = std::max(m_maxEnd[2 * node], m_maxEnd[2 * node + 1]);
}

std::vector<std::size_t> TesselLeafSpanIndex::spansAtTime(double t) const
{
    std::vector<std::size_t> found;
    // Spans with start <= t are a prefix of the start order (spans never have a NaN start).
    const std::size_t prefix
        = std::size_t(std::upper_bound(m_sortedStarts.begin(), m_sortedStarts.end(), t) - m_sortedStarts.begin());
    if (prefix == 0)
        return found;
    struct Node
    {
        std::size_t node;
        std::size_t from;
        std::size_t size;
    };
    std::vector<Node> stack{{1, 0, m_leaves}};
    while (!stack.empty()) {
        const Node n = stack.back();
        stack.pop_back();
        // Drops a stretch whose spans all start after t or have all ended by t.
        if (n.from >= prefix || !(m_maxEnd[n.node] > t))
            continue;
        if (n.size == 1) {
            found.push_back(m_byStart[n.from]);
            continue;
        }
        const std::size_t half = n.size / 2;
        stack.push_back({2 * n.node + 1, n.from + half, half});
        stack.push_back({2 * n.node, n.from, half});
    }
    // The walk finds spans in start order; sorting restores recording order.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<TCValue> TesselLeafSpanIndex::valuesAtTime(double t) const
{
    std::vector<TCValue> values;
    for (const std::size_t i : spansAtTime(t))
        values.push_back(m_spans.values()[i]);
    return values;
}
