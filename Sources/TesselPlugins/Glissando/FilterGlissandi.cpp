/*
 * Copies the source's children into a new object, choosing them by the sign of their glissDir: 1
 * or more is rising, 0 steady and below 0 falling. Three flags, on by default, decide which of
 * these are kept.
 */
#include "TesselPlugins/Glissando/FilterGlissandi.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

std::vector<TesselParameter> FilterGlissandi::parameterSchema() const
{
    using K = TesselParameterKind;
    return {
        TesselParameter::parameterWithKey(QStringLiteral("keepRising"), QStringLiteral("Keep Rising"), K::Bool, true),
        TesselParameter::parameterWithKey(QStringLiteral("keepFalling"), QStringLiteral("Keep Falling"), K::Bool, true),
        TesselParameter::parameterWithKey(QStringLiteral("keepSteady"), QStringLiteral("Keep Steady"), K::Bool, true),
    };
}

void FilterGlissandi::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    // This reorders the source itself, so the children are then visited in time order.
    source->sortChronologically();
    const bool rising = TesselParamBool(*this, QStringLiteral("keepRising"), true);
    const bool falling = TesselParamBool(*this, QStringLiteral("keepFalling"), true);
    const bool steady = TesselParamBool(*this, QStringLiteral("keepSteady"), true);
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    for (const TesselObjectPtr &child : source->subObjects()) {
        const auto d = TOReadInteger(child->valueForKey(u"glissDir"));
        // With only keepFalling on, directions 1, 0 and -1 leave just the last. The child is
        // copied because the source keeps its own; with all three flags off the result gains no
        // children.
        if ((d >= 1 && rising) || (d == 0 && steady) || (d < 0 && falling))
            result->addSubObject(child->copy(), false);
    }
    result->update();
    result->setValueForKey(TesselNameOf(*source) + QStringLiteral("_FltrGlss"), TCKey("name"));
}
