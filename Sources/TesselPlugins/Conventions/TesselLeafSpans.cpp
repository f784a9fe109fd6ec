/*
 * Flattens a sequence's tree into three parallel arrays of starts, ends and values, with one entry
 * for each leaf that has the key and a span left after clipping. The constructor does the whole
 * walk, so later changes to the events' times aren't noticed. valuesAtTime then scans the arrays
 * from front to back.
 */
#include "TesselPlugins/Conventions/TesselLeafSpans.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <limits>

TesselLeafSpans::TesselLeafSpans(const TesselObjectPtr &sequence, const QString &key)
{
    // The outermost window is unbounded, so the sequence's own start and duration clip nothing.
    const double infinity = std::numeric_limits<double>::infinity();
    collect(sequence, -infinity, infinity, key);
}

void TesselLeafSpans::collect(const TesselObjectPtr &sequence, double from, double to, const QString &key)
{
    if (!sequence)
        return;
    struct Frame
    {
        TesselObjectPtr sequence;
        double from;
        double to;
        std::size_t next;
    };
    std::vector<Frame> stack{{sequence, from, to, 0}};
    while (!stack.empty()) {
        // The push_back below may reallocate the stack and invalidate this reference, so `frame`
        // must not be used after it. `next` is advanced before that, which lets the walk resume at
        // the following child.
        Frame &frame = stack.back();
        const TesselObjectList &children = frame.sequence->subObjects();
        if (frame.next >= children.size()) {
            stack.pop_back();
            continue;
        }
        const TesselObjectPtr child = children[frame.next++];
        const double s = child->absoluteStart();
        const double e = s + TOReadReal(child->valueForKey(u"duration"));
        const double clippedFrom = std::max(frame.from, s);
        const double clippedTo = std::min(frame.to, e);
        // In a window from 2 to 5, a child from 4 to 7 is cut to 4 to 5. One from 5 to 6 has
        // nothing left and is dropped with its descendants.
        if (!(clippedTo > clippedFrom))
            continue;
        // An event with children only narrows the window; its own value for the key isn't
        // recorded.
        if (!child->subObjects().empty()) {
            stack.push_back({child, clippedFrom, clippedTo, 0});
            continue;
        }
        if (!child->hasValueForKey(key))
            continue;
        m_starts.push_back(clippedFrom);
        m_ends.push_back(clippedTo);
        m_values.push_back(child->valueForKey(key));
    }
}

std::vector<TCValue> TesselLeafSpans::valuesAtTime(double t) const
{
    std::vector<TCValue> result;
    for (std::size_t i = 0; i < m_starts.size(); ++i)
        if (m_starts[i] <= t && t < m_ends[i])
            result.push_back(m_values[i]);
    return result;
}
