/*
 * Runs MusicXML2Seq on scores assembled from string fragments and checks the tree of parts, voices
 * and notes it returns. note() and dynamic() make the measure content, score() wraps it into a
 * document, and import() writes that to disk and runs the function. The context travels with the
 * result, because a refused import returns no object and its reason is found only in the recorded
 * errors.
 */
#include "InterchangeTestSupport.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

using namespace TesselInterchangeTest;

namespace {

// The duration is 1 division. With divisions set to 1 that is a quarter, which the first test
// expects to last 0.5 s.
QByteArray note(const char *step, int octave, int voice = 1)
{
    return QStringLiteral("<note><pitch><step>%1</step><octave>%2</octave></pitch><duration>1</duration>"
                          "<voice>%3</voice></note>")
        .arg(QLatin1String(step))
        .arg(octave)
        .arg(voice)
        .toUtf8();
}

// The marking becomes an element name, as in <mf/>. A direction takes up no time, so it applies at
// the position of the note written after it.
QByteArray dynamic(const char *marking)
{
    return QByteArray("<direction><direction-type><dynamics><") + marking
        + "/></dynamics></direction-type></direction>";
}

QByteArray score(const QByteArray &partList, const QByteArray &parts)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\"><part-list>" + partList
        + "</part-list>" + parts + "</score-partwise>\n";
}

struct Imported
{
    std::shared_ptr<TesselRecordingFunctionContext> context = std::make_shared<TesselRecordingFunctionContext>();
    TesselObjectPtr result;
};

Imported import(const QByteArray &file)
{
    // A new folder per call, so the fixed file name cannot clash with that of another import.
    TesselTest::TemporaryFolder folder;
    Imported imported;
    imported.result
        = run("MusicXML2Seq", imported.context, {}, fileObject("MusicXMLFile", folder.write("in.musicxml", file)));
    return imported;
}

QStringList names(const TesselObjectPtr &object)
{
    QStringList out;
    for (const TesselObjectPtr &child : object->subObjects())
        out << TesselValueText(child->valueForKey("name"));
    return out;
}

} // namespace

TEST(TesselMusicXML2Seq, OnePartOneVoiceStillGetsItsPartChildWithVolumesFromMarkings)
{
    const QByteArray file = score("<score-part id=\"P1\"><part-name>Flute</part-name></score-part>",
        "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>" + dynamic("mf")
            + note("C", 4) + note("D", 4) + dynamic("sfz") + note("E", 4) + "</measure></part>");
    const Imported imported = import(file);
    ASSERT_TRUE(imported.result) << imported.context->errors.join("\n").toStdString();
    EXPECT_EQ(TesselValueText(imported.result->valueForKey("name")), "song_Seq");
    EXPECT_EQ(names(imported.result), QStringList{"Flute"});
    const TesselObjectPtr part = imported.result->subObjects()[0];
    EXPECT_EQ(TesselChildReals(part, "pitch"), (std::vector<double>{60, 62, 64}));
    EXPECT_EQ(TesselChildReals(part, "start"), (std::vector<double>{0, 0.5, 1.0}));
    EXPECT_EQ(TesselChildReals(part, "duration"), (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(part->subObjects()[0]->valueForKey("volume"), TCValue(-15.0));
    // Unmarked notes keep the volume a new event has.
    const TCValue fresh = imported.context->makeObjectOfType("TesselObject")->valueForKey("volume");
    EXPECT_EQ(part->subObjects()[1]->valueForKey("volume"), fresh);
    // This note stands right after the sfz, which therefore sets no volume.
    EXPECT_EQ(part->subObjects()[2]->valueForKey("volume"), fresh);
    EXPECT_TRUE(imported.context->log.filter("progress").isEmpty());
}

TEST(TesselMusicXML2Seq, PartsWithNotesCountFromOneAndVoicesComeInAscendingNumber)
{
    // P1 holds only a rest and gets no child, so the unnamed P2 becomes Part 1 although it is
    // second in the list. Its first note belongs to voice 2, and the backup then rewinds one
    // division for voice 1, so taking voices in document order would put Voice 2 first.
    const QByteArray file
        = score("<score-part id=\"P1\"><part-name>Silent</part-name></score-part><score-part id=\"P2\"/>",
            "<part id=\"P1\"><measure number=\"1\"><note><rest/><duration>4</duration></note></measure></part>"
            "<part id=\"P2\"><measure number=\"1\">"
                + note("G", 4, 2) + "<backup><duration>1</duration></backup>" + note("C", 3, 1) + note("A", 4, 2)
                + "</measure></part>");
    const Imported imported = import(file);
    ASSERT_TRUE(imported.result) << imported.context->errors.join("\n").toStdString();
    EXPECT_EQ(names(imported.result), QStringList{"Part 1"});
    const TesselObjectPtr part = imported.result->subObjects()[0];
    EXPECT_EQ(names(part), QStringList({"Voice 1", "Voice 2"}));
    EXPECT_EQ(TesselChildReals(part->subObjects()[0], "pitch"), std::vector<double>{48});
    EXPECT_EQ(TesselChildReals(part->subObjects()[1], "pitch"), (std::vector<double>{67, 69}));
}

TEST(TesselMusicXML2Seq, ReaderRefusalsAndAMissingPathAreReported)
{
    const Imported broken = import("<score-partwise><part-list>");
    EXPECT_FALSE(broken.result);
    ASSERT_EQ(broken.context->errors.size(), 1);
    EXPECT_TRUE(broken.context->errors[0].startsWith("MusicXML2Seq: ")) << broken.context->errors[0].toStdString();
    // Longer than the bare prefix, so some reason must follow it.
    EXPECT_GT(broken.context->errors[0].size(), QStringLiteral("MusicXML2Seq: ").size());

    const auto context = std::make_shared<TesselRecordingFunctionContext>();
    EXPECT_FALSE(run("MusicXML2Seq", context, {}, fileObject("MusicXMLFile", "")));
    EXPECT_EQ(context->errors, QStringList{"MusicXML2Seq: the source MusicXML file has no path"});
}
