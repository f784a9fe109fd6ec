/*
 * Gives playback tests a scripted player and a fixture that builds the material to play. The
 * player appends its calls to a string list lent by the test, so several players given the same
 * list leave one ordered trace, and its public hooks steer refusals, verdicts and delays. The
 * fixture puts object trees and strips into the document and later changes them through edit and
 * updateStrip, so that the next gathering has something new to see.
 */
#pragma once

#include "../Canvas/EventCardsTestSupport.h"

#include "TesselApp/Playback/DocumentPlayback.h"

#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <functional>

namespace PlaybackTesting {

/// A player that records every call as "kind:call[:objectID]" into a shared trace.
class RecordingPlayer : public TesselPlayer
{
public:
    // The trace is borrowed, not owned: it must outlive the player, and null turns recording off.
    RecordingPlayer(QString kind, QStringList *trace)
        : m_kind(std::move(kind))
        , m_trace(trace)
    { }

    void begin() override
    {
        // Runs before the call is noted and before m_playing turns true, so a hook still finds the
        // player not playing and this begin absent from the trace.
        if (beginDelay)
            beginDelay();
        note(QStringLiteral("begin"));
        m_playing = true;
    }
    bool canPlay(const PlayableEvent &event) override
    {
        note(QStringLiteral("canPlay:") + event.objectID());
        return !refuseAll;
    }
    std::optional<QString> schedule(const PlayableEvent &event) override
    {
        note(QStringLiteral("schedule:") + event.objectID());
        // Stored before the judge is asked, so the list also holds events that the judge answered
        // with a text.
        scheduled.push_back(event);
        if (judge)
            return judge(event);
        return std::nullopt;
    }
    void stop() override
    {
        note(QStringLiteral("stop"));
        m_playing = false;
    }
    bool isPlaying() const override { return m_playing; }
    std::optional<QStringList> missingRequirements(const PlayableEvent &) override { return missing; }
    void setStripAudible(const QString &stripID, bool audible) override
    {
        note(QStringLiteral("audible:") + stripID + (audible ? QStringLiteral("=1") : QStringLiteral("=0")));
    }

    std::function<void()> beginDelay;
    std::function<std::optional<QString>(const PlayableEvent &)> judge;
    bool refuseAll = false;
    std::optional<QStringList> missing;
    std::vector<PlayableEvent> scheduled;

private:
    void note(const QString &call)
    {
        if (m_trace)
            m_trace->append(m_kind + QLatin1Char(':') + call);
    }
    QString m_kind;
    QStringList *m_trace;
    bool m_playing = false;
};

class PlaybackTest : public EventCardsTesting::CanvasTest
{
protected:
    DocumentPlayback &playback() { return doc.playback(); }

    /// A strip of `kind` showing `objectID` on one "Volume" layer; answers its id.
    QString addPlayerStrip(const QString &kind, const QString &objectID)
    {
        const QString id = addStrip(QStringLiteral("Volume"), objectID).first;
        updateStrip(id, [&](Strip &s) { s.playerKind = kind; });
        return id;
    }
    void updateStrip(const QString &id, const std::function<void(Strip &)> &change)
    {
        // The list is copied, changed and handed back whole; an id that matches no strip hands
        // back the same list.
        QList<Strip> strips = doc.strips().strips();
        for (Strip &strip : strips)
            if (strip.id == id)
                change(strip);
        doc.strips().setStrips(strips);
    }
    /// A root sequence with children "<prefix>1" … at 0, 1, 2 … s of 0.5 s each.
    TesselObjectPtr sequence(const QString &id, int children, double start = 0)
    {
        const TesselObjectPtr root = addRoot(EventCardsTesting::make(id, start, 0));
        // The start is relative to the root: sequence("o", 1, 10) has its child o1 at 0, which
        // plays at 10.
        for (int i = 1; i <= children; ++i)
            EventCardsTesting::adopt(root, EventCardsTesting::make(id + QString::number(i), i - 1, 0.5));
        doc.resetObjectIndex();
        return root;
    }
    /// An ordinary edit of one value, as the inspector makes it.
    void edit(const TesselObjectPtr &object, const char *key, const TCValue &value)
    {
        object->setValueForKey(value, TCKey(QString::fromLatin1(key)));
        doc.noteEdit();
    }
    QStringList objectIDs(const std::vector<PlayableEvent> &events)
    {
        QStringList ids;
        for (const PlayableEvent &event : events)
            ids.append(event.objectID());
        return ids;
    }
};

} // namespace PlaybackTesting
