/*
 * Reduces a sequence to a single line of events whose volume is the combined level of what sounds
 * at each moment. perform() collects each child's start, end and linear amplitude, cuts time at
 * the distinct starts and ends, and sweeps those boundaries once in rising order. A span enters
 * when the sweep reaches its start and leaves when it reaches its end, so both sorts must come
 * before the sweep. Stretches in which nothing sounds get no event.
 */
#include "TesselPlugins/Reductions/Sum.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <algorithm>
#include <cmath>
#include <queue>

bool Sum::worksOnSelection() const
{
    return false;
}

void Sum::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    // Dissolving sub-sequences needs a copy; a flat source is read as it is (the sums do not
    // depend on the children's order, and the spans are ordered below).
    TesselObjectPtr flat = source;
    if (source->containsFoldedSubObjects()) {
        flat = source->copy();
        flat->flatten();
    }
    const TesselObjectList &children = flat->subObjects();
    if (children.empty())
        return;
    const auto ctx = context();
    if (!ctx)
        return;

    struct Span
    {
        double start;
        double end;
        double amplitude;
    };
    std::vector<Span> spans;
    spans.reserve(children.size());
    std::vector<double> boundaries;
    boundaries.reserve(children.size() * 2);
    for (const TesselObjectPtr &child : children) {
        const double start = TOReadReal(child->valueForKey(u"start"));
        const double end = start + TOReadReal(child->valueForKey(u"duration"));
        // Decibel values cannot be added directly, so each volume becomes a linear amplitude
        // first. Two events at -6 dB give about 0.501 each, 1.002 together, which turns back into
        // about 0.02 dB.
        spans.push_back({start, end, std::pow(10.0, TOReadReal(child->valueForKey(u"volume")) / 20.0)});
        boundaries.push_back(start);
        boundaries.push_back(end);
    }
    // The sweep's index "next" only moves forward, which requires spans in start order.
    std::stable_sort(
        spans.begin(), spans.end(), [](const Span &a, const Span &b) { return TesselNaNLastLess(a.start, b.start); });
    std::sort(boundaries.begin(), boundaries.end(), TesselNaNLastLess);
    // std::unique removes equal neighbours only, hence the sort before it. Without this step two
    // events that start together would yield an output event of zero duration.
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    // The sweep keeps what sounds (start <= b < end) in a heap by end, taking the spans in start
    // order. Each boundary's sum is taken afresh over the active spans so that no
    // rounding carries from one span to the next.
    using End = std::pair<double, std::size_t>;
    std::priority_queue<End, std::vector<End>, std::greater<>> ends;
    std::vector<char> isActive(spans.size(), 0);
    std::vector<std::size_t> active;
    std::size_t next = 0;
    // Events from 0 to 2 and from 1 to 3 give the boundaries 0, 1, 2, 3 and so three output
    // events: the first alone, both, the second alone. The last boundary only closes the interval
    // before it.
    for (std::size_t k = 0; k + 1 < boundaries.size(); ++k) {
        const double b = boundaries[k];
        while (next < spans.size() && spans[next].start <= b) {
            // Each start is itself a boundary, so a span is met right at its start and fails this
            // test only if its duration is not positive. Such an event adds no amplitude, but its
            // boundary still splits what sounds around it.
            if (b < spans[next].end) {
                ends.push({spans[next].end, next});
                isActive[next] = 1;
                active.push_back(next);
            }
            ++next;
        }
        bool dropped = false;
        while (!ends.empty() && ends.top().first <= b) {
            isActive[ends.top().second] = 0;
            ends.pop();
            dropped = true;
        }
        // The heap releases spans by end while "active" stays in start order; the flags connect
        // the two, and one pass removes all spans that ended at this boundary.
        if (dropped)
            active.erase(std::remove_if(active.begin(), active.end(), [&](std::size_t i) { return !isActive[i]; }),
                active.end());
        if (active.empty())
            continue;
        double sum = 0;
        for (const std::size_t i : active)
            sum += spans[i].amplitude;
        const TesselObjectPtr event = ctx->makeObjectOfType(QStringLiteral("TesselObject"));
        if (!event)
            return;
        event->setValueForKey(b, TCKey("start"));
        // The logarithm of zero is minus infinity, so a zero sum is written as -90 dB.
        event->setValueForKey(sum > 0 ? 20.0 * std::log10(sum) : -90.0, TCKey("volume"));
        event->setValueForKey(boundaries[k + 1] - b, TCKey("duration"));
        TOAppendNewChild(result, event);
    }
    result->setValueForKey(QStringLiteral("%1_SUM").arg(TesselNameOf(*source)), TCKey("name"));
    result->update();
}
