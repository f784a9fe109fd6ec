/*
 * Spaces the children's frequencies by one constant ratio. The children are sorted by frequency so
 * that each keeps its rank, then put back in time order once the new values are set. The source is
 * edited in place and becomes the output.
 */
#include "TesselPlugins/Distributions/EqlDstrbtn_Pitch.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <algorithm>
#include <cmath>

void EqlDstrbtn_Pitch::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source || source->subObjects().size() < 2)
        return;
    source->sortByKey(u"frequency", true);
    const TesselObjectList children = source->subObjects();
    const double lo = TOReadReal(children.front()->valueForKey(u"frequency"));
    double hi = lo;
    for (const TesselObjectPtr &child : children)
        hi = std::max(hi, TOReadReal(child->valueForKey(u"frequency")));
    // Checked before any frequency is written, because the ratio and its logarithm need a positive
    // lowest value.
    if (!(lo > 0)) {
        TesselReportError(*this, QStringLiteral("non-positive frequency in the sequence"));
        return;
    }
    // Three children from 220 to 880 span 2400 cents, so each of the two steps is 1200 cents, a
    // ratio of 2: 220, 440, 880.
    const double step
        = std::pow(TesselOneCentRatio, 1200.0 * std::log2(hi / lo) / static_cast<double>(children.size() - 1));
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->setValueForKey(lo * std::pow(step, static_cast<double>(i)), TCKey("frequency"));
    source->sortChronologically();
    source->update();
    setOutputToInputForPurpose(QStringLiteral("source"));
}
