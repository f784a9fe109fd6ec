/*
 * Thins a melodic line to the points where its direction changes. perform() sorts the source in
 * place, checks it with inputIsUsable(), then compares the direction leaving each event with the
 * one leaving its predecessor. The sort must come first, because the check and the comparison both
 * look at neighbours.
 */
#include "TesselPlugins/SequenceAnalysis/ExtractFrequencyVertexes.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"
#include "TesselPlugins/SequenceAnalysis/TesselNewChildren.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

int TOContourDirection(const TesselObject &event, const TesselObject &next)
{
    if (event.hasValueForKey(u"glissDir"))
        return int(TOReadInteger(event.valueForKey(u"glissDir")));
    const double a = TOReadReal(event.valueForKey(u"frequency"));
    const double b = TOReadReal(next.valueForKey(u"frequency"));
    return a < b ? 1 : a > b ? -1 : 0;
}

bool ExtractFrequencyVertexes::inputIsUsable(const TesselObject &sequence)
{
    const TesselObjectList &children = sequence.subObjects();
    if (children.empty())
        return false;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (!children[i]->hasValueForKey(u"frequency"))
            return false;
        // An event ending at 1.0005 s passes when the next starts at 1.0 s; one ending at 1.002 s
        // does not.
        if (i + 1 < children.size() && children[i]->end() > TOReadReal(children[i + 1]->valueForKey(u"start")) + 0.001)
            return false;
    }
    return true;
}

void ExtractFrequencyVertexes::perform()
{
    const TesselObjectPtr source = objectForPurpose(QStringLiteral("source"));
    if (!source)
        return;
    source->sortChronologically();
    const TesselObjectList &children = source->subObjects();
    // Two events are the minimum, as the first direction is read from children 0 and 1.
    if (children.size() < 2 || !inputIsUsable(*source)) {
        TesselReportNotice(*this, QStringLiteral("needs a non-overlapping sequence with frequencies on every event."));
        return;
    }
    const TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
    if (!result)
        return;
    TOAppendNewChild(result, children[0]->copy());
    int direction = TOContourDirection(*children[0], *children[1]);
    for (std::size_t i = 1; i + 1 < children.size(); ++i) {
        const int next = TOContourDirection(*children[i], *children[i + 1]);
        // Frequencies 200, 300, 400, 350 have the directions 1, 1, -1, so 200 and 400 are kept. On
        // a plateau such as 300, 400, 400, 300 both 400s are kept, because 0 counts as a direction
        // of its own.
        if (next != direction)
            TOAppendNewChild(result, children[i]->copy());
        direction = next;
    }
    result->update();
    result->setValueForKey(QStringLiteral("%1_FVrtx").arg(TesselNameOf(*source)), TCKey("name"));
}
