/*
 * Registers both alias kinds and writes an alias's target as a keyed value.
 */
#include "Alias.h"

TESSEL_REGISTER_OBJECT_KIND(Alias, "TesselObject")
TESSEL_REGISTER_OBJECT_KIND(AliasSequence, "TesselObject")

void Alias::setTargetID(const TCValue &targetID)
{
    setValueForKey(targetID, TCKey("targetID"));
}
