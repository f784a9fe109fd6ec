#include "TesselApp/Inspector/DocumentInspector.h"

#include <TesselCore/ObjectModel/TesselObject.h>

bool DocumentInspector::isEffectivelyMuted(const TesselObject &object)
{
    TesselObjectPtr keep;
    for (const TesselObject *current = &object; current; current = keep.get()) {
        const TCValue muted = current->valueForKey(u"muted");
        if ((muted.isNumber() || muted.isBoolean()) && muted.boolValue())
            return true;
        keep = current->superObject();
    }
    return false;
}
