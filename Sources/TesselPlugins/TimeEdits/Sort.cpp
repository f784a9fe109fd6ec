/*
 * Builds a new object whose children are copies of the source's, ordered by a chosen key. The
 * start times are collected and sorted apart from the children, then dealt out again in the new
 * order, so the rhythm of onsets stays while the events change places.
 */
#include "TesselPlugins/TimeEdits/Sort.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Conventions/TesselTreeWalks.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>

std::vector<TesselParameter> Sort::parameterSchema() const
{
    // The key starts out empty, and perform reports an error until one is chosen.
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("parameter"), QStringLiteral("Sort by"), TesselParameterKind::String, ""),
        TesselParameter::parameterWithKey(
            QStringLiteral("ascending"), QStringLiteral("Ascending"), TesselParameterKind::Bool, true),
    };
}

void Sort::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source || source->subObjects().empty())
        return;
    const QString key = TesselParamString(*this, QStringLiteral("parameter"));
    if (key.isEmpty()) {
        TesselReportError(*this, QStringLiteral("no parameter chosen"));
        return;
    }
    const bool ascending = TesselParamBool(*this, QStringLiteral("ascending"), true);
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    TOCopyScalarParams(*source, *result);
    std::vector<double> starts;
    for (const TesselObjectPtr &child : source->subObjects()) {
        // Copies are added, so the new starts written below don't touch the source's children.
        result->addSubObject(child->copy(), false);
        starts.push_back(TOReadReal(child->valueForKey(u"start")));
    }
    // The source's order need not be chronological. Plain < gives no valid ordering for std::sort
    // once a NaN is present, hence the special comparison.
    std::sort(starts.begin(), starts.end(), TesselNaNLastLess);
    result->sortByKey(key, ascending);
    const TesselObjectList sorted = result->subObjects();
    // Starts 0, 1, 3 sorted by "start" descending put the formerly last child at 0 and the first
    // at 3.
    for (std::size_t i = 0; i < sorted.size() && i < starts.size(); ++i)
        sorted[i]->setValueForKey(starts[i], TCKey("start"));
    result->setValueForKey(
        QStringLiteral("%1_Sort-%2%3")
            .arg(TesselNameOf(*source), key, ascending ? QStringLiteral("-Asc") : QStringLiteral("-Desc")),
        TCKey("name"));
    result->update();
}
