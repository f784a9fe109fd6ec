/*
 * Builds an event together with the strip-and-object key under which the scheduler remembers it.
 */
#include "PlayableEvent.h"

#include <QtCore/QHashFunctions>

// The hash is computed from m_dispatchKey, so the class has to keep declaring the key before its
// hash.
PlayableEvent::PlayableEvent(
    const QString &objectID, const QString &stripID, double time, double duration, const TCDictionary &values)
    : m_objectID(objectID)
    , m_stripID(stripID)
    , m_time(time)
    , m_duration(duration)
    , m_values(values)
    , m_dispatchKey(dispatchKeyFor(stripID, objectID))
    , m_dispatchKeyHash(qHash(m_dispatchKey))
{ }

PlayableEvent PlayableEvent::eventWithObjectID(
    const QString &objectID, const QString &stripID, double time, double duration, const TCDictionary &values)
{
    return PlayableEvent(objectID, stripID, time, duration, values);
}

QString PlayableEvent::dispatchKeyFor(const QString &stripID, const QString &objectID)
{
    QString key;
    // Reserves room for both ids and the separator, sparing regrowth during the appends.
    key.reserve(stripID.size() + 1 + objectID.size());
    key += stripID;
    key += u'|';
    key += objectID;
    return key;
}
