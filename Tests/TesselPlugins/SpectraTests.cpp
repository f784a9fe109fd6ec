/*
 * Checks the Audio2FFT analysis from its memory estimate to its magnitude and phase planes, then
 * the export of an FFT to a file and the declarations of the analysis functions. Most tests run a
 * function through TesselRunFunction with a recording context and compare the output object, the
 * error list and the ordered log with exact text. Numeric planes are written out as raw float32
 * and recomputed by a Python script, which needs numpy. Many expectations rest on the defaults of
 * FFT size 2048 and overlap 4, a hop of 512. The budget test changes shared user defaults and has
 * to undo that at its end.
 */
#include "AnalysisTestSupport.h"
#include "Support/TesselFunctionRunner.h"

#include <TesselPlugins/Registration/TesselPlugins.h>
#include <TesselPlugins/Spectra/Audio2FFT.h>

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>
#include <TesselCore/TCPropertyList.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <cstring>

using namespace TesselAnalysisTest;
using namespace TesselTest;

namespace {

// The cast gives null both when the run left no output and when the output is another type, so
// test the pointer before reading planes from it.
std::shared_ptr<FFT> fftOutput(const TesselFunctionRun &run)
{
    return std::dynamic_pointer_cast<FFT>(run.output);
}

TesselFunctionRun analyse(const char *file, std::initializer_list<std::pair<QString, TCValue>> parameters,
    const QString &name = QStringLiteral("f.wav"))
{
    // The result's name is derived from `name`, not from `file`, so the default f.wav leads to
    // f_fft whichever recording is read.
    return TesselRunFunction("Audio2FFT", parameters, {{"source", audioFile(audioPath(file), name)}});
}

/// Runs ExportFFTFile with the file request answered by `path` (nullopt: not offered).
TesselFunctionRun exportTo(const TesselObjectPtr &fft, const std::optional<QString> &path)
{
    // TesselRunFunction creates its own context and runs at once, which leaves no moment to preset
    // the output file. The same steps are therefore repeated here, with registration first because
    // the registry lookup depends on it.
    TesselPlugins::registerAll();
    TesselFunctionRun run;
    // This has to be set before perform(), because the context answers the file request from this
    // field. A null QString inside the optional is a different answer from nullopt.
    run.context->outputFile = path;
    run.function = TesselFunctionRegistry::makeFunctionNamed("ExportFFTFile");
    run.function->setContext(run.context);
    run.function->setInputObject(fft, "source");
    run.function->perform();
    run.output = run.function->output();
    return run;
}

/// Writes a plane as float32 bytes for a numpy peer.
QString writePlane(const TemporaryFolder &folder, const QString &name, const TCByteBlock &plane)
{
    // The bytes go out as they lie in memory and the scripts read them as '<f4', so the two sides
    // agree on a little-endian host.
    return folder.write(name, plane.toByteArray());
}

} // namespace

TEST(TesselPluginsSpectra, EstimateAndRefusalAdvice)
{
    // One second at hop 512 is 44100 / 512 = 86.1, counted as 87 frames. Each frame has 2048 / 2 +
    // 1 = 1025 bins, and each bin takes 8 bytes, a float32 magnitude and a float32 phase, which
    // makes 713,400 bytes per plane. A plane count of 0 costs the same as 1.
    EXPECT_EQ(Audio2FFT::estimatedBytesForDuration(1, 44100, 2048, 512, 1), 87.0 * 1025 * 8);
    EXPECT_EQ(Audio2FFT::estimatedBytesForDuration(1, 44100, 2048, 512, 0), 87.0 * 1025 * 8);
    EXPECT_EQ(Audio2FFT::estimatedBytesForDuration(1, 44100, 2048, 512, 3), 3 * 87.0 * 1025 * 8);
    // A zero duration, rate or hop has to give an estimate of 0; the hop in particular would
    // otherwise end up as a divisor.
    for (const auto &[seconds, rate, hop] : {std::tuple{0.0, 44100.0, 512u}, {1.0, 0.0, 512u}, {1.0, 44100.0, 0u}})
        EXPECT_EQ(Audio2FFT::estimatedBytesForDuration(seconds, rate, 2048, hop, 1), 0);
    // Overlap 2 is the end of the road for the refusal advice: below it, only dropping channel
    // planes or a shorter excerpt can save memory.
    EXPECT_EQ(Audio2FFT::overlapChoices(), (std::vector<unsigned>{2, 4, 8, 16, 32, 64, 128}));

    const QString tooLong = "Even the lowest overlap is too much for a file this long — analyse a shorter excerpt.";
    struct Case
    {
        unsigned hop;
        unsigned planes;
        double budget;
        QString message;
    };
    // All cases use 600 seconds at 44100 Hz. At hop 512 one plane is 51,680 frames × 1025 × 8,
    // about 424 MB, and three planes are about 1.3 GB. With 300 MB to spend, mixing alone still
    // leaves 424 MB, so the advice adds Overlap ×2, where one plane takes 212 MB. At hop 1024
    // mixing is enough by itself. With 100 MB even those 212 MB don't fit, so the text asks for a
    // shorter excerpt. In the first case ×8 needs about 848 MB, while ×16 would need 1.7 GB.
    const Case cases[] = {
        {16, 1, 1e9,
            "Audio2FFT: at Overlap ×128 (FFT size 2048), 600 seconds of audio would need about 13.6 GB of memory, "
            "more than the 1.0 GB this computer can spare for one analysis. Choose Overlap ×8 or lower."},
        {512, 3, 300e6,
            "Audio2FFT: at Overlap ×4 (FFT size 2048), 600 seconds of audio would need about 1.3 GB of memory, more "
            "than the 300 MB this computer can spare for one analysis. Set Keep channels to mixed and choose Overlap ×2."},
        {1024, 3, 300e6,
            "Audio2FFT: at Overlap ×2 (FFT size 2048), 600 seconds of audio would need about 636 MB of memory, more "
            "than the 300 MB this computer can spare for one analysis. Set Keep channels to mixed."},
        {1024, 3, 100e6,
            "Audio2FFT: at Overlap ×2 (FFT size 2048), 600 seconds of audio would need about 636 MB of memory, more "
            "than the 100 MB this computer can spare for one analysis. "
                + tooLong},
        {1024, 1, 100e6,
            "Audio2FFT: at Overlap ×2 (FFT size 2048), 600 seconds of audio would need about 212 MB of memory, more "
            "than the 100 MB this computer can spare for one analysis. "
                + tooLong},
        {512, 3, 100e6,
            "Audio2FFT: at Overlap ×4 (FFT size 2048), 600 seconds of audio would need about 1.3 GB of memory, more "
            "than the 100 MB this computer can spare for one analysis. "
                + tooLong},
    };
    for (const Case &c : cases) {
        const std::optional<QString> refusal
            = Audio2FFT::refusalForDuration(600, 44100, 2048, c.hop, c.planes, c.budget);
        // This is an ASSERT because the next line dereferences the optional, which is undefined
        // when it is empty.
        ASSERT_TRUE(refusal) << c.hop;
        EXPECT_EQ(*refusal, c.message);
    }
    // The limit is inclusive: a budget equal to the estimate is accepted, and one byte less is
    // refused.
    const double exact = Audio2FFT::estimatedBytesForDuration(600, 44100, 2048, 512, 1);
    EXPECT_FALSE(Audio2FFT::refusalForDuration(600, 44100, 2048, 512, 1, exact));
    EXPECT_TRUE(Audio2FFT::refusalForDuration(600, 44100, 2048, 512, 1, exact - 1));
}

TEST(TesselPluginsSpectra, BudgetFromTheUserDefault)
{
    TemporaryFolder folder;
    // The redirection comes before the first setReal, so the test's budget is written to a file in
    // the temporary folder and not to the defaults of whoever runs the tests.
    const auto store = TesselUserDefaults::redirectStandardToSuite(folder.filePath("defaults.plist"));
    const double estimate = Audio2FFT::estimatedBytesForDuration(1, 44100, 2048, 512, 1);
    store->setReal("TesselFFTMemoryBudgetBytes", estimate);
    EXPECT_EQ(Audio2FFT::memoryBudgetBytes(), estimate);
    const auto fits = analyse("tone.wav", {});
    EXPECT_TRUE(fftOutput(fits)) << fits.context->errors.join("\n").toStdString();
    // The estimate is 713,400 bytes and the budget now 713,399. Both print as 1 MB, which is why
    // the expected message names the same size twice. Overlap ×2 halves the frames to 44, or
    // 360,800 bytes, so it is the choice offered.
    store->setReal("TesselFFTMemoryBudgetBytes", estimate - 1);
    const auto refused = analyse("tone.wav", {});
    EXPECT_FALSE(refused.output);
    EXPECT_EQ(refused.context->errors,
        QStringList{"Audio2FFT: at Overlap ×4 (FFT size 2048), 1 seconds of audio would need about 1 MB of memory, "
                    "more than the 1 MB this computer can spare for one analysis. Choose Overlap ×2 or lower."});
    // A refusal still has to close the progress display, or a host would go on showing a running
    // task.
    EXPECT_EQ(refused.context->log.last(), "end progress");
    // Zero doesn't mean "no memory at all": the budget falls back to another value, expected to be
    // above 1 MB.
    store->setReal("TesselFFTMemoryBudgetBytes", 0);
    EXPECT_GT(Audio2FFT::memoryBudgetBytes(), 1e6);
    // The redirected defaults outlive this test unless they are replaced here. The checks above
    // are EXPECT and not ASSERT, so a failing one doesn't return early and skip this line.
    TesselUserDefaults::setStandard(nullptr);
}

TEST(TesselPluginsSpectra, ParametersShapeTheResult)
{
    struct Case
    {
        const char *file;
        QString name;
        // An initializer_list doesn't own its elements. The lists written inside `cases` live as
        // long as that array, so loop over it by reference and don't keep a copy of a Case beyond
        // it.
        std::initializer_list<std::pair<QString, TCValue>> parameters;
        const char *resultName;
        std::int64_t fftSize;
        const char *windowType;
        bool gaussWidth;
        std::size_t channelPlanes;
        const char *audioChannels;
    };
    // The rows fix several rules. The name is cut at its first dot (my.take.wav gives my_fft), an
    // empty one becomes "audio", and a channel selection adds _ch and its text. "Separate" with a
    // capital isn't recognised and yields a mixed result. Separate mode with just one chosen
    // channel keeps no channel planes, since they would repeat the main one. A size of 32 is
    // raised to 64. The Gauss width is stored only with the Gauss window.
    const Case cases[] = {
        {"tone.wav", "my.take.wav", {}, "my_fft", 2048, "Hann", false, 0, nullptr},
        {"stereo.wav", "my.take.wav", {{"channels", "1,2"}}, "my_fft_ch1,2", 2048, "Hann", false, 0, "1,2"},
        {"stereo.wav", "st", {{"channelMode", "separate"}, {"channels", "2"}}, "st_fft_ch2", 2048, "Hann", false, 0,
            "2"},
        {"stereo.wav", "st", {{"channelMode", "Separate"}}, "st_fft", 2048, "Hann", false, 0, nullptr},
        {"stereo.wav", "st", {{"channelMode", "separate"}}, "st_fft", 2048, "Hann", false, 2, nullptr},
        {"tone.wav", QString(), {{"fftSize", 32LL}}, "audio_fft", 64, "Hann", false, 0, nullptr},
        {"tone.wav", "t", {{"window", "Rectangular"}, {"fftSize", "1024"}}, "t_fft", 1024, "Rectangular", false, 0,
            nullptr},
        {"tone.wav", "t", {{"window", "Gauss"}, {"gaussWidth", 0.3}}, "t_fft", 2048, "Gauss", true, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resultName);
        const auto run
            = TesselRunFunction("Audio2FFT", c.parameters, {{"source", audioFile(audioPath(c.file), c.name)}});
        const auto fft = fftOutput(run);
        // The failing run's own errors are printed, as a null result alone wouldn't say why the
        // analysis stopped.
        ASSERT_TRUE(fft) << run.context->errors.join("\n").toStdString();
        EXPECT_EQ(fft->valueForKey("name").text(), c.resultName);
        EXPECT_EQ(fft->valueForKey("fftSize").integerValue(), c.fftSize);
        // No row sets the overlap, so the default of 4 applies: size 64 gives a hop of 16 and 33
        // bins.
        EXPECT_EQ(fft->valueForKey("hopSize").integerValue(), c.fftSize / 4);
        EXPECT_EQ(fft->binCount(), std::uint64_t(c.fftSize / 2 + 1));
        EXPECT_EQ(fft->valueForKey("windowType").text(), c.windowType);
        EXPECT_EQ(fft->hasValueForKey("gaussWidth"), c.gaussWidth);
        EXPECT_EQ(fft->channelMagnitudeData().size(), c.channelPlanes);
        EXPECT_EQ(fft->channelPhaseData().size(), c.channelPlanes);
        EXPECT_EQ(fft->hasValueForKey("channels"), c.channelPlanes > 0);
        // A missing key also reads as empty text, so the next check is needed to tell "not stored"
        // from "stored but empty".
        EXPECT_EQ(fft->valueForKey("audioChannels").text(), c.audioChannels ? c.audioChannels : "");
        EXPECT_EQ(fft->hasValueForKey("audioChannels"), c.audioChannels != nullptr);
        EXPECT_NEAR(fft->valueForKey("duration").realValue(), 1.0, 1e-9);
        EXPECT_EQ(fft->valueForKey("start").realValue(), 0.0);
        EXPECT_FALSE(fft->hasValueForKey("normalized"));
        EXPECT_EQ(run.context->log.last(), "end progress");
        // The log entries have the form the recording context builds, kind first. With two
        // channels the second starts at half the work, hence 0.5, and the mixing stage starts
        // again from 0.
        if (c.channelPlanes) {
            EXPECT_EQ(fft->valueForKey("channels").integerValue(), 2);
            EXPECT_TRUE(run.context->log.contains("task: Decoding channel 2…"));
            EXPECT_TRUE(run.context->log.contains("progress: 0.5 Analysing channel 2…"));
            EXPECT_TRUE(run.context->log.contains("progress: 0 Mixing channels…"));
        }
    }
    // Each failure must leave exactly one error, no output and a closed progress display. Size
    // 1000 is refused and not rounded to a usable size, unlike the 32 above, which is raised.
    const struct
    {
        std::initializer_list<std::pair<QString, TCValue>> parameters;
        const char *error;
    } failures[] = {
        {{{"fftSize", 1000LL}},
            "Audio2FFT: analysis failed — a bad FFT size, or not enough memory or disk space for a spectrum this "
            "large"},
        {{{"window", "Kaiser"}},
            "Audio2FFT: \"Kaiser\" isn't a recognised window (expected Hann, Hamming, Blackman, or Gauss)"},
        {{{"channels", "x"}},
            "Audio2FFT: \"x\" isn't a channel selection — use \"all\", or numbers and ranges like \"1, 3, 5-7\""},
    };
    for (const auto &failure : failures) {
        const auto run = analyse("tone.wav", failure.parameters);
        EXPECT_EQ(run.context->errors, QStringList{failure.error});
        EXPECT_FALSE(run.output);
        EXPECT_EQ(run.context->log.last(), "end progress");
    }
    // An audio file object can exist without a path; the function has to report that itself
    // instead of trying to open an empty one.
    const auto noPath = TesselRunFunction("Audio2FFT", {}, {{"source", audioFile(QString(), "x")}});
    EXPECT_EQ(noPath.context->errors, QStringList{"Audio2FFT: the source audio file has no path"});
}

TEST(TesselPluginsSpectra, PlanesMatchNumpy)
{
    TemporaryFolder folder;
    // The script redoes the analysis in double precision and exits with a message, and so a
    // non-zero status, at the first mismatch. Only whole windows count: 44100 samples give (44100
    // - 2048) // 512 + 1 = 83 frames. Magnitudes may differ by 1e-4 of the frame's peak. Phases
    // are compared only in bins above 1% of the peak, because rounding noise dominates the phase
    // of weaker ones. The difference is wrapped through exp, so 3.1415 and -3.1415 count as nearly
    // equal. In a silent frame no bin is strong, and strong.any() avoids a maximum over nothing.
    const QString script = QStringLiteral(R"(
import sys, wave, numpy as np
path, mode, magnitudes, phases = sys.argv[1:5]
with wave.open(path) as w:
    data = np.frombuffer(w.readframes(w.getnframes()), '<i2').astype(np.float64) / 32768
    data = data.reshape(-1, w.getnchannels())
# Mixed mode averages the channels before the analysis; the main plane of separate mode is the
# complex mean of the channels' analyses, the same by linearity.
signal = data.mean(axis=1).astype(np.float32).astype(np.float64)
N, hop = 2048, 512
bins = N // 2 + 1
window = 0.8165 * (1 - np.cos(2 * np.pi * np.arange(N) / N))
frames = (len(signal) - N) // hop + 1
got_mag = np.fromfile(magnitudes, '<f4').reshape(-1, bins)
got_phase = np.fromfile(phases, '<f4').reshape(-1, bins)
if got_mag.shape[0] != frames: sys.exit('frames %d != %d' % (got_mag.shape[0], frames))
for f in range(frames):
    X = np.fft.rfft(signal[f * hop:f * hop + N] * window)
    mag = 2 / N * np.abs(X)
    peak = mag.max()
    if np.max(np.abs(mag - got_mag[f])) > 1e-4 * max(peak, 1e-12): sys.exit('magnitudes differ in frame %d' % f)
    strong = mag > 1e-2 * peak
    d = np.angle(np.exp(1j * (np.angle(X[strong]) - got_phase[f][strong])))
    if strong.any() and np.max(np.abs(d)) > 1e-3: sys.exit('phases differ in frame %d by %g' % (f, np.max(np.abs(d))))
if mode == 'normalised':
    print('ok')
)");
    // The stereo file runs in both modes against the same reference, which checks that the main
    // plane doesn't depend on the mode.
    for (const auto &[file, mode] :
        {std::pair{"tone.wav", "mixed"}, {"stereo.wav", "mixed"}, {"stereo.wav", "separate"}}) {
        const auto run = analyse(file, {{"channelMode", mode}});
        const auto fft = fftOutput(run);
        ASSERT_TRUE(fft);
        const ProgramResult check = runPython(script,
            {audioPath(file), mode, writePlane(folder, "m.f32", fft->magnitudeData()),
                writePlane(folder, "p.f32", fft->phaseData())});
        EXPECT_TRUE(check.succeeded()) << file << " " << mode << ": " << check.describe();
    }
}

TEST(TesselPluginsSpectra, NormalisationBringsTheLoudestLobeToUnity)
{
    TemporaryFolder folder;
    for (const char *window : {"Hann", "Blackman"}) {
        const auto plain = fftOutput(analyse("tone.wav", {{"window", window}}));
        // The second run differs from the first only in `normalize`, so the unscaled planes can
        // serve as the reference for the scaled ones.
        const auto run = analyse("tone.wav", {{"window", window}, {"normalize", true}});
        const auto scaled = fftOutput(run);
        ASSERT_TRUE(plain && scaled);
        EXPECT_TRUE(scaled->valueForKey("normalized").boolValue());
        // The expected scale is found from the plain planes: in each frame, sum the squares of the
        // peak bin and two neighbours on either side, take the largest sum over all frames, and
        // divide the window's factor by its root. A single scale applies to the whole plane. For a
        // Hann sum of 0.25 it would be 1 / 0.5 = 2. The max(0, k - 2) stops a peak near bin 0 from
        // producing a negative index, which numpy would count from the end.
        const ProgramResult check = runPython(QStringLiteral(R"(
import sys, numpy as np
plain = np.fromfile(sys.argv[1], '<f4').reshape(-1, 1025).astype(np.float64)
scaled = np.fromfile(sys.argv[2], '<f4').reshape(-1, 1025).astype(np.float64)
factor = {'Hann': 1.0, 'Blackman': 0.5519}[sys.argv[3]]
energy = 0
for row in plain:
    k = int(np.argmax(row))
    energy = max(energy, np.sum(row[max(0, k - 2):k + 3] ** 2))
scale = np.float32(factor / np.sqrt(energy))
if np.max(np.abs(scaled - (plain.astype(np.float32) * scale))) > 1e-6: sys.exit('scale differs')
)"),
            {writePlane(folder, "a.f32", plain->magnitudeData()), writePlane(folder, "b.f32", scaled->magnitudeData()),
                window});
        EXPECT_TRUE(check.succeeded()) << window << check.describe();
        // Scaling by a positive factor leaves the angles alone, so the phase must match byte for
        // byte.
        EXPECT_EQ(scaled->phaseData(), plain->phaseData());
    }
    const auto separate = fftOutput(analyse("stereo.wav", {{"channelMode", "separate"}, {"normalize", true}}));
    const auto unscaled = fftOutput(analyse("stereo.wav", {{"channelMode", "separate"}}));
    ASSERT_TRUE(separate && unscaled);
    float a = 0, b = 0, c = 0, d = 0;
    // Floats are 4 bytes, so 4 * 20 addresses bin 20 of the first frame, and 4 * 30 bin 30 in the
    // second channel's plane. memcpy is used because a byte buffer promises no float alignment.
    // The ratios mean something only if both unscaled bins are non-zero.
    std::memcpy(&a, separate->magnitudeData().data() + 4 * 20, 4);
    std::memcpy(&b, unscaled->magnitudeData().data() + 4 * 20, 4);
    std::memcpy(&c, separate->channelMagnitudeData()[1].data() + 4 * 30, 4);
    std::memcpy(&d, unscaled->channelMagnitudeData()[1].data() + 4 * 30, 4);
    EXPECT_NEAR(a / b, c / d, 1e-5) << "every plane is scaled by the same factor";

    // Silence has no energy to divide by. The magnitudes must stay as they are, yet the result is
    // still marked as normalised.
    const auto silent = fftOutput(analyse("silence.wav", {{"normalize", true}}));
    const auto silentPlain = fftOutput(analyse("silence.wav", {}));
    ASSERT_TRUE(silent && silentPlain);
    EXPECT_TRUE(silent->valueForKey("normalized").boolValue());
    EXPECT_EQ(silent->magnitudeData(), silentPlain->magnitudeData());
}

TEST(TesselPluginsSpectra, ExportFFTFile)
{
    TemporaryFolder folder;
    const auto fft = fftOutput(analyse("tone.wav", {}));
    ASSERT_TRUE(fft);
    // The phase is cleared on a copy because the first case still needs the original with its
    // phase intact.
    const auto withoutPhase = std::dynamic_pointer_cast<FFT>(fft->copy());
    withoutPhase->setPhaseData({});
    struct Case
    {
        std::shared_ptr<FFT> fft;
        const char *file;
        QString notice;
    };
    // A missing phase doesn't stop the export. It only changes the notice, and the file must then
    // read back with its phase empty too.
    const Case cases[] = {
        {fft, "a.tesselfft", "Exported to a.tesselfft"},
        {withoutPhase, "b.tesselfft",
            "Exported to b.tesselfft — its audio file isn't in the pool, so the file carries no phase and won't play"},
    };
    for (const Case &c : cases) {
        const QString path = folder.filePath(c.file);
        const auto run = exportTo(c.fft, path);
        EXPECT_EQ(run.context->notices, QStringList{c.notice});
        EXPECT_EQ(run.context->log.first(), "task: Writing the FFT file…");
        // The export's result is the file, so a successful run leaves no output object.
        EXPECT_FALSE(run.output);
        TesselError error;
        const auto read = TesselFFTFileFormat::readFFT(path, &error);
        ASSERT_TRUE(read) << error.message().toStdString();
        EXPECT_EQ(read->magnitudeData(), c.fft->magnitudeData());
        EXPECT_EQ(read->phaseData().isEmpty(), c.fft->phaseData().isEmpty());
        EXPECT_EQ(read->binCount(), c.fft->binCount());
        EXPECT_EQ(read->valueForKey("hopSize").integerValue(), 512);
    }
    // A null path inside the optional stands for a dialog the user cancelled, nullopt for a host
    // that offers no file request. Both must end silently, with no task, notice or error in the
    // log.
    const auto cancelled = exportTo(fft, QString());
    EXPECT_TRUE(cancelled.context->log.isEmpty());
    const auto notOffered = exportTo(fft, std::nullopt);
    EXPECT_TRUE(notOffered.context->log.isEmpty());
    // An FFT built from its type alone holds no planes, which lets the export reach its check for
    // a missing analysis.
    const auto empty
        = std::dynamic_pointer_cast<FFT>(TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "FFT"}}));
    EXPECT_EQ(exportTo(empty, folder.filePath("c.tesselfft")).context->errors,
        QStringList{"ExportFFTFile: that FFT has no analysis to export"});
    // The wrong type of input is passed on purpose: the function has to check it when it runs and
    // report an error.
    EXPECT_EQ(exportTo(TesselMakeSequence({}), folder.filePath("d.tesselfft")).context->errors,
        QStringList{"ExportFFTFile: the input is not an FFT"});
    const auto function = TesselFunctionRegistry::makeFunctionNamed("ExportFFTFile");
    // The function asks for the phase even though, as the second case shows, it can export without
    // it.
    EXPECT_TRUE(function->needsFFTPhase());
    EXPECT_FALSE(function->worksOnSelection());
}

TEST(TesselPluginsSpectra, Audio2FFTRunsThroughTheDriver)
{
    TemporaryFolder folder;
    // The driver is a separate process, so the audio file object travels as an XML property list
    // and the samples are found through the path inside it.
    const QString input = folder.write(
        "audio.xml", TCPropertyList::writeXML(TCValue(audioFile(audioPath("tone.wav"), "tone.wav")->xmlDictionary())));
    const ProgramResult run = runProgram(QStringLiteral(TESSEL_FN_PATH),
        {"Audio2FFT", "--param", "fftSize=1024", "--param", "overlap=8", "--in", "source=" + input, "--out",
            folder.filePath("fft.xml")});
    ASSERT_TRUE(run.succeeded()) << run.describe();
    QFile file(folder.filePath("fft.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TesselError error;
    const TCValue form = TCPropertyList::read(file.readAll(), &error);
    // The hop proves that both parameters arrived as command line text: 1024 / 8 = 128, where the
    // defaults would give 512.
    EXPECT_EQ(form.value("hopSize").integerValue(), 128);
    EXPECT_EQ(form.value("name").text(), "tone_fft");
}

TEST(TesselPluginsAnalysis, DeclarationsOfTheAnalysisFunctions)
{
    TesselPlugins::registerAll();
    struct Case
    {
        const char *name;
        QStringList inputs;
        const char *outputType;
        bool worksOnSelection;
        QStringList parameters;
    };
    const QStringList automationParameters{"windowDuration", "tolerance", "keepAllSteps"};
    // Each row holds the name, the inputs as purpose:type, the output type, whether the function
    // works on a selection, and its parameter keys. Lists are compared in order, so moving a
    // parameter or an input fails the test just as renaming one does.
    const Case cases[] = {
        {"Audio2Envelope", {"source:AudioFile"}, "Envelope", true, {"channels", "window", "aggregation"}},
        {"ApplyEnvelope", {"target:TesselObject", "envelope:Envelope"}, "TesselObject", true,
            {"windowDuration", "read"}},
        {"EnvelopeGate", {"envelope:Envelope"}, "Envelope", true, {"threshold"}},
        {"ResampleEnvelope", {"envelope:Envelope"}, "Envelope", true, {"windowDuration"}},
        {"Env2Seq", {"source:Envelope"}, "TesselObject", true,
            {"durationMode", "defaultDuration", "endFall", "detectionPercentage", "windowSize"}},
        {"NormaliseEnvelope", {"envelope:Envelope"}, "Envelope", true, {}},
        {"EnvPow", {"envelope:Envelope"}, "Envelope", true, {"exponent", "normalize", "targetDB"}},
        {"Audio2FFT", {"source:AudioFile"}, "FFT", true,
            {"fftSize", "overlap", "window", "gaussWidth", "channels", "channelMode", "normalize"}},
        {"ExportFFTFile", {"source:FFT"}, "TesselObject", false, {}},
        {"FFT2PitchContour", {"source:FFT"}, "PitchContour", false, {"melodyBias", "lookAheadFrames"}},
        {"FFT2Seq", {"source:FFT"}, "TesselObject", true,
            {"maxVoices", "minimumNote", "separateVoices", "melodyBias", "glissando"}},
        {"ApplyFFT", {"target:TesselObject", "source:FFT"}, "TesselObject", true, {}},
        {"Seq2Auto", {"source:TesselObject"}, "Automation", false, {}},
        {"Auto2Seq", {"source:Automation"}, "TesselObject", true, {}},
        {"Auto2Env", {"source:Automation"}, "Envelope", true, {}},
        {"Env2Auto", {"source:Envelope"}, "Automation", true, automationParameters},
        {"PiCo2Auto", {"source:PitchContour"}, "Automation", true, automationParameters},
    };
    for (const Case &c : cases) {
        const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(c.name);
        // Without a function the lines below would dereference null, so an unregistered name ends
        // the test here.
        ASSERT_TRUE(function) << c.name;
        QStringList inputs;
        for (const TesselInputDescriptor &input : function->inputDescriptors())
            inputs.append(input.purpose() + ":" + input.type());
        EXPECT_EQ(inputs, c.inputs) << c.name;
        EXPECT_EQ(function->outputType(), c.outputType) << c.name;
        EXPECT_EQ(function->worksOnSelection(), c.worksOnSelection) << c.name;
        QStringList keys;
        for (const TesselParameter &parameter : function->parameterSchema())
            keys.append(parameter.key());
        EXPECT_EQ(keys, c.parameters) << c.name;
    }
    // Former names must still resolve, and the object made then reports its current name.
    for (const auto &[legacy, current] :
        {std::pair{"FFT2PitchCurve", "FFT2PitchContour"}, {"NormalizeEnvelope", "NormaliseEnvelope"}})
        EXPECT_EQ(TesselFunctionRegistry::makeFunctionNamed(legacy)->className(), current);
    const FunctionPtr fft = TesselFunctionRegistry::makeFunctionNamed("Audio2FFT");
    // A fresh function already holds its defaults. These two give the hop of 2048 / 4 = 512 that
    // other tests here expect.
    EXPECT_EQ(fft->valueForKey("fftSize").text(), "2048");
    EXPECT_EQ(fft->valueForKey("overlap").text(), "4");
    EXPECT_EQ(fft->valueForKey("gaussWidth").realValue(), 0.4);
}

TEST(TesselPluginsSpectra, ReanalysisIntoAGivenResultDropsStaleValues)
{
    // The first analysis uses the options that store extra values, so that the default run
    // afterwards has something stale to remove.
    const auto earlier
        = fftOutput(analyse("stereo.wav", {{"channelMode", "separate"}, {"normalize", true}, {"window", "Gauss"}}));
    ASSERT_TRUE(earlier);
    // Without this check the later tests for empty channel planes could pass simply because there
    // were none to begin with.
    ASSERT_EQ(earlier->channelMagnitudeData().size(), 2u);
    const auto run = TesselRunFunction(
        "Audio2FFT", {}, {{"source", audioFile(audioPath("stereo.wav"), "st")}, {"result", earlier}});
    // This compares pointers: the function must fill the object given as "result" and return it,
    // not create a new one.
    ASSERT_EQ(run.output, earlier);
    EXPECT_TRUE(earlier->channelMagnitudeData().empty());
    EXPECT_TRUE(earlier->channelPhaseData().empty());
    // These keys describe the earlier options only. Left in place, they would claim channel
    // planes, a scaling and a window width that the new analysis doesn't have.
    for (const char *key : {"channels", "normalized", "gaussWidth"})
        EXPECT_FALSE(earlier->hasValueForKey(key)) << key;
    EXPECT_EQ(earlier->valueForKey("windowType").text(), "Hann");
}
