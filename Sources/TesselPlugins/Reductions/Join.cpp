/*
 * Collapses a sequence in place: the earliest event is lengthened to the latest end found, and the
 * others are removed from the source.
 */
#include "TesselPlugins/Reductions/Join.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>

QString Join::resultSuffix() const
{
    return QStringLiteral("join");
}

void Join::perform()
{
    // Cleared first, so a reused instance doesn't report the outcome of an earlier run.
    m_nothingToJoin = false;
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    setOutputToInputForPurpose(QStringLiteral("source"));
    if (source->subObjects().size() < 2) {
        m_nothingToJoin = true;
        TesselReportNotice(*this, QStringLiteral("fewer than two events, so nothing was joined"));
        return;
    }
    source->sortChronologically();
    // A copy of the list, because the removals below change the source's own.
    const TesselObjectList children = source->subObjects();
    const TesselObjectPtr first = children.front();
    double latestEnd = first->end();
    // The last event to start need not end last: 0 to 10 followed by 2 to 3 gives 10.
    for (const TesselObjectPtr &child : children)
        latestEnd = std::max(latestEnd, child->end());
    for (std::size_t i = 1; i < children.size(); ++i)
        source->removeSubObject(children[i], false);
    const double start = TOReadReal(first->valueForKey(u"start"));
    // With children, the first event's own events stretch to its new length.
    const bool folded = !first->subObjects().empty();
    if (folded)
        first->setValueForKey(true, TCKey("resizingX"));
    first->setValueForKey(latestEnd - start, TCKey("duration"));
    if (folded)
        first->removeObjectForKey(TCKey("resizingX"));
    source->update();
}
