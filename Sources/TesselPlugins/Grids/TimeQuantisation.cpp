/*
 * Moves the start and end of each direct child of the source to nearby grid times and adds the
 * changed copies to the result. When the grid does not reach past the source's end,
 * gridRepetitionsCovering() first repeats it. perform() then sorts both inputs and flattens the
 * grid's start times into a list for quantize(). The sorting matters twice: the list is searched
 * by bisection, and the hint carried from one event to the next assumes that starts ascend.
 */
#include "TesselPlugins/Grids/TimeQuantisation.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Conventions/TesselTreeWalks.h"
#include "TesselPlugins/Grids/TesselGridInputs.h"
#include "TesselPlugins/Grids/TesselTimeGrid.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <algorithm>
#include <cmath>

std::vector<TesselInputDescriptor> TimeQuantisation::inputDescriptors() const
{
    return TesselGridAndSourceInputs();
}

namespace {

/// Copies of the grid one after another until they cover the source, dissolved into one sequence.
/// Null with `tooMany` set when that would pass the point limit.
TesselObjectPtr gridRepetitionsCovering(const TesselObjectPtr &source, const TesselObjectPtr &grid, bool &tooMany)
{
    const double D = TOReadReal(grid->valueForKey(u"duration"));
    // Without a positive duration, repeating would never move forward, so the grid is handed back
    // as it is.
    if (!(D > 0))
        return grid;
    const double gridStart = TOReadReal(grid->valueForKey(u"start"));
    // Estimates the copies needed, with one to spare: a grid of 4 seconds starting at 0 under a
    // source ending at 10 gives ceil(2.5) + 1 = 4.
    const double repetitions = std::ceil((source->end() - gridStart) / D) + 1;
    // An empty grid counts as one event per copy, which keeps the number of copies bounded as
    // well.
    const double perCopy = static_cast<double>(std::max<std::size_t>(grid->subObjects().size(), 1));
    // Checked before a copy is made; the negated form also refuses a NaN estimate.
    if (!(repetitions * perCopy <= static_cast<double>(TesselTimeGrid::maximumPoints))) {
        tooMany = true;
        return nullptr;
    }
    const TesselObjectPtr extended = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
    TesselObjectList copies;
    for (long k = 0; extended->end() < source->end(); ++k) {
        const TesselObjectPtr copy = grid->copy();
        // Copy k starts k durations after the original grid, so the repetitions follow one another
        // without a gap.
        copy->setValueForKey(gridStart + static_cast<double>(k) * D, TCKey("start"));
        extended->addSubObject(copy, true);
        copies.push_back(copy);
    }
    for (const TesselObjectPtr &copy : copies)
        extended->unfoldObject(copy);
    extended->sortChronologically();
    extended->setValueForKey(QStringLiteral("extended grid"), TCKey("name"));
    return extended;
}

/// Moves the copy's start and end to the nearest grid times; answers the next search hint.
std::ptrdiff_t quantize(TesselObject &event, const std::vector<double> &G, std::ptrdiff_t hint, double s0)
{
    // Adding s0 puts the event's times on the scale of the grid times, so that they can be
    // compared.
    const double o = TOReadReal(event.valueForKey(u"start")) + s0;
    const double d = TOReadReal(event.valueForKey(u"duration"));
    const double endAbs = event.end() + s0;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(G.size());
    double newStart = TOReadReal(event.valueForKey(u"start"));
    // Starting at index 1 or later guarantees that G[i - 1] exists. The hint skips grid times
    // already passed by the previous event.
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(std::max<std::ptrdiff_t>(hint, 0), 1);
    if (from < n) {
        const auto it = std::upper_bound(G.begin() + from, G.end(), o);
        if (it != G.end()) {
            const std::ptrdiff_t i = it - G.begin();
            const double v = G[static_cast<std::size_t>(i - 1)];
            const double m = G[static_cast<std::size_t>(i)];
            // Between grid times 1.0 and 1.5, a start of 1.3 goes to 1.5, since 0.3 is more than
            // 0.2. A tie goes to the earlier time.
            if (o - v > m - o) {
                newStart = m;
                event.setValueForKey(m, TCKey("start"));
                event.setValueForKey(d + (m - o), TCKey("duration"));
            } else {
                newStart = v;
                event.setValueForKey(v, TCKey("start"));
                event.setValueForKey(d - (o - v), TCKey("duration"));
            }
            // Returns the lower neighbour, because the next event may start within the same grid
            // interval.
            hint = i - 1;
        }
    }
    if (n > 1) {
        // The end is searched from the beginning of the list, not from the hint, and its result
        // replaces the duration set above.
        auto it = std::upper_bound(G.begin() + 1, G.end(), endAbs);
        for (; it != G.end(); ++it) {
            const std::size_t j = static_cast<std::size_t>(it - G.begin());
            const double candidate = endAbs - G[j - 1] > G[j] - endAbs ? G[j] : G[j - 1];
            const double duration = candidate - newStart;
            event.setValueForKey(duration, TCKey("duration"));
            // A snapped end must fall after the snapped start, otherwise the next grid time is
            // tried. With grid times 1.0, 1.5 and 2.0, a start at 1.0 and an end at 1.2 first give
            // duration 0; the second round picks 1.5 and gives 0.5.
            if (duration > 0)
                break;
        }
    }
    return hint;
}

} // namespace

void TimeQuantisation::perform()
{
    TesselObjectPtr grid = objectForPurpose(QStringLiteral("grid"));
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source || !grid) {
        TesselReportError(*this, QStringLiteral("needs a grid and a source"));
        return;
    }
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    TOCopyParams(*source, *result);
    // A grid that ends exactly with the source is extended too, giving late events a grid time
    // above them to snap to.
    if (!(grid->end() > source->end())) {
        bool tooMany = false;
        grid = gridRepetitionsCovering(source, grid, tooMany);
        if (tooMany) {
            // The output was already requested above, so it is withdrawn before the error is
            // reported.
            setOutputObject(nullptr);
            TesselReportError(*this,
                QStringLiteral("the extended grid would have more than %1 events").arg(TesselTimeGrid::maximumPoints));
            return;
        }
    }
    if (grid->subObjects().empty()) {
        TesselReportError(*this, QStringLiteral("the grid has no events"));
        return;
    }
    grid->sortChronologically();
    source->sortChronologically();
    const double s0 = TOReadReal(source->valueForKey(u"start")) + source->offsetForKey(u"start");
    std::vector<double> G;
    G.reserve(grid->subObjects().size());
    for (const TesselObjectPtr &point : grid->subObjects())
        G.push_back(TOReadReal(point->valueForKey(u"start")));
    // A start that is not a number would break the binary searches' ordering.
    std::replace_if(
        G.begin(), G.end(), [](double g) { return std::isnan(g); }, INFINITY);
    std::ptrdiff_t hint = 0;
    for (const TesselObjectPtr &child : source->subObjects()) {
        // Works on a copy, so the source's events keep their own times.
        const TesselObjectPtr copy = child->copy();
        hint = quantize(*copy, G, hint, s0);
        result->addSubObject(copy, false);
    }
    result->update();
    result->setValueForKey(TesselNameOf(*source) + QStringLiteral("_TQ"), TCKey("name"));
}
