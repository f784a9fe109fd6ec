// Real peers: csvmidi builds files from the CSV fixtures and mido gives its own reading of them;
// midicsv decodes what the writer makes.
#include <TesselMIDIIO/TesselMIDIDecode.h>
#include <TesselMIDIIO/TesselMIDIEncode.h>

#include "MidoTempoMap.h"
#include "TesselTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

namespace {

// Notes in mido's reading: one map of tempos from every track, note-offs closing the oldest note.
const QString midoNotes = QString::fromLatin1(TesselTest::midoTempoMapPython) + QStringLiteral(R"(out = []
for i, t in enumerate(f.tracks):
    tick = 0
    opened = {}
    for m in t:
        tick += m.time
        if m.type == 'note_on' and m.velocity > 0:
            opened.setdefault((m.channel, m.note), []).append((tick, m.velocity))
        elif m.type in ('note_on', 'note_off') and opened.get((m.channel, m.note)):
            start, vel = opened[(m.channel, m.note)].pop(0)
            out.append((i, m.channel, m.note, vel, sec(start), sec(tick) - sec(start)))
for n in sorted(out):
    print('%d %d %d %d %.9f %.9f' % n)
)");

// Gives the reader's notes as the same text lines that the Python script prints: track, channel,
// pitch, velocity, then start and duration with nine decimals. Both sides sort on the numbers
// before formatting, so the order in which either reader reports its notes makes no difference.
QStringList ourNotes(const TesselMIDIDecodedSequence &sequence)
{
    QList<std::tuple<qint64, qint64, qint64, qint64, double, double>> rows;
    for (const TesselMIDIDecodedNote &n : sequence.notes())
        rows.append({n.trackIndex(), n.channel(), n.pitch(), n.velocity(), n.startSeconds(), n.durationSeconds()});
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (const auto &[t, c, p, v, s, d] : rows)
        lines.append(QString::asprintf("%lld %lld %lld %lld %.9f %.9f", t, c, p, v, s, d));
    return lines;
}

TEST(MIDIPeers, CsvmidiFilesReadAsMidoReadsThem)
{
    if (!TesselTest::hasProgram("csvmidi"))
        GTEST_SKIP() << "csvmidi is not installed";
    // The folder must outlive the loop: the direct checks below reopen format0.mid and format1.mid
    // from it.
    TesselTest::TemporaryFolder folder;
    for (const char *name : {"format0", "format1", "format2"}) {
        const QString csv = QStringLiteral(TESSEL_MIDI_FIXTURES_DIR "/%1.csv").arg(name);
        const QString mid = folder.filePath(QStringLiteral("%1.mid").arg(name));
        const auto built = TesselTest::runProgram("csvmidi", {csv, mid});
        ASSERT_TRUE(built.succeeded()) << built.describe();
        TesselError error;
        auto sequence = TesselMIDIDecode::readSequenceAtPath(mid, &error);
        ASSERT_TRUE(sequence) << error.description().toStdString();
        const auto peer = TesselTest::runPython(midoNotes, {mid});
        ASSERT_TRUE(peer.succeeded()) << peer.describe();
        // The printed text ends in a newline, which would add an empty last string without
        // SkipEmptyParts.
        const QStringList expected = QString::fromUtf8(peer.standardOutput).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(ourNotes(*sequence), expected) << name;
        // Two empty lists compare equal, so a fixture that yields no notes has to fail here.
        EXPECT_FALSE(expected.isEmpty());
    }
    // What the fixtures are there for, checked directly.
    auto format0 = TesselMIDIDecode::readSequenceAtPath(folder.filePath("format0.mid"), nullptr);
    ASSERT_TRUE(format0);
    EXPECT_EQ(format0->tracks()[0].name(), QStringLiteral("Solo"));
    EXPECT_EQ(format0->notes()[0].program(), 5);
    // 2097152 is 2^21, the first tick count that no longer fits three groups of seven bits.
    // 2097152 / 96 quarters of 0.6 s each make 13107.2 s.
    EXPECT_NEAR(format0->notes().back().durationSeconds(), 2097152 / 96.0 * 0.6, 1e-9); // four-byte delta
    auto format1 = TesselMIDIDecode::readSequenceAtPath(folder.filePath("format1.mid"), nullptr);
    ASSERT_TRUE(format1);
    EXPECT_EQ(format1->header().format(), 1);
    EXPECT_EQ(format1->header().trackCount(), 3);
    // Notes of track 1 have program 10; elsewhere channel 1 has 20 and other channels -1, for no
    // program. A program set in one track must not carry over to another.
    for (const TesselMIDIDecodedNote &n : format1->notes())
        EXPECT_EQ(n.program(), n.trackIndex() == 1 ? 10 : n.channel() == 1 ? 20 : -1) << n.pitch(); // per track
}

// Each note lasts 96 ticks (0x60). The first is ended by running status, 60 3c 00, a note-on of
// velocity 0; the other two by note-off events. Clipping turns all three velocities into 127.
TEST(MIDIPeers, VelocityBytesAboveSevenBitsReadAsMidoClipsThem)
{
    // Invalid, but found in files: velocities of 0x80, 0xCC and 0xFF, the first masked a note-off.
    const QByteArray body = QByteArray::fromHex("00903c80"
                                                "603c00"
                                                "00903ecc"
                                                "60803e00"
                                                "009140ff"
                                                "60814000"
                                                "00ff2f00");
    QByteArray file = QByteArray::fromHex("4d546864000000060000000101e0"
                                          "4d54726b");
    // The track length goes in as four bytes, high byte first: the 27 bytes of the body give 00 00
    // 00 1B.
    for (int shift = 24; shift >= 0; shift -= 8)
        file.append(char((body.size() >> shift) & 0xFF));
    file.append(body);
    TesselTest::TemporaryFolder folder;
    const QString path = folder.write("loud.mid", file);
    TesselError error;
    auto sequence = TesselMIDIDecode::readSequenceAtPath(path, &error);
    ASSERT_TRUE(sequence) << error.description().toStdString();
    // mido rejects data bytes above 127 unless it is told to clip them, hence the extra argument.
    const auto peer = TesselTest::runPython(midoNotes, {path, "clip"});
    ASSERT_TRUE(peer.succeeded()) << peer.describe();
    const QStringList expected = QString::fromUtf8(peer.standardOutput).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(ourNotes(*sequence), expected);
    // Agreement alone would not show it if both sides had dropped the note with velocity 0x80.
    EXPECT_EQ(expected.size(), 3);
}

TEST(MIDIPeers, MidicsvDecodesWhatTheWriterMakes)
{
    if (!TesselTest::hasProgram("midicsv"))
        GTEST_SKIP() << "midicsv is not installed";
    // Two tracks make a format 1 file of three, with the tempo track first. midicsv counts tracks
    // from 1, so lead is track 2 and bass is track 3 in the rows below.
    TesselMIDIEncodedTrack lead, bass;
    lead.name = QString::fromUtf16(u"L\u00e9ad");
    lead.program = 12;
    lead.notes = {{0, 72, 100, 0, 0.5}, {0, 74, 90, 0.5, 0.5}};
    lead.controls = {{0, TesselMIDIEncodedControl::ControlChange, 64, 127, 0.25},
        {0, TesselMIDIEncodedControl::PitchBend, 0, 8192, 0.75}};
    bass.channel = 1;
    bass.program = 33;
    bass.notes = {{1, 36, 80, 0, 1}};
    TesselTest::TemporaryFolder folder;
    // At 60 BPM a quarter lasts one second, so seconds times 480 give the expected ticks: 0.25 s
    // is 120 and 0.75 s is 360.
    const QString path = folder.write("out.mid", TesselMIDIEncode::dataForTracks({lead, bass}, 60));
    const auto decoded = TesselTest::runProgram("midicsv", {path});
    ASSERT_TRUE(decoded.succeeded()) << decoded.describe();
    // midicsv puts a space after each comma, so csv.reader keeps the quotes of the title as text
    // and the wanted value holds them too. The bass has no name and therefore no Title_t row. Rows
    // are compared in file order: at tick 240 the end of pitch 72 must come before the start of
    // 74. A mismatch is reported through the exit status 1.
    const auto compared = TesselTest::runPython(R"(
import sys, csv
rows = [[c.strip() for c in r] for r in csv.reader(sys.stdin)]
got = [r for r in rows if r[2] in ('Header', 'Tempo', 'Title_t', 'Program_c', 'Note_on_c', 'Control_c', 'Pitch_bend_c')]
want = [['0', '0', 'Header', '1', '3', '480'], ['1', '0', 'Tempo', '1000000'],
        ['2', '0', 'Title_t', '"L\u00e9ad"'], ['2', '0', 'Program_c', '0', '12'], ['2', '0', 'Note_on_c', '0', '72', '100'],
        ['2', '120', 'Control_c', '0', '64', '127'], ['2', '240', 'Note_on_c', '0', '72', '0'],
        ['2', '240', 'Note_on_c', '0', '74', '90'], ['2', '360', 'Pitch_bend_c', '0', '8192'],
        ['2', '480', 'Note_on_c', '0', '74', '0'], ['3', '0', 'Program_c', '1', '33'],
        ['3', '0', 'Note_on_c', '1', '36', '80'], ['3', '480', 'Note_on_c', '1', '36', '0']]
if got != want:
    print('got', got)
    sys.exit(1)
)",
        {}, decoded.standardOutput);
    EXPECT_TRUE(compared.succeeded()) << compared.describe();
}

} // namespace
