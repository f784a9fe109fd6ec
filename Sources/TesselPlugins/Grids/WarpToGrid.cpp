/*
 * Rewrites event times so that one grid interval counts as one unit. perform() sorts both inputs,
 * lists the grid's start times, finds the interval that holds each event's start, and adds a
 * rescaled copy to the result. Events outside the grid are dropped with a notice while the rest go
 * on.
 */
#include "TesselPlugins/Grids/WarpToGrid.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Conventions/TesselTreeWalks.h"
#include "TesselPlugins/Grids/TesselGridInputs.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

std::vector<TesselInputDescriptor> WarpToGrid::inputDescriptors() const
{
    return TesselGridAndSourceInputs();
}

void WarpToGrid::perform()
{
    const TesselObjectPtr grid = objectForPurpose(QStringLiteral("grid"));
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source || !grid) {
        TesselReportError(*this, QStringLiteral("needs a grid and a source"));
        return;
    }
    source->sortChronologically();
    grid->sortChronologically();
    const TesselObjectList &points = grid->subObjects();
    // One interval needs two points.
    if (points.size() < 2) {
        TesselReportError(*this, QStringLiteral("the grid needs at least two events"));
        return;
    }
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    TOCopyParams(*source, *result);
    std::vector<double> starts;
    for (const TesselObjectPtr &point : points)
        starts.push_back(TOReadReal(point->valueForKey(u"start")));
    const double offset = points.front()->offsetForKey(u"start");
    for (const TesselObjectPtr &child : source->subObjects()) {
        const TesselObjectPtr copy = child->copy();
        const double x = TOReadReal(copy->valueForKey(u"start"));
        std::size_t e = 0;
        bool found = false;
        // Intervals are half-open: an event on a grid point belongs to the interval that begins
        // there, and one on the last point counts as outside. Stopping at e + 1 keeps the upper
        // neighbour within the list.
        for (; e + 1 < starts.size(); ++e)
            if (starts[e] <= x && x < starts[e + 1]) {
                found = true;
                break;
            }
        if (!found) {
            TesselReportNotice(*this, QStringLiteral("an event lies outside the grid \u2014 skipped"));
            continue;
        }
        const double a = starts[e] + offset;
        const double b = starts[e + 1] + offset;
        double fraction = 0;
        if (a >= b) {
            TesselReportNotice(*this, QStringLiteral("grid points out of order (A >= B)"));
        } else {
            // The whole duration is scaled by the interval holding the start, even if the event
            // runs beyond it.
            copy->setValueForKey(TOReadReal(copy->valueForKey(u"duration")) / (b - a), TCKey("duration"));
            fraction = (x - a) / (b - a);
        }
        // Interval index plus the position inside it. With grid starts 0, 2 and 6 and no offset,
        // an event at 3 lasting 2 lies in interval 1, of length 4, and becomes start 1.25 with
        // duration 0.5.
        copy->setValueForKey(static_cast<double>(e) + fraction, TCKey("start"));
        result->addSubObject(copy, false);
    }
    result->update();
    result->setValueForKey(TesselNameOf(*source) + QStringLiteral("_WARP"), TCKey("name"));
}
