/*
 * Runs Midi2Seq and FilterMidi on small inputs and inspects the object trees they return. For
 * Midi2Seq, events built by ev() are joined into tracks, wrapped by smf(), written to disk by
 * import() and run with a recording context, so a test sees the result together with its errors
 * and log. FilterMidi needs no file: its test builds the source objects in memory and hands them
 * to run() directly.
 */
#include "InterchangeTestSupport.h"

#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TesselUserDefaults.h>

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

using namespace TesselInterchangeTest;

namespace {

// Encodes a MIDI variable-length quantity: seven bits per byte, most significant group first, with
// the high bit set on every byte but the last. The last byte is made first and the others go in
// front: 480 gives 0x60, then 480 >> 7 = 3 is prepended as 0x83. Zero still yields one byte.
QByteArray vlq(quint32 v)
{
    QByteArray out(1, char(v & 0x7F));
    while (v >>= 7)
        out.prepend(char(0x80 | (v & 0x7F)));
    return out;
}

QByteArray ev(quint32 delta, std::initializer_list<int> values)
{
    return vlq(delta) + bytes(values);
}

// A set-tempo meta event: 0x07A120 is 500000 microseconds per quarter, so at 480 ticks per quarter
// 240 ticks last 0.25 s. The tests expect no child object for this track.
const QByteArray kTempoTrack = ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});

struct Imported
{
    std::shared_ptr<TesselRecordingFunctionContext> context = std::make_shared<TesselRecordingFunctionContext>();
    TesselObjectPtr result;
};

Imported import(const QByteArray &file, std::initializer_list<std::pair<QString, TCValue>> parameters = {})
{
    // Static, so imports share one folder and the counter keeps a later file from overwriting an
    // earlier one.
    static TesselTest::TemporaryFolder folder;
    static int counter = 0;
    const QString path = folder.write(QStringLiteral("in%1.mid").arg(++counter), file);
    Imported imported;
    imported.result = run("Midi2Seq", imported.context, parameters, fileObject("MIDIFile", path));
    return imported;
}

} // namespace

TEST(TesselMidi2Seq, OneTrackOnOneChannelIsFlatWithTheChannelHoistedAndVelocitiesMapped)
{
    QByteArray notes;
    // In MIDI a note-on with velocity 0 ends the note, so each pass adds one 240-tick note and the
    // next starts where it ended. Status 0x92 addresses zero-based channel 2.
    for (int velocity : {1, 127, 64, 72})
        notes += ev(0, {0x92, 60, velocity}) + ev(240, {0x92, 60, 0});
    const Imported imported = import(smf(1, 480, {kTempoTrack, notes}));
    ASSERT_TRUE(imported.result) << imported.context->errors.join("\n").toStdString();
    const TesselObjectPtr &result = imported.result;
    EXPECT_EQ(TesselValueText(result->valueForKey("name")), "song_Seq");
    EXPECT_EQ(result->valueForKey("midiChannel"), TCValue(2));
    EXPECT_TRUE(result->valueForKey("midiProgram").isNull());
    EXPECT_TRUE(result->valueForKey("midiValueSource").isNull());
    ASSERT_EQ(result->subObjectsCount(), 4u);
    // Velocities 1 to 127 map linearly onto -80 to 0 dB: 64 gives -80 + 63 / 126 * 80 = -40, and
    // 72 gives about -34.9, which still counts as mp.
    const struct
    {
        double volume;
        const char *dynamic;
        double start;
    } expected[] = {{-80, "ppp", 0}, {0, "fff", 0.25}, {-40, "mp", 0.5}, {-80 + 71.0 / 126 * 80, "mp", 0.75}};
    for (std::size_t i = 0; i < 4; ++i) {
        const TesselObjectPtr &leaf = result->subObjects()[i];
        EXPECT_TRUE(leaf->subObjects().empty());
        EXPECT_NEAR(TOReadReal(leaf->valueForKey("volume")), expected[i].volume, 1e-9) << i;
        EXPECT_EQ(TesselValueText(leaf->valueForKey("dynExpr")), expected[i].dynamic) << i;
        EXPECT_NEAR(TOReadReal(leaf->valueForKey("start")), expected[i].start, 1e-9) << i;
        EXPECT_NEAR(TOReadReal(leaf->valueForKey("duration")), 0.25, 1e-9) << i;
        EXPECT_EQ(leaf->valueForKey("pitch"), TCValue(60));
        EXPECT_FALSE(leaf->hasValueForKey("midiChannel")) << i;
        EXPECT_FALSE(leaf->hasValueForKey("midiProgram")) << i;
    }
}

TEST(TesselMidi2Seq, SplitChannelsKeepTheirOwnAndTheResultGetsNone)
{
    // Notes alternate between channels 0 and 1, so no single channel could stand on the result for
    // them.
    QByteArray notes;
    for (int i = 0; i < 10; ++i)
        notes += ev(0, {0x90 | (i % 2), 60 + i, 100}) + ev(10, {0x80 | (i % 2), 60 + i, 0});
    const Imported imported = import(smf(0, 480, {notes}));
    ASSERT_TRUE(imported.result);
    EXPECT_FALSE(imported.result->hasValueForKey("midiChannel"));
    ASSERT_EQ(imported.result->subObjectsCount(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(imported.result->subObjects()[i]->valueForKey("midiChannel"), TCValue(qint64(i % 2))) << i;
}

TEST(TesselMidi2Seq, TracksBecomeChildrenInOrderOfFirstEventWithControlsFirst)
{
    // This track comes first in the file but its first note starts at tick 480, after the other
    // track's events at tick 0. Children follow that first event, while their names keep the file
    // position, counting the tempo track as 1.
    const QByteArray later = ev(480, {0x90, 64, 100}) + ev(240, {0x80, 64, 0});
    // Pitch bend data comes low seven bits first: 0x00, 0x40 is 0x40 << 7 = 8192, the centre,
    // imported as 0. The raw ends 0 and 16383 must become exactly -1 and 1, which no single linear
    // scale does.
    const QByteArray earlier = ev(0, {0xC1, 5}) + ev(0, {0xE1, 0x00, 0x40}) + ev(0, {0x91, 67, 100})
        + ev(240, {0x81, 67, 0}) + ev(0, {0xE1, 0x00, 0x00}) + ev(0, {0xE1, 0x7F, 0x7F}) + ev(0, {0xB1, 7, 99});
    const Imported imported = import(smf(1, 480, {kTempoTrack, later, earlier}));
    ASSERT_TRUE(imported.result);
    const TesselObjectPtr &result = imported.result;
    EXPECT_EQ(TesselValueText(result->valueForKey("midiValueSource")), "ctlValue");
    ASSERT_EQ(result->subObjectsCount(), 2u);
    const TesselObjectPtr first = result->subObjects()[0];
    const TesselObjectPtr second = result->subObjects()[1];
    EXPECT_EQ(TesselValueText(first->valueForKey("name")), "Track 3");
    EXPECT_EQ(TesselValueText(second->valueForKey("name")), "Track 2");
    // The nearest value may also come from an ancestor, so these checks do not fix where the
    // channel and program are stored.
    EXPECT_EQ(TOReadInteger(first->nearestValueForKey("midiChannel")), 1);
    EXPECT_EQ(TOReadInteger(second->nearestValueForKey("midiChannel")), 0);
    EXPECT_EQ(TOReadInteger(first->nearestValueForKey("midiProgram")), 5);

    // At one start the controls come before the note.
    QStringList kinds;
    std::vector<double> values;
    for (const TesselObjectPtr &leaf : first->subObjects()) {
        const TCValue message = leaf->valueForKey("midiMessage");
        kinds << (message.isNull() ? QStringLiteral("note") : message.text());
        if (!message.isNull())
            values.push_back(TOReadReal(leaf->valueForKey("ctlValue")));
    }
    EXPECT_EQ(kinds, QStringList({"pc", "pb", "note", "pb", "pb", "cc"}));
    EXPECT_EQ(values, (std::vector<double>{5, 0, -1, 1, 99}));
    EXPECT_EQ(first->subObjects().back()->valueForKey("ctlId"), TCValue(7));
    EXPECT_FALSE(first->subObjects()[1]->hasValueForKey("ctlId"));

    const Imported notesOnly = import(
        smf(1, 480, {kTempoTrack, later, earlier}), {{"importCC", false}, {"importPB", false}, {"importPC", false}});
    ASSERT_TRUE(notesOnly.result);
    EXPECT_FALSE(notesOnly.result->hasValueForKey("midiValueSource"));
    EXPECT_EQ(notesOnly.result->subObjects()[0]->subObjectsCount(), 1u);
}

TEST(TesselMidi2Seq, RefusalsNameTheirCause)
{
    const QByteArray controlsOnly = smf(0, 480, {ev(0, {0xB0, 1, 2})});
    // The refusal names what was asked for: only notes when the three control imports are off,
    // controller messages too when they are on. For the malformed header just the function prefix
    // is compared, leaving the reason open.
    const struct
    {
        QByteArray file;
        bool switchesOff;
        const char *error;
    } cases[] = {
        {controlsOnly, true, "Midi2Seq: this MIDI file has no notes to import"},
        {smf(0, 480, {QByteArray()}), false, "Midi2Seq: this MIDI file has no notes or controller messages to import"},
        {QByteArray("MThx"), false, "Midi2Seq: "},
    };
    for (const auto &c : cases) {
        const Imported imported = c.switchesOff
            ? import(c.file, {{"importCC", false}, {"importPB", false}, {"importPC", false}})
            : import(c.file);
        EXPECT_FALSE(imported.result);
        ASSERT_EQ(imported.context->errors.size(), 1);
        EXPECT_TRUE(imported.context->errors[0].startsWith(QString::fromUtf8(c.error)))
            << imported.context->errors[0].toStdString();
        EXPECT_EQ(imported.context->log.filter("progress").isEmpty(), false);
    }
    const auto context = std::make_shared<TesselRecordingFunctionContext>();
    EXPECT_FALSE(run("Midi2Seq", context, {}, fileObject("MIDIFile", "")));
    EXPECT_EQ(context->errors, QStringList{"Midi2Seq: the source MIDI file has no path"});
}

TEST(TesselMidi2Seq, VelocityScaleFollowsThePreferencesAndFallsBackWhenUnusable)
{
    TesselTest::TemporaryFolder folder;
    // Redirects the standard defaults to a file in the test's folder, so the preferences set below
    // are not written to the user's own.
    const auto store = TesselUserDefaults::redirectStandardToSuite(folder.filePath("defaults.plist"));
    const QByteArray file
        = smf(0, 480, {ev(0, {0x90, 60, 1}) + ev(0, {0x90, 62, 127}) + ev(9, {0x90, 60, 0}) + ev(0, {0x90, 62, 0})});
    // A scale is used only if its floor lies below its ceiling. A floor of 0 with a ceiling of
    // -10, or both at -10, falls back to -80 to 0 dB. Velocities 1 and 127 hit the ends of the
    // scale, so the volumes can be compared exactly.
    const struct
    {
        double floor, ceiling, low, high;
    } cases[] = {{-60, -10, -60, -10}, {0, -10, -80, 0}, {-10, -10, -80, 0}};
    for (const auto &c : cases) {
        store->setReal("pref.midiVelocityFloorDB", c.floor);
        store->setReal("pref.midiVelocityCeilingDB", c.ceiling);
        const Imported imported = import(file);
        ASSERT_TRUE(imported.result);
        EXPECT_EQ(TesselChildReals(imported.result, "volume"), (std::vector<double>{c.low, c.high})) << c.floor;
    }
    TesselUserDefaults::setStandard(nullptr);
}

TEST(TesselFilterMidi, KeepsWantedKindsByNearestMessageAsCopies)
{
    const TesselObjectPtr source = object({{"name", "src"}});
    // The empty string stands for a note, which has no midiMessage at all. There is no switch for
    // osc among the cases, so it must survive each of them.
    for (const char *message : {"", "cc", "osc", "pc", "pb"}) {
        const TesselObjectPtr child = object({{"start", 0.0}});
        if (*message)
            child->setValueForKey(message, "midiMessage");
        source->addSubObject(child, false);
    }
    const auto kinds = [](const TesselObjectPtr &result) {
        QStringList out;
        for (const TesselObjectPtr &child : result->subObjects())
            out << TesselValueText(child->nearestValueForKey("midiMessage"));
        return out;
    };
    const struct
    {
        const char *key;
        QStringList kept;
    } cases[] = {
        {"keepNotes", {"cc", "osc", "pc", "pb"}},
        {"keepCC", {"", "osc", "pc", "pb"}},
        {"keepPB", {"", "cc", "osc", "pc"}},
        {"keepPC", {"", "cc", "osc", "pb"}},
    };
    for (const auto &c : cases) {
        const auto context = std::make_shared<TesselRecordingFunctionContext>();
        const TesselObjectPtr result = run("FilterMidi", context, {{c.key, false}}, source);
        ASSERT_TRUE(result);
        EXPECT_EQ(kinds(result), c.kept) << c.key;
        EXPECT_EQ(TesselValueText(result->valueForKey("name")), "src_FltrMidi");
        // With keepNotes off the first kept child corresponds to source child 1, so differing
        // pointers show that the filter returns copies.
        EXPECT_NE(result->subObjects()[0].get(), source->subObjects()[1].get());
    }

    // The message is found on an ancestor too; an empty result is no error.
    const TesselObjectPtr bends = object({{"midiMessage", "pb"}});
    bends->addSubObject(object(), false);
    const auto context = std::make_shared<TesselRecordingFunctionContext>();
    const TesselObjectPtr empty = run("FilterMidi", context, {{"keepPB", false}}, bends);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->subObjectsCount(), 0u);
    EXPECT_TRUE(context->errors.isEmpty());

    const auto missing = std::make_shared<TesselRecordingFunctionContext>();
    EXPECT_FALSE(run("FilterMidi", missing, {}, nullptr));
    EXPECT_EQ(missing->errors, QStringList{"FilterMidi: needs a source"});
}
