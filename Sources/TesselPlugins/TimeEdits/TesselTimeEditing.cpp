/*
 * Changes start and duration values in place across nested objects, for the legato and tempo
 * functions. Both walks use a list instead of recursive calls of their own.
 */
#include "TesselPlugins/TimeEdits/TesselTimeEditing.h"

#include "TesselPlugins/Conventions/TesselTreeWalks.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <utility>
#include <vector>

void TesselLegatoChildren(const TesselObjectPtr &sequence, std::optional<double> endLimit)
{
    // Each entry pairs an object with the time, on its children's scale, at which its last child
    // should end. An empty limit leaves that child's duration alone.
    std::vector<std::pair<TesselObjectPtr, std::optional<double>>> work{{sequence, endLimit}};
    const TCKey duration("duration");
    while (!work.empty()) {
        auto [current, limit] = std::move(work.back());
        work.pop_back();
        current->sortChronologically();
        const TesselObjectList children = current->subObjects();
        if (children.empty())
            continue;
        // Starts 0, 1 and 3 give the first two children durations 1 and 2. Children sharing a
        // start leave the earlier one with 0.
        for (std::size_t i = 0; i + 1 < children.size(); ++i)
            children[i]->setValueForKey(
                TOReadReal(children[i + 1]->valueForKey(u"start")) - TOReadReal(children[i]->valueForKey(u"start")),
                duration);
        if (limit) {
            const double a = TOReadReal(children.back()->valueForKey(u"start"));
            // With a limit of 4, a last child starting at 3 gets duration 1. One starting at or
            // after the limit keeps its duration, which avoids a zero or negative value.
            if (a < *limit)
                children.back()->setValueForKey(*limit - a, duration);
        }
        // Queued after the durations above are set, so a nested level is fitted to its parent's
        // new length.
        for (const TesselObjectPtr &child : children)
            if (!child->subObjects().empty())
                work.emplace_back(child, TOReadReal(child->valueForKey(u"duration")));
    }
}

void TOScaleTempo(const TesselObjectPtr &object, double factor)
{
    TesselObjectList all;
    TOCollectRecursively(object, all);
    const TCKey start("start");
    const TCKey duration("duration");
    // Pre-order reversed: every descendant comes before its ancestors.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const TesselObjectPtr &each = *it;
        each->setValueForKey(TOReadReal(each->valueForKey(u"start")) * factor, start);
        each->setValueForKey(TOReadReal(each->valueForKey(u"duration")) * factor, duration);
    }
}
