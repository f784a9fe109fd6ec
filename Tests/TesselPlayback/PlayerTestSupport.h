#pragma once

#include <TesselCore/TCDictionary.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QString>

#include <initializer_list>
#include <utility>

namespace PlaybackTesting {

/// An event's values from key and value pairs, in order.
inline TCDictionary values(std::initializer_list<std::pair<const char *, TCValue>> entries)
{
    TCDictionary made;
    for (const auto &[key, value] : entries)
        made.insert(QString::fromLatin1(key), value);
    return made;
}

} // namespace PlaybackTesting
