#include "InterchangeTestSupport.h"

#include <TesselPlugins/Interchange/TesselNotationExporting.h>

#include <LilyPondPeer.h>
#include <TesselTestSupport.h>

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace TesselInterchangeTest;

namespace {

class NotationExport : public ::testing::Test
{
protected:
    void SetUp() override { TesselNotationExporting::setShared(standIn); }
    // Null does not leave the slot empty: shared() then returns the built-in exporter, as the
    // engraving test relies on.
    void TearDown() override { TesselNotationExporting::setShared(nullptr); }

    /// Runs the export into a file in the folder (or with the given answer to the file request).
    std::shared_ptr<TesselRecordingFunctionContext> exportTo(const QString &name, const TesselObjectPtr &source,
        std::initializer_list<std::pair<QString, TCValue>> parameters, std::optional<QString> file = QString("-"))
    {
        const auto context = std::make_shared<TesselRecordingFunctionContext>();
        // The default "-" is a marker for a file in the test folder, not a path. It is needed
        // because both an absent optional and an empty string are real answers that a test passes
        // in. An absent optional compares unequal to the marker and so goes through unchanged.
        context->outputFile = file == QStringLiteral("-")
            ? std::optional<QString>(folder.filePath(name == u"ExportLilyPond" ? "out.ly" : "out.musicxml"))
            : file;
        run(name, context, parameters, source);
        return context;
    }

    TesselNotationStandIn::Call lastCall() const
    {
        // Without a recorded call this returns an empty one, since back() on an empty vector is
        // undefined.
        const auto calls = standIn->calls();
        return calls.empty() ? TesselNotationStandIn::Call{} : calls.back();
    }

    std::shared_ptr<TesselNotationStandIn> standIn = std::make_shared<TesselNotationStandIn>();
    TesselTest::TemporaryFolder folder;
};

TesselObjectPtr container(const QString &name, double start, std::initializer_list<TCDictionary> leaves)
{
    const TesselObjectPtr made = object({{"name", name}, {"start", start}});
    for (const TCDictionary &values : leaves)
        made->addSubObject(object(values), false);
    made->update();
    return made;
}

TesselObjectPtr withChildren(const QString &name, std::initializer_list<TesselObjectPtr> children)
{
    const TesselObjectPtr made = object({{"name", name}});
    for (const TesselObjectPtr &child : children)
        made->addSubObject(child, false);
    made->update();
    return made;
}

} // namespace

// GoogleTest finds this by argument-dependent lookup, so it stands outside the anonymous
// namespace. It makes a failed comparison of events readable; absent optionals print as "-".
void PrintTo(const TesselNotationExportEvent &e, std::ostream *os)
{
    *os << "{" << e.onsetSeconds << ", " << e.durationSeconds << ", " << e.frequencyHz << ", " << e.volumeDB << ", "
        << (e.text ? e.text->toStdString() : "-") << ", "
        << (e.dynamicOverride ? e.dynamicOverride->toStdString() : "-") << ", " << e.glissandoTargetFrequencyHz << "}";
}

TEST_F(NotationExport, EventsAndSettingsReachTheExporterInOrder)
{
    // Leaf starts are relative to their container: 1.0 + 0.5 = 1.5 and 1.0 + 2.0 = 3.0. The last
    // leaf has no frequency while others do, so it yields no event. The integer description 3
    // arrives as text, the empty one as no text, and the missing volume as 0 dB.
    const TesselObjectPtr source = withChildren("Étude",
        {container("voice", 1.0,
             {{{"start", 0.5}, {"duration", 1.0}, {"frequency", 220.0}, {"volume", -12.0}, {"description", 3},
                  {"dynExpr", "mf"}},
                 {{"start", 2.0}, {"duration", 0.25}, {"frequency", 330.0}, {"description", ""}}}),
            object({{"start", 0.0}, {"duration", 1.0}})});
    const auto context = exportTo("ExportLilyPond", source,
        {{"tempo", 90.0}, {"beatsPerMeasure", 3}, {"beatUnit", 8}, {"staves", TCValue()},
            {"shortEventHandling", TCValue()}, {"showTuningReference", true}, {"showCentDeviation", true}});
    ASSERT_EQ(standIn->calls().size(), 1u) << context->log.join("\n").toStdString();
    const TesselNotationStandIn::Call call = lastCall();
    EXPECT_TRUE(call.lilyPond);
    const std::vector<TesselNotationExportEvent> events{
        {1.5, 1.0, 220.0, -12.0, QString("3"), QString("mf"), 0},
        {3.0, 0.25, 330.0, 0.0, std::nullopt, std::nullopt, 0},
    };
    EXPECT_EQ(call.events, events);
    // Settings not given above, and those given as null such as staves and shortEventHandling,
    // must arrive with their defaults. The title comes from the name of the source.
    TesselNotationExportSettings expected;
    expected.tempoBPM = 90;
    expected.beatsPerMeasure = 3;
    expected.beatUnit = 8;
    expected.maxDivider = 7;
    expected.dynamicsThresholds = "ffff=-5 fff=-10 ff=-15 f=-20 mf=-25 mp=-30 p=-35 pp=-40 ppp=-45 pppp=-50";
    expected.dynamicsFallback = "ppppp";
    expected.title = QString::fromUtf8("Étude");
    expected.useQuarterTones = true;
    expected.showCentDeviation = true;
    expected.isPercussion = false;
    expected.referenceHz = TesselObject::referenceFrequency();
    expected.shortEventHandling = "keep";
    expected.showGlissando = false;
    expected.showDynamics = true;
    expected.clefRepeatAfterHiddenBars = 8;
    expected.staffLayout = "by range (up to 4 staves)";
    expected.showTuningReference = true;
    EXPECT_EQ(call.settings, expected);
    // The notice shows the bare file name, not the path.
    EXPECT_EQ(context->notices, QStringList{"LilyPond exported to out.ly"});

    // Existing dynamics can be ignored, and the annotation key chosen.
    exportTo("ExportMusicXML", source, {{"useExistingDynamics", false}, {"annotationKey", "frequency"}});
    EXPECT_FALSE(lastCall().lilyPond);
    EXPECT_EQ(lastCall().events[0].dynamicOverride, std::nullopt);
    EXPECT_EQ(lastCall().events[1].text, QString("330"));
}

TEST_F(NotationExport, PercussionModeClefRepeatAndGlissandoSwap)
{
    // No leaf here has a frequency, which switches the whole export to percussion and gives the
    // events the reference frequency. The negative clef repeat is raised to 0.
    const double reference = TesselObject::referenceFrequency();
    exportTo("ExportLilyPond",
        withChildren(
            "kit", {container("drums", 0, {{{"start", 0.0}, {"duration", 1.0}}, {{"start", 1.0}, {"duration", 1.0}}})}),
        {{"clefRepeatBars", -3}});
    ASSERT_EQ(standIn->calls().size(), 1u);
    EXPECT_TRUE(lastCall().settings.isPercussion);
    EXPECT_EQ(lastCall().settings.clefRepeatAfterHiddenBars, 0);
    for (const TesselNotationExportEvent &event : lastCall().events)
        EXPECT_EQ(event.frequencyHz, reference);

    // The leaf runs from frequency 220 to frequencyB 440. A glissDir of -1 swaps the two, so the
    // event starts at 440 and aims at 220, while 1 keeps the order. Without glissDir the target is
    // 0, meaning no glissando.
    const struct
    {
        TCValue glissDir;
        double from, to;
    } cases[] = {{-1, 440, 220}, {1, 220, 440}, {TCValue(), 220, 0}};
    for (const auto &c : cases) {
        TCDictionary leaf{{"start", 0.0}, {"duration", 1.0}, {"frequency", 220.0}};
        if (!c.glissDir.isNull()) {
            leaf.insert("frequencyB", 440.0);
            leaf.insert("glissDir", c.glissDir);
        }
        exportTo("ExportMusicXML", withChildren("g", {object(leaf)}), {{"clefRepeatBars", -3}});
        ASSERT_EQ(lastCall().events.size(), 1u);
        EXPECT_EQ(lastCall().events[0].frequencyHz, c.from);
        EXPECT_EQ(lastCall().events[0].glissandoTargetFrequencyHz, c.to);
        // The same -3 has no effect on the MusicXML export, which keeps the default of 8.
        EXPECT_EQ(lastCall().settings.clefRepeatAfterHiddenBars, 8);
        EXPECT_FALSE(lastCall().settings.isPercussion);
    }
}

TEST_F(NotationExport, RefusalsNoticesAndSilence)
{
    const TesselObjectPtr source
        = withChildren("s", {object({{"start", 0.0}, {"duration", 1.0}, {"frequency", 440.0}})});
    // The shortest value needed is the beat unit times the largest power of two within the
    // subdivision, and it may not pass 128. For a beat of 1/16, 15 ways need 16 * 8 = 128 and
    // pass, but 16 ways need 256, hence "15 or less". For 1/64 the limit is 3, as 64 * 2 = 128. A
    // beat unit of 256 is too short even undivided, so that message asks for another beat unit.
    const struct
    {
        const char *function;
        // The brace lists given in the table live as long as the table itself, because aggregate
        // initialisation extends the lifetime of their arrays. A copy of a row would not extend
        // it.
        std::initializer_list<std::pair<QString, TCValue>> parameters;
        const char *error;
    } refusals[] = {
        {"ExportLilyPond", {{"beatUnit", 6}},
            "ExportLilyPond: beat unit must be a power of two (1, 2, 4, 8, 16, ...) — 6 is not a real note value"},
        {"ExportMusicXML", {{"tempo", 0.0}},
            "ExportMusicXML: tempo, beats per measure, beat unit and max. subdivision must all be positive"},
        {"ExportMusicXML", {{"maxDivider", 0}},
            "ExportMusicXML: tempo, beats per measure, beat unit and max. subdivision must all be positive"},
        // Settings whose finest split needs values below a 128th are refused with what to change.
        {"ExportMusicXML", {{"beatUnit", 16}, {"maxDivider", 64}},
            "ExportMusicXML: a beat of 1/16 split up to 64 ways needs notes shorter than a 128th — lower the max. "
            "subdivision to 15 or less, or choose a longer beat unit"},
        {"ExportLilyPond", {{"beatUnit", 64}, {"maxDivider", 7}},
            "ExportLilyPond: a beat of 1/64 split up to 7 ways needs notes shorter than a 128th — lower the max. "
            "subdivision to 3 or less, or choose a longer beat unit"},
        {"ExportLilyPond", {{"beatUnit", 256}, {"maxDivider", 1}},
            "ExportLilyPond: beat unit 256 is shorter than a 128th note — choose a beat unit of 128 or less"},
    };
    for (const auto &r : refusals) {
        const auto context = exportTo(r.function, source, r.parameters);
        EXPECT_EQ(context->errors, QStringList{QString::fromUtf8(r.error)});
    }
    // Refusals must come before the exporter is called.
    EXPECT_TRUE(standIn->calls().empty());

    // Having no events is reported as a notice, not as an error.
    const auto empty = exportTo("ExportLilyPond", object({{"name", "none"}}), {});
    EXPECT_EQ(empty->notices, QStringList{"ExportLilyPond: nothing to export (no leaf events found)"});

    // No answer and an empty file name both count as declining, so neither an error nor a notice
    // may appear.
    for (const std::optional<QString> &answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const auto context = exportTo("ExportMusicXML", source, {}, answer);
        EXPECT_TRUE(context->log.isEmpty()) << context->log.join("\n").toStdString();
    }

    // A failure without a reason gets a general message, whereas a reason from the exporter is
    // passed on behind the function name.
    standIn->failNextCall(QString());
    EXPECT_EQ(exportTo("ExportMusicXML", source, {})->errors,
        QStringList{"ExportMusicXML: could not generate MusicXML output"});
    standIn->failNextCall("every event is too short");
    EXPECT_EQ(exportTo("ExportLilyPond", source, {})->errors, QStringList{"ExportLilyPond: every event is too short"});

    // The exporter succeeds here and only the write fails, since the folder does not exist.
    const auto unwritable = exportTo("ExportLilyPond", source, {}, QString("/nonexistent-folder/out.ly"));
    ASSERT_EQ(unwritable->errors.size(), 1);
    EXPECT_TRUE(unwritable->errors[0].startsWith("ExportLilyPond: could not save — "));
}

TEST_F(NotationExport, TextIsWrittenAsUTF8ReplacingTheOldFile)
{
    // Returns fixed text with characters outside ASCII, so the bytes on disk depend only on how
    // the function writes them.
    class Accented : public TesselNotationStandIn
    {
    public:
        TesselNotationExportResult exportLilyPond(
            const std::vector<TesselNotationExportEvent> &, const TesselNotationExportSettings &) override
        {
            return {QString::fromUtf8("\\header { title = \"Étude — ü\" }\n"), QString()};
        }
    };
    TesselNotationExporting::setShared(std::make_shared<Accented>());
    // The old content is much longer than the new text, so leftover bytes would show if the file
    // were not truncated.
    const QString path = folder.write("out.ly", QByteArray(4096, 'x'));
    const auto context = exportTo("ExportLilyPond",
        withChildren("s", {object({{"start", 0.0}, {"duration", 1.0}, {"frequency", 440.0}})}), {}, path);
    EXPECT_EQ(context->notices, QStringList{"LilyPond exported to out.ly"});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Written as bytes to pin the encoding: É is C3 89, the dash E2 80 94 and ü C3 BC.
    EXPECT_EQ(file.readAll(), QByteArray("\\header { title = \"\xC3\x89tude \xE2\x80\x94 \xC3\xBC\" }\n"));
}

TEST_F(NotationExport, LilyPondEngravesTheExportedText)
{
    TesselNotationExporting::setShared(nullptr);
    ASSERT_TRUE(TesselNotationExporting::shared()->engraves());
    // The last two events share start and duration, so the engraved text has to cope with
    // simultaneous notes.
    const TesselObjectPtr source = withChildren("peer",
        {object({{"start", 0.0}, {"duration", 0.5}, {"frequency", 440.0}, {"volume", -12.0}}),
            object({{"start", 0.5}, {"duration", 1.0}, {"frequency", 523.25}, {"volume", -30.0}}),
            object({{"start", 0.5}, {"duration", 1.0}, {"frequency", 261.63}, {"volume", -30.0}})});
    const auto context = exportTo("ExportLilyPond", source, {{"beatsPerMeasure", 4}});
    ASSERT_TRUE(context->errors.isEmpty()) << context->errors.join('\n').toStdString();
    QFile file(folder.filePath("out.ly"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("\\version \"2.24.0\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("title = \"peer\"")) << text.toStdString();
    const TesselTest::EngraveOutcome engraved
        = TesselTest::engraveWithLilyPond(folder.filePath("out.ly"), folder.filePath("engraved"));
    EXPECT_TRUE(engraved.accepted) << engraved.report;
}

TEST_F(NotationExport, MusicXMLPeersAcceptTheExportedText)
{
    const TesselObjectPtr source = withChildren("peer",
        {object({{"start", 0.0}, {"duration", 0.5}, {"frequency", 440.0}}),
            object({{"start", 0.5}, {"duration", 1.0}, {"frequency", 523.25}})});
    TesselNotationExporting::setShared(nullptr);
    const auto context = exportTo("ExportMusicXML", source, {});
    ASSERT_TRUE(context->errors.isEmpty()) << context->errors.join('\n').toStdString();
    const QString xml = folder.filePath("out.musicxml");
    QFile file(xml);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<score-partwise version=\"3.1\">")) << text.toStdString();
    EXPECT_TRUE(text.contains("<work-title>peer</work-title>")) << text.toStdString();
    // Checks that the XML is well formed, without validating it against a schema. --nonet keeps
    // the parser from fetching anything over the network.
    const TesselTest::ProgramResult lint = TesselTest::runProgram("xmllint", {"--noout", "--nonet", xml});
    EXPECT_TRUE(lint.succeeded()) << lint.describe();
    // A second reader has to understand the score as music by converting it back to LilyPond.
    const TesselTest::ProgramResult toLy
        = TesselTest::runProgram("musicxml2ly", {"-o", folder.filePath("back.ly"), xml}, {}, 120000, folder.path());
    EXPECT_TRUE(toLy.succeeded()) << toLy.describe();
}
