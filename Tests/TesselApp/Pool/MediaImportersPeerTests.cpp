#include "PoolTestSupport.h"

#include "TesselApp/Pool/MediaHeaderReaders.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QFile>

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace TesselTest;

namespace {

class MediaImportersPeerTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        pool().setMediaHeaderReaders(MediaHeaderReaders::makeLibraryReaders());
    }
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
    const QList<Row> rows{
        {QStringLiteral("Stereo 24.wav"), {"-r", "48000", "-c", "2", "-b", "24"}, QStringLiteral("0.75")},
        {QStringLiteral("Mono 16.aiff"), {"-r", "44100", "-c", "1", "-b", "16"}, QStringLiteral("0.5")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.fileName.toStdString());
        const QString path = m_folder.filePath(row.fileName);
        const ProgramResult made = runProgram(QStringLiteral("sox"),
            QStringList{"-n"} + row.format + QStringList{path, "synth", row.seconds, "sine", "440"});
        ASSERT_TRUE(made.succeeded()) << made.describe();

        const QString id = pool().importAudioFile(path);
        const auto audio = std::dynamic_pointer_cast<AudioFile>(doc.objectIndex().value(id));
        ASSERT_TRUE(audio);
        const auto soxi = [&](const char *flag) {
            const ProgramResult result = runProgram(QStringLiteral("soxi"), {QString::fromLatin1(flag), path});
            EXPECT_TRUE(result.succeeded()) << result.describe();
            return trimmed(result);
        };
        EXPECT_EQ(audio->channelCount(), soxi("-c").toLongLong());
        EXPECT_DOUBLE_EQ(audio->sampleRate(), soxi("-r").toDouble());
        EXPECT_EQ(audio->bitDepth(), soxi("-b").toLongLong());
        EXPECT_NEAR(audio->valueForKey(u"duration").realValue(), soxi("-D").toDouble(), 1e-6);
        EXPECT_EQ(audio->filePath(), path);
        EXPECT_EQ(nameOf(audio), row.fileName);
    }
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
    const ProgramResult made = runProgram(QStringLiteral("csvmidi"), {csvPath, midiPath});
    ASSERT_TRUE(made.succeeded()) << made.describe();

    const std::optional<QString> id = pool().importMIDIFile(midiPath);
    ASSERT_TRUE(id) << doc.notices().errorMessage().value_or(QString()).toStdString();
    const auto midi = std::dynamic_pointer_cast<MIDIFile>(doc.objectIndex().value(*id));
    ASSERT_TRUE(midi);
    EXPECT_EQ(midi->midiFormat(), 1);
    EXPECT_EQ(midi->trackCount(), 2);
    EXPECT_EQ(midi->division(), 480);
    EXPECT_NEAR(midi->valueForKey(u"duration").realValue(), 3.0, 1e-9);
    EXPECT_EQ(nameOf(midi), QStringLiteral("song.mid"));
}

TEST_F(MediaImportersPeerTest, AMusicXMLRecordOfAWellFormedScore)
{
    const QString path = fixturePath(QStringLiteral("Import/TwoParts.musicxml"));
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
    const QString path = m_folder.write(QStringLiteral("Broken.musicxml"), "<score-partwise><part");
    EXPECT_EQ(pool().importMusicXMLFile(path), std::nullopt);
    ASSERT_TRUE(doc.notices().errorMessage());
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
    pool().importAudioFile(audioPath);

    const QString documentPath = m_folder.filePath(QStringLiteral("Saved.tessel"));
    TesselError error;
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
    EXPECT_TRUE(checked.succeeded()) << checked.describe();
}

} // namespace
