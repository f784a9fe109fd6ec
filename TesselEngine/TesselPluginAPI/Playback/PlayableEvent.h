#pragma once

#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QString>

#include <cstddef>

/// One event handed to a player: which object, played by which strip, when, for how long, and the
/// values the host gathered for the player's kind. Immutable; copies share their texts and values.
/// Its dispatch key ("stripID|objectID", a null id counting as empty) and the key's hash are
/// worked out once, when the event is made.
class TESSEL_PLUGIN_API PlayableEvent
{
public:
    static PlayableEvent eventWithObjectID(
        const QString &objectID, const QString &stripID, double time, double duration, const TCDictionary &values);

    const QString &objectID() const { return m_objectID; }
    const QString &stripID() const { return m_stripID; }
    /// Absolute start on the timeline, in seconds.
    double time() const { return m_time; }
    double duration() const { return m_duration; }
    const TCDictionary &values() const { return m_values; }

    const QString &dispatchKey() const { return m_dispatchKey; }
    std::size_t dispatchKeyHash() const { return m_dispatchKeyHash; }
    /// The dispatch key of any strip and object id.
    static QString dispatchKeyFor(const QString &stripID, const QString &objectID);

private:
    PlayableEvent(
        const QString &objectID, const QString &stripID, double time, double duration, const TCDictionary &values);

    QString m_objectID;
    QString m_stripID;
    double m_time;
    double m_duration;
    TCDictionary m_values;
    QString m_dispatchKey;
    std::size_t m_dispatchKeyHash;
};
