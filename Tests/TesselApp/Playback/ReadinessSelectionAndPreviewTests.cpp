/*
 * Checks what playback can tell without a run: how many events of each strip are ready, which of
 * them the Player Log names and why, which events a parameter condition selects, and the video
 * preview. A refresh of the readiness counts is throttled, may spread its walk over several turns
 * of the event loop, and leaves its result in a cache that the tests read. Some tests put in a
 * clock of their own and move it past the throttle; others keep the real one and wait on the event
 * loop. For a new count, something has to mark the old one as stale first, be it an edit, a change
 * of set-up or a reloaded file.
 */
#include "DocumentPlaybackTestSupport.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselPlayback/TesselMIDIDevices.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace EventCardsTesting;
using namespace PlaybackTesting;

namespace {

// Adds nothing to the base fixture; its name groups the tests below.
class ReadinessSelectionAndPreviewTest : public PlaybackTest
{ };

TEST_F(ReadinessSelectionAndPreviewTest, ReadinessIsThrottledAndCountsAudibleEvents)
{
    sequence(QStringLiteral("a"), 3);
    const TesselObjectPtr notes = sequence(QStringLiteral("n"), 2);
    put(notes->subObjects()[0], "pitch", TCValue(60));
    const QString audio = addPlayerStrip(QStringLiteral("audioFile"), QStringLiteral("a"));
    const QString midi = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("n"));
    // The strip names a sequence that does not exist, so it has no events at all.
    const QString empty = addPlayerStrip(QStringLiteral("shell"), QStringLiteral("none"));
    double now = 100;
    // Playback reads the variable through this function at each call, so the throttle sees just
    // the time the test sets.
    playback().readinessClock = [&] { return now; };

    playback().refreshReadinessIfNeeded();
    // The pair is the ready events, then all events. None of the three audio events names a file,
    // and one of the two notes has a pitch.
    EXPECT_EQ(playback().cachedReadiness.value(audio), (DocumentPlayback::StripReadiness{0, 3})) << "no files";
    EXPECT_EQ(playback().cachedReadiness.value(midi), (DocumentPlayback::StripReadiness{1, 2}));
    EXPECT_FALSE(playback().cachedReadiness.contains(empty)) << "a strip without events has no entry";
    EXPECT_EQ(playback().readinessRecomputeCount, 1);

    // Two refreshes 0.1 s apart after an edit compute once; 0.4 s later the next one catches up.
    ++playback().readinessEditEpoch;
    now += 0.1;
    playback().refreshReadinessIfNeeded();
    playback().refreshReadinessIfNeeded();
    EXPECT_EQ(playback().readinessRecomputeCount, 1);
    // This makes 0.1 + 0.4 = 0.5 s since the last count, enough for a new one where 0.1 s was too
    // soon. The refreshes held back in between do not push that moment further away.
    now += 0.4;
    updateStrip(midi, [](Strip &s) { s.muted = true; });
    playback().refreshReadinessIfNeeded();
    EXPECT_EQ(playback().readinessRecomputeCount, 2);
    EXPECT_FALSE(playback().cachedReadiness.contains(midi)) << "a muted strip's events are not gathered";
    // An unknown kind asks for nothing, so nothing is missing. A video event with no values and a
    // duration of 0 lacks both of its needs, listed in a fixed order.
    EXPECT_TRUE(DocumentPlayback::missingEventRequirements(
        QStringLiteral("harp"), PlayableEvent::eventWithObjectID(QStringLiteral("x"), audio, 0, 0, {}))
                    .isEmpty());
    EXPECT_EQ(DocumentPlayback::missingEventRequirements(
                  QStringLiteral("video"), PlayableEvent::eventWithObjectID(QStringLiteral("x"), audio, 0, 0, {})),
        QStringList({"\"filePath\"", "a duration greater than 0"}));
}

TEST_F(ReadinessSelectionAndPreviewTest, ReadinessCatchesUpWithEditsOnItsOwn)
{
    const TesselObjectPtr notes = sequence(QStringLiteral("n"), 3);
    put(notes->subObjects()[0], "pitch", TCValue(60));
    const QString midi = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("n"));
    int announced = 0;
    // This test sets no clock of its own, so the throttle runs in real time and the later counts
    // have to come from the event loop.
    QObject::connect(&playback(), &DocumentPlayback::readinessChanged, [&] { ++announced; });
    // The strip row asks once, when it is built; nobody asks again until the strips change.
    playback().refreshReadinessIfNeeded();
    ASSERT_EQ(playback().cachedReadiness.value(midi), (DocumentPlayback::StripReadiness{1, 3}));
    const int before = announced;

    const struct
    {
        int child;
        TCValue pitch;
        // An empty value takes the pitch away, so the last edit brings the ready events from 3
        // back to 2.
        DocumentPlayback::StripReadiness expected;
    } edits[] = {{1, TCValue(62), {2, 3}}, {2, TCValue(64), {3, 3}}, {0, TCValue(), {2, 3}}};
    // Each pass waits for its own count before the next edit. Two edits within one throttle period
    // could merge into a single count, and the announcements would no longer add up to three.
    for (const auto &e : edits) {
        // Within the throttle of the last count: the count is held back, then made all the same.
        edit(notes->subObjects()[std::size_t(e.child)], "pitch", e.pitch);
        EXPECT_TRUE(TesselTest::waitUntil([&] { return playback().cachedReadiness.value(midi) == e.expected; }))
            << "child " << e.child << " reads " << playback().cachedReadiness.value(midi).ready;
    }
    EXPECT_EQ(announced, before + 3) << "each new count is announced for the strip rows";
}

TEST_F(ReadinessSelectionAndPreviewTest, EachStripIsCountedRightWhenAnotherChanges)
{
    const TesselObjectPtr first = sequence(QStringLiteral("n"), 3);
    const TesselObjectPtr second = sequence(QStringLiteral("o"), 2);
    put(first->subObjects()[0], "pitch", TCValue(60));
    put(second->subObjects()[0], "pitch", TCValue(60));
    const QString a = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("n"));
    const QString b = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("o"));
    double now = 100;
    playback().readinessClock = [&] { return now; };
    using R = DocumentPlayback::StripReadiness;
    const struct
    {
        // The rows build on one another: each pair of counts is the state after all changes so
        // far, not after the row's own alone. Once the second strip's kind is audioFile, for
        // example, its pitches no longer help and it reads 0 of 3.
        const char *what;
        std::function<void()> change;
        R a, b;
    } rows[] = {
        {"nothing", [] { }, {1, 3}, {1, 2}},
        {"one strip's event", [&] { edit(first->subObjects()[1], "pitch", TCValue(62)); }, {2, 3}, {1, 2}},
        {"the other strip's event", [&] { edit(second->subObjects()[0], "pitch", TCValue()); }, {2, 3}, {0, 2}},
        {"an event added", [&] {
             // The new event comes with its pitch, so both numbers of the second strip rise, from
             // 0 of 2 to 1 of 3. It goes into the tree without the edit helper, hence the index
             // reset and the noted edit.
             adopt(second, make(QStringLiteral("o9"), 3, 0.5))->setValueForKey(TCValue(61), TCKey("pitch"));
             doc.resetObjectIndex();
             doc.noteEdit();
         },
            {2, 3}, {1, 3}},
        {"the other strip's kind", [&] { updateStrip(b, [](Strip &s) { s.playerKind = QStringLiteral("audioFile"); }); },
            {2, 3}, {0, 3}},
        {"muted and back", [&] {
             // Muting takes the strip's events out of the gathering; once it is unmuted they have
             // to come back with the same 2 of 3 as before.
             updateStrip(a, [](Strip &s) { s.muted = true; });
             playback().refreshReadinessIfNeeded();
             now += 1;
             updateStrip(a, [](Strip &s) { s.muted = false; });
         },
            {2, 3}, {0, 3}},
    };
    for (const auto &row : rows) {
        row.change();
        // Raised for the row that changes nothing as well, so that row shows a recount arriving at
        // the same numbers. The extra second then takes the refresh past the throttle.
        ++playback().readinessEditEpoch;
        now += 1;
        playback().refreshReadinessIfNeeded();
        EXPECT_EQ(playback().cachedReadiness.value(a), row.a) << row.what;
        EXPECT_EQ(playback().cachedReadiness.value(b), row.b) << row.what;
    }
}

// A badge short of its total sends the user to the Player Log: each event that cannot play is
// named there with what it lacks, once, and again only after it could play in between.
TEST_F(ReadinessSelectionAndPreviewTest, ThePlayerLogNamesEachEventThatCannotPlayOnce)
{
    const TesselObjectPtr notes = sequence(QStringLiteral("n"), 2);
    put(notes->subObjects()[0], "pitch", TCValue(60));
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("n"));
    double now = 100;
    playback().readinessClock = [&] { return now; };
    // The second note, which has no name and starts at 1 s; the first has a pitch and is not
    // named.
    const QString unready
        = QStringLiteral("NOT READY untitled in layer1.1 at 1.00s - missing \"pitch\" (for Note On/Off)");
    const auto lines = [&] { return playback().logs()->playbackLog(); };
    // Marks the count as stale and steps over the throttle, so that each call really counts again.
    const auto recount = [&] {
        ++playback().readinessEditEpoch;
        now += 1;
        playback().refreshReadinessIfNeeded();
    };
    playback().refreshReadinessIfNeeded();
    EXPECT_EQ(lines(), QStringList{unready});
    recount();
    EXPECT_EQ(lines(), QStringList{unready}) << "named once";
    // Becoming ready writes no line, but playback then no longer treats the event as already
    // named, which the next step shows.
    edit(notes->subObjects()[1], "pitch", TCValue(62));
    recount();
    EXPECT_EQ(lines(), QStringList{unready});
    edit(notes->subObjects()[1], "pitch", TCValue());
    recount();
    EXPECT_EQ(lines(), (QStringList{unready, unready})) << "named again after it could play";
}

// A large piece is prepared and counted a slice per turn (the window answers in between), to the
// counts and the Player Log lines a count in one piece gives.
TEST_F(ReadinessSelectionAndPreviewTest, ALargePieceIsCountedOverSeveralTurnsToTheSameCountsAndLines)
{
    // Large enough that one call cannot finish the walk. The first refresh then leaves no entry
    // behind, not even for the strip with a single event.
    constexpr int events = 30000;
    sequence(QStringLiteral("many"), events);
    // Kept for its name, which the expected log line shows.
    const TesselObjectPtr alone = sequence(QStringLiteral("one"), 1)->subObjects().front();
    const QString many = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("many"));
    const QString one = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("one"));

    playback().refreshReadinessIfNeeded();
    EXPECT_TRUE(playback().cachedReadiness.isEmpty()) << "a call counted the whole piece at once";
    ASSERT_TRUE(TesselTest::waitUntil([&] { return playback().cachedReadiness.size() == 2; }));
    EXPECT_EQ(playback().cachedReadiness.value(many), (DocumentPlayback::StripReadiness{0, events}));
    EXPECT_EQ(playback().cachedReadiness.value(one), (DocumentPlayback::StripReadiness{0, 1}));
    // Events of one strip that lack the same thing share one line with their number, while a
    // single event is given by its name and time. The slices must not show here, for instance as
    // several lines with smaller numbers.
    EXPECT_EQ(playback().logs()->playbackLog(),
        (QStringList{
            QStringLiteral("NOT READY %1 events in layer1.1 - missing \"pitch\" (for Note On/Off)").arg(events),
            QStringLiteral("NOT READY ") + alone->valueForKey(u"name").text()
                + QStringLiteral(" in layer2.1 at 0.00s - missing \"pitch\" (for Note On/Off)")}));
}

// While the playback preparation is due or walks a large piece a slice a turn, the count's own
// timer walks nothing (both slices in one pass over the timers held the window twice as long): it
// waits, and once the walk is done counts to the same counts.
TEST_F(ReadinessSelectionAndPreviewTest, TheCountLeavesTheWalkToAPreparationUnderWayAndCountsAfterIt)
{
    constexpr int events = 30000;
    sequence(QStringLiteral("many"), events);
    const QString many = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("many"));
    DocumentPlayback &facet = playback();
    facet.schedulePlaybackPreparation();
    ASSERT_TRUE(facet.pendingPlaybackPreparation.isActive());
    // Makes the count's timer due at once, so that it competes with the preparation from the
    // start.
    facet.retryReadinessRefresh(0);
    // Each timer's own handler ran before these: what the count's turn walked is what moved since
    // the last preparation slice.
    qint64 walked = facet.walkedLeafCount;
    int countWalks = 0;
    // Takes in what the preparation has walked, so that a later difference comes from the count's
    // turn.
    const auto sliceDone = [&] { walked = facet.walkedLeafCount; };
    // Qt calls the slots of a signal in the order they were connected, which is why these see the
    // number after the slice and not before it.
    QObject::connect(&facet.pendingPlaybackPreparation, &QTimer::timeout, sliceDone);
    QObject::connect(&facet.continuedPlaybackPreparation, &QTimer::timeout, sliceDone);
    QObject::connect(&facet.pendingReadinessRefresh, &QTimer::timeout, [&] {
        // The comparison adds 1 for each turn of the count's timer in which the number of walked
        // leaves moved.
        countWalks += facet.walkedLeafCount != walked;
        walked = facet.walkedLeafCount;
    });

    ASSERT_TRUE(TesselTest::waitUntil([&] { return facet.cachedReadiness.size() == 1; }));
    EXPECT_EQ(facet.cachedReadiness.value(many), (DocumentPlayback::StripReadiness{0, events}));
    // Shows that leaves were walked at all; without this the zero in the next check would prove
    // nothing.
    EXPECT_GT(facet.walkedLeafCount, 0);
    EXPECT_EQ(countWalks, 0) << "the count walked beside the preparation";
}

// An orchestra edited in another program: the linked-file watch reads it again, and a Csound strip's
// count follows at once, not at the next Play.
TEST_F(ReadinessSelectionAndPreviewTest, ACsoundStripsCountFollowsTheOrchestraOnDisk)
{
    TesselTest::TemporaryFolder folder;
    const QString orchestra = folder.filePath(QStringLiteral("piece.orc"));
    // A failed ASSERT inside a lambda leaves just the lambda: the test is marked as failed but
    // goes on after the call. The same holds for stampAt.
    const auto write = [&](const QByteArray &text) {
        QFile file(orchestra);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    // Rewritten later at the same size and time of change, as a script that writes it twice within
    // one tick of the kernel's file clock does; the time is set, ahead of the clock, so that it is so
    // on any machine however long the steps between take.
    const QDateTime changed = QDateTime::currentDateTimeUtc().addSecs(3600);
    const auto stampAt = [&] {
        QFile file(orchestra);
        // Opened without truncation, so the text written before stays and only the time changes.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(changed, QFileDevice::FileModificationTime));
    };
    // bell and gong have four letters each, so both versions of the file have the same size. With
    // the same time of change as well, only the content tells them apart.
    write("instr bell\nendin\n");
    stampAt();
    doc.setCurrentDocumentURL(folder.filePath(QStringLiteral("Piece.tessel")));
    CsoundDocumentPatch &patch = doc.csound().csoundPatch();
    patch.choosePatchFile(orchestra);
    const TesselObjectPtr notes = sequence(QStringLiteral("n"), 2);
    // Both notes ask for bell by name, so they are ready only as long as the orchestra defines it.
    for (const TesselObjectPtr &note : notes->subObjects())
        put(note, "csoundInstrument", TCValue(QStringLiteral("bell")));
    const QString strip = addPlayerStrip(QStringLiteral("csound"), QStringLiteral("n"));
    double now = 100;
    playback().readinessClock = [&] { return now; };
    playback().refreshReadinessIfNeeded();
    ASSERT_EQ(playback().cachedReadiness.value(strip), (DocumentPlayback::StripReadiness{2, 2}));
    EXPECT_FALSE(patch.reloadIfChangedOnDisk()) << "nothing changed on disk";

    write("instr gong\nendin\n");
    stampAt();
    // Confirms the premise: were the two times different, the reload below could succeed by the
    // time alone and would not show that the content was compared.
    ASSERT_EQ(QFileInfo(orchestra).lastModified(), changed);
    ASSERT_TRUE(patch.reloadIfChangedOnDisk());
    EXPECT_FALSE(patch.reloadIfChangedOnDisk()) << "read once";
    // The epoch is not raised by the test here. The reload itself has to mark the count as stale,
    // and the clock merely clears the throttle.
    now += 1;
    playback().refreshReadinessIfNeeded();
    EXPECT_EQ(playback().cachedReadiness.value(strip), (DocumentPlayback::StripReadiness{0, 2}));
    EXPECT_TRUE(playback().logs()->playbackLog().join(u'\n').contains(u"instrument bell"))
        << playback().logs()->playbackLog().join(u'\n').toStdString();
}

// What the events' values cannot say: the chosen MIDI port is not there, a linked file is gone from
// disk. The badge counts those events short before any Play, and the Player Log gives each cause
// once for the events it holds back; the count follows the port and the file coming back.
TEST_F(ReadinessSelectionAndPreviewTest, ThePortAndTheFilesOnDiskCountAndAreNamedOncePerCause)
{
    TesselTest::TemporaryFolder folder;
    const QString present = folder.filePath(QStringLiteral("present.wav"));
    const QString gone = folder.filePath(QStringLiteral("gone.wav"));
    const auto write = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Four bytes are enough, because the count asks for a readable file and not for valid
        // sound in it.
        file.write("RIFF");
    };
    write(present);
    // Only the first path exists on disk so far; the second file is known to the document by name
    // and path alone.
    for (const auto &[name, path] :
        {std::pair(QStringLiteral("here"), present), std::pair(QStringLiteral("away"), gone)}) {
        auto file = addRoot(make<AudioFile>(name));
        put(file, "name", TCValue(name));
        put(file, "filePath", TCValue(path));
    }
    const TesselObjectPtr clips = sequence(QStringLiteral("a"), 3);
    // Two clips share the missing file, so the count is 1 of 3 and the log gives the cause once
    // for both.
    const QStringList chosen{QStringLiteral("away"), QStringLiteral("away"), QStringLiteral("here")};
    for (qsizetype i = 0; i < chosen.size(); ++i)
        put(clips->subObjects()[i], "audioFile", TCValue(chosen[i]));
    const TesselObjectPtr notes = sequence(QStringLiteral("n"), 2);
    for (const TesselObjectPtr &note : notes->subObjects())
        put(note, "pitch", TCValue(60));
    const QString audio = addPlayerStrip(QStringLiteral("audioFile"), QStringLiteral("a"));
    const QString midi = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("n"));
    QStringList ports{QStringLiteral("Synth A")};
    // Reads the list at each call, so a port appended later turns up at the next question.
    playback().midiPortNames = [&] { return std::optional<QStringList>(ports); };
    // Synth B is chosen while only Synth A is there, which holds back both notes although their
    // pitches are set.
    playback().setMIDIDestinationID(TesselMIDIDevices::uniqueID(QStringLiteral("Synth B")));
    // The linked files are looked at before the first count, and once more after the missing one
    // has been written.
    doc.inspector().checkLinkedFiles();
    double now = 100;
    playback().readinessClock = [&] { return now; };
    // Steps over the throttle without raising the epoch, so each change below has to make the
    // count stale on its own.
    const auto recount = [&] {
        now += 1;
        playback().refreshReadinessIfNeeded();
    };

    recount();
    EXPECT_EQ(playback().cachedReadiness.value(audio), (DocumentPlayback::StripReadiness{1, 3}));
    EXPECT_EQ(playback().cachedReadiness.value(midi), (DocumentPlayback::StripReadiness{0, 2}));
    const QStringList named{
        QStringLiteral("NOT READY 2 events in layer1.1 - missing a readable audio file at ") + gone,
        QStringLiteral("NOT READY 2 events in layer2.1 - missing a MIDI destination (the MIDI port chosen in "
                       "Preferences is not there)"),
    };
    EXPECT_EQ(playback().logs()->playbackLog(), named);

    ports.append(QStringLiteral("Synth B"));
    // A port that appears is no edit of the document, so playback has to be told of it.
    playback().noteReadinessSetupChange();
    recount();
    EXPECT_EQ(playback().cachedReadiness.value(midi), (DocumentPlayback::StripReadiness{2, 2}));
    write(gone);
    doc.inspector().checkLinkedFiles();
    recount();
    EXPECT_EQ(playback().cachedReadiness.value(audio), (DocumentPlayback::StripReadiness{3, 3}));
    // Choosing no port is a cause of its own with its own text, so the same two notes are named
    // again. No extra notice is given here: the setter itself has to bring about the new count.
    playback().setMIDIDestinationID(std::nullopt);
    recount();
    EXPECT_EQ(playback().cachedReadiness.value(midi), (DocumentPlayback::StripReadiness{0, 2}));
    // Looks at the lines after the first two. That just one was added shows that becoming ready
    // wrote nothing.
    EXPECT_EQ(playback().logs()->playbackLog().mid(named.size()),
        QStringList{QStringLiteral(
            "NOT READY 2 events in layer2.1 - missing a MIDI destination (no MIDI port is chosen in Preferences)")});
}

TEST_F(ReadinessSelectionAndPreviewTest, SelectionByParameterConditions)
{
    const TesselObjectPtr seq = addRoot(make(QStringLiteral("seq")));
    // The events sit one level below the sequence, so the selection has to look into nested
    // objects.
    const TesselObjectPtr inner = adopt(seq, make(QStringLiteral("inner")));
    const struct
    {
        const char *id;
        // near differs from 440 by 1e-10 and still counts as equal, while off differs by 0.001 and
        // does not.
        double frequency;
        double volume;
    } events[] = {{"near", 440.0000000001, -12}, {"off", 440.001, -6}, {"low", 220, -20}};
    for (const auto &row : events) {
        const TesselObjectPtr event = adopt(inner, make(QString::fromLatin1(row.id)));
        put(event, "frequency", TCValue(row.frequency));
        put(event, "volume", TCValue(row.volume));
        // A truth value and a text, to check at the end that such keys are not offered for
        // conditions.
        put(event, "compatible", TCValue(true));
        put(event, "label", TCValue(QStringLiteral("text")));
    }
    doc.resetObjectIndex();
    // An empty result differs from 0: it says that no selection was made, not that nothing
    // matched.
    EXPECT_EQ(
        playback().selectEventsInActiveLayer({{QStringLiteral("volume"), SelectionComparator::less, 0}}), std::nullopt)
        << "no active layer";
    activate(addStrip(QStringLiteral("Volume"), QStringLiteral("seq")));

    // Runs one condition and returns the ids it selected. They are sorted so that the comparison
    // does not depend on the order in which the selection is kept.
    const auto select = [&](const char *key, SelectionComparator comparator, double threshold) {
        playback().selectEventsInActiveLayer({{QString::fromLatin1(key), comparator, threshold}});
        QStringList ids(doc.strips().selection().begin(), doc.strips().selection().end());
        ids.sort();
        return ids;
    };
    EXPECT_EQ(select("frequency", SelectionComparator::equal, 440), QStringList({"near"}));
    EXPECT_EQ(select("volume", SelectionComparator::greater, -12), QStringList({"off"}));
    // The volume of near lies exactly on the bound, so it is out with greater and in with
    // greaterOrEqual.
    EXPECT_EQ(select("volume", SelectionComparator::greaterOrEqual, -12), QStringList({"near", "off"}));
    // No event here has a pan, and a missing value meets no condition, not even notEqual.
    EXPECT_EQ(select("pan", SelectionComparator::notEqual, 0), QStringList());
    // Both conditions have to hold: low has 220, below 300, and -20, exactly on its bound. The
    // result is the number of events selected.
    EXPECT_EQ(playback().selectEventsInActiveLayer({{QStringLiteral("frequency"), SelectionComparator::less, 300},
                  {QStringLiteral("volume"), SelectionComparator::lessOrEqual, -20}}),
        1);
    EXPECT_EQ(playback().selectEventsInActiveLayer({}), std::nullopt);
    EXPECT_EQ(doc.strips().selection().size(), 1) << "an empty list leaves the selection";

    const QStringList keys = playback().selectableParameterKeysInActiveLayer();
    EXPECT_TRUE(keys.contains(QStringLiteral("frequency")));
    EXPECT_FALSE(keys.contains(QStringLiteral("compatible")));
    EXPECT_FALSE(keys.contains(QStringLiteral("label")));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(ReadinessSelectionAndPreviewTest, PreviewFramesComeFromThePreviewPlayerWhileStopped)
{
    sequence(QStringLiteral("v"), 1);
    addPlayerStrip(QStringLiteral("midi"), QStringLiteral("v"));
    EXPECT_FALSE(playback().previewVideoPlayer);
    // The document has a MIDI strip and no video strip, so the query returns no frames; it matters
    // here because it makes the preview player.
    EXPECT_TRUE(playback().currentVideoFrames(0.2).empty());
    ASSERT_TRUE(playback().previewVideoPlayer) << "made at the first query";
    // No frame was wanted, so none counts as missing from the cache.
    EXPECT_FALSE(playback().currentVideoFramesLackedCache());
}

} // namespace
