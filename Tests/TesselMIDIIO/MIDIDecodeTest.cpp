/*
 * Builds small MIDI files byte by byte and checks what the decoder makes of them: the error code
 * and message of each refusal, and the notes, names, controls and times of files it accepts. The
 * helpers nest, with bytes() making raw data, track() wrapping a body in a chunk and smf() putting
 * a header before the tracks. Most cases decode from memory; those about special or oversized
 * files go through a path in a temporary folder. Many use 10 ticks per quarter, so that at the
 * default tempo a tick is 0.05 s and expected times can be worked out by hand.
 */
#include <TesselMIDIIO/TesselMIDIDecode.h>

#include "TesselTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QtCore/QFile>

#include <initializer_list>

namespace {

// Takes ints so that values above 0x7F can be listed without a narrowing error, and keeps the low
// eight bits of each.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(static_cast<unsigned char>(v)));
    return out;
}

// `format`, `tracks` and `length` are written as one low byte each, so they have to stay below
// 256. The division fills two bytes: 0xE728 becomes E7 28.
QByteArray header(int format, int tracks, int division, int length = 6)
{
    QByteArray out = bytes({'M', 'T', 'h', 'd', 0, 0, 0, length, 0, format, 0, tracks, division >> 8, division & 0xFF});
    // Pads the body up to a declared length above 6: a length of 8 adds two zero bytes. At 6 or
    // less nothing is added.
    out.append(QByteArray(length - 6 > 0 ? length - 6 : 0, '\0'));
    return out;
}

// The length is written big-endian from the body's real size, so a chunk built here doesn't
// overrun. Cases that need a wrong length spell out their chunk by hand.
QByteArray track(const QByteArray &body, const char *type = "MTrk")
{
    QByteArray out(type, 4);
    const auto n = quint32(body.size());
    out.append(bytes({int(n >> 24), int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF)}));
    return out + body;
}

// The header's track count is the number of bodies. No end-of-track event is added, so that a body
// can break off in the middle of an event.
QByteArray smf(std::initializer_list<QByteArray> bodies, int division = 480, int format = 1)
{
    QByteArray out = header(format, int(bodies.size()), division);
    for (const QByteArray &body : bodies)
        out += track(body);
    return out;
}

const QByteArray endOfTrack = bytes({0x00, 0xFF, 0x2F, 0x00});

TEST(MIDIDecode, EveryRefusalHasItsCodeAndMessage)
{
    struct Case
    {
        long long code;
        QByteArray file;
        const char16_t *message;
    };
    // Each file is sound up to the fault it is meant to show, so that no other check answers
    // first. The first is 13 bytes, one short of a full header; replace(7, …) changes the low byte
    // of the header length, to 5, below the required 6, or to 64, past the end of a 14-byte file.
    // In the last two, 268435455 ticks at 16.777215 s each come to about 4.5036e9 s.
    const Case cases[] = {
        {2, header(0, 0, 480).left(13), u"too short to be a MIDI file"},
        {3, QByteArray("XThd") + header(0, 0, 480).mid(4),
            u"missing \"MThd\" header chunk \u2014 not a Standard MIDI File"},
        {4, header(0, 0, 480).replace(7, 1, "\x05"), u"MThd header chunk is too short"},
        {5, header(0, 0, 480).replace(7, 1, "\x40"), u"MThd header chunk overruns the file"},
        {6, header(3, 0, 480), u"unrecognized MIDI format 3 (must be 0, 1, or 2)"},
        {7, header(0, 0, 480) + "MTrk", u"a chunk header near the end of the file is truncated"},
        {8, header(0, 1, 480) + bytes({'M', 'T', 'r', 'k', 0, 0, 0, 9, 0, 0xFF, 0x2F, 0}),
            u"a chunk's declared length overruns the file"},
        {9, smf({endOfTrack}, 0x8000),
            u"SMPTE-style timing division isn't supported \u2014 only ticks-per-quarter-note"},
        {9, smf({endOfTrack}, 0xE728),
            u"SMPTE-style timing division isn't supported \u2014 only ticks-per-quarter-note"},
        {19, smf({endOfTrack}, 0), u"division is zero \u2014 can't convert ticks to time"},
        {10, smf({bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00})}),
            u"a track's delta-time is malformed or runs past its own chunk"},
        {10, smf({bytes({0x81})}), u"a track's delta-time is malformed or runs past its own chunk"},
        {11, smf({bytes({0x00})}), u"a track ends mid-event (missing a status byte)"},
        {12, smf({bytes({0x00, 0x3C, 0x40})}), u"a track's first event relies on running status with none set yet"},
        {13, smf({bytes({0x00, 0xFF})}), u"a meta-event is missing its own type byte"},
        {14, smf({bytes({0x00, 0xFF, 0x03})}), u"a meta-event's own length is malformed"},
        {15, smf({bytes({0x00, 0xFF, 0x03, 0x05, 0x41})}), u"a meta-event's own payload overruns its track"},
        {16, smf({bytes({0x00, 0xF0, 0x80})}), u"a SysEx event's own length is malformed"},
        {17, smf({bytes({0x00, 0xF0, 0x05, 0x01})}), u"a SysEx event's own payload overruns its track"},
        {18, smf({bytes({0x00, 0x90, 0x3C})}), u"a channel event's own data bytes run past its track"},
        {18, smf({bytes({0x00, 0xC0})}), u"a channel event's own data bytes run past its track"},
        // The slowest tempo at one tick per quarter: the largest delta-time lands past 4.5e9 s.
        {22,
            smf({bytes({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}) + endOfTrack,
                    bytes({0x00, 0x90, 60, 64, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0}) + endOfTrack},
                1),
            u"track 2 has an event at 4.5036e+09 s, beyond the 1e+09 s a document can hold"},
        {22,
            smf({bytes({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 7, 100}) + endOfTrack},
                1),
            u"track 1 has an event at 4.5036e+09 s, beyond the 1e+09 s a document can hold"},
    };
    for (const Case &c : cases) {
        // Fresh for each case, so that a code left by the one before can't pass for this one's.
        TesselError error;
        EXPECT_FALSE(TesselMIDIDecode::readSequenceFromBytes(c.file, &error)) << c.code;
        EXPECT_EQ(error.domain(), QStringLiteral("TesselMIDIIOErrorDomain"));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.message(), QString::fromUtf16(c.message)) << c.code;
        // A null error out-pointer refuses all the same.
        EXPECT_FALSE(TesselMIDIDecode::readSequenceFromBytes(c.file, nullptr));
    }
}

TEST(MIDIDecode, FilesThatAreMissingSpecialOrHugeAreRefusedWithoutReading)
{
    TesselTest::TemporaryFolder folder;
    TesselError error;
    EXPECT_FALSE(TesselMIDIDecode::readSequenceAtPath(folder.filePath("absent.mid"), &error));
    EXPECT_EQ(error.code(), 1);
    // Only the beginning is compared, since the text continues after the dash.
    EXPECT_TRUE(error.message().startsWith(
        QString::fromUtf16(u"file not reachable (is the volume it's on connected?) \u2014 ")));

    // Opening a pipe that has no writer blocks a plain reader, and /dev/zero has no end, so the
    // decoder has to refuse both by their file type before it reads. A folder gets the same code.
    const QString fifo = folder.filePath("pipe.mid");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {fifo, folder.path(), QStringLiteral("/dev/zero")}) {
        // Cleared so that the code 20 of the previous path can't satisfy this one.
        error = {};
        EXPECT_FALSE(TesselMIDIDecode::readSequenceAtPath(path, &error)) << path.toStdString();
        EXPECT_EQ(error.code(), 20) << path.toStdString();
        EXPECT_EQ(error.message(), QStringLiteral("not a regular file"));
    }

    // Begins with a valid file and is one byte over the limit, so its size is the one thing to
    // refuse.
    const QString huge = folder.filePath("huge.mid");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(smf({endOfTrack}));
        ASSERT_TRUE(file.resize(TMMaximumFileBytes + 1)); // sparse: nothing is written
    }
    error = {};
    EXPECT_FALSE(TesselMIDIDecode::readSequenceAtPath(huge, &error));
    EXPECT_EQ(error.code(), 21);
    EXPECT_EQ(error.message(), QString::fromUtf16(u"larger than 256 MiB \u2014 too large to read"));
    // The header reader keeps to the same limit, though the header itself is only a few bytes.
    EXPECT_FALSE(TesselMIDIDecode::readHeaderAtPath(huge, &error));
    EXPECT_EQ(error.code(), 21);
}

TEST(MIDIDecode, HeaderEdgesAndChunkLists)
{
    // Fourteen bytes, no tracks: an empty sequence.
    auto empty = TesselMIDIDecode::readSequenceFromBytes(header(0, 0, 480), nullptr);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->tracks().isEmpty());
    EXPECT_TRUE(empty->notes().isEmpty());

    // A longer header is skipped; the track count is the written one; any chunk type is carried.
    QByteArray file = header(1, 7, 96, 8) + track(bytes({1, 2}), "XFIH") + track(endOfTrack);
    QStringList types;
    QList<TMChunkRange> ranges;
    qint64 format = -1, count = -1, division = -1;
    ASSERT_TRUE(TMValidateBytes(file, &format, &count, &division, &types, &ranges, nullptr));
    EXPECT_EQ(format, 1);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(division, 96);
    EXPECT_EQ(types, QStringList({"XFIH", "MTrk"}));
    // Offset and length of each chunk's body. The header chunk takes 8 + 8 = 16 bytes and the next
    // chunk header 8, so the first body starts at 24; it ends at 26, and another 8 bytes lead to
    // 34.
    EXPECT_EQ(ranges, QList<TMChunkRange>({{24, 2}, {34, 4}}));
    auto sequence = TesselMIDIDecode::readSequenceFromBytes(file, nullptr);
    ASSERT_TRUE(sequence);
    // The written count of 7 is passed on as it stands, while the decoded tracks are those really
    // found.
    EXPECT_EQ(sequence->header().trackCount(), 7);
    ASSERT_EQ(sequence->tracks().size(), 1);
    // Indices count MTrk chunks alone: this is the file's second chunk after the header, but track
    // 0.
    EXPECT_EQ(sequence->tracks()[0].index(), 0);

    TesselTest::TemporaryFolder folder;
    auto read = TesselMIDIDecode::readHeaderAtPath(folder.write("h.mid", header(2, 3, 0x8000)), nullptr);
    ASSERT_TRUE(read); // the header read does not judge the division
    EXPECT_EQ(read->division(), 0x8000);
}

TEST(MIDIDecode, NotesRunningStatusProgramsAndNames)
{
    // In ticks: key 60 goes down at 0 and again at 10, is released at 20 and at 30, and each
    // release takes the older note, so both last 20 ticks. Key 62 starts at 30 and is closed by
    // the track's end at 50.
    const QByteArray first = bytes({0x00, 0xFF, 0x03, 0x00, // an empty name does not count
        0x00, 0xFF, 0x03, 0x05, 'A', 0xE9, 0x00, 'x', 0x01, // Latin-1, cut at the NUL
        0x00, 0xFF, 0x03, 0x02, 'Z', 'Z', // later names are ignored
        0x00, 0xC3, 0x07, // program 7 on channel 3, this track only
        0x00, 0x93, 60, 100, // note-on
        0x0A, 60, 90, // running status: a second note-on, same key
        0x00, 0xF0, 0x01, 0xF7, // SysEx keeps running status
        0x00, 0xFF, 0x01, 0x01, 'm', // so does a meta event
        0x0A, 60, 0, // velocity 0 closes the oldest
        0x00, 0x83, 61, 0, // note-off with nothing open: ignored
        0x0A, 0x83, 60, 0x40, // the second closes at 30
        0x00, 0x93, 62, 1, // left open: ends with the track
        0x00, 0xE3, 0x00, 0x40, // bend of 8192
        0x00, 0xB3, 7, 99, // control change
        0x00, 0xA3, 1, 2, // pressures are skipped
        0x00, 0xD3, 5, 0x14, 0xFF, 0x2F, 0x00});
    // Uses channel 3 as well, but has no program change. Its note must come out with program -1,
    // not with the 7 of the first track.
    const QByteArray second = bytes({0x00, 0xFF, 0x03, 0x03, 0xE2, 0x82, 0xAC, // UTF-8 euro sign
        0x00, 0x93, 64, 50, 0x0A, 0x83, 64, 0, 0x00, 0xFF, 0x2F, 0x00});
    auto sequence = TesselMIDIDecode::readSequenceFromBytes(smf({first, second}, 10), nullptr);
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->tracks().size(), 2);
    // E9 followed by a NUL isn't valid UTF-8, so the name is read as Latin-1. The second track's
    // three bytes are valid UTF-8 and give one character.
    EXPECT_EQ(sequence->tracks()[0].name(), QString::fromUtf16(u"A\u00e9"));
    EXPECT_EQ(sequence->tracks()[1].name(), QString::fromUtf16(u"\u20ac"));

    struct Expected
    {
        qint64 track, channel, pitch, velocity, program;
        double start, duration;
    };
    // 10 ticks per quarter at 120: one tick is 0.05 s.
    const Expected expected[] = {{0, 3, 60, 100, 7, 0.0, 1.0}, {1, 3, 64, 50, -1, 0.0, 0.5},
        {0, 3, 60, 90, 7, 0.5, 1.0}, {0, 3, 62, 1, 7, 1.5, 1.0}};
    // Notes are ordered by start across tracks, and the two at 0.0 by track index.
    ASSERT_EQ(sequence->notes().size(), 4);
    for (int i = 0; i < 4; ++i) {
        const TesselMIDIDecodedNote &n = sequence->notes()[i];
        EXPECT_EQ(n.trackIndex(), expected[i].track) << i;
        EXPECT_EQ(n.channel(), expected[i].channel) << i;
        EXPECT_EQ(n.pitch(), expected[i].pitch) << i;
        EXPECT_EQ(n.velocity(), expected[i].velocity) << i;
        EXPECT_EQ(n.program(), expected[i].program) << i;
        EXPECT_DOUBLE_EQ(n.startSeconds(), expected[i].start) << i;
        EXPECT_DOUBLE_EQ(n.durationSeconds(), expected[i].duration) << i;
    }
    // Kind 2 is a program change, 1 a pitch bend and 0 a control change; the controller is -1 for
    // a program. The bend's low seven bits come first, so 00 40 is 0x40 * 128 = 8192.
    ASSERT_EQ(sequence->controls().size(), 3);
    EXPECT_EQ(sequence->controls()[0].kind(), 2);
    EXPECT_EQ(sequence->controls()[0].value(), 7);
    EXPECT_EQ(sequence->controls()[0].controller(), -1);
    EXPECT_EQ(sequence->controls()[1].kind(), 1);
    EXPECT_EQ(sequence->controls()[1].value(), 8192);
    EXPECT_EQ(sequence->controls()[2].kind(), 0);
    EXPECT_EQ(sequence->controls()[2].controller(), 7);
    EXPECT_EQ(sequence->controls()[2].value(), 99);
}

TEST(MIDIDecode, OneTempoMapServesEveryTrack)
{
    // Track 1 sets two tempos at tick 0 (the last wins) and one at tick 20; track 0 holds the notes.
    const QByteArray notes
        = bytes({0x00, 0x90, 60, 64, 0x14, 0x80, 60, 0, 0x00, 0x90, 62, 64, 0x0A, 0x80, 62, 0, 0x00, 0xFF, 0x2F, 0x00});
    const QByteArray tempos = bytes({0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, // 250000
        0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, // 1000000 wins
        0x14, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // 500000 at tick 20
        0x00, 0xFF, 0x2F, 0x00});
    // Format 2 is run too, to show that the tempo track governs the note track there just as in
    // format 1.
    for (const int format : {1, 2}) {
        auto sequence = TesselMIDIDecode::readSequenceFromBytes(smf({notes, tempos}, 10, format), nullptr);
        ASSERT_TRUE(sequence);
        ASSERT_EQ(sequence->notes().size(), 2);
        // 20 ticks are two quarters of 1 s. The second note begins exactly where the tempo
        // changes, so its 10 ticks take 0.5 s.
        EXPECT_DOUBLE_EQ(sequence->notes()[0].durationSeconds(), 2.0);
        EXPECT_DOUBLE_EQ(sequence->notes()[1].startSeconds(), 2.0);
        EXPECT_DOUBLE_EQ(sequence->notes()[1].durationSeconds(), 0.5);
    }
    const auto map = TMBuildTempoMap({{0, 250000}, {0, 1000000}, {20, 500000}}, 10);
    // The two entries at tick 0 collapse into one, holding the later value.
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].microsPerQuarter, 1000000u);
    // Twenty ticks at 1 s per quarter make 2.0, and the remaining five at 0.5 s per quarter add
    // 0.25.
    EXPECT_DOUBLE_EQ(TMTicksToSeconds(25, map, 10), 2.25);
}

TEST(MIDIDecode, MalformedDataBytesKeepSevenBitsAndVelocitiesClip)
{
    // 0x84 and 0x80 as velocities clip to 127, as mido's reader with clipping gives them; masked,
    // the second would have been a note-off.
    const QByteArray body = bytes({0x00, 0x99, 0xDC, 0x84, 0x0A, 0x89, 0xDC, 0x00, 0x00, 0x99, 0x30, 0x80, 0x0A, 0x89,
        0x30, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    auto sequence = TesselMIDIDecode::readSequenceFromBytes(smf({body}, 10, 0), nullptr);
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->notes().size(), 2);
    // Pitches lose their high bit, 0xDC & 0x7F being 0x5C, where velocities clip. The note-off
    // carries the same 0xDC and must be masked alike to close the note.
    EXPECT_EQ(sequence->notes()[0].pitch(), 0x5C);
    EXPECT_EQ(sequence->notes()[0].velocity(), 127);
    EXPECT_EQ(sequence->notes()[1].pitch(), 0x30);
    EXPECT_EQ(sequence->notes()[1].velocity(), 127);
    EXPECT_DOUBLE_EQ(sequence->notes()[1].startSeconds(), 0.5);
    EXPECT_DOUBLE_EQ(sequence->notes()[1].durationSeconds(), 0.5);
}

TEST(MIDIDecode, TickSumsWrapAsUnsigned)
{
    // Seventeen maximal delta-times take the tick past 2^32; it wraps to 0x0FFFFFEF.
    QByteArray body = bytes({0x00, 0x90, 60, 64});
    // Empty text events carry the delta-times, since they move the tick without touching the open
    // note. FF FF FF 7F is the largest four-byte delta, 0x0FFFFFFF.
    for (int i = 0; i < 17; ++i)
        body += bytes({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
    body += bytes({0x00, 0x80, 60, 0}) + endOfTrack;
    auto sequence = TesselMIDIDecode::readSequenceFromBytes(smf({body}, 480, 0), nullptr);
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->notes().size(), 1);
    // 17 * 0x0FFFFFFF is 0x10FFFFFEF, of which the low 32 bits remain. That is about 279620 s,
    // well inside the limit that raises code 22.
    EXPECT_DOUBLE_EQ(sequence->notes()[0].durationSeconds(), double(0x0FFFFFEF) / 480 * 0.5);
}

} // namespace
