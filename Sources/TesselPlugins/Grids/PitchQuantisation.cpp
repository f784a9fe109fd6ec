/*
 * Snaps the frequency of each direct child of the source to the closest frequency found in the
 * grid. perform() first gathers the grid's frequencies into a sorted list without duplicates, then
 * copies the source's children into the result and rewrites the copies, so the source's own events
 * keep their values. Only one level is visited on both sides; deeper descendants are not looked
 * at. Missing inputs or a grid without frequencies end in a reported error before an output object
 * is requested.
 */
#include "TesselPlugins/Grids/PitchQuantisation.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Conventions/TesselTreeWalks.h"
#include "TesselPlugins/Grids/TesselGridInputs.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <cmath>

std::vector<TesselInputDescriptor> PitchQuantisation::inputDescriptors() const
{
    return TesselGridAndSourceInputs();
}

void PitchQuantisation::perform()
{
    const TesselObjectPtr grid = objectForPurpose(QStringLiteral("grid"));
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source || !grid) {
        TesselReportError(*this, QStringLiteral("needs a grid and a source"));
        return;
    }
    std::vector<double> frequencies;
    for (const TesselObjectPtr &point : grid->subObjects()) {
        const TCValue value = point->valueForKey(u"frequency");
        if (value.isNull())
            continue;
        const double f = TOReadReal(value);
        if (std::isnan(f))
            continue;
        frequencies.push_back(f);
    }
    // Ascending order is a precondition for the rest: unique() only drops neighbouring equals,
    // front() and back() must be the extremes, and upper_bound() searches by order.
    std::sort(frequencies.begin(), frequencies.end());
    frequencies.erase(std::unique(frequencies.begin(), frequencies.end()), frequencies.end());
    if (frequencies.empty()) {
        TesselReportError(*this, QStringLiteral("the grid has no frequencies"));
        return;
    }
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    TOCopyScalarParams(*source, *result);
    for (const TesselObjectPtr &child : source->subObjects())
        result->addSubObject(child->copy(), false);
    const double lo = frequencies.front();
    const double hi = frequencies.back();
    const auto cents = [](double v, double f) { return std::fabs(1200.0 * std::log2(v / f)); };
    // Walks a copy of the child list, so the loop does not depend on what setting values does to
    // the result's own list.
    for (const TesselObjectPtr &child : TesselObjectList(result->subObjects())) {
        if (!child->hasValueForKey(u"frequency"))
            continue;
        const double v = TOReadReal(child->valueForKey(u"frequency"));
        double target = v;
        // Values at or beyond the ends go to the end frequency, which leaves the search below with
        // a neighbour on both sides.
        if (v <= lo) {
            target = lo;
        } else if (v >= hi) {
            target = hi;
        } else {
            const auto upper = std::upper_bound(frequencies.begin(), frequencies.end(), v);
            const double b = *upper;
            const double a = *(upper - 1);
            // Distance is measured in cents, not hertz. Between 400 and 800, a value of 580 is
            // about 643 cents from 400 and 557 from 800, so it goes to 800 although 400 is nearer
            // in hertz. A tie goes to the lower frequency.
            target = cents(v, a) <= cents(v, b) ? a : b;
        }
        child->setValueForKey(target, TCKey("frequency"));
    }
    result->setValueForKey(TesselNameOf(*source) + QStringLiteral("_pq"), TCKey("name"));
    result->update();
}
