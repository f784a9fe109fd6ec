/*
 * Exports sequences with ExportMIDIFile and checks the written bytes, mostly by decoding them with
 * TesselMIDIDecode and, where it matters how others hear the file, with midicsv, mido or LilyPond.
 * Most tests build a source with sequence() or object(), pass it to exportMIDI() and compare
 * notes, controls, tracks and messages with values worked out by hand. The round-trip tests start
 * from MIDI bytes instead, import them with Midi2Seq and expect the export to give the same music
 * back. Unless a tempo is passed, times are reckoned at 120 BPM and 480 ticks per quarter, 960
 * ticks a second.
 */
#include "InterchangeTestSupport.h"

#include <TesselMIDIIO/TesselMIDIDecode.h>
#include <TesselMIDIIO/TesselMIDIEncode.h>

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TesselUserDefaults.h>

#include <TesselTestSupport.h>

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace TesselInterchangeTest;

namespace {

// What one export left behind. An empty file means that nothing was written; decoded is then
// unset, as it also is when the decoder rejects the bytes, so tests assert on it before reading
// notes.
struct Exported
{
    std::shared_ptr<TesselRecordingFunctionContext> context = std::make_shared<TesselRecordingFunctionContext>();
    QByteArray file;
    std::optional<TesselMIDIDecodedSequence> decoded;
};

Exported exportMIDI(const TesselObjectPtr &source, std::initializer_list<std::pair<QString, TCValue>> parameters = {})
{
    // The folder belongs to this call, so the file is read into memory before returning. Tests
    // that need it on disk again write the bytes to a folder of their own.
    TesselTest::TemporaryFolder folder;
    Exported exported;
    exported.context->outputFile = folder.filePath("out.mid");
    run("ExportMIDIFile", exported.context, parameters, source);
    QFile file(*exported.context->outputFile);
    if (file.open(QIODevice::ReadOnly))
        exported.file = file.readAll();
    // The decoder's error is not passed on; a failure shows only as an unset decoded.
    TesselError error;
    if (!exported.file.isEmpty()) {
        exported.decoded = TesselMIDIDecode::readSequenceFromBytes(exported.file, &error);
        // Every file written must also be one the independent decoder accepts.
        if (TesselTest::hasProgram("midicsv")) {
            const TesselTest::ProgramResult csv = TesselTest::runProgram("midicsv", {*exported.context->outputFile});
            EXPECT_TRUE(csv.succeeded() && !csv.standardOutput.contains("Error")) << csv.describe();
        }
    }
    return exported;
}

TesselObjectPtr sequence(const QString &name, std::initializer_list<TCDictionary> events)
{
    const TesselObjectPtr seq = object({{"name", name}});
    for (const TCDictionary &values : events) {
        const TesselObjectPtr child = object(values);
        // Setting a frequency also stores the model's own note number; drop it so that the export
        // derives the note from the frequency, as it must for documents that store frequencies only.
        if (values.find(u"frequency") && !values.find(u"pitch"))
            child->removeObjectForKey("pitch");
        seq->addSubObject(child, false);
    }
    // The sequence is updated once, after the last child has been added.
    seq->update();
    return seq;
}

// mido's reading of a file as a player hears it: every track merged in time, each note with the
// program its channel has at its note-on, note-offs closing the oldest open note of their key or,
// with "lifo", the newest.
const char *const midoMergedNotes = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
lifo = len(sys.argv) > 2 and sys.argv[2] == 'lifo'
t = 0.0
program = {}
opened = {}
out = []
for m in f:
    t += m.time
    if m.type == 'program_change':
        program[m.channel] = m.program
    elif m.type == 'note_on' and m.velocity > 0:
        opened.setdefault((m.channel, m.note), []).append((t, m.velocity, program.get(m.channel, -1)))
    elif m.type in ('note_on', 'note_off') and opened.get((m.channel, m.note)):
        start, velocity, p = opened[(m.channel, m.note)].pop(-1 if lifo else 0)
        out.append((m.channel, m.note, round(start, 4), round(t - start, 4), velocity, p))
for n in sorted(out):
    print('%d %d %.4f %.4f %d %d' % n)
)";

/// A track event: its delta-time as a variable-length quantity, then its bytes.
QByteArray ev(quint32 delta, std::initializer_list<int> values)
{
    // The quantity is built from its last byte backwards: the lowest seven bits go in with the top
    // bit clear, and each higher group is put in front with the top bit set. 100 stays the single
    // byte 64, while 480 becomes 83 60 and 960 becomes 87 40.
    QByteArray out(1, char(delta & 0x7F));
    while (delta >>= 7)
        out.prepend(char(0x80 | (delta & 0x7F)));
    return out + bytes(values);
}

/// The lines of midoMergedNotes for the file at `path`, or for `bytes` written to a file of its own.
QStringList midoNotes(const QByteArray &bytes, const QString &path = {}, const QString &pairing = "fifo")
{
    TesselTest::TemporaryFolder folder;
    // A given path wins and the bytes are then ignored.
    const QString file = path.isEmpty() ? folder.write("peer.mid", bytes) : path;
    // Each line reads channel, note, start, duration, velocity and program, with seconds to four
    // decimals and -1 where the channel has no program yet. Lines are sorted by channel, then
    // note, then start, not by time.
    const TesselTest::ProgramResult peer = TesselTest::runPython(midoMergedNotes, {file, pairing});
    EXPECT_TRUE(peer.succeeded()) << peer.describe();
    return QString::fromUtf8(peer.standardOutput).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(TesselExportMIDIFile, FlatSequenceIsOneNamedTrackOfFormatZero)
{
    // The half-way pitch 60.5 rounds up to 61, and 452 Hz, about 47 cents above A4, rounds down to
    // 69. The third event has neither pitch nor frequency and is left out, which leaves two notes.
    const Exported exported = exportMIDI(sequence("melody",
        {{{"start", 0.0}, {"duration", 0.5}, {"pitch", 60.5}},
            {{"start", 0.5}, {"duration", 0.5}, {"frequency", 452.0}}, {{"start", 1.0}, {"duration", 1.0}}}));
    ASSERT_TRUE(exported.decoded) << exported.context->log.join("\n").toStdString();
    EXPECT_EQ(exported.decoded->header().format(), 0);
    ASSERT_EQ(exported.decoded->tracks().size(), 1);
    EXPECT_EQ(exported.decoded->tracks()[0].name(), QStringLiteral("melody"));
    ASSERT_EQ(exported.decoded->notes().size(), 2);
    EXPECT_EQ(exported.decoded->notes()[0].pitch(), 61);
    EXPECT_EQ(exported.decoded->notes()[1].pitch(), 69);
    // The notice names the file without its folder, so the text does not depend on where the
    // temporary folder is.
    EXPECT_EQ(exported.context->notices, QStringList{"Exported to out.mid"});
}

TEST(TesselExportMIDIFile, SubSequencesAreTracksTimedFromTheirOwnStartAndLooseLeavesGetTheLast)
{
    // The channel is set on the outermost object only, and the notes of both sub-sequences and of
    // the loose event must take it from there.
    const TesselObjectPtr source = object({{"name", "piece"}, {"midiChannel", 3}});
    const TesselObjectPtr first = sequence("untitled", {{{"start", 0.0}, {"duration", 1.0}, {"pitch", 60}}});
    const TesselObjectPtr second = sequence("strings", {{{"start", 0.0}, {"duration", 1.0}, {"pitch", 62}}});
    // The second sub-sequence begins at 2 s, yet its note is expected at 0 in the file, because a
    // track is timed from its own sequence's start.
    second->setValueForKey(2.0, "start");
    source->addSubObject(first, false);
    source->addSubObject(second, false);
    source->addSubObject(object({{"start", 1.0}, {"duration", 1.0}, {"pitch", 64}}), false);
    source->update();
    const Exported exported = exportMIDI(source);
    ASSERT_TRUE(exported.decoded);
    EXPECT_EQ(exported.decoded->header().format(), 1);
    // One track without a name comes first, then one for each of the two sub-sequences and a last
    // one for the loose event.
    EXPECT_EQ(exported.decoded->header().trackCount(), 4);
    QStringList names;
    for (const TesselMIDIDecodedTrack &track : exported.decoded->tracks())
        names << track.name().value_or(QString());
    // The name "untitled" is replaced by the track's number, and the loose events' track, having
    // no sequence to name it, is numbered too.
    EXPECT_EQ(names, QStringList({"", "Track 1", "strings", "Track 3"}));
    for (const TesselMIDIDecodedNote &note : exported.decoded->notes()) {
        EXPECT_EQ(note.channel(), 3);
        // The loose event, pitch 64, keeps its 1 s, measured from the start of the whole piece.
        EXPECT_NEAR(note.startSeconds(), note.pitch() == 64 ? 1.0 : 0.0, 1e-9) << note.pitch();
    }
}

TEST(TesselExportMIDIFile, VelocitiesPitchesAndControlValues)
{
    // 440 Hz brought down nine semitones by repeated division lands a hair under C4.
    double c4 = 440;
    // Cutting off the fraction would turn this value into note 59; the export has to round it to
    // 60.
    for (int i = 0; i < 9; ++i)
        c4 /= std::pow(2.0, 1.0 / 12);
    // Volumes run from -80 for velocity 1 to 0 for velocity 127, with -40 at 64, and a missing
    // volume gives 127. Bend values run from -1 to 1, so 0 is the centre, 8192, and -1 is 0. The
    // controller value 300 is held to 127. A "cc" event without ctlId becomes a note if it has a
    // pitch, here 44, and is dropped if it has none.
    const TesselObjectPtr source = sequence("s",
        {{{"start", 0.0}, {"duration", 1.0}, {"pitch", 40}, {"volume", 0.0}},
            {{"start", 0.0}, {"duration", 1.0}, {"pitch", 41}, {"volume", -80.0}},
            {{"start", 0.0}, {"duration", 1.0}, {"pitch", 42}, {"volume", -40.0}},
            {{"start", 0.0}, {"duration", 1.0}, {"pitch", 43}}, {{"start", 0.0}, {"duration", 1.0}, {"frequency", c4}},
            {{"start", 1.0}, {"midiMessage", "pb"}, {"ctlValue", 0.0}},
            {{"start", 1.0}, {"midiMessage", "pb"}, {"ctlValue", -1.0}},
            {{"start", 1.0}, {"midiMessage", "cc"}, {"ctlId", 7}, {"ctlValue", 300}},
            {{"start", 1.0}, {"midiMessage", "cc"}, {"ctlValue", 5}, {"pitch", 44}},
            {{"start", 1.0}, {"midiMessage", "cc"}, {"ctlValue", 5}}});
    // Names the key from which the control events' values are read.
    source->setValueForKey("ctlValue", "midiValueSource");
    const Exported exported = exportMIDI(source);
    ASSERT_TRUE(exported.decoded);
    std::vector<std::pair<qint64, qint64>> notes;
    for (const TesselMIDIDecodedNote &note : exported.decoded->notes())
        notes.emplace_back(note.pitch(), note.velocity());
    EXPECT_EQ(
        notes, (std::vector<std::pair<qint64, qint64>>{{40, 127}, {41, 1}, {42, 64}, {43, 127}, {60, 127}, {44, 127}}));
    std::vector<std::tuple<qint64, qint64, qint64>> controls;
    for (const TesselMIDIDecodedControl &control : exported.decoded->controls())
        controls.emplace_back(control.kind(), control.controller(), control.value());
    // Each entry is kind, controller and value. Kind 1 is a pitch bend, which has no controller
    // number and shows -1, and kind 0 is a control change.
    EXPECT_EQ(controls, (std::vector<std::tuple<qint64, qint64, qint64>>{{1, -1, 8192}, {1, -1, 0}, {0, 7, 127}}));
}

TEST(TesselExportMIDIFile, TempoIsHeldExactlyAndOverlongFilesAreRefused)
{
    const TesselObjectPtr source = sequence("s",
        {{{"start", 0.0}, {"duration", 1.0}, {"pitch", 60}}, {{"start", 90.0}, {"duration", 30.0}, {"pitch", 62}}});
    // 0 stands for no tempo and is replaced by 120. 0.5 BPM is too slow for a tempo event, whose
    // three bytes hold at most 16,777,215 microseconds per quarter, about 3.58 BPM.
    for (double tempo : {2.0, 0.0, 0.5}) {
        const Exported exported = exportMIDI(source, {{"tempo", tempo}});
        ASSERT_TRUE(exported.decoded) << tempo;
        ASSERT_EQ(exported.decoded->notes().size(), 2);
        // Below the slowest tempo event the file runs at that tempo, ticks included.
        const double tick = 60.0 / TMEffectiveTempo(tempo > 0 ? tempo : 120) / 480;
        // A start is rounded to a tick once, so it is off by half a tick at most. A duration
        // depends on two rounded ends and may be off by a whole one.
        EXPECT_NEAR(exported.decoded->notes()[1].startSeconds(), 90.0, tick / 2) << tempo;
        EXPECT_NEAR(exported.decoded->notes()[1].durationSeconds(), 30.0, tick) << tempo;
    }
    // A tempo of 0 writes 120 BPM: 500,000 microseconds per quarter.
    EXPECT_TRUE(exportMIDI(source, {{"tempo", 0.0}}).file.contains(bytes({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})));

    // 10,000 BPM for about 56 minutes needs ticks past 0x0FFFFFFF.
    const TesselObjectPtr longOne = sequence("s", {{{"start", 3360.0}, {"duration", 1.0}, {"pitch", 60}}});
    // 3360 s at 10000 BPM and 480 ticks per quarter is tick 268,800,000, just past the limit of
    // 268,435,455. At 9000 BPM even the note's end, at 3361 s, comes to 241,992,000 and fits.
    const Exported refused = exportMIDI(longOne, {{"tempo", 10000.0}});
    // The refusal must leave no file behind, not even a partial one.
    EXPECT_TRUE(refused.file.isEmpty());
    ASSERT_EQ(refused.context->errors.size(), 1);
    EXPECT_TRUE(refused.context->errors[0].startsWith("ExportMIDIFile: at a tempo of 10000 BPM"))
        << refused.context->errors[0].toStdString();
    EXPECT_TRUE(exportMIDI(longOne, {{"tempo", 9000.0}}).decoded);
}

TEST(TesselExportMIDIFile, NothingToExportCancelledAndUnwritable)
{
    const auto noEvents = std::make_shared<TesselRecordingFunctionContext>();
    // The only event has a time but neither pitch nor frequency. No output file is preset, as the
    // error is expected without one.
    run("ExportMIDIFile", noEvents, {}, sequence("s", {{{"start", 0.0}, {"duration", 1.0}}}));
    EXPECT_EQ(noEvents->errors,
        QStringList{"ExportMIDIFile: no pitched events (with a \"pitch\" or \"frequency\" value) or MIDI controller "
                    "events to export"});
    const TesselObjectPtr pitched = sequence("s", {{{"start", 0.0}, {"duration", 1.0}, {"pitch", 60}}});
    // No answer at all and an answer with an empty path both count as a cancelled save, which ends
    // without a notice or an error.
    for (const std::optional<QString> &answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const auto context = std::make_shared<TesselRecordingFunctionContext>();
        context->outputFile = answer;
        run("ExportMIDIFile", context, {}, pitched);
        EXPECT_TRUE(context->log.isEmpty()) << context->log.join("\n").toStdString();
    }
    const auto unwritable = std::make_shared<TesselRecordingFunctionContext>();
    unwritable->outputFile = "/nonexistent-folder/out.mid";
    run("ExportMIDIFile", unwritable, {}, pitched);
    ASSERT_EQ(unwritable->errors.size(), 1);
    // Only the beginning is compared, since the reason that follows may differ from system to
    // system.
    EXPECT_TRUE(unwritable->errors[0].startsWith("ExportMIDIFile: could not save — "));
}

TEST(TesselExportMIDIFile, ImportThenExportGivesBackNotesChannelsProgramsAndControls)
{
    const QByteArray tempo = ev(0, {0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}); // 100 BPM
    // At 96 ticks per quarter and 100 BPM a tick lasts 6.25 ms. The two notes overlap, from tick 0
    // to 233 and from 100 to 533, with the pedal controller between them at 150. The bend at the
    // end, bytes 00 50, is 0x50 * 128 = 10240, off centre, so that losing its value would show.
    const QByteArray piano = ev(0, {0xFF, 0x03, 0x05, 'P', 'i', 'a', 'n', 'o'}) + ev(0, {0xC0, 4})
        + ev(0, {0x90, 60, 100}) + ev(100, {0x90, 64, 37}) + ev(50, {0xB0, 64, 127}) + ev(83, {0x80, 60, 0})
        + ev(300, {0x80, 64, 0}) + ev(0, {0xE0, 0x00, 0x50});
    // The program change comes at tick 7, so the track does not start with a note. The last note
    // has the lowest velocity, 1, and lasts a single tick.
    const QByteArray bass = ev(7, {0xC5, 33}) + ev(0, {0x95, 36, 127}) + ev(960, {0x85, 36, 0}) + ev(0, {0x95, 43, 1})
        + ev(1, {0x85, 43, 0});
    TesselTest::TemporaryFolder folder;
    const QString path = folder.write("round.mid", smf(1, 96, {tempo, piano, bass}));
    TesselError error;
    // Source file and export pass through the same decoder, so the comparison is between what the
    // two files say and not between their bytes.
    const std::optional<TesselMIDIDecodedSequence> original = TesselMIDIDecode::readSequenceAtPath(path, &error);
    ASSERT_TRUE(original);

    const auto importContext = std::make_shared<TesselRecordingFunctionContext>();
    const TesselObjectPtr imported = run("Midi2Seq", importContext, {}, fileObject("MIDIFile", path));
    ASSERT_TRUE(imported);
    const Exported exported = exportMIDI(imported, {{"tempo", 100.0}});
    ASSERT_TRUE(exported.decoded);

    // The export's tick at 100 BPM is 1.25 ms, five to each tick of the source, which makes one
    // tick a tight tolerance.
    const double tick = 60.0 / 100 / 480;
    ASSERT_EQ(exported.decoded->notes().size(), original->notes().size());
    for (qsizetype i = 0; i < original->notes().size(); ++i) {
        const TesselMIDIDecodedNote &a = original->notes()[i];
        const TesselMIDIDecodedNote &b = exported.decoded->notes()[i];
        EXPECT_EQ(b.pitch(), a.pitch()) << i;
        EXPECT_EQ(b.channel(), a.channel()) << i;
        EXPECT_EQ(b.velocity(), a.velocity()) << i;
        EXPECT_EQ(b.program(), a.program()) << i;
        EXPECT_NEAR(b.startSeconds(), a.startSeconds(), tick) << i;
        EXPECT_NEAR(b.durationSeconds(), a.durationSeconds(), tick) << i;
    }
    ASSERT_EQ(exported.decoded->controls().size(), original->controls().size());
    for (qsizetype i = 0; i < original->controls().size(); ++i) {
        const TesselMIDIDecodedControl &a = original->controls()[i];
        const TesselMIDIDecodedControl &b = exported.decoded->controls()[i];
        EXPECT_EQ(std::tuple(b.kind(), b.controller(), b.channel()), std::tuple(a.kind(), a.controller(), a.channel()));
        // A bend passes through a real number between -1 and 1 on its way and may come back one
        // step off; other controls must match exactly.
        EXPECT_NEAR(double(b.value()), double(a.value()), a.kind() == 1 ? 1 : 0) << i;
        EXPECT_NEAR(b.startSeconds(), a.startSeconds(), tick) << i;
    }
    // Index 1, because the tempo has the first track to itself.
    EXPECT_EQ(exported.decoded->tracks()[1].name(), QStringLiteral("Piano"));
}

TEST(TesselExportMIDIFile, MidicsvReadsTheWrittenEventsAsExpected)
{
    if (!TesselTest::hasProgram("midicsv"))
        GTEST_SKIP() << "midicsv is not installed";
    // The single sub-sequence is expected as the only track of a format 0 file, named after itself
    // and not after the object around it.
    const TesselObjectPtr source = object({{"name", "peer"}, {"midiValueSource", "ctlValue"}});
    // Channel and program are set on the sub-sequence below and must reach its events. The note
    // without duration must still sound, and the controller is listed last although it comes
    // before the second note.
    const TesselObjectPtr voice = sequence("voice",
        {{{"start", 0.0}, {"duration", 0.5}, {"pitch", 60}, {"volume", -40.0}},
            {{"start", 0.5}, {"duration", 0.0}, {"pitch", 62}},
            {{"start", 0.25}, {"midiMessage", "cc"}, {"ctlId", 10}, {"ctlValue", 64}}});
    voice->setValueForKey(2, "midiChannel");
    voice->setValueForKey(5, "midiProgram");
    source->addSubObject(voice, false);
    source->update();
    const Exported exported = exportMIDI(source);
    ASSERT_FALSE(exported.file.isEmpty());
    TesselTest::TemporaryFolder folder;
    const QString path = folder.write("peer.mid", exported.file);
    const TesselTest::ProgramResult csv = TesselTest::runProgram("midicsv", {path});
    ASSERT_TRUE(csv.succeeded()) << csv.describe();
    // At 960 ticks a second, 0.25 s is tick 240 and 0.5 s is 480. Note-offs are written as
    // note-ons of velocity 0, and at tick 480 the old note is released before the new one is
    // struck. The note without duration is held for one tick, to 481. A failed assertion makes the
    // script exit with an error, which the test then reports together with the listing.
    const char *script = R"(
import sys
rows = [[f.strip() for f in line.split(',')] for line in sys.stdin.read().splitlines() if line.strip()]
events = [(int(r[0]), int(r[1]), r[2], r[3:]) for r in rows]
header = [e for e in events if e[2] == 'Header'][0]
assert header[3] == ['0', '1', '480'], header
got = [(e[1], e[2], e[3]) for e in events if e[0] == 1 and e[2] not in ('Start_track', 'End_track')]
want = [
    (0, 'Title_t', ['"voice"']),
    (0, 'Tempo', ['500000']),
    (0, 'Program_c', ['2', '5']),
    (0, 'Note_on_c', ['2', '60', '64']),
    (240, 'Control_c', ['2', '10', '64']),
    (480, 'Note_on_c', ['2', '60', '0']),
    (480, 'Note_on_c', ['2', '62', '127']),
    (481, 'Note_on_c', ['2', '62', '0']),
]
assert got == want, got
)";
    const TesselTest::ProgramResult check = TesselTest::runPython(script, {}, csv.standardOutput);
    EXPECT_TRUE(check.succeeded()) << check.describe() << csv.standardOutput.toStdString();
}

TEST(TesselExportMIDIFile, PreferencesScaleVelocitiesAndProgramChangeEventsReplaceTheTrackProgram)
{
    // The preferences go to a file in this folder, so the user's own stay untouched and cannot
    // influence the result.
    TesselTest::TemporaryFolder folder;
    const auto store = TesselUserDefaults::redirectStandardToSuite(folder.filePath("defaults.plist"));
    store->setReal("pref.midiVelocityFloorDB", -60);
    store->setReal("pref.midiVelocityCeilingDB", -10);
    // With a floor of -60 and a ceiling of -10, a volume of -35 lies in the middle and gives
    // velocity 1 + 126 / 2 = 64. -5 is above the ceiling and is held to 127.
    const TesselObjectPtr source = sequence("s",
        {{{"start", 0.0}, {"duration", 1.0}, {"pitch", 60}, {"volume", -35.0}},
            {{"start", 0.0}, {"duration", 1.0}, {"pitch", 61}, {"volume", -5.0}},
            {{"start", 0.5}, {"midiMessage", "pc"}, {"ctlValue", 9}}});
    source->setValueForKey(5, "midiProgram");
    source->setValueForKey("ctlValue", "midiValueSource");
    const Exported exported = exportMIDI(source);
    // The redirection is undone before the first assertion, since a failing ASSERT returns at once
    // and would leave later tests with these preferences.
    TesselUserDefaults::setStandard(nullptr);
    ASSERT_TRUE(exported.decoded);
    ASSERT_EQ(exported.decoded->notes().size(), 2);
    EXPECT_EQ(exported.decoded->notes()[0].velocity(), 64);
    EXPECT_EQ(exported.decoded->notes()[1].velocity(), 127);
    // Only the event's program change is written: the notes before it have no program.
    EXPECT_EQ(exported.decoded->notes()[0].program(), -1);
    // Kind 2 is a program change. It carries the event's 9, and the sequence's midiProgram of 5
    // shows up nowhere.
    ASSERT_EQ(exported.decoded->controls().size(), 1);
    EXPECT_EQ(exported.decoded->controls()[0].kind(), 2);
    EXPECT_EQ(exported.decoded->controls()[0].value(), 9);
}

TEST(TesselExportMIDIFile, ARoundTripKeepsTheProgramOfEveryChannelAtEveryNote)
{
    // The strings set programs on channel 0; the melody shares that channel and sets none, the bass
    // has a channel to itself and no program at all. A player plays the melody with the strings'
    // programs, and so must it after Midi2Seq and ExportMIDIFile.
    const QByteArray tempo = ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    // Channel 0 has program 48 from the start and changes to 52 at tick 480, half a second in.
    const QByteArray strings = ev(0, {0xFF, 0x03, 0x07, 'S', 't', 'r', 'i', 'n', 'g', 's'}) + ev(0, {0xC0, 48})
        + ev(0, {0x90, 60, 90}) + ev(480, {0x80, 60, 0}) + ev(0, {0xC0, 52}) + ev(0, {0x90, 64, 80})
        + ev(480, {0x80, 64, 0});
    // The first note starts under program 48 and sounds on past the change. The second starts at
    // tick 720 and must therefore play with 52, although its own track never names a program.
    const QByteArray melody = ev(0, {0xFF, 0x03, 0x06, 'M', 'e', 'l', 'o', 'd', 'y'}) + ev(0, {0x90, 72, 100})
        + ev(720, {0x80, 72, 0}) + ev(0, {0x90, 74, 70}) + ev(240, {0x80, 74, 0});
    const QByteArray bass = ev(0, {0x91, 36, 110}) + ev(960, {0x81, 36, 0});
    TesselTest::TemporaryFolder folder;
    const QString path = folder.write("programs.mid", smf(1, 480, {tempo, strings, melody, bass}));
    const QStringList original = midoNotes({}, path);
    ASSERT_EQ(original.size(), 5);
    // Channel 0, note 74, from 0.75 s for 0.25 s at velocity 70 with program 52: this makes sure
    // that the source file itself poses the problem before the export is judged by it.
    EXPECT_TRUE(original.contains("0 74 0.7500 0.2500 70 52")) << original.join('\n').toStdString();

    const auto importContext = std::make_shared<TesselRecordingFunctionContext>();
    const TesselObjectPtr imported = run("Midi2Seq", importContext, {}, fileObject("MIDIFile", path));
    ASSERT_TRUE(imported);
    // 120 BPM is the source file's tempo of 500,000 microseconds per quarter, so the times fall on
    // the same ticks and the lines can be compared as text.
    const Exported exported = exportMIDI(imported, {{"tempo", 120.0}});
    ASSERT_FALSE(exported.file.isEmpty()) << exported.context->log.join("\n").toStdString();
    EXPECT_EQ(midoNotes(exported.file), original);
}

TEST(TesselExportMIDIFile, AFrequencyWithinACentOfATemperedPitchWritesThatPitch)
{
    const double cent = std::pow(2.0, 1.0 / 1200);
    // B4 is tried exactly and 0.9 cent to either side, and C4 0.9 cent sharp. The others are A4, B
    // flat 4 and A0 at their usual rounded frequencies.
    const std::vector<std::pair<double, int>> cases{{493.883, 71}, {493.883 * std::pow(cent, 0.9), 71},
        {493.883 / std::pow(cent, 0.9), 71}, {261.6256 * std::pow(cent, 0.9), 60}, {440.0, 69}, {466.1638, 70},
        {27.5, 21}};
    const TesselObjectPtr source = object({{"name", "tuned"}});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case starts at its own index in seconds. The notes come back ordered by pitch, and
        // sorting them by start restores the order of the cases.
        const TesselObjectPtr child = object({{"start", double(i)}, {"duration", 0.5}, {"frequency", cases[i].first}});
        child->removeObjectForKey("pitch");
        source->addSubObject(child, false);
    }
    source->update();
    const Exported exported = exportMIDI(source);
    const QStringList peer = midoNotes(exported.file);
    ASSERT_EQ(peer.size(), qsizetype(cases.size()));
    QList<std::pair<double, int>> read;
    for (const QString &line : peer)
        read.append({line.split(' ')[2].toDouble(), line.split(' ')[1].toInt()});
    std::sort(read.begin(), read.end());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(read[qsizetype(i)].second, cases[i].second) << cases[i].first << " Hz";
}

TEST(TesselExportMIDIFile, OverlappingNotesOfOneKeyAreStruckAgainAndHeldToTheLatestEnd)
{
    // (start, duration, pitch, channel) of each event; mido's notes as (channel, pitch, start,
    // duration). A note sounding when the next of its key starts ends there; the new one holds to
    // the latest end; notes of one start are struck a tick (1/960 s at 120 BPM) apart.
    struct Note
    {
        double start, duration;
        int pitch, channel;
    };
    // In the three-way case the first note is cut at 1 by the second, which takes over its end at
    // 3. That one is cut in turn at 2.5, after 1.5 s, and the third holds for the remaining 0.5 s
    // although it asked for only 0.25. With equal starts, a tick of 1/960 s prints as 0.0010 and
    // leaves 1.9990 of the 2 s, whichever event is listed first.
    const std::vector<std::tuple<const char *, std::vector<Note>, QStringList>> cases = {
        {"partial overlap", {{0, 2, 60, 0}, {1, 2, 60, 0}}, {"0 60 0.0000 1.0000", "0 60 1.0000 2.0000"}},
        {"containment", {{0, 4, 60, 0}, {1, 1, 60, 0}}, {"0 60 0.0000 1.0000", "0 60 1.0000 3.0000"}},
        {"equal starts", {{0, 1, 60, 0}, {0, 2, 60, 0}}, {"0 60 0.0000 0.0010", "0 60 0.0010 1.9990"}},
        {"equal starts, longer first", {{0, 2, 60, 0}, {0, 1, 60, 0}}, {"0 60 0.0000 0.0010", "0 60 0.0010 1.9990"}},
        {"three-way overlap", {{0, 3, 60, 0}, {1, 1, 60, 0}, {2.5, 0.25, 60, 0}},
            {"0 60 0.0000 1.0000", "0 60 1.0000 1.5000", "0 60 2.5000 0.5000"}},
        {"one ending where the next starts", {{0, 1, 60, 0}, {1, 1, 60, 0}}, {"0 60 0.0000 1.0000", "0 60 1.0000 1.0000"}},
        {"different channels and pitches untouched", {{0, 2, 60, 0}, {1, 0.5, 60, 1}, {0.5, 1, 64, 0}},
            {"0 60 0.0000 2.0000", "0 64 0.5000 1.0000", "1 60 1.0000 0.5000"}},
    };
    for (const auto &[name, notes, expected] : cases) {
        const TesselObjectPtr seq = object({{"name", QStringLiteral("voices")}});
        for (const Note &note : notes)
            seq->addSubObject(object({{"start", note.start}, {"duration", note.duration}, {"pitch", note.pitch},
                                  {"midiChannel", note.channel}}),
                false);
        seq->update();
        const Exported exported = exportMIDI(seq);
        ASSERT_FALSE(exported.file.isEmpty()) << name;
        // Each note-off closes the one open note of its key: the oldest and the newest are the same.
        const QStringList oldest = midoNotes(exported.file, {}, "fifo");
        EXPECT_EQ(oldest, midoNotes(exported.file, {}, "lifo")) << name;
        QStringList read;
        // Keeps channel, pitch, start and duration and drops velocity and program, which these
        // cases do not set.
        for (const QString &line : oldest)
            read.append(line.section(' ', 0, 3));
        EXPECT_EQ(read, expected) << name;
    }
}

TEST(TesselExportMIDIFile, LilyPondReadsEveryNoteOfAKeyStruckAgainAndItsLatestEnd)
{
    // Both programs are needed: midi2ly turns the file into a score, and lilypond renders that
    // score.
    if (!TesselTest::hasProgram("midi2ly") || !TesselTest::hasProgram("lilypond"))
        GTEST_SKIP() << "lilypond is not installed";
    // Partial overlap on C, two Ds of one start, two Es inside a third.
    const Exported exported = exportMIDI(sequence("voices",
        {{{"start", 0.0}, {"duration", 2.0}, {"pitch", 60}}, {{"start", 1.0}, {"duration", 2.0}, {"pitch", 60}},
            {{"start", 0.0}, {"duration", 1.0}, {"pitch", 62}}, {{"start", 0.0}, {"duration", 2.0}, {"pitch", 62}},
            {{"start", 0.0}, {"duration", 3.0}, {"pitch", 64}}, {{"start", 1.0}, {"duration", 0.5}, {"pitch", 64}},
            {{"start", 2.0}, {"duration", 0.5}, {"pitch", 64}}}));
    ASSERT_FALSE(exported.file.isEmpty());
    TesselTest::TemporaryFolder folder;
    const QString mid = folder.write("voices.mid", exported.file);
    const auto read = TesselTest::runProgram("midi2ly", {"-o", folder.filePath("voices.ly"), mid}, {}, 120000);
    // Later steps read the files these programs write, so a failure has to end the test here.
    ASSERT_TRUE(read.succeeded()) << read.describe();
    // What lilypond read, played back through its own MIDI output and read by mido: the strikes of
    // each key and when it is let go.
    const auto rendered = TesselTest::runProgram("lilypond",
        {"--loglevel=ERROR", "-dno-print-pages", "-o", "back", folder.filePath("voices.ly")}, {}, 120000,
        folder.path());
    ASSERT_TRUE(rendered.succeeded()) << rendered.describe();
    // Each release overwrites the one before, so the last one of a key remains. One decimal is
    // enough to tell the ends apart and hides the single-tick shifts between notes of one start.
    const auto peer = TesselTest::runPython(R"(
import sys, mido
t, strikes, released = 0.0, {}, {}
for m in mido.MidiFile(sys.argv[1]):
    t += m.time
    if m.type == 'note_on' and m.velocity > 0:
        strikes[m.note] = strikes.get(m.note, 0) + 1
    elif m.type in ('note_on', 'note_off'):
        released[m.note] = t
for note in sorted(strikes):
    print('%d %d %.1f' % (note, strikes[note], released[note]))
)",
        {folder.filePath("back.midi")});
    ASSERT_TRUE(peer.succeeded()) << peer.describe();
    // The C from 0 to 2 and again from 1 to 3 has two strikes and ends at 3. The two Ds end with
    // the longer one at 2. The long E is struck again at 1 and 2, making three strikes, and still
    // lasts until 3.
    EXPECT_EQ(QString::fromUtf8(peer.standardOutput).split('\n', Qt::SkipEmptyParts),
        QStringList({"60 2 3.0", "62 2 2.0", "64 3 3.0"}));
}
