/*
 * Holds the shared steps behind the distribution, alignment and ramp functions. Each takes the
 * "source" input, changes its direct children in place and sets the same source as the output;
 * with too few children it returns without setting one. The sort made before writing decides which
 * child gets which value.
 */
#include "TesselPlugins/Distributions/TesselDistributing.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <cmath>

namespace {

const QString kSource = QStringLiteral("source");

double highest(const TesselObjectList &children, QStringView key)
{
    // Starting at minus infinity lets negative values such as volumes below 0 dB win; starting at
    // 0 would hide them.
    double hi = -INFINITY;
    for (const TesselObjectPtr &child : children)
        hi = std::max(hi, TOReadReal(child->valueForKey(key)));
    return hi;
}

} // namespace

void TOLinearDistribute(Function &function, const QString &key, const QString &sortKey)
{
    const TesselObjectPtr source = function.objectForPurpose(kSource);
    if (!source || source->subObjects().size() < 2)
        return;
    source->sortByKey(sortKey, true);
    // The copy fixes the sorted order for the loop below. The size check above also keeps the
    // divisor at 1 or more.
    const TesselObjectList children = source->subObjects();
    const double lo = TOReadReal(children.front()->valueForKey(key));
    const double hi = highest(children, key);
    // Values of 100, 150 and 400 give a step of 150 and become 100, 250 and 400: the ends stay and
    // only the middle moves.
    const double step = (hi - lo) / static_cast<double>(children.size() - 1);
    const TCKey k(key);
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->setValueForKey(lo + step * static_cast<double>(i), k);
    // Sorting by "start" already leaves the children in time order, so only other sort keys need
    // it restored.
    if (sortKey != QLatin1String("start"))
        source->sortChronologically();
    source->update();
    function.setOutputToInputForPurpose(kSource);
}

void TOAlignChildrenOnKey(Function &function, const QString &key)
{
    const TesselObjectPtr source = function.objectForPurpose(kSource);
    if (!source || source->subObjects().empty())
        return;
    source->sortChronologically();
    const TesselObjectList children = source->subObjects();
    // Taken after the sort, so it belongs to the earliest child, whatever order the children had
    // before.
    const TCValue value = children.front()->valueForKey(key);
    const TCKey k(key);
    for (const TesselObjectPtr &child : children) {
        // If the first child has no value, that absence is copied too, by removing the key from
        // every child.
        if (value.isNull())
            child->removeObjectForKey(k);
        else
            child->setValueForKey(value, k);
    }
    function.setOutputToInputForPurpose(kSource);
}

void TORamp(Function &function, int direction)
{
    const TesselObjectPtr source = function.objectForPurpose(kSource);
    if (!source || source->subObjects().size() < 2)
        return;
    // The range is measured before anything is written; a missing volume reads as 0 and can widen
    // it.
    double hi = -INFINITY;
    double lo = INFINITY;
    for (const TesselObjectPtr &child : source->subObjects()) {
        const double v = TOReadReal(child->valueForKey(u"volume"));
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    source->sortChronologically();
    const TesselObjectList children = source->subObjects();
    // Volumes of -20, -5 and -10 give a step of 7.5: rising they become -20, -12.5, -5, and
    // falling -5, -12.5, -20.
    const double step = std::fabs(hi - lo) / static_cast<double>(children.size() - 1);
    const TCKey volume("volume");
    for (std::size_t i = 0; i < children.size(); ++i) {
        const double offset = step * static_cast<double>(i);
        children[i]->setValueForKey(direction > 0 ? lo + offset : hi - offset, volume);
    }
    function.setOutputToInputForPurpose(kSource);
}
