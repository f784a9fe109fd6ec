/*
 * Picks events that start before the lookahead limit and remembers their keys, so that each key is
 * handed out once until reset(). After a rebuild, passOverEventsAmong has to run before the next
 * dueEventsAmong, which would otherwise hand out the late events it is meant to mark.
 */
#include "TesselLookaheadScheduler.h"

#include <QtCore/QHash>
#include <QtCore/QHashFunctions>

#include <algorithm>

TesselLookaheadScheduler::TesselLookaheadScheduler(double lookahead)
    : m_lookahead(lookahead)
{ }

std::vector<PlayableEvent> TesselLookaheadScheduler::dueEventsAmong(
    const std::vector<PlayableEvent> &events, double now)
{
    // With a lookahead of 0.5 and now at 10, an event at 10.25 is due and one at 10.5 waits.
    const double limit = m_lookahead + now;
    std::vector<PlayableEvent> due;
    for (const PlayableEvent &event : events) {
        if (!(event.time() < limit))
            continue;
        if (m_dispatchedKeys.find(KeyView{event.dispatchKey(), event.dispatchKeyHash()}) != m_dispatchedKeys.end())
            continue;
        // Marked within the loop, so a second event with the same key in this list is dropped.
        m_dispatchedKeys.insert(Key{event.dispatchKey(), event.dispatchKeyHash()});
        due.push_back(event);
    }
    std::stable_sort(
        due.begin(), due.end(), [](const PlayableEvent &a, const PlayableEvent &b) { return a.time() < b.time(); });
    return due;
}

void TesselLookaheadScheduler::passOverEventsAmong(
    const std::vector<PlayableEvent> &events, const std::vector<PlayableEvent> &previous, double playhead)
{
    QHash<QString, double> previousTimes;
    bool previousTimesBuilt = false;
    for (const PlayableEvent &event : events) {
        if (!(event.time() < playhead))
            continue;
        if (m_dispatchedKeys.find(KeyView{event.dispatchKey(), event.dispatchKeyHash()}) != m_dispatchedKeys.end())
            continue;
        // Built on first need: without a late, undispatched event, `previous` is never read.
        if (!previousTimesBuilt) {
            previousTimes.reserve(static_cast<qsizetype>(previous.size()));
            for (const PlayableEvent &earlier : previous)
                previousTimes.insert(earlier.dispatchKey(), earlier.time());
            previousTimesBuilt = true;
        }
        auto found = previousTimes.constFind(event.dispatchKey());
        // A late event that kept its time stays unmarked and is still due on the next tick.
        if (found == previousTimes.constEnd() || *found != event.time())
            m_dispatchedKeys.insert(Key{event.dispatchKey(), event.dispatchKeyHash()});
    }
}

void TesselLookaheadScheduler::reset()
{
    m_dispatchedKeys.clear();
}

bool TesselLookaheadScheduler::isDispatched(const QString &dispatchKey) const
{
    // Must hash the way PlayableEvent does, or the look-up misses.
    return m_dispatchedKeys.find(KeyView{dispatchKey, qHash(dispatchKey)}) != m_dispatchedKeys.end();
}

QSet<QString> TesselLookaheadScheduler::dispatchedKeys() const
{
    QSet<QString> keys;
    keys.reserve(static_cast<qsizetype>(m_dispatchedKeys.size()));
    for (const Key &key : m_dispatchedKeys)
        keys.insert(key.text);
    return keys;
}
