#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Inspector/ObjectTreeQueries.h"

bool DocumentInspector::isEffectivelyMuted(const TesselObject &object)
{
    return ObjectTreeQueries::isEffectivelyMuted(object);
}
