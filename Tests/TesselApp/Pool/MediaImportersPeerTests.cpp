/*
 * Imports audio, video, MIDI and MusicXML files into the pool and compares the records, alerts and
 * notices with what independent programs say about the same files. Most tests create their input
 * in the test folder with sox, ffmpeg, csvmidi or a Python script, import it, look the record up
 * by the returned id and check its values. Damaged input must leave a worded alert and no record,
 * while audio that is merely cut short comes in with a notice. Messages are cleared before an
 * import whose messages are checked in a loop, so that one row cannot pass on the text of another.
 * Tests that depend on the audio, video or MIDI tools skip themselves when those are not
 * installed.
 */
#include "PoolTestSupport.h"

#include "TesselApp/Pool/MediaHeaderReaders.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace TesselTest;

namespace {

class MediaImportersPeerTest : public PoolTest
{
protected:
    // Installs the library readers after the base set-up has run, so that nothing done there can
    // replace them.
    void SetUp() override
    {
        PoolTest::SetUp();
        pool().setMediaHeaderReaders(MediaHeaderReaders::makeLibraryReaders());
    }
    // Drops the line end that command-line programs put after their output, leaving text that can
    // be split or converted to a number.
    static QString trimmed(const ProgramResult &result) { return QString::fromUtf8(result.standardOutput).trimmed(); }
};

TEST_F(MediaImportersPeerTest, AudioRecordsAgreeWithSoxi)
{
    if (!hasProgram(QStringLiteral("sox")) || !hasProgram(QStringLiteral("soxi")))
        GTEST_SKIP() << "sox is not installed";
    struct Row
    {
        QString fileName;
        QStringList format;
        QString seconds;
    };
    // The two rows differ in rate, channel count, bit depth and container, so a field that is
    // swapped or fixed would fail in at least one of them.
    const QList<Row> rows{
        {QStringLiteral("Stereo 24.wav"), {"-r", "48000", "-c", "2", "-b", "24"}, QStringLiteral("0.75")},
        {QStringLiteral("Mono 16.aiff"), {"-r", "44100", "-c", "1", "-b", "16"}, QStringLiteral("0.5")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fileName.toStdString());
        const QString path = m_folder.filePath(row.fileName);
        // With -n sox takes no input file and synthesises a sine. The format options come before
        // the path because they describe the output.
        const ProgramResult made = runProgram(QStringLiteral("sox"),
            QStringList{"-n"} + row.format + QStringList{path, "synth", row.seconds, "sine", "440"});
        ASSERT_TRUE(made.succeeded()) << made.describe();

        const QString id = pool().importAudioFile(path);
        // Gives null both when the id is not in the index and when the record is of another type;
        // the next line catches either.
        const auto audio = std::dynamic_pointer_cast<AudioFile>(doc.objectIndex().value(id));
        ASSERT_TRUE(audio);
        // Uses EXPECT because an ASSERT cannot be used in a function that returns a value.
        const auto soxi = [&](const char *flag) {
            const ProgramResult result = runProgram(QStringLiteral("soxi"), {QString::fromLatin1(flag), path});
            EXPECT_TRUE(result.succeeded()) << result.describe();
            return trimmed(result);
        };
        EXPECT_EQ(audio->channelCount(), soxi("-c").toLongLong());
        EXPECT_DOUBLE_EQ(audio->sampleRate(), soxi("-r").toDouble());
        EXPECT_EQ(audio->bitDepth(), soxi("-b").toLongLong());
        // A tolerance is needed here, since soxi prints the duration as rounded decimal text.
        EXPECT_NEAR(audio->valueForKey(u"duration").realValue(), soxi("-D").toDouble(), 1e-6);
        EXPECT_EQ(audio->filePath(), path);
        EXPECT_EQ(nameOf(audio), row.fileName);
    }
}

TEST_F(MediaImportersPeerTest, HostileAudioHeadersAreRefusedByNameAsThePeersRefuseThem)
{
    // The comparison needs all four programs, and the skip names the first one that is missing.
    for (const char *program : {"sox", "soxi", "ffmpeg", "ffprobe"}) {
        if (!hasProgram(QString::fromLatin1(program)))
            GTEST_SKIP() << program << " is not installed";
    }
    // Each file's header as a hostile writer made it; python's struct writes the bytes exactly.
    const ProgramResult made = runPython(QStringLiteral(R"PY(
import math, os, struct, sys
os.chdir(sys.argv[1])
def extended(x):
    if math.isnan(x): return b'\x7f\xff' + struct.pack('>Q', 0xC000000000000000)
    if math.isinf(x): return b'\x7f\xff' + struct.pack('>Q', 1 << 63)
    if x == 0: return bytes(10)
    m, e = math.frexp(x)
    return struct.pack('>HQ', e + 16382, int(m * (1 << 64)))
def aiff(name, channels=1, rate=44100.0, frames=100):
    comm = struct.pack('>hIh', channels, frames, 16) + extended(rate)
    ssnd = struct.pack('>II', 0, 0) + bytes(frames * max(channels, 1) * 2)
    body = b'AIFF' + b'COMM' + struct.pack('>I', len(comm)) + comm + b'SSND' + struct.pack('>I', len(ssnd)) + ssnd
    open(name, 'wb').write(b'FORM' + struct.pack('>I', len(body)) + body)
def wav(name, tag=1, channels=1, rate=44100, bits=16, data=bytes(200)):
    align = max(channels, 1) * bits // 8
    fmt = struct.pack('<HHIIHH', tag, channels, rate, rate * align, align, bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    open(name, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
aiff('well formed.aiff')
aiff('one hertz.aiff', rate=1.0)
aiff('nan rate.aiff', rate=float('nan'))
aiff('infinite rate.aiff', rate=float('inf'))
aiff('huge rate.aiff', rate=1e30)
aiff('zero rate.aiff', rate=0.0)
aiff('2000 channels.aiff', channels=2000, frames=10)
aiff('no channels.aiff', channels=0)
wav('no channels.wav', channels=0)
wav('zero rate.wav', rate=0)
wav('vorbis.wav', tag=0x674f, bits=16, data=b'OggS' + bytes(196))
open('garbage.wav', 'wb').write(bytes((i * 37 + 11) % 256 for i in range(4000)))
open('empty.wav', 'wb').write(b'')
open('garbage.mp3', 'wb').write(bytes((i * 53 + 7) % 256 for i in range(4000)))
open('empty.mp3', 'wb').write(b'')
)PY"),
        {m_folder.path()});
    // AIFF stores its sample rate as an 80-bit extended float, which the script packs by hand. For
    // 1.0, frexp gives 0.5 and 1, so the exponent field becomes 1 + 16382 = 16383 and the mantissa
    // 2^63. Not-a-number and infinity get their own bit patterns, because frexp yields no usable
    // mantissa for them.
    ASSERT_TRUE(made.succeeded()) << made.describe();

    struct Row
    {
        const char *fileName;
        /// What the alert says after the file's name; empty for a file that imports.
        const char *fault;
    };
    // The file of 1 Hz imports and the one of 0 Hz does not, which fixes the lower bound as
    // inclusive. Not-a-number and infinity have wordings of their own instead of the range
    // message.
    const Row rows[] = {
        {"well formed.aiff", ""},
        {"one hertz.aiff", ""},
        {"nan rate.aiff", "the header gives a sample rate that is not a number"},
        {"infinite rate.aiff", "the header gives an infinite sample rate"},
        {"huge rate.aiff", "the header gives a sample rate of 1e+30 Hz, outside 1 Hz to 2147483647 Hz"},
        {"zero rate.aiff", "the header gives a sample rate of 0 Hz, outside 1 Hz to 2147483647 Hz"},
        {"2000 channels.aiff", "the header gives 2000 channels, more than the 1024 a decoder opens"},
        {"no channels.aiff", "the header gives no channels"},
        {"no channels.wav", "the header gives no channels"},
        {"zero rate.wav", "the header gives a sample rate of 0 Hz, outside 1 Hz to 2147483647 Hz"},
        // libsndfile's words: FFmpeg finds no stream it can decode either.
        {"vorbis.wav", "Error in WAV/W64/RF64 file. Malformed 'fmt ' chunk"},
        {"garbage.wav", "Format not recognised"},
        {"empty.wav", "the file is empty"},
        {"garbage.mp3", "its data is not audio in any format Tessel reads"},
        {"empty.mp3", "the file is empty"},
    };
    for (const Row &row : rows) {
        const QString fileName = QString::fromUtf8(row.fileName);
        SCOPED_TRACE(row.fileName);
        const QString path = m_folder.filePath(fileName);
        // A peer refuses the file when soxi cannot read its header or ffmpeg cannot decode it.
        const ProgramResult soxi = runProgram(QStringLiteral("soxi"), {path});
        // Decodes the first audio stream to raw samples on standard output, so a file whose header
        // opens but whose data cannot be decoded is noticed too.
        const ProgramResult decoded = runProgram(QStringLiteral("ffmpeg"),
            {"-hide_banner", "-loglevel", "error", "-i", path, "-map", "0:a:0", "-f", "f32le", "-"});
        // Empty output counts as a refusal as well, since a successful exit alone does not show
        // that any sound was decoded.
        const bool peersRefuse = !soxi.succeeded() || !decoded.succeeded() || decoded.standardOutput.isEmpty();
        const bool refused = *row.fault != '\0';
        // Checks the table against the other programs first, so that a row's expectation does not
        // rest on the importer alone.
        EXPECT_EQ(peersRefuse, refused) << "sox: " << soxi.describe() << "\nffmpeg: " << decoded.describe();

        // Removes the message of the row before, which would otherwise be found again after a file
        // that imports.
        doc.notices().setErrorMessage(std::nullopt);
        // Taken anew in each row, because the files that import leave their records in the pool.
        const std::size_t before = top().size();
        const QString id = pool().importAudioFile(path);
        if (refused) {
            EXPECT_TRUE(id.isEmpty());
            EXPECT_EQ(top().size(), before) << "a refused file makes no record";
            const QString expected = QStringLiteral("Couldn't import \"") + fileName + QStringLiteral("\" \u2014 ");
            ASSERT_TRUE(doc.notices().errorMessage());
            // The alert is compared whole: for "empty.wav" the quoted name is followed by a dash,
            // "the file is empty" and a full stop.
            EXPECT_EQ(*doc.notices().errorMessage(), expected + QString::fromUtf8(row.fault) + u'.')
                << doc.notices().errorMessage()->toStdString();
            continue;
        }
        EXPECT_EQ(doc.notices().errorMessage(), std::nullopt);
        const auto audio = std::dynamic_pointer_cast<AudioFile>(doc.objectIndex().value(id));
        ASSERT_TRUE(audio);
        // ffprobe prints the fields in its own order and not in the order asked for, so the sample
        // rate is read from the first value and the channel count from the second.
        const ProgramResult probed = runProgram(QStringLiteral("ffprobe"),
            {"-v", "error", "-show_entries", "stream=channels,sample_rate", "-of", "csv=p=0", path});
        ASSERT_TRUE(probed.succeeded()) << probed.describe();
        const QStringList values = trimmed(probed).split(u',');
        ASSERT_EQ(values.size(), 2);
        EXPECT_DOUBLE_EQ(audio->sampleRate(), values[0].toDouble());
        EXPECT_EQ(audio->channelCount(), values[1].toLongLong());
        // Both files that import hold 100 frames, so the duration is 100 divided by the rate: 100
        // s at 1 Hz and about 0.00227 s at 44100 Hz.
        EXPECT_NEAR(audio->valueForKey(u"duration").realValue(), 100.0 / values[0].toDouble(), 1e-9);
    }
}

// A file cut short: its header gives more than is there. sox reads what is there (and warns);
// soxi reports what the header gives. The record's length is sox's, and the notice names both.
TEST_F(MediaImportersPeerTest, AudioCutShortComesInAsLongAsWhatIsThereWithANotice)
{
    if (!hasProgram(QStringLiteral("sox")) || !hasProgram(QStringLiteral("soxi")))
        GTEST_SKIP() << "sox is not installed";
    struct Row
    {
        const char *fileName;
        QStringList format;
        /// Bytes of the whole file kept: the header and the start of the sound.
        qint64 kept;
    };
    // The WAVE row keeps 44 + 59976 = 60020 bytes. A stereo 16-bit frame takes 4 bytes, so 14994
    // frames remain, and 14994 / 44100 is 0.34 s. For compressed FLAC the byte count does not give
    // the length, which is why the loop measures it with sox.
    const Row rows[] = {
        // 0.34 s of a 2.76 s stereo 16-bit WAVE file after its 44-byte header.
        {"cut.wav", {"-r", "44100", "-c", "2", "-b", "16"}, 44 + 14994 * 4},
        {"cut.aiff", {"-r", "48000", "-c", "1", "-b", "24"}, 30000},
        {"cut.flac", {"-r", "48000", "-c", "1"}, 30000},
    };
    for (const Row &row : rows) {
        const QString fileName = QString::fromLatin1(row.fileName);
        SCOPED_TRACE(row.fileName);
        // The whole file keeps a name of its own beside the cut one, and the check after the loop
        // imports one of them again.
        const QString whole = m_folder.filePath(QStringLiteral("whole ") + fileName);
        const ProgramResult made = runProgram(
            QStringLiteral("sox"), QStringList{"-n"} + row.format + QStringList{whole, "synth", "2.76", "sine", "440"});
        ASSERT_TRUE(made.succeeded()) << made.describe();
        QFile source(whole);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        // Writes just the first bytes of the whole file, so the header still promises the full
        // length.
        const QString path = m_folder.write(fileName, source.read(row.kept));

        const ProgramResult header = runProgram(QStringLiteral("soxi"), {"-D", path});
        ASSERT_TRUE(header.succeeded()) << header.describe();
        // The copy is a WAVE file in every row. Its header describes the sound that sox managed to
        // read, so soxi then reports the true length.
        const QString copy = m_folder.filePath(QStringLiteral("read ") + fileName + QStringLiteral(".wav"));
        runProgram(QStringLiteral("sox"), {path, copy}); // it warns of the early end, and may fail after
        const ProgramResult there = runProgram(QStringLiteral("soxi"), {"-D", copy});
        // Stands in for a check of the conversion itself, whose exit status is not used: a copy
        // that soxi can read is enough.
        ASSERT_TRUE(there.succeeded()) << there.describe();
        const double promised = trimmed(header).toDouble();
        const double held = trimmed(there).toDouble();
        // Makes sure the two lengths are far apart. If they were close, a record that took its
        // length from the header could pass the duration check below.
        ASSERT_GT(promised, held + 0.5);

        // The notice and the alert are both cleared, so what is read after the import was set by
        // it.
        doc.notices().setFunctionNotice(std::nullopt);
        doc.notices().setErrorMessage(std::nullopt);
        const QString id = pool().importAudioFile(path);
        const auto audio = std::dynamic_pointer_cast<AudioFile>(doc.objectIndex().value(id));
        ASSERT_TRUE(audio) << doc.notices().errorMessage().value_or(QString()).toStdString();
        EXPECT_NEAR(audio->valueForKey(u"duration").realValue(), held, 1e-6);
        // A shortened file is imported, so it gives a notice and must not raise an alert as well.
        EXPECT_EQ(doc.notices().errorMessage(), std::nullopt);
        EXPECT_EQ(doc.notices().functionNotice().value_or(QString()),
            QStringLiteral("\"%1\" is cut short: its header gives %2 s, but only %3 s of sound are there, which the "
                           "pool takes in.")
                .arg(fileName, QString::number(promised, 'f', 2), QString::number(held, 'f', 2)));
    }
    // A whole file gives no notice.
    doc.notices().setFunctionNotice(std::nullopt);
    // This file was written by the last row of the loop, under the name of a whole file.
    ASSERT_FALSE(pool().importAudioFile(m_folder.filePath(QStringLiteral("whole cut.flac"))).isEmpty());
    EXPECT_EQ(doc.notices().functionNotice(), std::nullopt);
}

// Movies no demuxer opens are refused as ffprobe refuses them, with its reason, and leave no record.
TEST_F(MediaImportersPeerTest, MoviesNoDecoderOpensAreRefusedByNameWithTheirReason)
{
    if (!hasProgram(QStringLiteral("ffmpeg")) || !hasProgram(QStringLiteral("ffprobe")))
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString whole = m_folder.filePath(QStringLiteral("whole.mp4"));
    // Makes a real one-second H.264 movie from a generated test pattern. It serves as the source
    // of the half file and, at the end, as the movie that must import.
    const ProgramResult made = runProgram(QStringLiteral("ffmpeg"),
        {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v",
            "libx264", "-pix_fmt", "yuv420p", whole});
    ASSERT_TRUE(made.succeeded()) << made.describe();
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray movie = source.readAll();
    QByteArray noise(20000, Qt::Uninitialized);
    // Fills the whole array with a fixed arithmetic pattern, so the bytes are the same in every
    // run.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    // ffmpeg writes the index (the moov atom) after the frames; the first half has none.
    ASSERT_GT(movie.lastIndexOf("moov"), movie.size() / 2);
    const QStringList paths{m_folder.write(QStringLiteral("noise.mov"), noise),
        m_folder.write(QStringLiteral("no index.mp4"), movie.left(movie.size() / 2))};
    for (const QString &path : paths) {
        const QString fileName = QFileInfo(path).fileName();
        SCOPED_TRACE(fileName.toStdString());
        const ProgramResult probed = runProgram(QStringLiteral("ffprobe"), {"-v", "error", path});
        ASSERT_FALSE(probed.succeeded());
        // The last line of the error output is the one that begins with the path and gives the
        // reason; the next check makes sure of it.
        const QString lastLine = QString::fromUtf8(probed.standardError).trimmed().split(u'\n').last();
        ASSERT_TRUE(lastLine.startsWith(path + QStringLiteral(": "))) << lastLine.toStdString();
        // The 2 skips the colon and the space after the path, leaving the bare reason that the
        // alert must repeat.
        const QString reason = lastLine.mid(path.size() + 2);

        doc.notices().setErrorMessage(std::nullopt);
        bool completed = false;
        // The id comes back before the movie has been judged, and the alert follows later. The
        // test therefore waits for the message before it looks at the pool.
        const QString id = pool().importVideoFileInBackground(path, [&](const QString &) { completed = true; });
        ASSERT_TRUE(waitUntil([&] { return doc.notices().errorMessage().has_value(); }));
        EXPECT_EQ(*doc.notices().errorMessage(),
            QStringLiteral("Couldn't import \"%1\" \u2014 no video track found \u2014 %2.").arg(fileName, reason));
        // Looked at after the alert has arrived, when the record must be gone from the index, the
        // roots and the selection alike.
        EXPECT_FALSE(doc.objectIndex().contains(id)) << "a refused movie leaves the pool";
        EXPECT_TRUE(top().empty());
        EXPECT_FALSE(pool().selectedTreeNodeIDs().contains(id));
        EXPECT_FALSE(completed) << "a refused movie is asked nothing about";
    }
    // The whole movie comes in.
    doc.notices().setErrorMessage(std::nullopt);
    const QString id = pool().importVideoFileInBackground(whole, {});
    // The record's presence in the index is not enough, as its duration is filled in by the
    // background work. A value above 0 shows that this has finished.
    ASSERT_TRUE(waitUntil([&] {
        const auto video = std::dynamic_pointer_cast<VideoFile>(doc.objectIndex().value(id));
        return video && video->valueForKey(u"duration").realValue() > 0;
    }));
    EXPECT_EQ(doc.notices().errorMessage(), std::nullopt);
}

TEST_F(MediaImportersPeerTest, AMIDIRecordAgreesWithTheFileCsvmidiWrote)
{
    if (!hasProgram(QStringLiteral("csvmidi")))
        GTEST_SKIP() << "csvmidi is not installed";
    // Format 1, two tracks, 480 ticks a quarter at 120 bpm (a tick is 1/960 s). The note that ends
    // last (tick 2880, 3 s) starts first; the last note to start ends at tick 2400.
    const QByteArray csv = "0, 0, Header, 1, 2, 480\n"
                           "1, 0, Start_track\n"
                           "1, 0, Tempo, 500000\n"
                           "1, 0, End_track\n"
                           "2, 0, Start_track\n"
                           "2, 0, Note_on_c, 0, 48, 90\n"
                           "2, 960, Note_on_c, 0, 64, 90\n"
                           "2, 2400, Note_off_c, 0, 64, 0\n"
                           "2, 2880, Note_off_c, 0, 48, 0\n"
                           "2, 2880, End_track\n"
                           "0, 0, End_of_file\n";
    const QString csvPath = m_folder.write(QStringLiteral("song.csv"), csv);
    const QString midiPath = m_folder.filePath(QStringLiteral("song.mid"));
    // csvmidi turns the listing into a binary file, so the importer reads bytes that an
    // independent program wrote.
    const ProgramResult made = runProgram(QStringLiteral("csvmidi"), {csvPath, midiPath});
    ASSERT_TRUE(made.succeeded()) << made.describe();

    const std::optional<QString> id = pool().importMIDIFile(midiPath);
    // On failure the alert's text is printed, which tells why the import gave no id.
    ASSERT_TRUE(id) << doc.notices().errorMessage().value_or(QString()).toStdString();
    const auto midi = std::dynamic_pointer_cast<MIDIFile>(doc.objectIndex().value(*id));
    ASSERT_TRUE(midi);
    EXPECT_EQ(midi->midiFormat(), 1);
    EXPECT_EQ(midi->trackCount(), 2);
    EXPECT_EQ(midi->division(), 480);
    // The end is the latest note-off, 2880 / 960 = 3 s. Taking the end of the note that starts
    // last would give 2400 / 960 = 2.5 s.
    EXPECT_NEAR(midi->valueForKey(u"duration").realValue(), 3.0, 1e-9);
    EXPECT_EQ(nameOf(midi), QStringLiteral("song.mid"));
}

TEST_F(MediaImportersPeerTest, AMusicXMLRecordOfAWellFormedScore)
{
    const QString path = fixturePath(QStringLiteral("Import/TwoParts.musicxml"));
    // The score is a fixture, so a missing xmllint drops this extra check and does not skip the
    // test. The --nonet option keeps it from fetching anything over the network.
    if (hasProgram(QStringLiteral("xmllint"))) {
        const ProgramResult lint = runProgram(QStringLiteral("xmllint"), {"--noout", "--nonet", path});
        ASSERT_TRUE(lint.succeeded()) << lint.describe();
    }
    const std::optional<QString> id = pool().importMusicXMLFile(path);
    ASSERT_TRUE(id) << doc.notices().errorMessage().value_or(QString()).toStdString();
    const auto score = std::dynamic_pointer_cast<MusicXMLFile>(doc.objectIndex().value(*id));
    ASSERT_TRUE(score);
    EXPECT_EQ(score->partCount(), 2);
    // The first part's two whole notes at 60 bpm end at 8 s; the second part ends at 4 s.
    EXPECT_NEAR(score->valueForKey(u"duration").realValue(), 8.0, 1e-9);
}

TEST_F(MediaImportersPeerTest, ADamagedScoreIsNamedInTheAlert)
{
    // The text breaks off inside a tag, so it cannot be parsed as XML.
    const QString path = m_folder.write(QStringLiteral("Broken.musicxml"), "<score-partwise><part");
    EXPECT_EQ(pool().importMusicXMLFile(path), std::nullopt);
    ASSERT_TRUE(doc.notices().errorMessage());
    // The reason itself is left open: the test fixes the beginning with the file's name and the
    // closing full stop, not the parser's wording.
    EXPECT_TRUE(
        doc.notices().errorMessage()->startsWith(QStringLiteral("Couldn't import \"Broken.musicxml\" \u2014 ")));
    EXPECT_TRUE(doc.notices().errorMessage()->endsWith(u'.'));
    EXPECT_TRUE(top().empty());
}

TEST_F(MediaImportersPeerTest, SavedRecordValuesKeepTheirTypesForPlistlib)
{
    if (!hasProgram(QStringLiteral("sox")))
        GTEST_SKIP() << "sox is not installed";
    const QString audioPath = m_folder.filePath(QStringLiteral("tone.wav"));
    const ProgramResult made = runProgram(
        QStringLiteral("sox"), {"-n", "-r", "48000", "-c", "2", "-b", "24", audioPath, "synth", "0.25", "sine", "440"});
    ASSERT_TRUE(made.succeeded()) << made.describe();
    // The id is not needed, because the script finds the record in the saved file by its type.
    pool().importAudioFile(audioPath);

    const QString documentPath = m_folder.filePath(QStringLiteral("Saved.tessel"));
    TesselError error;
    // The snapshot is returned as bytes, and the next lines write them to the folder so that the
    // script can open them at documentPath.
    const std::optional<QByteArray> bytes = doc.snapshot(documentPath, &error);
    ASSERT_TRUE(bytes) << error.message().toStdString();
    m_folder.write(QStringLiteral("Saved.tessel"), *bytes);

    const ProgramResult checked = runPython(QStringLiteral(R"PY(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    root = plistlib.load(f)
found = []
def walk(value):
    if isinstance(value, dict):
        if value.get("type") == "AudioFile":
            found.append(value)
        for v in value.values():
            walk(v)
    elif isinstance(value, list):
        for v in value:
            walk(v)
walk(root)
assert len(found) == 1, found
record = found[0]
assert type(record["channelCount"]) is int and record["channelCount"] == 2, record
assert type(record["sampleRate"]) is float and record["sampleRate"] == 48000.0, record
assert type(record["filePath"]) is str and record["filePath"] == sys.argv[2], record
assert type(record["name"]) is str and record["name"] == "tone.wav", record
print("ok")
)PY"),
        {documentPath, audioPath});
    // The script tests types as well as values, because in Python 48000 == 48000.0 holds and a
    // rate saved as an integer would pass a plain comparison. A failed assert ends the script with
    // an error status, which makes succeeded() false.
    EXPECT_TRUE(checked.succeeded()) << checked.describe();
}

} // namespace
