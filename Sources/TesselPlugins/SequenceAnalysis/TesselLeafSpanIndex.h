#pragma once

#include "TesselPlugins/Conventions/TesselLeafSpans.h"

#include <vector>

/// The leaf spans of a sequence for a key, indexed for time queries: spans sorted by start with
/// the latest end over each stretch of them, so that a query only visits stretches holding a span
/// that sounds. Answers as TesselLeafSpans::valuesAtTime does, in recording order.
class TesselLeafSpanIndex
{
public:
    TesselLeafSpanIndex(const TesselObjectPtr &sequence, const QString &key);

    std::vector<TCValue> valuesAtTime(double t) const;
    /// The recording positions of the spans with from <= t < to, ascending.
    std::vector<std::size_t> spansAtTime(double t) const;
    const TesselLeafSpans &spans() const { return m_spans; }

private:
    TesselLeafSpans m_spans;
    std::vector<std::size_t> m_byStart; ///< recording positions, ordered by start
    std::vector<double> m_sortedStarts;
    std::vector<double> m_maxEnd; ///< a segment tree over m_byStart: the latest end below each node
    std::size_t m_leaves = 0;
};
