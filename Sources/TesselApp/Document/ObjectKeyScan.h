#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QVarLengthArray>

/// The keys of an object's values that end with `suffix`, in stored order. Opening walks every
/// object several times for link keys that few of them have, so this reads the stored keys in place
/// and allocates only for the objects that have one.
inline QVarLengthArray<TCKey, 4> keysEndingWith(const TesselObject &object, QStringView suffix)
{
    QVarLengthArray<TCKey, 4> keys;
    for (const TCDictionaryEntry &entry : object.dictionary())
        if (entry.key.view().endsWith(suffix))
            keys.append(entry.key);
    return keys;
}
