/*
 * Pins down how playback turns strips into lists of events and how little of that work it repeats
 * after an edit. The tests build object trees, show them on strips with a player kind, gather, and
 * read two cached lists, of which the dispatchable one can hold events the playable one leaves
 * out. Counters of builds, prepared leaves and walked leaves tell reuse from rework, which the
 * lists alone would not show. Some tests compare the result with that of a fresh DocumentPlayback
 * on the same document, and the last one leaves the gathering to the debounced run.
 */
#include "DocumentPlaybackTestSupport.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QTemporaryDir>

using namespace EventCardsTesting;
using namespace PlaybackTesting;

namespace {

class PlaybackGatheringTest : public PlaybackTest
{ };

TEST_F(PlaybackGatheringTest, LeavesTimesLayersAndAudibility)
{
    // Nested starts add up; an empty sequence is a leaf; a muted event and a muted group give nothing.
    const TesselObjectPtr seq = addRoot(make(QStringLiteral("seq"), 2, 0));
    adopt(seq, make(QStringLiteral("a"), 1.5, 1));
    const TesselObjectPtr inner = adopt(seq, make(QStringLiteral("inner"), 3, 0));
    adopt(inner, make(QStringLiteral("b"), 0.25, 1));
    const TesselObjectPtr muted = adopt(seq, make(QStringLiteral("m"), 0, 1));
    put(muted, "muted", TCValue(true));
    const TesselObjectPtr group = adopt(seq, make(QStringLiteral("g"), 0, 0));
    put(group, "muted", TCValue(true));
    // This event is not muted itself; the mute on its group is what keeps it out.
    adopt(group, make(QStringLiteral("inG"), 0, 1));
    const TesselObjectPtr empty = addRoot(make(QStringLiteral("empty"), 7, 2));
    doc.resetObjectIndex();

    const QString midi = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("seq"));
    addLayer(midi, QStringLiteral("Volume"), QStringLiteral("seq")); // the same sequence twice: once
    addLayer(midi, QStringLiteral("TimeGrid"), QStringLiteral("empty"));
    const QString audio = addPlayerStrip(QStringLiteral("audioFile"), QStringLiteral("seq"));
    addPlayerStrip(QStringLiteral("dmx"), QStringLiteral("seq"));
    addStrip(QStringLiteral("Volume"), QStringLiteral("seq"));
    const QString hidden = addPlayerStrip(QStringLiteral("shell"), QStringLiteral("empty"));
    updateStrip(hidden, [](Strip &s) { s.layers[0].hidden = true; });

    playback().gatherIfNeeded();
    // The first pair comes from the midi strip, the second from the audioFile strip. The TimeGrid
    // layer, the dmx strip and the strip given no player kind add nothing, while the hidden layer
    // still yields its event.
    EXPECT_EQ(objectIDs(playback().cachedPlayableEvents), QStringList({"a", "b", "a", "b", "empty"}));
    ASSERT_EQ(playback().cachedPlayableEvents.size(), 5u);
    // Starts add up along the path: a is at 2 + 1.5 = 3.5, and b, one sequence deeper, at 2 + 3 +
    // 0.25 = 5.25.
    EXPECT_DOUBLE_EQ(playback().cachedPlayableEvents[0].time(), 3.5);
    EXPECT_DOUBLE_EQ(playback().cachedPlayableEvents[1].time(), 5.25);
    EXPECT_EQ(playback().cachedPlayableEvents[2].stripID(), audio);
    EXPECT_DOUBLE_EQ(playback().cachedPlayableEvents[4].duration(), 2);

    // Muted audio-file strips still dispatch, muted MIDI strips do not; a solo silences the rest.
    updateStrip(audio, [](Strip &s) { s.muted = true; });
    updateStrip(midi, [](Strip &s) { s.muted = true; });
    playback().gatherIfNeeded();
    EXPECT_EQ(objectIDs(playback().cachedPlayableEvents), QStringList({"empty"}));
    EXPECT_EQ(objectIDs(playback().cachedDispatchableEvents), QStringList({"a", "b", "empty"}));
    // The strip is still muted from the step before, so this also shows that solo wins over mute.
    updateStrip(midi, [](Strip &s) { s.solo = true; });
    playback().gatherIfNeeded();
    EXPECT_EQ(objectIDs(playback().cachedPlayableEvents), QStringList({"a", "b"}));
    EXPECT_TRUE(playback().isStripAudible(midi));
    EXPECT_FALSE(playback().isStripAudible(hidden));
    EXPECT_FALSE(playback().isStripAudible(QStringLiteral("nowhere")));
    EXPECT_EQ(playback().assignedPlayerKinds(), QStringList({"audioFile", "dmx", "midi", "shell"}));
    // The dmx strip counts as assigned but its kind is not begun, and neither mute nor solo takes
    // a kind off this list.
    EXPECT_EQ(playback().playerKindsToBegin(), QStringList({"audioFile", "midi", "shell"}));
}

TEST_F(PlaybackGatheringTest, PreparationIsReusedPerLeafUntilItsInputsChange)
{
    const TesselObjectPtr seq = sequence(QStringLiteral("s"), 3);
    const TesselObjectPtr other = sequence(QStringLiteral("o"), 1, 10);
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("s"));
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("o"));

    playback().gatherIfNeeded();
    playback().gatherIfNeeded();
    EXPECT_EQ(playback().playableEventsBuildCount, 1) << "two calls rebuild once";
    EXPECT_EQ(playback().preparedLeafCount, 4);
    // A copy, because the next gathering changes the cached list, and the reference named after
    // follows that list.
    const std::vector<PlayableEvent> before = playback().cachedPlayableEvents;

    // One edited event is prepared again; its siblings keep their very events.
    edit(seq->subObjects()[1], "pitch", TCValue(64));
    playback().gatherIfNeeded();
    EXPECT_EQ(playback().playableEventsBuildCount, 2);
    EXPECT_EQ(playback().preparedLeafCount, 5);
    const std::vector<PlayableEvent> &after = playback().cachedPlayableEvents;
    ASSERT_EQ(after.size(), 4u);
    // Shared storage is a stronger check than equal values, which a leaf prepared a second time
    // would have as well.
    EXPECT_TRUE(after[0].values().sharesStorageWith(before[0].values()));
    EXPECT_FALSE(after[1].values().sharesStorageWith(before[1].values()));
    EXPECT_EQ(after[1].values().value(u"pitch"), TCValue(64));

    // Moving a sibling sequence leaves these alone; moving the parent prepares its leaves again.
    edit(other, "start", TCValue(20.0));
    playback().gatherIfNeeded();
    // 5 + 1: o1 is the one leaf below the moved sequence.
    EXPECT_EQ(playback().preparedLeafCount, 6);
    edit(seq, "start", TCValue(1.0));
    playback().gatherIfNeeded();
    // 6 + 3: the parent's start is part of the times of s1, s2 and s3, so none of their prepared
    // events can stay.
    EXPECT_EQ(playback().preparedLeafCount, 9);

    // A setting, the output set-up or a renamed audio file discards everything.
    const TesselObjectPtr file = addRoot(make<AudioFile>(QStringLiteral("file")));
    doc.noteEdit();
    // Takes in the added file before the rows start, so that its arrival is not counted with the
    // first change.
    playback().gatherIfNeeded();
    const struct
    {
        const char *what;
        std::function<void()> change;
    } discarding[] = {
        {"setting", [&] { doc.settings().automationRateMIDI = 60; }},
        {"output set-up", [&] { playback().setOutputSetup(OutputSetup(4, true)); }},
        {"renamed file", [&] { file->setValueForKey(TCValue(QStringLiteral("renamed")), TCKey("name")); }},
    };
    for (const auto &row : discarding) {
        const qint64 prepared = playback().preparedLeafCount;
        row.change();
        doc.noteEdit();
        playback().gatherIfNeeded();
        // The 4 are the three leaves of s and the one of o, so a discard spares neither strip. The
        // baseline is read again for each row, which keeps the rows independent.
        EXPECT_EQ(playback().preparedLeafCount, prepared + 4) << row.what;
    }

    // A dangling automation id prepares its leaf at every gathering.
    put(seq->subObjects()[0], "midiMessage", TCValue(QStringLiteral("cc")));
    put(seq->subObjects()[0], "midiValueSource", TCValue(QStringLiteral("v")));
    edit(seq->subObjects()[0], "vAutomationLink",
        TCValue(DocumentTesting::linkValue(QStringLiteral("gone"), QStringLiteral("v"))));
    for (int i = 0; i < 3; ++i) {
        const qint64 prepared = playback().preparedLeafCount;
        doc.noteEdit();
        playback().gatherIfNeeded();
        // The one leaf is s1, whose link names an id that no object here has. The other three are
        // reused, since noteEdit alone changes nothing they depend on.
        EXPECT_EQ(playback().preparedLeafCount, prepared + 1) << i;
    }
}

// Sets a midi strip of three leaves beside a video strip of two, so a change that concerns the
// video cache alone shows as 2 and a full discard as 5.
TEST_F(PlaybackGatheringTest, ANewCacheFolderPreparesOnlyTheVideoStripsAgain)
{
    sequence(QStringLiteral("m"), 3);
    const TesselObjectPtr clips = sequence(QStringLiteral("v"), 2);
    const TesselObjectPtr film = addRoot(make<VideoFile>(QStringLiteral("film")));
    film->setValueForKey(TCValue(QStringLiteral("film")), TCKey("name"));
    film->setValueForKey(TCValue(QStringLiteral("/nowhere/film.mov")), TCKey("filePath"));
    put(clips, "videoFile", TCValue(QStringLiteral("film")));
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("m"));
    addPlayerStrip(QStringLiteral("video"), QStringLiteral("v"));
    playback().gatherIfNeeded();
    const std::vector<PlayableEvent> before = playback().cachedDispatchableEvents;
    ASSERT_EQ(before.size(), 5u);
    const qint64 prepared = playback().preparedLeafCount;

    // The first save names the cache folder: the video events' preview cache moves into it.
    QTemporaryDir folder;
    // The location is set directly instead of through a save; the temporary folder gives a path
    // that the cache URLs can be checked against.
    doc.setCurrentDocumentURL(folder.filePath(QStringLiteral("Piece.tessel")));
    doc.noteEdit();
    playback().gatherIfNeeded();
    EXPECT_EQ(playback().preparedLeafCount, prepared + 2) << "the two video leaves alone";
    const std::vector<PlayableEvent> &after = playback().cachedDispatchableEvents;
    ASSERT_EQ(after.size(), 5u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].objectID(), before[i].objectID());
        // The ids tell the strips apart: v1 and v2 belong to the video strip, m1 to m3 to the midi
        // strip. The midi events must still share storage with the earlier ones, and the video
        // events must not.
        const bool video = after[i].objectID().startsWith(u'v');
        EXPECT_EQ(after[i].values().sharesStorageWith(before[i].values()), !video) << after[i].objectID().toStdString();
        if (video) {
            EXPECT_TRUE(after[i].values().value(u"videoCacheURL").text().startsWith(folder.path()))
                << after[i].values().value(u"videoCacheURL").text().toStdString();
        }
    }

    // Anything else of the context still lets every leaf go.
    doc.settings().automationRateMIDI = 60;
    doc.noteEdit();
    playback().gatherIfNeeded();
    // 2 for the new folder, then all 5 leaves for the setting: the narrower reuse holds when the
    // cache folder is the one thing that differs.
    EXPECT_EQ(playback().preparedLeafCount, prepared + 2 + 5);
}

TEST_F(PlaybackGatheringTest, AnUnchangedStripIsTakenWholeUntilWhatItReadsChanges)
{
    // The strip shows a sequence inside a container, whose values reach the leaves.
    const TesselObjectPtr box = addRoot(make(QStringLiteral("box"), 0, 0));
    const TesselObjectPtr inner = adopt(box, make(QStringLiteral("in"), 0, 0));
    const TesselObjectPtr first = adopt(inner, make(QStringLiteral("in1"), 0, 0.5));
    adopt(inner, make(QStringLiteral("in2"), 1, 0.5));
    const TesselObjectPtr automation = addRoot(make<Automation>(QStringLiteral("auto")));
    const TesselObjectPtr lastPoint = make(QStringLiteral("p2"), 10, 0);
    // The automation runs from 0 at time 0 to 100 at time 10. The last row below lowers its end to
    // 50, a change that reaches in1 through the link and leaves in2 alone.
    adopt(automation, make(QStringLiteral("p1"), 0, 10))->setValueForKey(TCValue(0.0), TCKey("v"));
    adopt(automation, lastPoint)->setValueForKey(TCValue(100.0), TCKey("v"));
    doc.resetObjectIndex();
    put(first, "midiMessage", TCValue(QStringLiteral("cc")));
    put(first, "midiValueSource", TCValue(QStringLiteral("v")));
    put(first, "vAutomationLink", TCValue(DocumentTesting::linkValue(QStringLiteral("auto"), QStringLiteral("v"))));
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("in"));
    playback().gatherIfNeeded();
    const qint64 prepared = playback().preparedLeafCount;
    ASSERT_EQ(playback().cachedPlayableEvents.size(), 2u);
    // Kept from before the rows run, so that the last check can show that the points were really
    // computed anew and not merely counted as prepared.
    const TCValue points = playback().cachedPlayableEvents[0].values().value(u"ctlValuePoints");

    const struct
    {
        const char *what;
        std::function<void()> change;
        qint64 preparedAgain;
    } rows[] = {
        {"an edit elsewhere", [&] { doc.noteEdit(); }, 0},
        {"a value above the shown sequence", [&] { edit(box, "midiChannel", TCValue(5)); }, 2},
        {"a point of the automation one leaf reads", [&] { edit(lastPoint, "v", TCValue(50.0)); }, 1},
    };
    qint64 before = prepared;
    for (const auto &row : rows) {
        row.change();
        playback().gatherIfNeeded();
        EXPECT_EQ(playback().preparedLeafCount, before + row.preparedAgain) << row.what;
        // Moves the baseline on, so a row answers for its own change: the count ends at 0 + 2 + 1
        // = 3 above the first one.
        before = playback().preparedLeafCount;
    }
    const std::vector<PlayableEvent> &events = playback().cachedPlayableEvents;
    ASSERT_EQ(events.size(), 2u);
    // The channel was set on box, which the strip does not show itself, and still has to arrive in
    // the values of in2.
    EXPECT_EQ(events[1].values().value(u"midiChannel"), TCValue(5));
    EXPECT_NE(events[0].values().value(u"ctlValuePoints"), points);
}

TEST_F(PlaybackGatheringTest, AnIncrementalGatheringListsWhatAColdOneLists)
{
    const TesselObjectPtr first = sequence(QStringLiteral("f"), 3);
    const TesselObjectPtr second = sequence(QStringLiteral("s"), 2, 5);
    const TesselObjectPtr third = sequence(QStringLiteral("t"), 2, 9);
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("f"));
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("s"));
    const QString muted = addPlayerStrip(QStringLiteral("audioFile"), QStringLiteral("t"));
    updateStrip(muted, [](Strip &s) { s.muted = true; }); // dispatchable, not playable
    const auto cold = [&] {
        // A new playback has no earlier gathering to reuse, so its lists show what the document
        // holds now. It works on the same document, which lets it serve as the measure for the
        // long-lived one.
        DocumentPlayback fresh(doc);
        fresh.gatherIfNeeded();
        return std::pair{objectIDs(fresh.cachedDispatchableEvents), objectIDs(fresh.cachedPlayableEvents)};
    };
    // Fills the caches first; otherwise the first row would itself be a cold gathering and prove
    // nothing about the incremental one.
    playback().gatherIfNeeded();
    const struct
    {
        const char *what;
        std::function<void()> change;
    } rows[] = {
        {"a value", [&] { edit(second->subObjects()[0], "pitch", TCValue(70)); }},
        {"a muted event in the first strip", [&] { edit(first->subObjects()[1], "muted", TCValue(true)); }},
        {"the event heard again", [&] { edit(first->subObjects()[1], "muted", TCValue(false)); }},
        {"an event more in the middle strip",
            [&] {
                // The new child is announced by noteEdit alone, without rebuilding the object
                // index, and the gathering must still find it. It lands in the middle strip, so
                // the events of the last strip have to move up by one.
                adopt(second, make(QStringLiteral("s9"), 3, 0.5));
                doc.noteEdit();
            }},
        {"an edit in the last strip", [&] { edit(third->subObjects()[1], "pitch", TCValue(50)); }},
    };
    for (const auto &row : rows) {
        row.change();
        playback().gatherIfNeeded();
        const auto expected = cold();
        EXPECT_EQ(objectIDs(playback().cachedDispatchableEvents), expected.first) << row.what;
        EXPECT_EQ(objectIDs(playback().cachedPlayableEvents), expected.second) << row.what;
    }
    // f has 3 leaves, s has 2 and the added s9, t has 2: 3 + 3 + 2 = 8. The muted audioFile
    // strip's 2 are not playable, which leaves 6.
    EXPECT_EQ(playback().cachedDispatchableEvents.size(), 8u);
    EXPECT_EQ(playback().cachedPlayableEvents.size(), 6u);
}

TEST_F(PlaybackGatheringTest, StripsWalkedAheadInSlicesAreTakenOverByTheGathering)
{
    // A deadline already past lets each call walk one slice; the slices go on where they stopped,
    // and the gathering then walks no leaf: it gives what a gathering in one turn gives.
    const TesselObjectPtr big = sequence(QStringLiteral("b"), 700);
    sequence(QStringLiteral("c"), 300, 400);
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("b"));
    addPlayerStrip(QStringLiteral("csound"), QStringLiteral("c"));
    const QString muted = addPlayerStrip(QStringLiteral("audioFile"), QStringLiteral("c"));
    updateStrip(muted, [](Strip &s) { s.muted = true; });
    // One fixed moment in the past serves all calls, so the number of slices does not depend on
    // how fast the machine is.
    const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const auto gatherAhead = [&] {
        // Starts at 1 because the call that answers true and ends the loop counts as well. The
        // loop relies on progress being made even though the deadline has passed.
        int calls = 1;
        while (!playback().gatherAhead(past))
            ++calls;
        return calls;
    };
    const auto expectAsInOneTurn = [&](const char *when) {
        DocumentPlayback fresh(doc);
        fresh.gatherIfNeeded();
        EXPECT_EQ(objectIDs(playback().cachedDispatchableEvents), objectIDs(fresh.cachedDispatchableEvents)) << when;
        EXPECT_EQ(objectIDs(playback().cachedPlayableEvents), objectIDs(fresh.cachedPlayableEvents)) << when;
        // Guards the indexing below. A failure returns from this lambda alone, so the calling test
        // goes on.
        ASSERT_EQ(playback().cachedDispatchableEvents.size(), fresh.cachedDispatchableEvents.size()) << when;
        for (std::size_t i = 0; i < fresh.cachedDispatchableEvents.size(); ++i) {
            const PlayableEvent &event = playback().cachedDispatchableEvents[i];
            const PlayableEvent &expected = fresh.cachedDispatchableEvents[i];
            EXPECT_EQ(event.stripID(), expected.stripID()) << when << " " << i;
            EXPECT_EQ(event.time(), expected.time()) << when << " " << i;
            EXPECT_EQ(event.values(), expected.values()) << when << " " << i;
        }
    };
    const auto gatherWalkingNoLeaf = [&](const char *when) {
        // Neither counter may move during the gathering, so the lists have to come from what the
        // slices left behind. The comparison with a fresh playback then shows that nothing was
        // lost or reordered on the way.
        const qint64 walked = playback().walkedLeafCount;
        const qint64 prepared = playback().preparedLeafCount;
        playback().gatherIfNeeded();
        EXPECT_EQ(playback().walkedLeafCount, walked) << when;
        EXPECT_EQ(playback().preparedLeafCount, prepared) << when;
        expectAsInOneTurn(when);
    };

    EXPECT_GT(gatherAhead(), 5);
    // 700 + 300 + 300: the sequence c is on two strips and is prepared for both, even though one
    // of them is muted.
    EXPECT_EQ(playback().preparedLeafCount, 1300) << "every strip's leaves, the Csound strip's too";
    gatherWalkingNoLeaf("the first gathering");
    EXPECT_TRUE(playback().gatherAhead(past)) << "nothing left once gathered";

    // An edit in the middle of the slices starts them over; what stands is not prepared again.
    edit(big->subObjects()[10], "pitch", TCValue(70));
    EXPECT_FALSE(playback().gatherAhead(past));
    edit(big->subObjects()[600], "pitch", TCValue(71));
    // Read after one slice, which has already dealt with the edit at index 10, so that leaf is not
    // in the sum below. What is left is the leaf at index 600 and 300 more, as many as c has on
    // one strip, not the 600 of both.
    const qint64 prepared = playback().preparedLeafCount;
    gatherAhead();
    EXPECT_EQ(playback().preparedLeafCount, prepared + 1 + 300);
    gatherWalkingNoLeaf("after the edits");
    // The strip showing b comes first, with its leaves at 0 to 699, so index 600 is the leaf b601
    // that was edited between two slices.
    EXPECT_EQ(playback().cachedDispatchableEvents[600].values().value(u"pitch"), TCValue(71));

    // A gathering asked for in the middle of the slices walks the rest itself, to the same events.
    edit(big->subObjects()[5], "pitch", TCValue(72));
    // The false answer matters: it proves that slices are left, so the gathering that follows
    // really starts in the middle of the walk.
    EXPECT_FALSE(playback().gatherAhead(past));
    playback().gatherIfNeeded();
    expectAsInOneTurn("gathered in the middle of the walk");
}

TEST_F(PlaybackGatheringTest, TheDebouncedRunSkipsWhilePlaying)
{
    sequence(QStringLiteral("s"), 1);
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("s"));
    playback().setIsPlaying(true);
    doc.noteEdit();
    DocumentTesting::spin(300);
    // The test never gathers by itself here, so a build could come from the debounced run alone.
    EXPECT_EQ(playback().playableEventsBuildCount, 0);
    playback().setIsPlaying(false);
    // Another edit asks for a new run once playback has ended. The count of 1 then shows that the
    // run skipped before added no build.
    doc.noteEdit();
    DocumentTesting::spin(300);
    EXPECT_EQ(playback().playableEventsBuildCount, 1);
}

} // namespace
