/*
 * Runs the envelope functions on fixture audio and on hand-made levels, and compares the results
 * with worked numbers. Data flows from Audio2Envelope, which turns audio into one level per
 * window, to the functions that reshape an envelope, find onsets in it or apply it to a sequence's
 * volumes. Levels are held as samples or as a list, and some tests run both forms to keep them
 * equal. Outside programs (numpy, aubioonset, sox) serve as second opinions; tests that need
 * aubioonset or sox are skipped where these are missing.
 */
#include "AnalysisTestSupport.h"
#include "Support/TesselFunctionRunner.h"

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/TOValueReading.h>
#include <TesselCore/TCPropertyList.h>

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace TesselAnalysisTest;
using namespace TesselTest;

namespace {

// Gives null both when the function had no output and when the output is of another type, so one
// ASSERT_TRUE on the result covers both.
std::shared_ptr<Envelope> envelopeOutput(const TesselFunctionRun &run)
{
    return std::dynamic_pointer_cast<Envelope>(run.output);
}

QString textOf(const TesselObjectPtr &object, const char *key)
{
    return object->valueForKey(key).text();
}

} // namespace

// An envelope is made even from odd settings: an empty file gives zero values and no error, and a
// window of 0 or less falls back to 0.01 s. The progress task is closed on success and on failure
// alike.
TEST(TesselPluginsEnvelopes, Audio2EnvelopeEdgeCases)
{
    struct Case
    {
        const char *file;
        QString name;
        const char *channels;
        double window;
        const char *aggregation;
        std::uint64_t count;
        double samplesPerWindow;
        const char *resultName;
        const char *audioChannels;
    };
    // Window counts round up: 1003 frames in windows of 441 make 3, the last one short. A window
    // of 1e-6 s would be 0.0441 frames, so it is raised to one frame and gives 1003 values. In the
    // name, take.final.wav keeps just final, and a source without a name is called audio. The
    // stereo file has no channel 3, yet "1,3" is accepted and shows in the name.
    const Case cases[] = {
        {"empty.wav", "take.final.wav", "all", 0.01, "Peak", 0, 441, "final_env", "all"},
        {"noise.wav", "voice.aif", "ALL", 0, "Peak", 3, 441, "voice_env", "all"},
        {"noise.wav", QString(), "", -1, "rms", 3, 441, "audio_env", "all"},
        {"noise.wav", "n", "all", 1e-6, "Peak", 1003, 1, "n_env", "all"},
        {"stereo.wav", "st.wav", "1,3", 0.01, "Peak", 100, 441, "st_env_ch1,3", "1,3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resultName);
        const auto run = TesselRunFunction("Audio2Envelope",
            {{"channels", c.channels}, {"window", c.window}, {"aggregation", c.aggregation}},
            {{"source", audioFile(audioPath(c.file), c.name)}});
        ASSERT_TRUE(run.context->errors.isEmpty()) << run.context->errors.join("\n").toStdString();
        const auto made = envelopeOutput(run);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->sampleCount(), c.count);
        EXPECT_EQ(made->valueForKey("samplesPerWindow").realValue(), c.samplesPerWindow);
        EXPECT_EQ(textOf(made, "name"), c.resultName);
        EXPECT_EQ(textOf(made, "audioChannels"), c.audioChannels);
        EXPECT_EQ(made->valueForKey("envelopeWindow").realValue(), c.window > 0 ? c.window : 0.01);
        // The measure is recorded for RMS, in upper or lower case, and not for peaks; a missing
        // key therefore stands for Peak.
        EXPECT_EQ(made->hasValueForKey("envelopeMeasure"), QByteArray(c.aggregation).toLower() == "rms");
        EXPECT_EQ(run.context->log.first(), "task: Decoding audio…");
        EXPECT_EQ(run.context->log.last(), "end progress");
        if (c.count == 0) {
            EXPECT_EQ(made->valueForKey("duration").realValue(), 0.0);
        }
    }
    const struct
    {
        TesselObjectPtr source;
        const char *channels;
        const char *error;
    } failures[] = {
        {audioFile(QString(), "x"), "all", "Audio2Envelope: the source audio file has no path"},
        {audioFile(audioPath("tone.wav"), "x"), "1 2",
            "Audio2Envelope: \"1 2\" isn't a channel selection — use \"all\", or numbers and ranges like \"1, 3, "
            "5-7\""},
    };
    for (const auto &failure : failures) {
        const auto run
            = TesselRunFunction("Audio2Envelope", {{"channels", failure.channels}}, {{"source", failure.source}});
        EXPECT_EQ(run.context->errors, QStringList{failure.error});
        EXPECT_FALSE(run.output);
        EXPECT_EQ(run.context->log.last(), "end progress");
    }
    const auto missing = TesselRunFunction("Audio2Envelope", {}, {{"source", audioFile("/no/such/file.wav", "x")}});
    ASSERT_EQ(missing.context->errors.size(), 1);
    EXPECT_TRUE(missing.context->errors[0].startsWith("Audio2Envelope: ")) << missing.context->errors[0].toStdString();
}

// numpy recomputes the envelope from the same file: samples scaled by 32768, channels averaged,
// then one level per window. The window of 0.0123 s is 542.43 frames, rounded to 542, so window
// rounding is tested as well. The last, shorter window counts too, as in noise.wav, whose 1003
// frames split into 542 and 461.
TEST(TesselPluginsEnvelopes, Audio2EnvelopeMatchesNumpyPeakAndRMS)
{
    for (const char *measure : {"Peak", "RMS"}) {
        for (const char *file : {"noise.wav", "tone.wav", "stereo.wav"}) {
            const auto run = TesselRunFunction("Audio2Envelope", {{"aggregation", measure}, {"window", 0.0123}},
                {{"source", audioFile(audioPath(file), "f")}});
            const auto made = envelopeOutput(run);
            ASSERT_TRUE(made);
            QStringList values;
            // Nine significant digits are enough to carry a 32-bit float through text without
            // loss.
            for (const double v : envelopeValues(*made))
                values.append(QString::number(v, 'g', 9));
            const ProgramResult check = runPython(QStringLiteral(R"(
import sys, wave, numpy as np
with wave.open(sys.argv[1]) as w:
    data = np.frombuffer(w.readframes(w.getnframes()), '<i2').astype(np.float64) / 32768
    data = data.reshape(-1, w.getnchannels()).mean(axis=1).astype(np.float32).astype(np.float64)
spw = int(round(0.0123 * 44100))
got = [float(v) for v in sys.stdin.read().split()]
want = []
for i in range(0, len(data), spw):
    part = data[i:i + spw]
    want.append(np.sqrt(np.mean(part * part)) if sys.argv[2] == 'RMS' else np.max(np.abs(part)))
if len(got) != len(want): sys.exit('count %d != %d' % (len(got), len(want)))
worst = max(abs(a - b) for a, b in zip(got, want))
if worst > 1e-6: sys.exit('differs by %g' % worst)
)"),
                {audioPath(file), measure}, values.join(' ').toUtf8());
            EXPECT_TRUE(check.succeeded()) << file << " " << measure << ": " << check.describe();
        }
    }
}

// The level at an event replaces its volume as 20·log10(level), so 0.5 gives about -6.02 dB and 1
// gives 0. The target is changed in place and renamed, while the envelope keeps its four samples
// even when it is read in coarser windows.
TEST(TesselPluginsEnvelopes, ApplyEnvelopeReadsPeaksOrOnsets)
{
    struct Case
    {
        const char *read;
        double windowDuration;
        std::vector<double> volumes;
        QStringList notices;
    };
    // The four levels last 10 ms each. In the third case 25 ms is lowered to 20 ms, which leaves
    // two windows with peaks 0.5 and 1: event 1 reads the first, and event 2 runs from 10 to 30 ms
    // and so reaches the second.
    const Case cases[] = {
        // Event 1 reads sample 0 (level 0: volume kept); event 2 the peak of samples 1–2; event 3
        // starts at the envelope's end and is skipped.
        {"peak", 0, {-3, 0, -3}, {}},
        {"onset", 0, {-3, 20 * std::log10(0.5), -3}, {}},
        {"peak", 0.025, {20 * std::log10(0.5), 0, -3},
            {"ApplyEnvelope: 25 ms is not a multiple of this Envelope's 10 ms; used 20 ms."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.read);
        const auto env = envelope({0, 0.5, 1.0, 0.25}, 100, 1);
        env->setValueForKey(TCValue(0.04), TCKey("duration"));
        const TesselObjectPtr target = TesselMakeSequence(
            {{0, 0.005, {{"volume", -3.0}}}, {0.01, 0.02, {{"volume", -3.0}}}, {0.04, 0.01, {{"volume", -3.0}}}});
        const auto run = TesselRunFunction("ApplyEnvelope", {{"read", c.read}, {"windowDuration", c.windowDuration}},
            {{"target", target}, {"envelope", env}});
        ASSERT_EQ(run.output, target);
        const std::vector<double> volumes = TesselChildReals(target, "volume");
        ASSERT_EQ(volumes.size(), c.volumes.size());
        for (std::size_t i = 0; i < volumes.size(); ++i)
            EXPECT_NEAR(volumes[i], c.volumes[i], 1e-6) << i;
        EXPECT_EQ(run.context->notices, c.notices);
        EXPECT_EQ(textOf(target, "name"), "seq_ApplyEnv");
        EXPECT_EQ(env->sampleCount(), 4u);
    }
    // With a sample rate and a window size of 0 and no windowDuration given, there is nothing to
    // derive a window from.
    const auto noWindow = TesselRunFunction(
        "ApplyEnvelope", {}, {{"target", TesselMakeSequence({{0, 1}})}, {"envelope", envelope({1}, 0, 0)}});
    EXPECT_EQ(noWindow.context->errors, QStringList{"ApplyEnvelope: no usable window duration"});
    const auto noEnvelope = TesselRunFunction("ApplyEnvelope", {}, {{"target", TesselMakeSequence({{0, 1}})}});
    EXPECT_EQ(noEnvelope.context->errors, QStringList{"ApplyEnvelope: needs a target and an Envelope"});
}

TEST(TesselPluginsEnvelopes, ApplyEnvelopeReadsTheWindowAnEventStartsOnTheEdgeOf)
{
    // Windows of 0.1 s at 44.1 kHz, each of its own level: 0.3, 0.6 and 0.7 divided by 0.1 land a
    // hair below their whole numbers, and must still read the window they open.
    std::vector<double> levels;
    // Window i holds level (i + 1) / 10, so the volume tells which window was read: window 3 gives
    // 20·log10(0.4), about -7.96 dB.
    for (int i = 1; i <= 10; ++i)
        levels.push_back(i / 10.0);
    const auto env = envelope(levels, 44100, 4410);
    env->setValueForKey(TCValue(1.0), TCKey("duration"));
    // 0.3 / 0.1 comes out as 2.9999999999999996, which plain truncation would turn into window 2.
    // The last start, 0.699, is 1 ms short of window 7 and must stay in 6, so any allowance for
    // rounding has to be far smaller than that.
    const std::vector<double> starts{0.3, 0.6, 0.7, 0.7 - 1e-3};
    const std::vector<std::size_t> windows{3, 6, 7, 6};
    for (const char *read : {"onset", "peak"}) {
        SCOPED_TRACE(read);
        std::vector<TesselEventSpec> events;
        // An event of 0.1 ms stays inside the window it starts in, so peak and onset must agree.
        // The volume of -100 would show up an event that was skipped.
        for (const double start : starts)
            events.push_back({start, 1e-4, {{"volume", -100.0}}});
        const TesselObjectPtr target = TesselMakeSequence(events);
        TesselRunFunction("ApplyEnvelope", {{"read", read}}, {{"target", target}, {"envelope", env}});
        const std::vector<double> volumes = TesselChildReals(target, "volume");
        ASSERT_EQ(volumes.size(), starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i)
            EXPECT_NEAR(volumes[i], 20 * std::log10(levels[windows[i]]), 1e-5) << starts[i];
    }
}

// The timing keys come through unchanged, while the audioFile key set on the input does not reach
// the result. The levels stay in the form, samples or list, in which they came.
TEST(TesselPluginsEnvelopes, ReshapedCopiesKeepFormKeysAndNames)
{
    struct Case
    {
        const char *function;
        std::initializer_list<std::pair<QString, TCValue>> parameters;
        std::vector<double> input;
        std::vector<double> output;
        const char *name;
    };
    // The gate at -40 dB has its limit at 0.01, and a level equal to the limit is lowered too, to
    // 0.00001. Normalising divides by the largest magnitude, so -2 becomes -1 and keeps its sign.
    // EnvPow squares by default and turns negative levels into 0. With exponent 1 and a target of
    // about -6.02 dB, the peak 1 becomes 0.5 and 0.25 becomes 0.125.
    const Case cases[] = {
        {"EnvelopeGate", {{"threshold", -40.0}}, {0, 0.001, 0.01, 0.5}, {0.00001, 0.00001, 0.00001, 0.5}, "e_EnvGt"},
        {"EnvelopeGate", {{"threshold", -100.0}}, {0, 0.5}, {0, 0.5}, "e_EnvGt"},
        {"NormaliseEnvelope", {}, {-2, 1, 0.5}, {-1, 0.5, 0.25}, "e_Norm"},
        {"NormalizeEnvelope", {}, {4, 2}, {1, 0.5}, "e_Norm"},
        {"EnvPow", {}, {-1, 0.5, 2}, {0, 0.25, 4}, "e_Pow"},
        {"EnvPow", {{"exponent", 1.0}, {"normalize", true}, {"targetDB", -20 * std::log10(2.0)}}, {0.25, 1},
            {0.125, 0.5}, "e_Pow"},
    };
    for (const Case &c : cases) {
        for (const bool asList : {false, true}) {
            SCOPED_TRACE(std::string(c.function) + (asList ? " list" : " samples"));
            const auto input = envelope(c.input, 100, 2, "e", asList);
            input->setValueForKey(TCValue(0.5), TCKey("duration"));
            input->setValueForKey(QStringLiteral("x"), TCKey("audioFile"));
            const auto run = TesselRunFunction(c.function, c.parameters, {{"envelope", input}});
            const auto made = envelopeOutput(run);
            ASSERT_TRUE(made) << run.context->errors.join("\n").toStdString();
            EXPECT_EQ(made->sampleCount() > 0, !asList);
            const std::vector<double> values = envelopeValues(*made);
            ASSERT_EQ(values.size(), c.output.size());
            for (std::size_t i = 0; i < values.size(); ++i)
                EXPECT_NEAR(values[i], c.output[i], 1e-6) << i;
            EXPECT_EQ(textOf(made, "name"), c.name);
            EXPECT_EQ(made->valueForKey("sampleRate").realValue(), 100);
            EXPECT_EQ(made->valueForKey("samplesPerWindow").realValue(), 2);
            EXPECT_EQ(made->valueForKey("duration").realValue(), 0.5);
            EXPECT_FALSE(made->hasValueForKey("audioFile"));
        }
    }
    // Input without usable levels gives an error and no output. EnvPow reports under the name
    // Env^x, so its messages don't begin with the name used to run it.
    const struct
    {
        const char *function;
        std::vector<double> input;
        const char *error;
    } failures[] = {
        {"EnvelopeGate", {}, "EnvelopeGate: the Envelope has no data"},
        {"NormaliseEnvelope", {0, 0}, "NormaliseEnvelope: the Envelope is silent (all zero) — nothing to normalise"},
        {"EnvPow", {}, "Env^x: the Envelope has no data"},
    };
    for (const auto &failure : failures) {
        const auto run = TesselRunFunction(failure.function, {}, {{"envelope", envelope(failure.input, 100, 1)}});
        EXPECT_EQ(run.context->errors, QStringList{failure.error});
        EXPECT_FALSE(run.output);
    }
    EXPECT_EQ(TesselRunFunction("EnvPow", {}, {{"envelope", TesselMakeSequence({})}}).context->errors,
        QStringList{"Env^x: needs an Envelope"});
}

// Windows of 10 ms are merged in pairs by taking the larger value: 1 and 3 give 3, 2 and 5 give 5,
// and the odd 4 at the end stands alone. 20 ms is an exact multiple of 10 ms, so no notice is due.
TEST(TesselPluginsEnvelopes, ResampleEnvelopeCoarsensInPlace)
{
    const auto input = envelope({1, 3, 2, 5, 4}, 100, 1);
    const auto run = TesselRunFunction("ResampleEnvelope", {{"windowDuration", 0.02}}, {{"envelope", input}});
    ASSERT_EQ(run.output, input);
    EXPECT_EQ(envelopeValues(*input), (std::vector<double>{3, 5, 4}));
    EXPECT_EQ(input->valueForKey("samplesPerWindow").realValue(), 2);
    EXPECT_TRUE(input->valueForKey("resampled").boolValue());
    EXPECT_TRUE(run.context->notices.isEmpty());
    EXPECT_EQ(run.function->resultSuffix(), "resamp");
}

// An onset is a sharp rise from one level to the next. In the shared levels these are 0.1 to 0.5,
// 0.01 to 0.2 and 0.2 to 0.8, at indexes 2, 6 and 7, hence 0.02, 0.06 and 0.07 s at 10 ms per
// level.
TEST(TesselPluginsEnvelopes, Env2SeqOnsets)
{
    const std::vector<double> levels{0.1, 0.1, 0.5, 0.4, 0.3, 0.01, 0.2, 0.8};
    struct Case
    {
        const char *mode;
        std::vector<double> levels;
        double sampleRate;
        std::vector<double> starts;
        std::vector<double> durations;
        // Holds the envelope's length in seconds; with 0 it declares none, and the end is then
        // worked out from the number of levels.
        double declared = 0.075;
    };
    // With 0 declared, five levels of 10 ms end at 0.05 s, and the event from 0.01 s lasts 0.04 s
    // instead of 0.035. Fixed mode needs no times for its ends, so a sample rate of 0 still gives
    // events, stacked at 0.
    const Case cases[] = {
        {"Fixed", levels, 100, {0.02, 0.06, 0.07}, {0.25, 0.25, 0.25}},
        // Falls 20 dB below the loudest value at index 5; the next onset ends the second; the last
        // would end at the declared duration but lasts at least one step.
        {"until the level falls", levels, 100, {0.02, 0.06, 0.07}, {0.03, 0.01, 0.01}},
        // Never falling far enough, the event runs to the declared duration.
        {"Until the level falls", {0.1, 0.5, 0.4, 0.35, 0.3}, 100, {0.01}, {0.035}, 0.045},
        {"Until the level falls", {0.1, 0.5, 0.4, 0.35, 0.3}, 100, {0.01}, {0.04}, 0.0},
        {"Fixed", levels, 0, {0, 0, 0}, {0.25, 0.25, 0.25}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const auto input = envelope(c.levels, c.sampleRate, 1);
        input->setValueForKey(TCValue(c.declared), TCKey("duration"));
        const auto run = TesselRunFunction("Env2Seq", {{"durationMode", c.mode}}, {{"source", input}});
        ASSERT_TRUE(run.output) << run.context->errors.join("\n").toStdString();
        EXPECT_TRUE(run.context->notices.isEmpty());
        EXPECT_EQ(textOf(run.output, "name"), "Env2Seq");
        const std::vector<double> starts = TesselChildReals(run.output, "start");
        const std::vector<double> durations = TesselChildReals(run.output, "duration");
        ASSERT_EQ(starts.size(), c.starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            EXPECT_NEAR(starts[i], c.starts[i], 1e-9) << i;
            EXPECT_NEAR(durations[i], c.durations[i], 1e-9) << i;
        }
        EXPECT_NEAR(TesselChildReals(run.output, "volume")[0], 20 * std::log10(0.5), 1e-5);
    }
    // A single level has nothing before it to rise from. That yields an empty sequence, not a
    // missing output.
    const auto single = TesselRunFunction("Env2Seq", {}, {{"source", envelope({1}, 100, 1)}});
    ASSERT_TRUE(single.output);
    EXPECT_TRUE(single.output->subObjects().empty());
    EXPECT_EQ(textOf(single.output, "name"), "Env2Seq");
    // The missing sample rate is an error in the falling mode, though the Fixed case above accepts
    // it: an end found by level needs a time.
    const struct
    {
        std::initializer_list<std::pair<QString, TCValue>> parameters;
        double sampleRate;
        const char *error;
    } failures[] = {
        {{{"windowSize", 0.0}}, 100, "Env2Seq: window and sensitivity must be positive"},
        {{{"detectionPercentage", -1.0}}, 100, "Env2Seq: window and sensitivity must be positive"},
        {{{"durationMode", "Until the level falls"}, {"endFall", 0.0}}, 100,
            "Env2Seq: End after falling must be more than 0 dB"},
        {{{"durationMode", "Until the level falls"}}, 0,
            "Env2Seq: the Envelope has no sample rate, so it has no times to end events at"},
    };
    for (const auto &failure : failures) {
        const auto run
            = TesselRunFunction("Env2Seq", failure.parameters, {{"source", envelope(levels, failure.sampleRate, 1)}});
        EXPECT_EQ(run.context->errors, QStringList{failure.error});
    }
}

// aubioonset serves as the reference on a recording whose note starts are known. The comparison
// goes one way: its onsets must be among ours, but extra ones of ours would pass.
TEST(TesselPluginsEnvelopes, Env2SeqFindsTheNoteStartsAubioonsetFinds)
{
    if (!hasProgram("aubioonset"))
        GTEST_SKIP() << "aubioonset is not installed";
    const auto analysed
        = TesselRunFunction("Audio2Envelope", {}, {{"source", audioFile(audioPath("gaps.wav"), "gaps.wav")}});
    ASSERT_TRUE(analysed.output);
    const auto run
        = TesselRunFunction("Env2Seq", {{"durationMode", "Until the level falls"}}, {{"source", analysed.output}});
    ASSERT_TRUE(run.output);
    const std::vector<double> ours = TesselChildReals(run.output, "start");
    const ProgramResult aubio = runProgram("aubioonset", {"-i", audioPath("gaps.wav")});
    ASSERT_TRUE(aubio.succeeded()) << aubio.describe();
    std::vector<double> theirs;
    // The program prints one time in seconds per line; a blank line would otherwise read as an
    // onset at 0.
    for (const QByteArray &line : aubio.standardOutput.split('\n'))
        if (!line.trimmed().isEmpty())
            theirs.push_back(line.trimmed().toDouble());
    const auto near = [](const std::vector<double> &list, double t) {
        for (const double v : list)
            if (std::fabs(v - t) <= 0.02)
                return true;
        return false;
    };
    for (const double noteStart : {0.25, 0.75, 1.3, 1.8}) {
        EXPECT_TRUE(near(theirs, noteStart)) << "aubioonset missed " << noteStart;
        EXPECT_TRUE(near(ours, noteStart)) << "Env2Seq missed " << noteStart;
    }
    for (const double onset : theirs)
        EXPECT_TRUE(near(ours, onset)) << "no Env2Seq onset within 20 ms of aubio's " << onset;
}

// Runs the driver in its own process, so files, option parsing and exit codes are covered along
// with the functions. The driver answers 0 only when no error was recorded, so the exit code alone
// tells whether a function complained.
TEST(TesselPluginsEnvelopes, EnvelopeFunctionsRunThroughTheDriver)
{
    TemporaryFolder folder;
    const TesselObjectPtr source = audioFile(audioPath("tone.wav"), "tone.wav");
    const QString audioInput = folder.write("audio.xml", TCPropertyList::writeXML(TCValue(source->xmlDictionary())));
    const ProgramResult analysis = runProgram(QStringLiteral(TESSEL_FN_PATH),
        {"Audio2Envelope", "--param", "aggregation=RMS", "--in", "source=" + audioInput, "--out",
            folder.filePath("env.xml")});
    ASSERT_TRUE(analysis.succeeded()) << analysis.describe();
    EXPECT_EQ(analysis.standardOutput.toStdString(), "task: Decoding audio…\nend progress\n");
    // Envelopes reach the driver in their legacy form, with the samples as Base64.
    TCDictionary form{{"type", "Envelope"}, {"name", "e"}, {"sampleRate", 100.0}, {"samplesPerWindow", 1LL},
        {"sampleDataBase64",
            QString::fromLatin1(envelope({0.5, 0.25, 0.0}, 100, 1)->sampleData().toByteArray().toBase64())}};
    const QString envelopeInput = folder.write("e.xml", TCPropertyList::writeXML(TCValue(form)));
    for (const char *function : {"EnvelopeGate", "NormaliseEnvelope", "EnvPow", "ResampleEnvelope", "Env2Seq"}) {
        const ProgramResult run = runProgram(QStringLiteral(TESSEL_FN_PATH),
            {function, "--in", QString(function) == "Env2Seq" ? "source=" + envelopeInput : "envelope=" + envelopeInput,
                "--out", folder.filePath("out.xml")});
        EXPECT_TRUE(run.succeeded()) << function << run.describe();
    }
}

// The same levels go through three functions twice, as samples and as a list, and the two outcomes
// must be equal. The expected numbers are checked on the sample run, and the list run is compared
// with it.
TEST(TesselPluginsEnvelopes, EveryFunctionActsOnSamplesAndListsAlike)
{
    const std::vector<double> levels{0.1, 0.5, 0.25, 1.0, 0.125, 0.5, 0.0625};
    struct Outcome
    {
        std::vector<double> resampled;
        double window = 0;
        QStringList resampleNotices;
        std::vector<double> starts, volumes;
        QStringList env2SeqNotices;
        std::vector<double> applied;
        QString appliedName;
        QStringList applyNotices;
    };
    const auto run = [&](bool asList) {
        Outcome outcome;
        // ResampleEnvelope changes its input, so each function gets a freshly built envelope.
        const auto resampled = envelope(levels, 100, 1, QStringLiteral("e"), asList);
        const auto resample
            = TesselRunFunction("ResampleEnvelope", {{"windowDuration", 0.025}}, {{"envelope", resampled}});
        outcome.resampled = envelopeValues(*resampled);
        EXPECT_EQ(resampled->sampleCount() == 0, asList) << "the values keep their form";
        outcome.window = resampled->windowDuration();
        outcome.resampleNotices = resample.context->notices;

        const auto seq = TesselRunFunction("Env2Seq", {{"windowSize", 25.0}, {"detectionPercentage", 150.0}},
            {{"source", envelope(levels, 100, 1, QStringLiteral("e"), asList)}});
        EXPECT_TRUE(seq.output);
        // EXPECT_TRUE lets the test go on, so the output has to be tested again before it is used.
        // A lambda that returns a value cannot hold the ASSERT_ macros, which return nothing.
        if (seq.output) {
            outcome.starts = TesselChildReals(seq.output, "start");
            outcome.volumes = TesselChildReals(seq.output, "volume");
        }
        outcome.env2SeqNotices = seq.context->notices;

        const auto env = envelope(levels, 100, 1, QStringLiteral("e"), asList);
        env->setValueForKey(TCValue(0.07), TCKey("duration"));
        const TesselObjectPtr target
            = TesselMakeSequence({{0, 0.01, {{"volume", -3.0}}}, {0.02, 0.03, {{"volume", -3.0}}}});
        const auto applied
            = TesselRunFunction("ApplyEnvelope", {{"windowDuration", 0.025}}, {{"target", target}, {"envelope", env}});
        outcome.applied = TesselChildReals(target, "volume");
        outcome.appliedName = textOf(target, "name");
        outcome.applyNotices = applied.context->notices;
        return outcome;
    };
    const Outcome samples = run(false);
    const Outcome list = run(true);
    // 25 ms is lowered to 20 ms, two levels per window. The seven levels give the peaks of 0.1 and
    // 0.5, of 0.25 and 1, of 0.125 and 0.5, and of the leftover 0.0625.
    EXPECT_EQ(samples.resampled, (std::vector<double>{0.5, 1.0, 0.5, 0.0625}));
    EXPECT_EQ(list.resampled, samples.resampled);
    EXPECT_DOUBLE_EQ(list.window, samples.window);
    EXPECT_DOUBLE_EQ(samples.window, 0.02);
    const QStringList notice{"ResampleEnvelope: 25 ms is not a multiple of this Envelope's 10 ms; used 20 ms."};
    EXPECT_EQ(samples.resampleNotices, notice);
    EXPECT_EQ(list.resampleNotices, notice);
    // Without this, two empty lists would count as equal below.
    EXPECT_FALSE(samples.starts.empty());
    EXPECT_EQ(list.starts, samples.starts);
    EXPECT_EQ(list.volumes, samples.volumes);
    EXPECT_EQ(list.env2SeqNotices, samples.env2SeqNotices);
    // The first event reads the window with peak 0.5, about -6.02 dB. The second starts at 0.02 s,
    // where the next window opens, and its peak of 1 gives 0 dB.
    EXPECT_EQ(samples.applied, (std::vector<double>{20 * std::log10(0.5), 0}));
    EXPECT_EQ(list.applied, samples.applied);
    EXPECT_EQ(list.appliedName, "seq_ApplyEnv");
    EXPECT_EQ(list.applyNotices, samples.applyNotices);

    // An envelope with no values in either form changes nothing and says so.
    const auto empty = envelope({}, 100, 1, QStringLiteral("e"), true);
    const TesselObjectPtr target = TesselMakeSequence({{0, 1, {{"volume", -3.0}}}});
    const auto nothing
        = TesselRunFunction("ApplyEnvelope", {{"windowDuration", 0.025}}, {{"target", target}, {"envelope", empty}});
    EXPECT_EQ(nothing.context->errors, QStringList{"ApplyEnvelope: the Envelope has no data"});
    EXPECT_EQ(textOf(target, "name"), "seq");
    const auto resampleNothing
        = TesselRunFunction("ResampleEnvelope", {{"windowDuration", 0.025}}, {{"envelope", empty}});
    EXPECT_TRUE(resampleNothing.context->notices.isEmpty());
}

// soxi confirms the frame counts, rates and channels that other tests take for granted, and the
// envelope must agree with them. The file made by sox adds a second sample rate: half a second at
// 48000 Hz is 24000 frames.
TEST(TesselPluginsEnvelopes, FixturesAgreeWithSoxAndSoxi)
{
    if (!hasProgram("sox") || !hasProgram("soxi"))
        GTEST_SKIP() << "sox is not installed";
    TemporaryFolder folder;
    // sox makes a fixture of its own: half a second of a two-channel chord at 48 kHz.
    const QString made = folder.filePath("chord.wav");
    const ProgramResult sox = runProgram(
        "sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", made, "synth", "0.5", "sine", "440", "sine", "660"});
    ASSERT_TRUE(sox.succeeded()) << sox.describe();
    struct Case
    {
        QString path;
        int channels;
        int rate;
        int frames;
    };
    const Case cases[] = {{audioPath("tone.wav"), 1, 44100, 44100}, {audioPath("stereo.wav"), 2, 44100, 44100},
        {audioPath("noise.wav"), 1, 44100, 1003}, {made, 2, 48000, 24000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        for (const auto &[option, expected] :
            {std::pair{"-c", c.channels}, std::pair{"-r", c.rate}, std::pair{"-s", c.frames}}) {
            const ProgramResult soxi = runProgram("soxi", {option, c.path});
            ASSERT_TRUE(soxi.succeeded()) << soxi.describe();
            EXPECT_EQ(soxi.standardOutput.trimmed().toInt(), expected) << option;
        }
        const auto run = TesselRunFunction(
            "Audio2Envelope", {{"window", 0.01}, {"channels", "1"}}, {{"source", audioFile(c.path, "x.wav")}});
        const auto envelope = envelopeOutput(run);
        ASSERT_TRUE(envelope);
        // The duration follows the frames, not the windows: 1003 / 44100 is about 0.0227 s, though
        // three windows would span 0.03 s. The rate stored is that of the audio.
        EXPECT_DOUBLE_EQ(envelope->valueForKey("duration").realValue(), double(c.frames) / c.rate);
        EXPECT_EQ(envelope->valueForKey("sampleRate").realValue(), c.rate);
    }
}
