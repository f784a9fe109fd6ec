/*
 * Walks a legato sequence in time order and gives each child after the first the end frequency of
 * the child before it. The input itself is changed and becomes the output.
 */
#include "TesselPlugins/Glissando/FixGlissandoStartPoints.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/Glissando/TesselGlissandi.h"

void FixGlissandoStartPoints::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    if (!TOSequenceIsLegato(source)) {
        TesselReportNotice(*this, QStringLiteral("the sequence is not legato \u2014 run Legato first."));
        return;
    }
    const TesselObjectList children = source->subObjects();
    for (std::size_t i = 1; i < children.size(); ++i) {
        const double e = TesselGlissandoEndFrequency(*children[i - 1]);
        // Read before either key is written, since a child's end may itself be stored under
        // frequency.
        const double h = TesselGlissandoEndFrequency(*children[i]);
        children[i]->setValueForKey(e, TCKey("frequency"));
        children[i]->setValueForKey(h, TCKey("frequencyB"));
    }
    setOutputToInputForPurpose(QStringLiteral("source"));
}
