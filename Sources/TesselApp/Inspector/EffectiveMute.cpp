/*
 * Answers the effective-mute question for an object by passing it straight to ObjectTreeQueries.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/ObjectTreeQueries.h"

bool DocumentInspector::isEffectivelyMuted(const TesselObject &object)
{
    return ObjectTreeQueries::isEffectivelyMuted(object);
}
