/*
 * Checks how playable events are handed out ahead of time. The scheduler is given the full event
 * list and the current time on each call and remembers the dispatch keys it has handed out or
 * passed over, so repeated calls with the same list yield nothing twice until reset(). A key joins
 * strip and object, as in "S|O". The last test puts scheduler and player together in the loop a
 * host would run.
 */
#include "../Support/PluginAPITestSupport.h"

#include <TesselPluginAPI/Playback/TesselLookaheadScheduler.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <gtest/gtest.h>

using namespace PluginAPITest;

namespace {

// With the default strip, the dispatch key of event("late", 0.5) is "S|late", the form the tests
// below look for.
PlayableEvent event(const QString &object, double time, const QString &strip = "S")
{
    return PlayableEvent::eventWithObjectID(object, strip, time, 0.5, TCDictionary({{"csoundInstrument", 1}}));
}

QStringList objectsOf(const std::vector<PlayableEvent> &events)
{
    QStringList ids;
    for (const PlayableEvent &e : events)
        ids.append(e.objectID());
    return ids;
}

TEST(PlayableEvent, FieldsAndDispatchKey)
{
    TCDictionary values{{"audioFileDuration", 2.5}};
    const PlayableEvent e = PlayableEvent::eventWithObjectID("O", "S", 1.5, 2.0, values);
    // Changed after the event was made, to show that the event keeps the values it was given.
    values.insert("changed", true);
    EXPECT_EQ(e.objectID(), "O");
    EXPECT_EQ(e.stripID(), "S");
    EXPECT_EQ(e.time(), 1.5);
    EXPECT_EQ(e.duration(), 2.0);
    EXPECT_EQ(e.values(), TCDictionary({{"audioFileDuration", 2.5}}));
    EXPECT_EQ(e.dispatchKey(), "S|O");
    EXPECT_EQ(e.dispatchKeyHash(), qHash(QString("S|O")));
    // The separator stays even when both parts are null, so the key is never empty.
    EXPECT_EQ(PlayableEvent::eventWithObjectID(QString(), QString(), 0, 0, {}).dispatchKey(), "|");
    EXPECT_EQ(PlayableEvent::eventWithObjectID("O", QString(), 0, 0, {}).dispatchKey(), "|O");
}

TEST(PlayableEvent, PlayerKinds)
{
    EXPECT_EQ(PlayerKindAudioFile, "audioFile");
    EXPECT_EQ(PlayerKindMIDI, "midi");
    EXPECT_EQ(PlayerKindOSC, "osc");
    EXPECT_EQ(PlayerKindCsound, "csound");
    EXPECT_EQ(PlayerKindDMX, "dmx");
    EXPECT_EQ(PlayerKindVideo, "video");
    EXPECT_EQ(PlayerKindShell, "shell");
}

// An event is due when its time lies before now + lookahead. At 1.0 with 0.2 the limit is 1.2, so
// 1.1999 is due and 1.2 is not. There is no lower bound: an event at 0.5 is still handed out at
// 3.0, but only once.
TEST(LookaheadScheduler, TheLimitIsExclusiveAndLateEventsAreDueOnce)
{
    TesselLookaheadScheduler scheduler(0.2);
    EXPECT_EQ(scheduler.lookahead(), 0.2);
    const std::vector<PlayableEvent> events{event("at limit", 1.2), event("just before", 1.1999)};
    EXPECT_EQ(objectsOf(scheduler.dueEventsAmong(events, 1.0)), QStringList({"just before"}));
    EXPECT_TRUE(scheduler.dueEventsAmong(events, 1.0).empty());

    const std::vector<PlayableEvent> late{event("late", 0.5), event("ahead", 9.0)};
    TesselLookaheadScheduler fresh(0.2);
    EXPECT_EQ(objectsOf(fresh.dueEventsAmong(late, 3.0)), QStringList({"late"}));
    EXPECT_TRUE(fresh.dueEventsAmong(late, 3.02).empty());
    EXPECT_TRUE(fresh.isDispatched("S|late"));
    EXPECT_FALSE(fresh.isDispatched("S|ahead"));
}

TEST(LookaheadScheduler, OneKeyOncePerRunSortedByTime)
{
    TesselLookaheadScheduler scheduler(0.2);
    // The limit is 1.2, so "far" drops out. The two "twin" events on strip S share one key, and
    // the one listed first (0.5) wins over the earlier 0.3. The twin on strip T has its own key.
    const std::vector<PlayableEvent> events{event("c", 0.9), event("a", 0.1), event("twin", 0.5), event("twin", 0.3),
        event("twin", 0.4, "T"), event("b", 0.5), event("far", 5.0)};
    const std::vector<PlayableEvent> due = scheduler.dueEventsAmong(events, 1.0);
    // Equal times keep the order of the list.
    EXPECT_EQ(objectsOf(due), QStringList({"a", "twin", "twin", "b", "c"}));
    EXPECT_EQ(due[1].stripID(), "T");
    EXPECT_EQ(due[2].time(), 0.5); // the first "S|twin" met in the list
    EXPECT_EQ(scheduler.dispatchedKeys(), QSet<QString>({"S|c", "S|a", "S|twin", "T|twin", "S|b"}));

    scheduler.reset();
    EXPECT_EQ(scheduler.dispatchedKeyCount(), 0u);
    EXPECT_EQ(scheduler.dueEventsAmong(events, 1.0).size(), 5u);
}

// When the list changes during playback, events that are new or moved and now lie behind the
// playhead are marked as dispatched, so they don't all sound late at once.
TEST(LookaheadScheduler, PassOverNewAndMovedEventsBehindThePlayhead)
{
    TesselLookaheadScheduler scheduler(0.2);
    const std::vector<PlayableEvent> previous{event("kept", 2.0), event("moved", 4.0), event("ahead", 3.5),
        event("overwritten", 2.5), event("overwritten", 1.0)};
    // With the playhead at 3.0, "new" and "moved" (from 4.0 to 2.0) are passed over. "kept" has
    // the same time as before and is left alone, and an event exactly at 3.0 doesn't count as
    // behind.
    const std::vector<PlayableEvent> now{event("new", 2.0), event("kept", 2.0), event("moved", 2.0),
        event("ahead", 3.5), event("overwritten", 2.5), event("at playhead", 3.0)};
    scheduler.passOverEventsAmong(now, previous, 3.0);
    EXPECT_TRUE(scheduler.isDispatched("S|new"));
    EXPECT_TRUE(scheduler.isDispatched("S|moved"));
    EXPECT_TRUE(scheduler.isDispatched("S|overwritten")); // the later previous entry (1.0) counts
    EXPECT_FALSE(scheduler.isDispatched("S|kept"));
    EXPECT_FALSE(scheduler.isDispatched("S|ahead"));
    EXPECT_FALSE(scheduler.isDispatched("S|at playhead"));
    // The unchanged event is handed out (late) by the next due call; the passed-over ones never.
    EXPECT_EQ(objectsOf(scheduler.dueEventsAmong(now, 3.0)), QStringList({"kept", "at playhead"}));

    // Nothing behind the playhead: the previous list is not even needed.
    TesselLookaheadScheduler other(0.2);
    other.passOverEventsAmong({event("x", 5.0)}, {}, 3.0);
    EXPECT_EQ(other.dispatchedKeyCount(), 0u);
}

TEST(Player, HostLoopAndOptionalFallbacks)
{
    RecordingPlayer player;
    TesselLookaheadScheduler scheduler(0.2);
    const std::vector<PlayableEvent> events{event("b", 0.15), event("a", 0.05), event("later", 1.0)};
    player.begin();
    // The first pass at 0.0 reaches up to 0.2 and hands out both near events, sorted by time, so a
    // comes before b. The later passes overlap that window and add no calls.
    for (double now = 0.0; now < 0.05; now += 0.02) {
        for (const PlayableEvent &due : scheduler.dueEventsAmong(events, now)) {
            if (player.canPlay(due)) {
                // No value means that the player accepted the event without an error.
                EXPECT_EQ(player.schedule(due), std::nullopt);
            }
        }
    }
    player.stop();
    EXPECT_EQ(
        player.calls, QStringList({"begin", "canPlay S|a", "schedule S|a", "canPlay S|b", "schedule S|b", "stop"}));
    EXPECT_EQ(player.missingRequirements(events[0]), std::nullopt);
    player.setStripAudible("S", false); // does nothing by default
    EXPECT_FALSE(player.isPlaying());
}

} // namespace
