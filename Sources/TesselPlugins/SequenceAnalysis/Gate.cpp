/*
 * Filters the direct children of a sequence by volume and appends copies of those that pass to a
 * new object, in their existing order. A nested sequence is judged by its own volume and kept or
 * dropped whole.
 */
#include "TesselPlugins/SequenceAnalysis/Gate.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

std::vector<TesselParameter> Gate::parameterSchema() const
{
    return {
        TesselParameter::parameterWithKey(
            QStringLiteral("threshold"), QStringLiteral("Threshold (dB)"), TesselParameterKind::Number, -60.0),
        TesselParameter::parameterWithKey(
            QStringLiteral("inverted"), QStringLiteral("Invert"), TesselParameterKind::Bool, false),
    };
}

void Gate::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    const double threshold = TesselParamDouble(*this, QStringLiteral("threshold"));
    const bool inverted = TesselParamBool(*this, QStringLiteral("inverted"));
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    // With a threshold of -60 dB an event at -59 passes normally and one at -61 passes when
    // inverted.
    for (const TesselObjectPtr &child : source->subObjects()) {
        const double volume = TOReadReal(child->valueForKey(u"volume"));
        // Inverted keeps the other side only: an event at the threshold passes neither way.
        if (inverted ? volume < threshold : volume > threshold)
            TOAppendNewChild(result, child->copy());
    }
    // Reached even when nothing passed, so the output is then a named object without children.
    result->update();
    result->setValueForKey(QStringLiteral("%1_gated").arg(TesselNameOf(*source)), TCKey("name"));
}
