/*
 * Checks the functions against programs and libraries outside the project: Python's plistlib and
 * colorsys, NumPy and LilyPond. Sequences are written to a temporary folder as XML property lists,
 * passed to the command-line driver, and the resulting files are read back by the peer. Where only
 * numbers or colours matter, the functions run in this process and their results go to a Python
 * script as arguments or on standard input. The scripts recompute the expected values themselves
 * and report a mismatch through sys.exit with a message, which makes Python exit with a failure
 * status.
 */
#include "Driver/TesselFnDriver.h"
#include "Support/TesselFunctionRunner.h"

#include <TesselPlugins/Registration/TesselPlugins.h>

#include <TesselCore/TCPropertyList.h>

#include <QtCore/QFile>

#include <LilyPondPeer.h>
#include <TesselTestSupport.h>

#include <gtest/gtest.h>

using namespace TesselTest;

namespace {

QString writeSequence(const TemporaryFolder &folder, const QString &name, const TesselObjectPtr &sequence)
{
    // Saves the sequence's dictionary form as an XML property list, the format the tests hand to
    // the driver as input.
    return folder.write(name, TCPropertyList::writeXML(TCValue(sequence->xmlDictionary())));
}

ProgramResult tesselFn(const QStringList &arguments)
{
    // Starts the built driver as a separate program, so exit codes and printed text are tested as
    // a user would get them.
    return runProgram(QStringLiteral(TESSEL_FN_PATH), arguments);
}

} // namespace

TEST(TesselPluginsPeers, DriverOutputKeepsValueKindsForPlistlib)
{
    TemporaryFolder folder;
    // Start 0.5 and duration 1.25 are fractions, so a reader can tell whether they are still reals
    // after the round trip.
    const QString input = writeSequence(folder, "in.xml", TesselMakeSequence({{0.5, 1.25}, {2, 1}}, "line"));
    // plistlib maps integer, real and string elements to int, float and str, so the type checks
    // reveal a value written as the wrong kind even if its text looks right. Both the sequence and
    // its children are checked, and the starts are sorted so that the order of children doesn't
    // matter.
    const auto script = QStringLiteral(R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    seq = plistlib.load(f)
want = sys.argv[2]
for node in [seq] + seq['subObjects']:
    v = node['csoundInstrument']
    if want == 'int' and not (isinstance(v, int) and v == 12): sys.exit('not an integer: %r' % (v,))
    if want == 'str' and not (isinstance(v, str) and v == '12a'): sys.exit('not a string: %r' % (v,))
starts = sorted(c['start'] for c in seq['subObjects'])
if not isinstance(starts[0], float) or starts[0] != 0.5: sys.exit('start lost its kind: %r' % (starts[0],))
if not isinstance(seq['subObjects'][0]['duration'], float): sys.exit('duration lost its kind')
print('ok')
)");
    for (const auto &[text, kind] : {std::pair{" 12 ", "int"}, std::pair{"12a", "str"}}) {
        const QString output = folder.filePath(QStringLiteral("out-%1.xml").arg(kind));
        // The spaces around 12 are part of the argument: the driver gets "value= 12 " and the
        // function has to trim it before reading a number.
        const ProgramResult run = tesselFn({"SetCSInstr", "--param", QStringLiteral("value=%1").arg(text), "--in",
            "source=" + input, "--out", output});
        ASSERT_TRUE(run.succeeded()) << run.describe();
        const ProgramResult check = runPython(script, {output, kind});
        EXPECT_TRUE(check.succeeded()) << check.describe();
    }
}

TEST(TesselPluginsPeers, DriverReportsErrorsAndNoOutput)
{
    TemporaryFolder folder;
    const QString input = writeSequence(folder, "in.xml", TesselMakeSequence({{0, 1}}, "line"));
    const ProgramResult run = tesselFn(
        {"TempoChange", "--param", "sourceTempo=-60", "--in", "source=" + input, "--out", folder.filePath("o.xml")});
    // A function that fails gives exit code 1, while a function name the driver doesn't know gives
    // 2, as checked at the end.
    EXPECT_EQ(run.exitCode, 1);
    // The whole text is compared, so the order counts too: first the function's error, then the
    // driver's own line about the lack of output.
    EXPECT_EQ(run.standardOutput.toStdString(),
        "error: TempoChange: tempos must be positive\nTempoChange produced no output.\n");
    // No input is passed, as this function makes its sequence from parameters alone. Its notice is
    // printed although the run succeeds.
    const ProgramResult grid = tesselFn(
        {"CreateTimeGrid", "--param", "dividers=2,3", "--param", "duration=5", "--out", folder.filePath("grid.xml")});
    ASSERT_TRUE(grid.succeeded()) << grid.describe();
    EXPECT_EQ(
        grid.standardOutput.toStdString(), "notice: CreateTimeGrid: 5 blocks of 1s covers 5s for the 5s asked for.\n");
    EXPECT_EQ(tesselFn({"NoSuchFunction"}).exitCode, 2);
}

TEST(TesselPluginsPeers, ColourByKeyMatchesColorsys)
{
    QStringList lines;
    // The hue step depends on how many distinct values there are, so each count from 1 to 12 is
    // tried with ranks 0 to n - 1.
    for (int n = 1; n <= 12; ++n) {
        const TesselObjectPtr source = TesselMakeSequence({});
        for (int i = 0; i < n; ++i)
            source->addSubObject(TesselMakeEvent({double(i), 1, {{"rank", i}}}), false);
        TesselRunFunction("ColourByKey", {{"key", "rank"}}, {{"source", source}});
        QStringList colours;
        for (const TesselObjectPtr &child : source->subObjects())
            colours.append(child->valueForKey(u"colour").text());
        // Each line starts with the count, which the script needs for the hue: "2 D90000 00D900"
        // stands for two values at hues 0 and 1/3.
        lines.append(QString::number(n) + " " + colours.join(' '));
    }
    // Hue i / (n + 1) stops short of 1, which would be red again and look like the first value.
    // The script rounds with floor(x + 0.5) because Python's round takes halves to the nearest
    // even number.
    const auto script = QStringLiteral(R"(
import colorsys, math, sys
bad = []
for line in sys.stdin.read().split('\n'):
    if not line: continue
    parts = line.split()
    n = int(parts[0])
    for i, got in enumerate(parts[1:]):
        r, g, b = colorsys.hsv_to_rgb(i / (n + 1), 1, 0.85)
        want = '%02X%02X%02X' % tuple(int(math.floor(c * 255 + 0.5)) for c in (r, g, b))
        if want != got: bad.append('n=%d i=%d got %s want %s' % (n, i, got, want))
if bad: sys.exit('\n'.join(bad))
)");
    const ProgramResult check = runPython(script, {}, lines.join('\n').toUtf8());
    EXPECT_TRUE(check.succeeded()) << check.describe();
}

TEST(TesselPluginsPeers, PitchGridAndEqualPitchSpacingMatchNumpy)
{
    const auto grid = TesselRunFunction("CreatePitchGrid",
        {{"centsPerStep", 37}, {"referenceFrequency", 261.6}, {"lowHz", 50.0}, {"highHz", 3000.0}}, {});
    ASSERT_TRUE(grid.output);
    QStringList values;
    // Seventeen significant digits are enough to restore a double exactly, so the text form adds
    // no error to the comparison.
    for (double f : TesselChildReals(grid.output, "frequency"))
        values.append(QString::number(f, 'g', 17));

    // The frequencies are neither sorted nor evenly spaced. Between the outer two, 110 and 987 Hz,
    // the even ratio is about 2.078, so the expected result is 110, 228.6, 475 and 987 Hz.
    const TesselObjectPtr spread = TesselMakeSequence({{0, 1, {{"frequency", 110.0}}}, {1, 1, {{"frequency", 987.0}}},
        {2, 1, {{"frequency", 300.0}}}, {3, 1, {{"frequency", 150.0}}}});
    TesselRunFunction("EqlDstrbtn_Pitch", {}, {{"source", spread}});
    std::vector<double> spaced = TesselChildReals(spread, "frequency");
    // Only the set of frequencies is compared here, not which event received which one.
    std::sort(spaced.begin(), spaced.end());
    QStringList spacedText;
    for (double f : spaced)
        spacedText.append(QString::number(f, 'g', 17));

    // Grid values are checked twice: each must lie a whole number of 37-cent steps from 261.6 Hz,
    // and their count must fit the limits. Steps -77 to 114 lie between 50 and 3000 Hz, so 192
    // values are expected. The 1e-9 margins leave out a step that falls exactly on a limit.
    const auto script = QStringLiteral(R"(
import numpy as np, sys
got = np.array([float(v) for v in sys.argv[1].split(',')])
k = np.round(1200 * np.log2(got / 261.6) / 37)
want = 261.6 * 2 ** (k * 37 / 1200)
if not np.allclose(got, want, rtol=1e-9, atol=0): sys.exit('grid %r' % (got - want))
lo, hi = 50.0, 3000.0
expect = 261.6 * 2 ** (np.arange(np.ceil(1200 * np.log2(lo / 261.6) / 37 + 1e-9), np.floor(1200 * np.log2(hi / 261.6) / 37 - 1e-9) + 1) * 37 / 1200)
if len(expect) != len(got): sys.exit('count %d vs %d' % (len(got), len(expect)))
spaced = np.array([float(v) for v in sys.argv[2].split(',')])
want = np.geomspace(110.0, 987.0, 4)
if not np.allclose(spaced, want, rtol=1e-9, atol=0): sys.exit('spacing %r vs %r' % (spaced, want))
)");
    const ProgramResult check = runPython(script, {values.join(','), spacedText.join(',')});
    EXPECT_TRUE(check.succeeded()) << check.describe();
}

TEST(TesselPluginsPeers, EveryBuiltInRunsThroughTheDriver)
{
    TemporaryFolder folder;
    const QString source = writeSequence(folder, "source.xml",
        TesselMakeSequence({{0.4, 1.1, {{"volume", -6.0}, {"frequency", 450.0}}},
                               {1.5, 0.5, {{"volume", -12.0}, {"frequency", 300.0}}}},
            "src"));
    const QString grid = writeSequence(folder, "grid.xml",
        TesselMakeSequence({{0, 1, {{"frequency", 440.0}}}, {1, 1, {{"frequency", 330.0}}}, {2, 1, {}}}, "grid"));
    // The driver is called inside this process below, so the built-ins are registered here before
    // their names are listed.
    TesselPlugins::registerAll();
    // The interchange functions read file objects or write files instead of a sequence; their own
    // tests run them with file sources and output-file requests.
    const QStringList fileFunctions{"Midi2Seq", "MusicXML2Seq", "ExportMIDIFile", "ExportLilyPond", "ExportMusicXML",
        "Freq2Seq", "Coll2Seq", "ApplyValueList", "ExportSequence", "ExportSubObjects", "ExportParameterListing",
        "ExportDescriptionListing", "ApplyPitchContour", "ApplyValuesFromSeq",
        // The analysis functions read audio files, envelopes, spectra or automations.
        "Audio2Envelope", "ApplyEnvelope", "EnvelopeGate", "ResampleEnvelope", "Env2Seq", "NormaliseEnvelope", "EnvPow",
        "Audio2FFT", "ExportFFTFile", "FFT2PitchContour", "FFT2Seq", "ApplyFFT", "Auto2Seq", "Auto2Env", "Env2Auto",
        "PiCo2Auto"};
    // A newly registered function is run here automatically. If it needs a file or an analysis
    // object as its source, its name belongs in the list above.
    for (const QString &name : TesselPlugins::functionClassNames()) {
        if (fileFunctions.contains(name))
            continue;
        QString text;
        QString errors;
        QTextStream out(&text);
        QTextStream err(&errors);
        const QString output = folder.filePath(name + ".xml");
        // The same arguments go to every function, whichever of them it uses, so a function must
        // not fail because of a parameter or input meant for another. The victim and the source
        // are the same file.
        const int code = TesselFnRun({name, "--param", "key=volume", "--param", "sourceKey=volume", "--param",
                                         "targetKey=gain", "--param", "parameter=volume", "--in", "victim=" + source,
                                         "--in", "source=" + source, "--in", "grid=" + grid, "--out", output},
            out, err);
        EXPECT_EQ(code, 0) << name.toStdString() << ": " << text.toStdString() << errors.toStdString();
        EXPECT_TRUE(QFile::exists(output)) << name.toStdString();
    }
}

TEST(TesselPluginsPeers, DriverExportsLilyPondThatLilyPondEngraves)
{
    TemporaryFolder folder;
    // The three notes follow without gaps, 0 to 0.5, 0.75 and 2 s. The second needs an accidental,
    // and the last carries the text looked for in the output.
    const QString input = writeSequence(folder, "in.xml",
        TesselMakeSequence({{0, 0.5, {{"frequency", 440.0}, {"volume", -12.0}}},
                               {0.5, 0.25, {{"frequency", 466.16}, {"volume", -30.0}}},
                               {0.75, 1.25, {{"frequency", 392.0}, {"volume", -30.0}, {"description", "dolce"}}}},
            "driver"));
    const QString ly = folder.filePath("driver.ly");
    // The exporter writes its own file, named with --file, where the other functions return a
    // sequence saved through --out.
    const ProgramResult run
        = tesselFn({"ExportLilyPond", "--param", "beatsPerMeasure=4", "--in", "source=" + input, "--file", ly});
    ASSERT_TRUE(run.succeeded()) << run.describe();
    // The notice gives the file name without its folder, and other messages may follow it.
    EXPECT_TRUE(run.standardOutput.startsWith("notice: LilyPond exported to driver.ly\n")) << run.describe();
    QFile file(ly);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The title comes from the sequence's name, and the description becomes markup placed above
    // its note.
    EXPECT_TRUE(text.contains("title = \"driver\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("^\\markup { \"dolce\" }")) << text.toStdString();
    // Finding the expected text doesn't prove that the file is valid, so LilyPond itself has to
    // accept it.
    const TesselTest::EngraveOutcome engraved = TesselTest::engraveWithLilyPond(ly, folder.filePath("driver"));
    EXPECT_TRUE(engraved.accepted) << engraved.report;
}
