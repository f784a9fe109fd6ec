#pragma once

#include "TesselPluginAPI/Playback/PlayableEvent.h"
#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstddef>
#include <unordered_set>
#include <vector>

/// Decides, on every playback tick, which events go to the players: each event once per run, at the
/// first tick whose limit (now + lookahead) passes its start. Late events are due too; skipping
/// events before a mid-timeline start is the host's business. One per playback run; main thread.
class TESSEL_PLUGIN_API TesselLookaheadScheduler
{
public:
    explicit TesselLookaheadScheduler(double lookahead);

    double lookahead() const { return m_lookahead; }

    /// The events starting before now + lookahead (exclusive, no lower bound) whose keys were not
    /// handed out yet, sorted by time; equal times keep their order in `events`.
    std::vector<PlayableEvent> dueEventsAmong(const std::vector<PlayableEvent> &events, double now);
    /// After the host rebuilt its events during playback: marks as dispatched the events behind the
    /// playhead that are new or moved (their key was absent from `previous`, or at another time), so
    /// that they never play late. The last previous event of a key counts.
    void passOverEventsAmong(
        const std::vector<PlayableEvent> &events, const std::vector<PlayableEvent> &previous, double playhead);
    /// Forgets every dispatched key.
    void reset();

    bool isDispatched(const QString &dispatchKey) const;
    std::size_t dispatchedKeyCount() const { return m_dispatchedKeys.size(); }
    /// A snapshot of the dispatched keys.
    QSet<QString> dispatchedKeys() const;

private:
    /// A key with its hash, so that look-ups never hash the text again.
    struct Key
    {
        QString text;
        std::size_t hash;
    };
    /// A look-up that copies no text.
    struct KeyView
    {
        QStringView text;
        std::size_t hash;
    };
    struct KeyHash
    {
        using is_transparent = void;
        std::size_t operator()(const Key &key) const noexcept { return key.hash; }
        std::size_t operator()(const KeyView &key) const noexcept { return key.hash; }
    };
    struct KeyEqual
    {
        using is_transparent = void;
        template <class A, class B> bool operator()(const A &a, const B &b) const noexcept
        {
            if (a.hash != b.hash)
                return false;
            const QStringView left(a.text);
            const QStringView right(b.text);
            // An event's key and the stored one usually share their text: no need to read it.
            return (left.data() == right.data() && left.size() == right.size()) || left == right;
        }
    };

    double m_lookahead;
    std::unordered_set<Key, KeyHash, KeyEqual> m_dispatchedKeys;
};
