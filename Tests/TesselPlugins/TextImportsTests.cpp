/*
 * Feeds small text files to the text importers and to the functions that apply lists of values,
 * then compares exact messages, object names and numbers with what is expected. The files are
 * written to a temporary folder and wrapped as data file objects, which become the input of a
 * function run by name. Two local builders produce the formant and partial files, and many fault
 * cases are made by replacing a phrase in a builder's output, so the builders' wording and those
 * phrases have to change together. Later tests take the same functions through the command-line
 * driver and compare an import with figures reported by an installed praat program.
 */
#include "Driver/TesselFnDriver.h"
#include "SequenceFunctionsTestSupport.h"

#include <TesselPlugins/ApplyValues/ApplyValueList.h>
#include <TesselPlugins/TextImports/Coll2Seq.h>
#include <TesselPlugins/TextImports/TesselDecimalText.h>
#include <TesselPlugins/TextImports/TesselInputText.h>

#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

using namespace TesselTest;
using Reals = std::vector<double>;

namespace {

// Adds no behaviour of its own. TOReadInputText takes a Function, which supplies the input object
// and the context that errors go to, and this is the smallest one that can be made.
class TextReader : public Function
{
    TESSEL_FUNCTION(TextReader)
};

struct ReadOutcome
{
    // No value means the file was refused, which keeps a refusal distinct from a text that was
    // read.
    std::optional<std::string> text;
    QStringList errors;
    QString fileName;
};

// Calls the reader directly, without a real importer around it. The words "Reader" and "a thing"
// passed here reappear in the expected messages, as in "Reader: needs a file from the pool: a
// thing."
ReadOutcome readThrough(const TesselObjectPtr &file, std::int64_t cap = TOInputTextDefaultCap)
{
    const auto context = std::make_shared<TesselRecordingFunctionContext>();
    TextReader reader;
    // The context has to be in place before the read, because the reader's complaints are
    // collected there and copied into the outcome afterwards.
    reader.setContext(context);
    reader.setInputObject(file, QStringLiteral("source"));
    ReadOutcome outcome;
    outcome.text = TOReadInputText(
        reader, QStringLiteral("source"), QStringLiteral("Reader"), QStringLiteral("a thing"), &outcome.fileName, cap);
    outcome.errors = context->errors;
    return outcome;
}

QString praatFormantFile(const QString &countLabel, int frames, int declaredFrames, double firstIntensity = 0.01)
{
    QString text
        = QStringLiteral("File type = \"ooTextFile\"\nObject class = \"Formant 2\"\n\nxmin = 0 \nxmax = 0.03 \n"
                         "nx = %1 \ndx = 0.01 \nx1 = 0.005 \nmaxnFormants = 2 \nframes []: \n")
              .arg(declaredFrames);
    for (int i = 1; i <= frames; ++i) {
        // countLabel carries its own " = ", so the label can be swapped for another spelling. Only
        // frame 1 takes the caller's intensity; later frames have 0.1.
        text += QStringLiteral("    frames [%1]:\n        intensity = %2 \n        %3%4 \n        formant []: \n")
                    .arg(i)
                    .arg(i == 1 ? firstIntensity : 0.1)
                    .arg(countLabel)
                    .arg(i == 2 ? 1 : 2);
        // The frequency is 500 * k + i, which makes each value tell its formant and frame: 1003 is
        // formant 2 of frame 3.
        for (int k = 1; k <= (i == 2 ? 1 : 2); ++k)
            text += QStringLiteral("            formant [%1]:\n                frequency = %2 \n"
                                   "                bandwidth = 50 \n")
                        .arg(k)
                        .arg(500 * k + i);
    }
    return text;
}

QString spearFile(const QStringList &frames, int declared)
{
    return QStringLiteral("par-text-frame-format\npoint-type index frequency amplitude\npartials-count 3\n"
                          "frame-count %1\nframe-data\n")
               .arg(declared)
        + frames.join('\n') + QStringLiteral("\n");
}

} // namespace

TEST(TesselTextImports, DecimalGrammarIsStrictAndLocaleFree)
{
    struct Case
    {
        const char *text;
        // An empty optional means the whole text must be refused, not that it reads as zero.
        std::optional<double> whole;
    };
    // The two extremes differ: 1e400 is too large for a double and is refused, while 1e-400 is too
    // small and reads as 0. Surrounding blanks, a decimal comma or a trailing unit make the whole
    // text no number.
    const std::vector<Case> cases{{"440", 440}, {"-2.5", -2.5}, {"+.5", 0.5}, {"5.", 5}, {"1e3", 1000},
        {"1.5E-2", 0.015}, {"1e", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt},
        {".", std::nullopt}, {"1e400", std::nullopt}, {"1e-400", 0.0}, {"", std::nullopt}, {" 1", std::nullopt},
        {"1,5", std::nullopt}, {"1.5 dB", std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TOReadsAsDecimalNumber(c.text), c.whole);
    }
    std::size_t used = 0;
    // Unlike the whole-text reading, the scan accepts leading blanks and stops at the first
    // character that does not fit. The count includes the blanks: two of them plus the four
    // characters of 12.5 give 6.
    EXPECT_EQ(TOScanLeadingDecimal("  12.5abc", &used), 12.5);
    EXPECT_EQ(used, 6u);
    EXPECT_EQ(TOScanLeadingInteger("7 440", &used), 7);
    EXPECT_EQ(used, 1u);
}

TEST(TesselTextImports, ReadingRefusesWhatIsNoTextFileWithItsOwnMessages)
{
    TemporaryFolder folder;
    const QString gone = folder.filePath("moved.txt");
    const QString fifo = folder.filePath("pipe");
    // Opening a pipe that has no writer normally blocks, so the reader must recognise the pipe
    // before it tries to read from it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(folder.path()).mkdir("sub");
    struct Case
    {
        const char *label;
        QString path;
        // Passed per case so that an 11-byte file can exceed a limit of 10 without writing a large
        // one.
        std::int64_t cap;
        QString error;
        QString name;
    };
    // The expected name is filled in for refused files too, since callers use it in their own
    // messages; it stays empty only where there is no path. The size message counts in megabytes,
    // so 11 bytes show as 0 MB. The NUL case gives its length explicitly because a QByteArray
    // built from a plain C string would end at the NUL. A file with nothing but white space counts
    // as empty.
    const std::vector<Case> cases{
        {"no path", QString(), TOInputTextDefaultCap, "Reader: needs a file from the pool: a thing.", QString()},
        {"moved", gone, TOInputTextDefaultCap,
            QStringLiteral("Reader: \"moved.txt\" is not where the pool says it is: %1.").arg(gone), "moved.txt"},
        {"folder", folder.filePath("sub"), TOInputTextDefaultCap, "Reader: \"sub\" is a folder, not a thing.", "sub"},
        {"fifo", fifo, TOInputTextDefaultCap, "Reader: \"pipe\" is a device or pipe, not a thing.", "pipe"},
        {"device", "/dev/zero", TOInputTextDefaultCap, "Reader: \"zero\" is a device or pipe, not a thing.", "zero"},
        {"over the cap", folder.write("eleven.txt", "12345678901"), 10,
            "Reader: \"eleven.txt\" is too large (0 MB) to be a thing.", "eleven.txt"},
        {"NUL", folder.write("nul.txt", QByteArray("ab\0cd", 5)), TOInputTextDefaultCap,
            "Reader: \"nul.txt\" is a binary file, not a thing.", "nul.txt"},
        {"blank", folder.write("blank.txt", "\n  \r\n\t\n"), TOInputTextDefaultCap,
            "Reader: \"blank.txt\" is empty, not a thing.", "blank.txt"},
        {"empty", folder.write("empty.txt", ""), TOInputTextDefaultCap, "Reader: \"empty.txt\" is empty, not a thing.",
            "empty.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QElapsedTimer timer;
        timer.start();
        const ReadOutcome outcome = readThrough(TesselMakeDataFile(c.path), c.cap);
        // /dev/zero has no end, so a reader that tried to take it in up to the cap would be slow.
        // The limit is loose enough for a busy machine.
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_FALSE(outcome.text);
        // Comparing the whole list also proves that a refusal reports one error and not several.
        EXPECT_EQ(outcome.errors, QStringList{c.error});
        EXPECT_EQ(outcome.fileName, c.name);
    }
}

TEST(TesselTextImports, ReadingTakesTheCapExactlyAndRefusesASparseGiantUnread)
{
    TemporaryFolder folder;
    // The cap is inclusive: 10 bytes pass with a cap of 10, where the 11-byte file of the previous
    // test is refused.
    const ReadOutcome atCap = readThrough(TesselMakeDataFile(folder.write("ten.txt", "1234567890")), 10);
    EXPECT_EQ(atCap.text, std::optional<std::string>("1234567890"));

    const QString giant = folder.filePath("giant.txt");
    QFile file(giant);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Growing the file by resize writes no data, so on file systems with sparse files it costs
    // almost no disk space although its size is one byte over the cap.
    ASSERT_TRUE(file.resize(TOInputTextDefaultCap + 1));
    file.close();
    QElapsedTimer timer;
    timer.start();
    const ReadOutcome over = readThrough(TesselMakeDataFile(giant));
    // A quick answer shows that the size is checked before the content is loaded.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(over.errors, QStringList{"Reader: \"giant.txt\" is too large (256 MB) to be a thing."});
}

TEST(TesselTextImports, ReadingDecodesAndNormalisesLineEnds)
{
    TemporaryFolder folder;
    struct Case
    {
        const char *label;
        QByteArray bytes;
        std::string text;
    };
    // CR LF becomes one line feed, and each lone CR becomes one too, so "2\r\r3" keeps its empty
    // line. A byte order mark is dropped. The byte E9 followed by a line feed is not valid UTF-8,
    // so that text is taken as Latin-1 and comes out as C3 A9, while text that is already UTF-8
    // stays as it is. Blanks and final empty lines survive, so callers must trim for themselves.
    const std::vector<Case> cases{
        {"CR LF", "1\r\n2\r\n", "1\n2\n"},
        {"lone CR", "1\r2\r\r3", "1\n2\n\n3"},
        {"BOM", "\xEF\xBB\xBFvalue\n", "value\n"},
        {"Latin-1", "caf\xE9\n", "caf\xC3\xA9\n"},
        {"UTF-8 kept", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"not trimmed", "  x  \n\n", "  x  \n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const ReadOutcome outcome = readThrough(TesselMakeDataFile(folder.write("t.txt", c.bytes)));
        EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.join('|').toStdString();
        EXPECT_EQ(outcome.text, std::optional<std::string>(c.text));
    }
}

TEST(TesselTextImports, ApplyValueListCases)
{
    TemporaryFolder folder;
    struct Case
    {
        const char *label;
        QByteArray list;
        std::size_t events;
        std::vector<TCValue> values;
        QStringList errors;
        QStringList notices;
    };
    // A list shorter than the target starts again from its first value: three lines over five
    // events give 1, 2.5, 3, 1, 2.5. Empty lines at the end are dropped before that, but a line of
    // blanks in the middle counts as a text value and raises no notice about mixed content. The
    // vertical tab, form feed and Unicode separators also end a line. Their string is split into
    // pieces because a hex escape would otherwise swallow the digit after it.
    const std::vector<Case> cases{
        {"repeats, decimal comma", "1\n2,5\n3\n", 5, {1.0, 2.5, 3.0, 1.0, 2.5}, {}, {}},
        {"trailing empty lines", "4\n5\n\n\n", 3, {4.0, 5.0, 4.0}, {}, {}},
        {"blank line kept as text", "1\n  \n2", 3, {1.0, "  ", 2.0}, {}, {}},
        {"mixed", "1\n1.5 dB\n2\n", 3, {1.0, "1.5 dB", 2.0}, {},
            {"ApplyValueList: the list mixes numbers and text — 1 of its 3 lines are not numbers and were stored as "
             "text under \"gain\"."}},
        {"untrimmed text", " a \n", 1, {" a "}, {}, {}},
        {"other line breaks",
            "1\v2\f3\xC2\x85"
            "4\xE2\x80\xA8"
            "5\xE2\x80\xA9"
            "6",
            6, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}, {}, {}},
        {"single empty line", "\n", 2, {},
            {"ApplyValueList: \"list.txt\" is empty, not a text file with one value per line."}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<TesselEventSpec> events;
        // The specs are given latest first, so five events have the starts 5, 4, 3, 2 and 1. The
        // check below follows the order of subObjects.
        for (std::size_t i = 0; i < c.events; ++i)
            events.push_back({double(c.events - i), 0.5});
        const TesselObjectPtr target = TesselMakeSequence(events, "melody");
        const auto run = TesselRunSequenceFunction("ApplyValueList", {{"parameter", "gain"}},
            {{"target", target}, {"list", TesselMakeDataFile(folder.write("list.txt", c.list))}});
        EXPECT_EQ(run.context->errors, c.errors);
        EXPECT_EQ(run.context->notices, c.notices);
        if (!c.errors.isEmpty()) {
            EXPECT_FALSE(run.output);
            continue;
        }
        // The function edits its target and returns that same object, so the values are read back
        // from target rather than from a copy.
        ASSERT_EQ(run.output, target);
        std::vector<TCValue> got;
        for (const TesselObjectPtr &child : target->subObjects())
            got.push_back(child->valueForKey(u"gain"));
        EXPECT_EQ(got, c.values);
        // A successful run marks the edited sequence with the suffix _avl.
        EXPECT_EQ(target->valueForKey(u"name"), TCValue("melody_avl"));
    }
}

TEST(TesselTextImports, ApplyValueListRefusalsAndTheSuffixOnce)
{
    TemporaryFolder folder;
    const TesselObjectPtr list = TesselMakeDataFile(folder.write("l.txt", "1\n"));
    const TesselObjectPtr target = TesselMakeSequence({{0, 1}}, "melody");
    // The first run adds the suffix to the name. The second finds it already there and must not
    // make it melody_avl_avl.
    TesselRunSequenceFunction("ApplyValueList", {{"parameter", "volume"}}, {{"target", target}, {"list", list}});
    TesselRunSequenceFunction("ApplyValueList", {{"parameter", "volume"}}, {{"target", target}, {"list", list}});
    EXPECT_EQ(target->valueForKey(u"name"), TCValue("melody_avl"));

    // A data file without a path counts as a missing input, so the function's own message appears
    // instead of the file reader's "needs a file from the pool".
    const auto noPath = TesselRunSequenceFunction(
        "ApplyValueList", {{"parameter", "volume"}}, {{"target", target}, {"list", TesselMakeDataFile(QString())}});
    EXPECT_EQ(noPath.context->errors, QStringList{"ApplyValueList: needs a target, a list file, and a parameter"});
    // subObjects holds the sequence's children, so writing a list value to it would destroy the
    // structure. The child count afterwards shows that the refusal left the target intact.
    const auto structural = TesselRunSequenceFunction(
        "ApplyValueList", {{"parameter", "subObjects"}}, {{"target", target}, {"list", list}});
    EXPECT_EQ(structural.context->errors, QStringList{"ApplyValueList: \"subObjects\" can't be set"});
    EXPECT_EQ(target->subObjects().size(), 1u);
}

// The import turns frames into one child sequence per formant number, with an event for each frame
// that has that formant.
TEST(TesselTextImports, Freq2SeqReadsPraatFormantFiles)
{
    TemporaryFolder folder;
    // Both spellings of the count label must give the same result.
    for (const QString &label : {QStringLiteral("numberOfFormants = "), QStringLiteral("nFormants = ")}) {
        SCOPED_TRACE(label.toStdString());
        const QString path = folder.write("vowel.Formant", praatFormantFile(label, 3, 3).toUtf8());
        const auto run = TesselRunSequenceFunction("Freq2Seq", {}, {{"source", TesselMakeDataFile(path)}});
        ASSERT_TRUE(run.output) << run.context->log.join('\n').toStdString();
        EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("vowel.Formant_Seq"));
        ASSERT_EQ(run.output->subObjects().size(), 2u);
        const TesselObjectPtr first = run.output->subObjects()[0];
        const TesselObjectPtr second = run.output->subObjects()[1];
        EXPECT_EQ(first->valueForKey(u"name"), TCValue("formant_1"));
        EXPECT_EQ(second->valueForKey(u"name"), TCValue("formant_2"));
        EXPECT_EQ(TesselChildReals(first, "frequency"), (Reals{501, 502, 503}));
        // Frame 2 has no second formant, so this sequence has no event for it: 1002 is absent and
        // no filler takes its place.
        EXPECT_EQ(TesselChildReals(second, "frequency"), (Reals{1001, 1003}));
        const Reals starts = TesselChildReals(first, "start");
        ASSERT_EQ(starts.size(), 3u);
        // A frame's start is x1 plus its zero-based index times dx, here 0.005 + 2 * 0.01. The
        // duration of an event is dx.
        EXPECT_DOUBLE_EQ(starts[2], 0.025);
        EXPECT_DOUBLE_EQ(TesselChildReals(first, "duration")[0], 0.01);
        // The intensity is converted as an amplitude: 20 * log10(0.01) = -40.
        EXPECT_DOUBLE_EQ(TesselChildReals(first, "volume")[0], -40);
    }
    // The logarithm of zero is not finite, so an intensity of 0 must be given the floor of -150
    // instead. Both formants of a frame take the frame's intensity, which is why both are checked.
    const QString silent = folder.write("silent.Formant", praatFormantFile("numberOfFormants = ", 3, 3, 0).toUtf8());
    const auto quiet = TesselRunSequenceFunction("Freq2Seq", {}, {{"source", TesselMakeDataFile(silent)}});
    ASSERT_TRUE(quiet.output);
    EXPECT_EQ(TesselChildReals(quiet.output->subObjects()[0], "volume")[0], -150);
    EXPECT_EQ(TesselChildReals(quiet.output->subObjects()[1], "volume")[0], -150);
}

TEST(TesselTextImports, Freq2SeqFaults)
{
    TemporaryFolder folder;
    struct Case
    {
        const char *label;
        QString text;
        QString error;
    };
    // Each of these starts as a valid file and gets one fault, so the expected message can have
    // just one cause. QString::replace does nothing when its phrase is not found, so a changed
    // builder would leave the file valid and make the case fail.
    QString pitch = praatFormantFile("nFormants = ", 3, 3);
    pitch.replace("Formant 2", "Pitch 1");
    QString noDx = praatFormantFile("nFormants = ", 3, 3);
    noDx.replace("dx = 0.01", "dx = 0");
    QString badCount = praatFormantFile("nFormants = ", 3, 3);
    badCount.replace("maxnFormants = 2", "maxnFormants = 2.5");
    QString badFrequency = praatFormantFile("nFormants = ", 3, 3);
    // 1003 occurs once, as 500 * 2 + 3, so the fault lands in formant 2 of frame 3, the place the
    // message must name.
    badFrequency.replace("frequency = 1003", "frequency = -3");
    const std::vector<Case> cases{
        {"Pitch", pitch, "Freq2Seq: \"f.txt\" is a Praat Pitch 1 file, not a formant file."},
        {"cut short", praatFormantFile("nFormants = ", 3, 4),
            "Freq2Seq: \"f.txt\" is cut short or damaged: it says 4 frames and has 3."},
        {"dx", noDx, "Freq2Seq: \"f.txt\" is not a Praat formant file: it has no positive 'dx ='."},
        {"maxnFormants", badCount,
            "Freq2Seq: \"f.txt\" is not a Praat formant file: it has no sensible 'maxnFormants ='."},
        {"no count label", praatFormantFile("formants = ", 3, 3),
            "Freq2Seq: \"f.txt\" is damaged at frame 1: no sensible intensity or nFormants."},
        {"frequency", badFrequency, "Freq2Seq: \"f.txt\" is damaged at frame 3: formant 2 has no sensible frequency."},
        {"listing", "440\n550\n",
            "Freq2Seq: \"f.txt\" is not a Praat formant file (\"File type = \\\"ooTextFile\\\"\") or a SPEAR export "
            "(\"par-text-frame-format\"). A plain one-value-per-line listing is ApplyValueList's input."},
        {"short SPEAR", spearFile({"0.0 1 0 440 0.5"}, 1),
            "Freq2Seq: \"f.txt\" is too short for a SPEAR export: it needs its header and at least two frames."},
        {"SPEAR count", spearFile({"0.0 1 0 440 0.5", "0.01 1 0 440 0.5"}, 3),
            "Freq2Seq: \"f.txt\" is cut short or damaged: it says 3 frames and has 2."},
        {"SPEAR backwards", spearFile({"0.02 1 0 440 0.5", "0.01 1 0 440 0.5"}, 2),
            "Freq2Seq: \"f.txt\" is damaged: its frames do not move forward in time."},
        {"SPEAR partial", spearFile({"0.0 1 0 440 0.5", "0.01 2 0 440 0.5 1 x 0.1"}, 2),
            "Freq2Seq: \"f.txt\" is damaged at line 7: partial 2 of 2 is not an index, a frequency and an amplitude."},
        {"SPEAR nothing", spearFile({"0.0 1 0 10 0.5", "0.01 0"}, 2), "Freq2Seq: \"f.txt\" has no partials to read."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto run = TesselRunSequenceFunction(
            "Freq2Seq", {}, {{"source", TesselMakeDataFile(folder.write("f.txt", c.text.toUtf8()))}});
        EXPECT_FALSE(run.output);
        // The input is always called f.txt, which is why that name can stand in the expected
        // texts.
        EXPECT_EQ(run.context->errors, QStringList{c.error});
    }
}

// Every field here is a valid finite number, and the overflow appears only when they are combined.
// The largest double is about 1.8e308, so checking each field by itself would let an infinite end
// time through.
TEST(TesselTextImports, HugeButFiniteFieldsThatSumPastTheDoublesRefuseTheFile)
{
    TemporaryFolder folder;
    QString praat = praatFormantFile("nFormants = ", 3, 3);
    // Frame 1 starts at 1e308 and lasts 1e308, so its end at 2e308 is already out of range.
    praat.replace("dx = 0.01", "dx = 1e308").replace("x1 = 0.005", "x1 = 1e308");
    QString praatLater = praatFormantFile("nFormants = ", 3, 3);
    // Here the first two frames still fit: frame 2 ends at 1.6e308. Frame 3 starts there and would
    // end at 2.4e308, so the check has to be made per frame and not just on the first.
    praatLater.replace("dx = 0.01", "dx = 8e307").replace("x1 = 0.005", "x1 = 0");
    struct Case
    {
        const char *label;
        const char *function;
        QString text;
        TesselParameterValues parameters;
        QString error;
    };
    // The partial file overflows in the step between its frames, since 1e308 minus -1e308 is
    // 2e308. In the coll run in succession, record 1 ends at 1e308, so record 2 starts there and
    // its own 1e308 goes past the range. With a start column, one record is enough.
    const std::vector<Case> cases{
        {"Praat, the first frame", "Freq2Seq", praat, {},
            "Freq2Seq: \"f.txt\" is damaged at line 11: frame 1 starts at 1e+308 s (x1 = 1e+308, dx = 1e+308) and its "
            "events do not end at a finite time."},
        {"Praat, a later frame", "Freq2Seq", praatLater, {},
            "Freq2Seq: \"f.txt\" is damaged at line 28: frame 3 starts at 1.6e+308 s (x1 = 0, dx = 8e+307) and its "
            "events do not end at a finite time."},
        {"SPEAR", "Freq2Seq", spearFile({"-1e308 1 0 440 0.5", "1e308 1 0 440 0.5"}, 2), {},
            "Freq2Seq: \"f.txt\" is damaged at line 6: the frame at -1e+308 s gives events that do not end at a "
            "finite time."},
        {"coll in succession", "Coll2Seq", "1, 440 1e308;\n2, 550 1e308;\n3, 660 1;\n",
            {{"columns", "1=frequency, 2=duration"}, {"succession", true}},
            "Coll2Seq: line 2 of \"f.txt\" places an event at 1e+308 s lasting 1e+308 s, which ends beyond any finite "
            "time."},
        {"coll with a start column", "Coll2Seq", "1, 1e308 1e308;\n", {{"columns", "1=start, 2=duration"}},
            "Coll2Seq: line 1 of \"f.txt\" places an event at 1e+308 s lasting 1e+308 s, which ends beyond any finite "
            "time."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto run = TesselRunSequenceFunction(
            c.function, c.parameters, {{"source", TesselMakeDataFile(folder.write("f.txt", c.text.toUtf8()))}});
        EXPECT_FALSE(run.output);
        EXPECT_EQ(run.context->errors, QStringList{c.error});
    }
}

TEST(TesselTextImports, Freq2SeqReadsSpearExports)
{
    TemporaryFolder folder;
    // Covers a partial below 20 Hz, an amplitude of zero, an uneven frame time and blank lines
    // after the last frame, which must not count as frames.
    const QString text
        = spearFile({"0.0 2 0 440 0.5 1 15 0.1", "0.01 1 0 441 0", "0.025 2 0 442 0.25 1 880 1"}, 3) + "\n  \n\n";
    const auto run = TesselRunSequenceFunction(
        "Freq2Seq", {}, {{"source", TesselMakeDataFile(folder.write("partials.txt", text.toUtf8()))}});
    ASSERT_TRUE(run.output) << run.context->log.join('\n').toStdString();
    EXPECT_EQ(run.context->notices, QStringList{"Freq2Seq: left out 1 partial(s) below 20 Hz."});
    EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("partials.txt_Seq"));
    // Partials of all frames go into a single flat sequence in file order, unlike formants, which
    // get a sequence each. The 15 Hz partial is gone and appears in the notice instead.
    EXPECT_EQ(TesselChildReals(run.output, "frequency"), (Reals{440, 441, 442, 880}));
    const Reals starts = TesselChildReals(run.output, "start");
    // The hop is the difference between the first two frame times, 0.01 - 0.0, so the third frame
    // starts at 2 * 0.01.
    ASSERT_EQ(starts.size(), 4u);
    // The third frame starts where the hop puts it, not at its own 0.025 s.
    EXPECT_DOUBLE_EQ(starts[2], 0.02);
    const Reals volumes = TesselChildReals(run.output, "volume");
    // 20 * log10(0.5) is about -6.0206. An amplitude of 0 takes the floor of -150, and an
    // amplitude of 1 gives 0.
    EXPECT_NEAR(volumes[0], -6.0206, 1e-4);
    EXPECT_EQ(volumes[1], -150);
    EXPECT_EQ(volumes[3], 0);
}

TEST(TesselTextImports, Coll2SeqColumnMappings)
{
    struct Case
    {
        TCValue text;
        std::optional<Coll2Seq::ColumnMapping> mapping;
    };
    // An empty mapping and no mapping are different results: blank text is a valid mapping of
    // nothing, while unreadable text gives no value. Columns count from 1, so 0 is refused, and a
    // column may be mapped once. Blanks around the parts and a trailing comma are accepted. A
    // value that is not text is refused as well.
    const std::vector<Case> cases{
        {"3=start, 1=frequency", Coll2Seq::ColumnMapping{{1, "frequency"}, {3, "start"}}},
        {" 2 = volume ,\n", Coll2Seq::ColumnMapping{{2, "volume"}}},
        {"  ", Coll2Seq::ColumnMapping{}},
        {"1=frequency, 1=pitch", std::nullopt},
        {"0=x", std::nullopt},
        {"a=frequency", std::nullopt},
        {"1=", std::nullopt},
        {"1x=volume", std::nullopt},
        {"1=volume, frequency", std::nullopt},
        {TCValue(3), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.debugDescription().toStdString());
        EXPECT_EQ(Coll2Seq::columnsFromText(c.text), c.mapping);
    }
    // The text comes out in column order whatever order the pairs were given in, so equal mappings
    // give equal text.
    EXPECT_EQ(Coll2Seq::textFromColumns({{3, "start"}, {1, "frequency"}}), "1=frequency, 3=start");
}

TEST(TesselTextImports, Coll2SeqImports)
{
    TemporaryFolder folder;
    struct Case
    {
        const char *label;
        QByteArray file;
        TesselParameterValues parameters;
        QStringList errors;
        Reals starts;
        Reals durations;
    };
    const std::vector<Case> cases{
        {"succession", "1, 440 0.5;\n2, 550 0.25;\n", {{"columns", "1=frequency, 2=duration"}, {"succession", true}},
            {}, {0, 0.5}, {0.5, 0.25}},
        {"shared start", "1, 440;\n2, 550;", {{"start", 2.0}}, {}, {2, 2}, {1, 1}},
        {"no duration", "1, 440;\n2, 550;", {{"duration", 0.0}, {"succession", true}}, {}, {0, 0}, {0, 0}},
        {"missing column", "\n\n1, 440 0.5;", {{"columns", "3=start"}},
            {"Coll2Seq: line 3 of \"c.txt\" has 2 value(s), so no column 3 for start."}, {}, {}},
        {"text for a number", "1, abc;", {{"columns", "1=frequency"}},
            {"Coll2Seq: line 1 of \"c.txt\" has \"abc\" in column 1, and frequency takes a number."}, {}, {}},
        {"negative frequency", "1, -5;", {{"columns", "1=frequency"}},
            {"Coll2Seq: line 1 of \"c.txt\" has frequency -5 in column 1, which can't be negative."}, {}, {}},
        {"negative volume", "1, -5;", {{"columns", "1=volume"}}, {}, {0}, {1}},
        {"cut short", "1, 2;\n3, 7", {},
            {"Coll2Seq: \"c.txt\" is not a Max/MSP coll file: its last record does not "
             "end in \";\": the file may be cut short."},
            {}, {}},
        {"no semicolon", "1, 2", {}, {"Coll2Seq: \"c.txt\" is not a Max/MSP coll file: no record ends in \";\"."}, {},
            {}},
        {"key with a blank", "1, 2;\nmy key, 1 2;", {},
            {"Coll2Seq: \"c.txt\" is not a Max/MSP coll file: line 2 is not \"key, values;\"."}, {}, {}},
        {"no records", ";;", {}, {"Coll2Seq: \"c.txt\" is not a Max/MSP coll file: it has no records."}, {}, {}},
        {"no mapping", "1, 2;", {{"columns", "1=frequency, 1=pitch"}},
            {"Coll2Seq: map at least one column to a parameter, as in 1=frequency"}, {}, {}},
        {"duration", "1, 2;", {{"duration", -1.0}}, {"Coll2Seq: the Duration has to be 0 or more"}, {}, {}},
        {"structural key", "1, 2;", {{"columns", "1=id"}}, {"Coll2Seq: \"id\" can't be set"}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto run = TesselRunSequenceFunction(
            "Coll2Seq", c.parameters, {{"source", TesselMakeDataFile(folder.write("c.txt", c.file))}});
        EXPECT_EQ(run.context->errors, c.errors);
        // The starts and durations of a refused case are left empty and have nothing to be
        // compared with, since no sequence is returned.
        if (!c.errors.isEmpty()) {
            EXPECT_FALSE(run.output);
            continue;
        }
        ASSERT_TRUE(run.output);
        EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("c.txt_Seq"));
        EXPECT_EQ(TesselChildReals(run.output, "start"), c.starts);
        EXPECT_EQ(TesselChildReals(run.output, "duration"), c.durations);
    }
    // Text stays text where the key takes any value; a structural key is refused before reading.
    const auto named = TesselRunSequenceFunction("Coll2Seq", {{"columns", "1=name, 2=frequency"}},
        {{"source", TesselMakeDataFile(folder.write("n.txt", "k, abc 440;"))}});
    ASSERT_TRUE(named.output);
    EXPECT_EQ(named.output->subObjects()[0]->valueForKey(u"name"), TCValue("abc"));
    EXPECT_FALSE(named.output->subObjects()[0]->hasValueForKey(u"description"));
    // none.txt is not created, so a reader that opened the file first would complain about the
    // missing file and not about the key.
    const auto unread = TesselRunSequenceFunction(
        "Coll2Seq", {{"columns", "1=subObjects"}}, {{"source", TesselMakeDataFile(folder.filePath("none.txt"))}});
    EXPECT_EQ(unread.context->errors, QStringList{"Coll2Seq: \"subObjects\" can't be set"});
    const auto duration = TesselRunSequenceFunction(
        "Coll2Seq", {{"columns", "1=duration"}}, {{"source", TesselMakeDataFile(folder.write("d.txt", "1, 0.5;"))}});
    ASSERT_TRUE(duration.output);
    // The mapped column wins over the general duration, which is 1 when neither the file nor the
    // parameters give one.
    EXPECT_EQ(TesselChildReals(duration.output, "duration"), Reals{0.5});
}

// The preview shows sample values for each column, so its result is indexed by column first and
// not by record.
TEST(TesselTextImports, Coll2SeqPreview)
{
    TemporaryFolder folder;
    const QString path = folder.write("p.txt", "1, 440 0.5 x;\n2, 550;\n3, 660 0.25;\nnothing;");
    // The limit of 2 applies to each column separately. Record 2 has no second value, so column 2
    // takes its second sample from record 3, while column 1 is already full and leaves out 660.
    // The entry without a comma adds nothing.
    const QList<QStringList> columns = Coll2Seq::previewOfFileAtPath(path, 2);
    EXPECT_EQ(columns, (QList<QStringList>{{"440", "550"}, {"0.5", "0.25"}, {"x"}}));
    const QString large = folder.filePath("large.txt");
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray record("1, 440 0.5;\n");
    const qint64 wanted = 20 * 1024 * 1024;
    QByteArray chunk;
    // The chunk ends at a record boundary and is slightly over 1 MB. Repeating it gives a file of
    // valid records of at least 20 MB, so its size is what leaves the preview empty.
    while (chunk.size() < 1024 * 1024)
        chunk += record;
    for (qint64 written = 0; written < wanted; written += chunk.size())
        file.write(chunk);
    file.close();
    // A preview has no place for errors, so input that can't be previewed gives an empty list: too
    // large a file, a device, or content with a NUL byte.
    EXPECT_TRUE(Coll2Seq::previewOfFileAtPath(large, 4).isEmpty());
    EXPECT_TRUE(Coll2Seq::previewOfFileAtPath("/dev/zero", 4).isEmpty());
    EXPECT_TRUE(Coll2Seq::previewOfFileAtPath(folder.write("nul.txt", QByteArray("1, 2\0;", 6)), 4).isEmpty());
}

TEST(TesselTextImports, LegacyNamesReachTheBuiltIns)
{
    // Registration has to come first, because the lookups below go through the registry.
    TesselPlugins::registerAll();
    const std::vector<std::pair<QString, QString>> names{{"ApplyPitchCurve", "ApplyPitchContour"},
        {"Seq2PitchCurve", "Seq2PitchContour"}, {"ImportFrequencies", "Freq2Seq"}, {"ImportColl", "Coll2Seq"},
        {"JoinByFrequency", "JoinSimilar"}};
    for (const auto &[legacy, current] : names) {
        const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(legacy);
        ASSERT_TRUE(function) << legacy.toStdString();
        // The object made under an old name reports the current one, so whatever asks for its
        // class name afterwards gets the new name.
        EXPECT_EQ(function->className(), current);
    }
    // The old pair of a parameter name and a position becomes one column mapping, so volume at 3
    // turns into 3=volume. If there is no translation, value_or supplies an empty dictionary and
    // the comparison fails in an ordinary way.
    const TCValue coll = TCValue(TesselFunctionRegistry::currentParameters(
        TCDictionary{{"parameterName", "volume"}, {"position", 3}}, QStringLiteral("ImportColl"))
                                     .value_or(TCDictionary()));
    EXPECT_EQ(coll.value("columns"), TCValue("3=volume"));
    const TCValue join = TCValue(TesselFunctionRegistry::currentParameters(
        TCDictionary{{"maxCent", 50}, {"maxTimeGap", 0.1}}, QStringLiteral("JoinByFrequency"))
                                     .value_or(TCDictionary()));
    // The old limit was in cents and the new tolerance is on pitchF, so 50 cents become 50 / 100 =
    // 0.5. The old form had no parameter, so the translation has to supply it.
    EXPECT_EQ(join.value("parameter"), TCValue("pitchF"));
    EXPECT_DOUBLE_EQ(TOReadReal(join.value("tolerance")), 0.5);
}

TEST(TesselTextImports, FileFunctionsRunThroughTheDriver)
{
    TemporaryFolder folder;
    // The driver takes its inputs as property list files, so each object is saved as XML first.
    // The XML of a data file refers to a text file in the same folder, which must therefore exist
    // until the runs are over.
    const auto writeObject = [&](const QString &name, const TesselObjectPtr &object) {
        return folder.write(name, TCPropertyList::writeXML(TCValue(object->xmlDictionary())));
    };
    const QString coll = writeObject("coll.xml", TesselMakeDataFile(folder.write("notes.txt", "1, 440 0.5;\n2, 550;")));
    const QString spear = writeObject("spear.xml",
        TesselMakeDataFile(folder.write("p.txt", spearFile({"0.0 1 0 440 0.5", "0.01 1 0 441 0.5"}, 2).toUtf8())));
    const QString list = writeObject("list.xml", TesselMakeDataFile(folder.write("values.txt", "1\n2\n")));
    const QString sequence = writeObject("seq.xml", TesselMakeSequence({{0, 1}, {1, 1}}, "seq"));
    const QString contour = writeObject("contour.xml", TesselObject::make<PitchContour>());
    struct Case
    {
        QStringList arguments;
        QString wantedFile;
        QString wantedLine;
    };
    // Two cases use old function names, which the command line must accept as well. Sequence
    // results go to --out, exports to --file or --dir. All cases share one folder, so each needs
    // its own output name: a file left by an earlier case would satisfy the existence check. The
    // notice for a folder export is matched without its path, which changes from run to run.
    const std::vector<Case> cases{
        {{"ImportColl", "--in", "source=" + coll, "--out", folder.filePath("c.xml")}, folder.filePath("c.xml"), ""},
        {{"Freq2Seq", "--in", "source=" + spear, "--out", folder.filePath("f.xml")}, folder.filePath("f.xml"), ""},
        {{"ApplyValueList", "--param", "parameter=gain", "--in", "target=" + sequence, "--in", "list=" + list, "--out",
             folder.filePath("a.xml")},
            folder.filePath("a.xml"), ""},
        {{"ExportSequence", "--in", "source=" + sequence, "--file", folder.filePath("e.xml")}, folder.filePath("e.xml"),
            "notice: Exported to e.xml"},
        {{"ExportSubObjects", "--in", "source=" + sequence, "--dir", folder.path()}, folder.filePath("1_seq.xml"),
            "notice: Exported 2 file(s) to "},
        {{"ExportDescriptionListing", "--in", "source=" + sequence, "--file", folder.filePath("d.txt")},
            folder.filePath("d.txt"), "notice: Exported to d.txt"},
        {{"ApplyValuesFromSeq", "--param", "parameter=volume", "--in", "target=" + sequence, "--in",
             "source=" + sequence, "--out", folder.filePath("v.xml")},
            folder.filePath("v.xml"), ""},
        {{"ApplyPitchCurve", "--in", "pitchContour=" + contour, "--in", "target=" + sequence, "--out",
             folder.filePath("p.xml")},
            folder.filePath("p.xml"), ""},
        {{"ExportParameterListing", "--param", "parameter=start", "--in", "source=" + sequence, "--file",
             folder.filePath("l.txt")},
            folder.filePath("l.txt"), "notice: Exported to l.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QString text;
        QString errors;
        QTextStream out(&text);
        QTextStream err(&errors);
        EXPECT_EQ(TesselFnRun(c.arguments, out, err), 0) << text.toStdString() << errors.toStdString();
        // The stream may hold text back, so it is flushed before its string is searched.
        out.flush();
        EXPECT_TRUE(QFile::exists(c.wantedFile));
        if (!c.wantedLine.isEmpty()) {
            EXPECT_TRUE(text.contains(c.wantedLine)) << text.toStdString();
        }
    }
}

TEST(TesselTextImports, Freq2SeqReadsWhatPraatWrites)
{
    // The comparison needs the real program, so a machine without it skips the test instead of
    // failing it.
    if (!hasProgram("praat"))
        GTEST_SKIP() << "praat is not installed";
    TemporaryFolder folder;
    const QString formant = folder.filePath("vowel.Formant");
    // The script saves the formant file to the path put in for %1 and prints seven fields: the
    // number of frames, for each k from 1 to 5 the number of frames with at least k formants, and
    // the first formant's frequency in frame 1. The sound contains random noise, so the expected
    // figures are asked of the program in the same run and not written into the test.
    static const char *const praatScript = R"praat(
Create Sound from formula: "vowel", 1, 0, 0.5, 16000, "0.5*sin(2*pi*600*x) + 0.3*sin(2*pi*1700*x) + 0.01*randomGauss(0,1)"
To Formant (burg): 0, 5, 5500, 0.025, 50
Save as text file: "%1"
n = Get number of frames
line$ = string$ (n)
for k from 1 to 5
  count = 0
  for i from 1 to n
    nf = Get number of formants: i
    if nf >= k
      count = count + 1
    endif
  endfor
  line$ = line$ + " " + string$ (count)
endfor
t = Get time from frame number: 1
f = Get value at time: 1, t, "hertz", "linear"
writeInfoLine: line$, " ", fixed$ (f, 9)
)praat";
    const QString script = folder.write("make.praat", QString::fromUtf8(praatScript).arg(formant).toUtf8());
    ProgramResult praat = runProgram("praat", QStringList{"--run", script});
    // The second attempt runs under a virtual display, for installations that can't start without
    // one.
    if (!praat.succeeded() && hasProgram("xvfb-run"))
        praat = runProgram("xvfb-run", QStringList{"-a", "praat", "--run", script});
    ASSERT_TRUE(praat.succeeded()) << praat.describe();
    // simplified() removes the final line break and joins runs of blanks, so the split gives
    // exactly the printed fields.
    const QStringList fields = QString::fromUtf8(praat.standardOutput).simplified().split(' ');
    ASSERT_EQ(fields.size(), 7) << praat.describe();
    const auto run = TesselRunSequenceFunction("Freq2Seq", {}, {{"source", TesselMakeDataFile(formant)}});
    ASSERT_TRUE(run.output) << run.context->log.join('\n').toStdString();
    ASSERT_EQ(run.output->subObjects().size(), 5u);
    // Field 0 is the frame count, so formant k + 1 is in field k + 1. A frame with at least k + 1
    // formants gives one event to that child.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(run.output->subObjects()[std::size_t(k)]->subObjects().size(), fields[k + 1].toULongLong()) << k;
    const double first = TOReadReal(run.output->subObjects()[0]->subObjects()[0]->valueForKey(u"frequency"));
    const double wanted = fields[6].toDouble();
    // The tolerance is relative because the two figures pass through separately rounded decimal
    // texts.
    EXPECT_NEAR(first, wanted, std::fabs(wanted) * 1e-6);
    // Children can be shorter than the file where frames lack a formant, so the longest one is
    // compared with the number of frames.
    std::size_t frames = 0;
    for (const TesselObjectPtr &formants : run.output->subObjects())
        frames = std::max(frames, formants->subObjects().size());
    EXPECT_EQ(frames, fields[0].toULongLong());
}
