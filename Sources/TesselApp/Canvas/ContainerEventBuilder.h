#pragma once

#include "Values/ContainerEvent.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCKey.h>

#include <QtCore/QString>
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

/// Makes the plain cards of many objects under one value key, as `event` does: the value key is
/// made a dictionary key once, not looked up by its text for every card.
class CardReader
{
public:
    explicit CardReader(QStringView valueKey);

    /// `event(object, valueKey)`.
    ContainerEvent event(const TesselObject &object) const;
    /// The same for a child whose parent's effective lock is `parentLocked`, without walking up.
    ContainerEvent eventOfChild(const TesselObject &child, bool parentLocked) const;
    /// `events(parent, valueKey)`.
    ContainerEvents events(const TesselObject &parent) const;

private:
    /// The key to find among the stored values, or null when the value is read through `valueForKey`.
    const TCKey *storedValueKey() const;
    /// The card's value, `stored` being what is stored under the value key.
    double value(const TesselObject &object, const TCValue *stored) const;

    /// How the value key reads: straight from the values; a text read as a number ("frequency",
    /// "frequencyB"); or through `valueForKey` (the empty key and those it serves itself).
    enum class Reading : quint8 { stored, textAsNumber, general };
    QString m_valueKeyText;
    TCKey m_valueKey;
    Reading m_reading = Reading::general;
    double m_missingValue = 0;
};

} // namespace ContainerEventBuilder
