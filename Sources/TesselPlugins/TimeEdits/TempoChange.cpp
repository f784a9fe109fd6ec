/*
 * Makes a new object of the source's type with copies of its children, their times multiplied by
 * the ratio of the two tempos. The tempos are checked before an output is requested, so a bad
 * value produces an error and no result.
 */
#include "TesselPlugins/TimeEdits/TempoChange.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/TimeEdits/TesselTimeEditing.h"

#include <TesselCore/TCNumberFormatting.h>

#include <cmath>

std::vector<TesselParameter> TempoChange::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("sourceTempo"), QStringLiteral("From tempo"), TesselParameterKind::Number, 60),
        TesselParameter::parameterWithKey(
            QStringLiteral("targetTempo"), QStringLiteral("To tempo"), TesselParameterKind::Number, 120),
    };
}

void TempoChange::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    const double sourceTempo = TesselParamDouble(*this, QStringLiteral("sourceTempo"));
    const double targetTempo = TesselParamDouble(*this, QStringLiteral("targetTempo"));
    if (sourceTempo == 0 || targetTempo == 0) {
        TesselReportError(*this, QStringLiteral("tempos must be non-zero"));
        return;
    }
    // A negative tempo would collapse starts to 0 and turn durations negative.
    if (!(sourceTempo > 0) || !(targetTempo > 0) || !std::isfinite(sourceTempo) || !std::isfinite(targetTempo)) {
        TesselReportError(*this, QStringLiteral("tempos must be positive"));
        return;
    }
    // From 60 to 120 the factor is 0.5: a start of 4 becomes 2 and a duration of 2 becomes 1.
    const double factor = sourceTempo / targetTempo;
    const TesselObjectPtr result = outputObjectOfType(source->type());
    if (!result)
        return;
    for (const TesselObjectPtr &child : source->subObjects()) {
        const TesselObjectPtr copy = child->copy();
        // Scaling works in place, so it must be given the copy and not the source's child.
        TOScaleTempo(copy, factor);
        result->addSubObject(copy, false);
    }
    // A source named "A" taken to 120 is called "A_t120". The target is also stored as the
    // result's tempo.
    result->setValueForKey(TCFormat("%@_t%g", TesselNameOf(*source), targetTempo), TCKey("name"));
    result->setValueForKey(targetTempo, TCKey("tempo"));
    result->update();
}
