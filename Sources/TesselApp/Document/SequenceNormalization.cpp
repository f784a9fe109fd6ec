/*
 * Settles a sequence from its children in a fixed order: an automation's legato first, then either
 * the start or the duration, never both.
 */
#include "TesselApp/Document/SequenceNormalization.h"

#include <TesselCore/ObjectModel/Automation.h>

void normalizeSequence(TesselObject &sequence)
{
    if (sequence.subObjects().empty())
        return;
    if (auto *automation = dynamic_cast<Automation *>(&sequence))
        automation->recomputeForcedLegato();
    if (sequence.isChild())
        sequence.normalizeStartToContent();
    else
        sequence.updateDuration();
}
