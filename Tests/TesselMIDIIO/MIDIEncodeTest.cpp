/*
 * Checks the MIDI writer by comparing its bytes with hand-worked hex, then by feeding its output
 * back through the reader. The hex helper turns spaced text into bytes, and the file comparisons
 * go through toHex(' ') so that a failure prints readable byte pairs. Expected times rest on 480
 * ticks per quarter: at 120 BPM one second is 960 ticks. Round trips allow one tick of error,
 * because starts and ends are rounded to whole ticks.
 */
#include <TesselMIDIIO/TesselMIDIDecode.h>
#include <TesselMIDIIO/TesselMIDIEncode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

TesselMIDIEncodedNote note(qint64 channel, qint64 pitch, qint64 velocity, double start, double duration)
{
    return TesselMIDIEncodedNote{channel, pitch, velocity, start, duration};
}

TEST(MIDIEncode, WorkedExampleByteForByte)
{
    TesselMIDIEncodedTrack track;
    track.notes = {note(0, 60, 100, 0, 0.5)};
    // One track gives format 0, with the tempo inside it. At 120 BPM, 0.5 s is 480 ticks, written
    // as the variable-length pair 83 60 (3 * 128 + 96). The note ends with a note-on of velocity
    // 0, not a note-off status.
    EXPECT_EQ(TesselMIDIEncode::dataForTracks({track}, 120).toHex(' '),
        hex("4D 54 68 64 00 00 00 06 00 00 00 01 01 E0 4D 54 72 6B 00 00 00 17"
            " 00 FF 51 03 07 A1 20 00 C0 00 00 90 3C 64 83 60 90 3C 00 00 FF 2F 00")
            .toHex(' '));
}

TEST(MIDIEncode, LayoutOfNoneOneAndManyTracks)
{
    // With no tracks the file still holds one, 11 bytes long: tempo and end of track.
    EXPECT_EQ(TesselMIDIEncode::dataForTracks({}, 120).toHex(' '),
        hex("4D546864 00000006 0000 0001 01E0 4D54726B 0000000B 00FF5103 07A120 00FF2F00").toHex(' '));
    TesselMIDIEncodedTrack a, b;
    // -1 means no program change, so track a is left with just its end-of-track event, 4 bytes.
    a.program = -1;
    b.program = 5;
    b.channel = 0x13; // only the low four bits
    const QByteArray two = TesselMIDIEncode::dataForTracks({a, b}, 90);
    EXPECT_EQ(two.left(14).toHex(' '), hex("4D546864 00000006 0001 0003 01E0").toHex(' '));
    // Tempo 90 is 666667 microseconds per quarter; the tempo track holds nothing else.
    EXPECT_EQ(two.mid(14).toHex(' '),
        hex("4D54726B 0000000B 00FF5103 0A2C2B 00FF2F00"
            " 4D54726B 00000004 00FF2F00"
            " 4D54726B 00000007 00C305 00FF2F00")
            .toHex(' '));
}

TEST(MIDIEncode, OrderingClampsAndLongNames)
{
    TesselMIDIEncodedTrack track;
    track.program = -1;
    track.notes = {note(1, 200, 0, 0.25, 0), // pitch 127, velocity 1, one tick long
        note(1, 64, 300, -1, 0.25), // starts at 0, ends at 240
        note(1, 64, 50, 0.25, 0.25)};
    track.controls = {{2, TesselMIDIEncodedControl::PitchBend, 0, 20000, 0.25},
        {2, TesselMIDIEncodedControl::ControlChange, 300, -5, 0.25}, {2, 7, 1, 1, 0.25}, // no such kind: not written
        {2, TesselMIDIEncodedControl::ProgramChange, 0, 999, 0}};
    // At tick 240: the note-off, then the controls in order made, then the note-ons.
    EXPECT_EQ(TMEncodeTrackBody(track, false, 120).toHex(' '),
        hex("00 C2 7F 00 91 40 7F 81 70 91 40 00 00 E2 7F 7F 00 B2 7F 00 00 91 7F 01 00 91 40 32"
            " 01 91 7F 00 81 6F 91 40 00 00 FF 2F 00")
            .toHex(' '));

    TesselMIDIEncodedTrack named;
    named.program = -1;
    named.name = QString(200, QLatin1Char('n'));
    // A length above 127 takes two bytes: 81 48 is 1 * 128 + 72 = 200.
    EXPECT_EQ(TMEncodeTrackBody(named, false, 120).left(5).toHex(' '), hex("00 FF 03 81 48").toHex(' '));
    // Here data is cut to its low eight bits, not clamped: 0x1FF and -1 both give FF.
    EXPECT_EQ(TMMakeEvent(3, 1, {0x1FF, -1}).bytes, hex("FF FF"));
}

TEST(MIDIEncode, SlowTempoKeepsTheTempoEventAndTheTicksInAgreement)
{
    for (const double bpm : {2.0, 0.5, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        TesselMIDIEncodedTrack track;
        track.notes = {note(0, 60, 100, 60, 30)};
        const QByteArray file = TesselMIDIEncode::dataForTracks({track}, bpm);
        // Offset 26 skips the 14-byte file header, the 8-byte track header and 00 FF 51 03. Three
        // bytes hold at most 16777215 microseconds per quarter, about 3.58 BPM.
        EXPECT_EQ(file.mid(26, 3).toHex(' '), hex("FF FF FF").toHex(' ')) << bpm; // the slowest tempo event
        auto sequence = TesselMIDIDecode::readSequenceFromBytes(file, nullptr);
        ASSERT_TRUE(sequence);
        ASSERT_EQ(sequence->notes().size(), 1);
        const double tick = 60.0 / (TMSlowestTempoBPM * 480); // seconds per tick
        // Ticks must be counted at the clamped tempo too. Counted at the requested 2 BPM, 60 s
        // would be 960 ticks and read back as about 33.6 s.
        EXPECT_NEAR(sequence->notes()[0].startSeconds(), 60, tick) << bpm;
        EXPECT_NEAR(sequence->notes()[0].durationSeconds(), 30, tick) << bpm;
    }
    EXPECT_EQ(TMEffectiveTempo(3.5), TMSlowestTempoBPM);
    EXPECT_EQ(TMEffectiveTempo(4.0), 4.0);
}

TEST(MIDIEncode, HugeTimesStayInRangeAndAreVisibleBeforeEncoding)
{
    EXPECT_EQ(TMSecondsToTick(std::numeric_limits<double>::infinity(), 120), 0xFFFFFFFFu);
    EXPECT_EQ(TMSecondsToTick(std::numeric_limits<double>::quiet_NaN(), 120), 0u);
    EXPECT_EQ(TMSecondsToTick(-4, 120), 0u);
    EXPECT_EQ(TMSecondsToTick(1e300, 120), 0xFFFFFFFFu);
    EXPECT_EQ(TMSecondsToTick(0.5 / 960, 120), 1u); // halves away from zero

    TesselMIDIEncodedTrack track;
    // The note ends at 3361 s. At 10,000 BPM a second is 80,000 ticks, which makes 268,880,000,
    // just over 0x0FFFFFFF (268,435,455).
    track.notes = {note(0, 60, 100, 56 * 60, 1)};
    // 10,000 BPM for 56 minutes needs more ticks than a delta-time can hold.
    EXPECT_GT(TMLatestTick({track}, 10000), double(0x0FFFFFFF));
    EXPECT_LT(TMLatestTick({track}, 120), double(0x0FFFFFFF));
    track.notes = {note(0, 60, 100, 1e300, 1e300)};
    EXPECT_FALSE(TesselMIDIEncode::dataForTracks({track}, 120).isEmpty());
}

TEST(MIDIEncode, RoundTripThroughTheReader)
{
    QList<TesselMIDIEncodedTrack> tracks(3);
    for (int t = 0; t < 3; ++t) {
        tracks[t].name = QStringLiteral("T%1").arg(t);
        tracks[t].channel = t;
        tracks[t].program = 10 + t;
        for (int i = 0; i < 20; ++i)
            tracks[t].notes.append(note(t, 40 + i + t, 1 + 6 * i, 0.137 * i + t * 0.01, 0.2 + 0.01 * i));
        tracks[t].controls = {{t, TesselMIDIEncodedControl::ControlChange, 7, 90, 0.3},
            {t, TesselMIDIEncodedControl::PitchBend, 0, 1234, 0.7}};
    }
    const double bpm = 97;
    auto sequence = TesselMIDIDecode::readSequenceFromBytes(TesselMIDIEncode::dataForTracks(tracks, bpm), nullptr);
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->header().format(), 1);
    EXPECT_EQ(sequence->header().trackCount(), 4);
    ASSERT_EQ(sequence->tracks().size(), 4);
    EXPECT_FALSE(sequence->tracks()[0].name().has_value());
    EXPECT_EQ(sequence->tracks()[2].name(), QStringLiteral("T1"));
    ASSERT_EQ(sequence->notes().size(), 60);
    const double tick = 60.0 / (bpm * 480);
    for (const TesselMIDIDecodedNote &n : sequence->notes()) {
        // Track 0 holds the tempo, so the index in the list is one less. Each pitch is 40 + i + t,
        // which gives i back whatever order the notes are read in.
        const int t = int(n.trackIndex()) - 1;
        const int i = int(n.pitch()) - 40 - t;
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 20);
        EXPECT_EQ(n.channel(), t);
        EXPECT_EQ(n.velocity(), 1 + 6 * i);
        EXPECT_EQ(n.program(), 10 + t);
        EXPECT_NEAR(n.startSeconds(), 0.137 * i + t * 0.01, tick);
        EXPECT_NEAR(n.durationSeconds(), 0.2 + 0.01 * i, tick);
    }
    // A program change, a controller and a pitch bend in each of three tracks make 9.
    ASSERT_EQ(sequence->controls().size(), 9);
    EXPECT_EQ(sequence->controls()[0].kind(), 2);
    EXPECT_EQ(sequence->controls()[8].kind(), 1);
    EXPECT_EQ(sequence->controls()[8].value(), 1234);
}

} // namespace
