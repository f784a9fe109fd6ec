/*
 * Cuts a copy of the source at the grid's event times and folds the events between two
 * neighbouring cuts into one group. perform() walks the sorted grid with a moving left edge: it
 * divides the result at the next time, collects what lies wholly between the edges, folds it and
 * lets snapGroup() align the group with its left edge. Whatever remains after the last cut is
 * folded into a final group.
 */
#include "TesselPlugins/Grids/SplitWithSeq.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Conventions/TesselTreeWalks.h"
#include "TesselPlugins/Grids/TesselGridInputs.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

std::vector<TesselInputDescriptor> SplitWithSeq::inputDescriptors() const
{
    return TesselGridAndSourceInputs();
}

namespace {

void snapGroup(const TesselObjectPtr &group, double boundary)
{
    const double start = TOReadReal(group->valueForKey(u"start"));
    // Only a group that begins after the boundary is moved; the negated test also leaves a NaN
    // start alone.
    if (!(start > boundary))
        return;
    group->setValueForKey(boundary, TCKey("start"));
    // Children shift by the amount the group moved back, so group start plus child start is
    // unchanged. With a group at 2.5 and a boundary of 2, the group goes to 2 and a child at 0
    // goes to 0.5.
    for (const TesselObjectPtr &child : TesselObjectList(group->subObjects()))
        child->setValueForKey(TOReadReal(child->valueForKey(u"start")) + (start - boundary), TCKey("start"));
    group->update();
}

} // namespace

void SplitWithSeq::perform()
{
    const TesselObjectPtr grid = objectForPurpose(QStringLiteral("grid"));
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source || !grid) {
        TesselReportError(*this, QStringLiteral("needs a grid and a source"));
        return;
    }
    // The loop below needs ascending times, because each cut becomes the left edge of the next
    // span.
    grid->sortChronologically();
    if (grid->subObjects().empty()) {
        TesselReportError(*this, QStringLiteral("the grid has no events"));
        return;
    }
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    TOCopyParams(*source, *result);
    for (const TesselObjectPtr &child : source->subObjects())
        result->addSubObject(child->copy(), false);
    result->update();
    const QString name = TesselNameOf(*source);
    double a = 0;
    const TesselObjectList points = grid->subObjects();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double c = TOReadReal(points[i]->valueForKey(u"start"));
        // The first span starts at 0, so a grid time at or before 0 would enclose nothing.
        if (!(c > 0))
            continue;
        result->divideAtTime(c);
        result->sortChronologically();
        TesselObjectList inside;
        for (const TesselObjectPtr &child : result->subObjects()) {
            const double s = TOReadReal(child->valueForKey(u"start"));
            // The span is half-open: an event starting exactly at c belongs to the next group. The
            // matches are gathered first and folded afterwards, so the list is not changed while
            // it is being walked.
            if (s >= a && s < c && child->end() <= c)
                inside.push_back(child);
        }
        if (!inside.empty()) {
            if (const TesselObjectPtr group = result->foldObjects(inside)) {
                snapGroup(group, a);
                // The number is the grid point's index, including skipped points: with grid times
                // 0, 2 and 4 the first group ends in _1.
                group->setValueForKey(QStringLiteral("%1_%2").arg(name, QString::number(i)), TCKey("name"));
            }
        }
        a = c;
    }
    if (a < result->end()) {
        TesselObjectList rest;
        // The small tolerance keeps events that rounding has placed just before the last cut.
        for (const TesselObjectPtr &child : result->subObjects())
            if (TOReadReal(child->valueForKey(u"start")) >= a - 0.0001)
                rest.push_back(child);
        if (!rest.empty())
            result->foldObjects(rest);
    }
    result->update();
    result->setValueForKey(name + QStringLiteral("_Split"), TCKey("name"));
}
