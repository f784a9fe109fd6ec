#include <TesselMIDIIO/TesselMIDIDecode.h>

#include <gtest/gtest.h>

namespace {

QByteArray chunk(const char *type, const QByteArray &body)
{
    QByteArray out(type, 4);
    const auto n = quint32(body.size());
    out.append(char(n >> 24)).append(char((n >> 16) & 0xFF)).append(char((n >> 8) & 0xFF)).append(char(n & 0xFF));
    return out + body;
}

/// A format-1 file at 10 ticks per quarter whose header claims `headerTracks`, with `bodies` as its track chunks.
QByteArray smf(const QList<QByteArray> &bodies, int headerTracks)
{
    const QByteArray header{"\x00\x01\x00\x00\x00\x0A", 6};
    QByteArray out = chunk("MThd", header);
    out[10] = char((headerTracks >> 8) & 0xFF);
    out[11] = char(headerTracks & 0xFF);
    for (const QByteArray &body : bodies)
        out += chunk("MTrk", body);
    return out;
}

/// A note of `length` ticks after `deltaTicks`, both below 128.
QByteArray note(int deltaTicks, int pitch, int length)
{
    const char bytes[] = {char(deltaTicks), '\x90', char(pitch), 64, char(length), '\x80', char(pitch), 0};
    return QByteArray(bytes, sizeof bytes);
}

const QByteArray endOfTrack{"\x00\xFF\x2F\x00", 4};

} // namespace

TEST(MIDIDecodeOrder, TrackIndicesBeyondTheHeaderFieldStillOrderAfterTheStart)
{
    // More track chunks than the header's 16-bit count can say: track 65536's note at tick 0 must
    // come before track 0's note at tick 1, whatever the pitches.
    constexpr int trackCount = 65537;
    QList<QByteArray> bodies;
    bodies.reserve(trackCount);
    bodies.append(note(1, 0, 5) + endOfTrack);
    for (int t = 1; t < trackCount; ++t)
        bodies.append(note(0, 60, 5) + endOfTrack);
    const auto sequence = TesselMIDIDecode::readSequenceFromBytes(smf(bodies, 0xFFFF), nullptr);
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->tracks().size(), trackCount);
    const auto &notes = sequence->notes();
    ASSERT_EQ(notes.size(), trackCount);
    for (qsizetype i = 0; i + 1 < notes.size(); ++i) {
        ASSERT_EQ(notes[i].trackIndex(), i + 1) << i;
        ASSERT_EQ(notes[i].startSeconds(), 0.0) << i;
    }
    EXPECT_EQ(notes.back().trackIndex(), 0);
    EXPECT_DOUBLE_EQ(notes.back().startSeconds(), 0.05);
    EXPECT_DOUBLE_EQ(notes.back().durationSeconds(), 0.25);
}

TEST(MIDIDecodeOrder, NotesOfOneStartTrackChannelAndPitchKeepReadingOrder)
{
    // Two notes on one key from the same tick, released first-in-first-out, and one never released:
    // equal sort keys keep the order in which the notes were completed.
    const QByteArray body = QByteArray{"\x00\x90\x3C\x10"
                                       "\x00\x90\x3C\x20"
                                       "\x00\x90\x3C\x30"
                                       "\x05\x80\x3C\x00"
                                       "\x05\x80\x3C\x00",
                                20}
        + endOfTrack;
    const auto sequence = TesselMIDIDecode::readSequenceFromBytes(smf({body}, 1), nullptr);
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->notes().size(), 3);
    const qint64 velocities[] = {0x10, 0x20, 0x30};
    const double durations[] = {0.25, 0.5, 0.5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sequence->notes()[i].velocity(), velocities[i]) << i;
        EXPECT_DOUBLE_EQ(sequence->notes()[i].durationSeconds(), durations[i]) << i;
    }
}
