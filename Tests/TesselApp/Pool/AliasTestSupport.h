/*
 * Builds objects with fixed ids for alias tests and reads ids back from lists or whole trees, so
 * that a test can compare plain id lists or look for duplicates.
 */
#pragma once

#include "PoolTestSupport.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/Pot.h>

namespace AliasTesting {

template <class Kind> std::shared_ptr<Kind> make(const QString &id)
{
    std::shared_ptr<Kind> object = TesselObject::make<Kind>();
    object->adoptIdentity(id);
    return object;
}

inline std::shared_ptr<Alias> makeAlias(const QString &id, const QString &targetID)
{
    std::shared_ptr<Alias> alias = make<Alias>(id);
    // An empty target id leaves the target unset instead of storing an empty text.
    if (!targetID.isEmpty())
        alias->setTargetID(TCValue(targetID));
    return alias;
}

template <class List> QStringList idsOf(const List &objects)
{
    QStringList ids;
    for (const auto &object : objects)
        ids.append(object->uuid());
    return ids;
}

inline void collectIDs(const TesselObject &object, QStringList &into)
{
    // A parent comes before its children, so the list is in document order.
    into.append(object.uuid());
    for (const TesselObjectPtr &child : object.subObjects())
        collectIDs(*child, into);
}

/// The ids that occur more than once anywhere in the tree.
inline QStringList repeatedIDs(const TesselObjectList &roots)
{
    QStringList all;
    for (const TesselObjectPtr &root : roots)
        collectIDs(*root, all);
    QSet<QString> seen;
    // The first sighting only enters `seen`; an id met three times is therefore listed twice.
    QStringList repeated;
    for (const QString &id : all)
        if (seen.contains(id))
            repeated.append(id);
        else
            seen.insert(id);
    return repeated;
}

} // namespace AliasTesting
