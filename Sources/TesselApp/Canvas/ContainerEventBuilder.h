#pragma once

#include "Values/ContainerEvent.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QStringView>

class TCValue;

/// Cards read from document objects. The kit's card type knows nothing of the object model, so
/// its object initialisers live here. They only read, and never fail: missing or ill-typed values
/// fall back to 0 (100 for "opacity"), false or absent.
namespace ContainerEventBuilder {

/// A number as the document's numbers are: integers, reals and booleans.
inline bool isNumber(const TCValue &value)
{
    return value.isNumber() || value.isBoolean();
}

/// The plain card of `object`: its own values under "start", "duration", the value key, "colour"
/// and "muted", its child count and its effective lock; no alias or range fields.
ContainerEvent event(const TesselObject &object, QStringView valueKey);

/// The plain cards of the object's children, in child order (not sorted by start).
ContainerEvents events(const TesselObject &parent, QStringView valueKey);

} // namespace ContainerEventBuilder
