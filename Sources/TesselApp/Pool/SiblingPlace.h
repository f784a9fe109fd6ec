#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <algorithm>

/// Where an object stood among its siblings, so that what an undo brings back stands there again.
namespace SiblingPlace {

/// The object's index in the list; -1 when it is not there.
inline qsizetype of(const TesselObjectList &siblings, const TesselObjectPtr &object)
{
    const auto found = std::find(siblings.begin(), siblings.end(), object);
    return found == siblings.end() ? -1 : qsizetype(found - siblings.begin());
}

/// Moves the child, just added last, to `position`; a negative or too large one leaves it last.
inline void moveTo(TesselObject &parent, const TesselObjectPtr &child, qsizetype position)
{
    if (position >= 0 && std::size_t(position) + 1 < parent.subObjects().size())
        parent.moveSubObject(child, std::size_t(position));
}

/// Inserts the object at `position`; a negative or too large one puts it last.
inline void insertAt(TesselObjectList &list, const TesselObjectPtr &object, qsizetype position)
{
    const bool inside = position >= 0 && std::size_t(position) <= list.size();
    list.insert(inside ? list.begin() + position : list.end(), object);
}

} // namespace SiblingPlace
