#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QVarLengthArray>

/// Whether `key` ends with the ASCII `suffix`, compared code unit by code unit: the general
/// QStringView comparison costs several times more, and opening asks this of every stored key.
inline bool keyEndsWith(QStringView key, std::u16string_view suffix) noexcept
{
    const auto size = static_cast<std::size_t>(key.size());
    if (size < suffix.size())
        return false;
    const char16_t *tail = key.utf16() + (size - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (tail[i] != suffix[i])
            return false;
    return true;
}

/// The keys of an object's values that end with `suffix`, in stored order. Opening walks every
/// object several times for link keys that few of them have, so this reads the stored keys in place
/// and allocates only for the objects that have one.
inline QVarLengthArray<TCKey, 4> keysEndingWith(const TesselObject &object, std::u16string_view suffix)
{
    QVarLengthArray<TCKey, 4> keys;
    for (const TCDictionaryEntry &entry : object.dictionary())
        if (keyEndsWith(entry.key.view(), suffix))
            keys.append(entry.key);
    return keys;
}
