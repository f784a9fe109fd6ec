/*
 * Builds synthetic spectra with known pitches, runs FFT2Seq and ApplyFFT on them by name and
 * compares the resulting events with what went in. Melodies are written as lists of tones per
 * frame: add extends such a list by a run of frames, frames turns it into a spectrum, and
 * frameTime gives the time at which a frame's events are expected. FFT2Seq makes a new sequence,
 * while ApplyFFT writes frequencies into the target it is given. The ApplyFFT test sets single
 * bins by hand, so its expected values are exact bin frequencies.
 */
#include "AnalysisTestSupport.h"
#include "Support/TesselFunctionRunner.h"

#include <TesselPlugins/NoteTracking/FFT2Seq.h>

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace TesselAnalysisTest;

namespace {

constexpr double kRate = 44100;
constexpr unsigned kSize = 2048;
// At 44100 Hz this hop is exactly 0.01 s, so frame counts convert directly: 20 frames last 0.2 s.
constexpr unsigned kHop = 441;
// A real signal of 2048 samples has 1025 distinct bins, from 0 Hz up to and including half the
// sample rate.
constexpr std::uint64_t kBins = kSize / 2 + 1;
// About 21.5 Hz. Near 220 Hz neighbouring bins lie more than a semitone apart, hence the wide
// pitch tolerances below.
constexpr double kBinHz = kRate / kSize;

struct Tone
{
    // Zero or less marks silence: add turns such a tone into a frame with no tones.
    double f0;
    double amplitude;
};

std::shared_ptr<FFT> frames(const std::vector<std::vector<Tone>> &perFrame)
{
    std::vector<float> plane;
    for (const std::vector<Tone> &tones : perFrame) {
        // A silent frame is all zeros, while a sounding one starts from floorRow and has its
        // tones' harmonics laid over it.
        std::vector<float> row = tones.empty() ? std::vector<float>(kBins, 0.0f) : floorRow(kBins);
        for (const Tone &tone : tones)
            addHarmonics(row.data(), kBins, kBinHz, tone.f0, 8, tone.amplitude);
        // Frames follow one another in time, kBins values each, so bin b of frame f sits at index
        // f * kBins + b.
        plane.insert(plane.end(), row.begin(), row.end());
    }
    return spectrum(plane, kBins, kRate, kSize, kHop, QStringLiteral("mel"));
}

/// Appends `count` frames of one tone (frequency given per frame index within the run).
void add(std::vector<std::vector<Tone>> &list, std::size_t count, const std::function<Tone(std::size_t)> &tone)
{
    // The callback runs twice for a sounding frame, so it must return the same tone for the same
    // index. The index restarts at 0 in each run.
    for (std::size_t i = 0; i < count; ++i)
        list.push_back(tone(i).f0 > 0 ? std::vector<Tone>{tone(i)} : std::vector<Tone>{});
}

double frameTime(std::size_t frame)
{
    // A frame's time is the centre of its window: frame 0 lies at 1024 / 44100, about 0.0232 s,
    // and frame 30 exactly 0.3 s later.
    return (double(frame) * kHop + kSize / 2.0) / kRate;
}

double cents(double a, double b)
{
    return 1200 * std::log2(a / b);
}

} // namespace

TEST(TesselPluginsNoteTracking, MelodyBecomesNotes)
{
    // The runs fill frames 0-29 (220 Hz), 30-59 (246.94 Hz), 60-64 (silence), 65-104 (vibrato) and
    // 105-114 (silence). The expected start frames and the last sounding frame, 104, come from
    // these lengths and must change with them.
    std::vector<std::vector<Tone>> list;
    add(list, 30, [](std::size_t) { return Tone{220, 1}; });
    add(list, 30, [](std::size_t) { return Tone{246.94, 1}; });
    add(list, 5, [](std::size_t) { return Tone{0, 0}; });
    // Vibrato within 0.3 semitones never splits the note.
    add(list, 40, [](std::size_t i) { return Tone{329.63 * std::exp2(0.3 / 12 * std::sin(i * 0.5)), 1}; });
    add(list, 10, [](std::size_t) { return Tone{0, 0}; });
    for (const char *mode : {"Orchestral", "Loudest Bin"}) {
        SCOPED_TRACE(mode);
        const auto run = TesselRunFunction("FFT2Seq", {{"mode", mode}}, {{"source", frames(list)}});
        ASSERT_TRUE(run.output);
        EXPECT_EQ(run.output->valueForKey("name").text(), "mel_Seq");
        const std::vector<double> starts = TesselChildReals(run.output, "start");
        const std::vector<double> frequencies = TesselChildReals(run.output, "frequency");
        const std::vector<double> durations = TesselChildReals(run.output, "duration");
        // 246.94 Hz falls at bin 11.47, about 72 cents above bin 11, so this note uses up nearly
        // all of the 80 cents allowed to the loudest bin.
        const std::vector<std::pair<std::size_t, double>> expected{{0, 220}, {30, 246.94}, {65, 329.63}};
        ASSERT_EQ(starts.size(), expected.size());
        const double minGap = 0.04;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(starts[i], frameTime(expected[i].first), kHop / kRate + minGap) << i;
            // The loudest bin only knows its bin's frequency.
            EXPECT_NEAR(cents(frequencies[i], expected[i].second), 0, std::string(mode) == "Loudest Bin" ? 80 : 20)
                << i;
        }
        // The last note ends at its last frame plus one hop.
        EXPECT_NEAR(starts[2] + durations[2], frameTime(104) + kHop / kRate, 0.06);
        EXPECT_EQ(run.context->log.last(), "end progress");
    }
}

TEST(TesselPluginsNoteTracking, RepeatedNotesEndsAndShortNotes)
{
    std::vector<std::vector<Tone>> list;
    // Strong frames 0-19, a dip in 20-22, strong again in 23-42, then the short note in 53-55. The
    // pitch stays at 220 Hz through the dip, so only the change of level can split the note.
    add(list, 20, [](std::size_t) { return Tone{220, 1}; });
    add(list, 3, [](std::size_t) { return Tone{220, 0.2}; });
    add(list, 20, [](std::size_t) { return Tone{220, 1}; });
    add(list, 10, [](std::size_t) { return Tone{0, 0}; });
    add(list, 3, [](std::size_t) { return Tone{440, 1}; });
    add(list, 10, [](std::size_t) { return Tone{0, 0}; });
    const auto fft = frames(list);
    const auto run = TesselRunFunction("FFT2Seq", {{"mode", "Loudest Bin"}}, {{"source", fft}});
    ASSERT_TRUE(run.output);
    const std::vector<double> starts = TesselChildReals(run.output, "start");
    const std::vector<double> durations = TesselChildReals(run.output, "duration");
    // The dip below 0.35 of the peak, then a rise to twice its lowest level, starts a new note; the
    // first ends with its last strong frame. The three-frame note is shorter than 0.05 s.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NEAR(starts[0], frameTime(0), 1e-9);
    // 20 * 441 / 44100 is 0.2 s. The three dip frames belong to neither note, as the second starts
    // at frame 23.
    EXPECT_NEAR(durations[0], 20 * kHop / kRate, 1e-9);
    EXPECT_NEAR(starts[1], frameTime(23), 1e-9);
    EXPECT_NEAR(durations[1], 20 * kHop / kRate, 1e-9);
    // With no minimum length the 0.03 s note is kept as well, which makes three.
    const auto all = TesselRunFunction("FFT2Seq", {{"mode", "Loudest Bin"}, {"minimumNote", 0.0}}, {{"source", fft}});
    EXPECT_EQ(all.output->subObjects().size(), 3u);
}

TEST(TesselPluginsNoteTracking, VoicesAndGlissando)
{
    std::vector<std::vector<Tone>> chord(30, std::vector<Tone>{{220, 1}, {329.63 * 1.01, 0.8}});
    const auto two
        = TesselRunFunction("FFT2Seq", {{"maxVoices", 2LL}, {"separateVoices", true}}, {{"source", frames(chord)}});
    ASSERT_TRUE(two.output);
    // With separate voices the children are sequences, one per voice, and the notes sit one level
    // deeper.
    ASSERT_EQ(two.output->subObjects().size(), 2u);
    EXPECT_EQ(two.output->subObjects()[0]->valueForKey("name").text(), "Voice 1");
    EXPECT_EQ(two.output->subObjects()[1]->valueForKey("name").text(), "Voice 2");
    for (const auto &voice : two.output->subObjects())
        EXPECT_EQ(voice->subObjects().size(), 1u);
    std::vector<std::vector<Tone>> single(30, std::vector<Tone>{{220, 1}});
    const auto one
        = TesselRunFunction("FFT2Seq", {{"maxVoices", 2LL}, {"separateVoices", true}}, {{"source", frames(single)}});
    ASSERT_EQ(one.output->subObjects().size(), 1u);
    EXPECT_TRUE(one.output->subObjects()[0]->subObjects().empty()) << "one voice makes no voice sequences";

    std::vector<std::vector<Tone>> glide;
    // Rises three semitones over 40 frames, from 220 Hz at index 0 to about 261.6 Hz at index 39.
    add(glide, 40, [](std::size_t i) { return Tone{220 * std::exp2(3.0 / 12 * i / 39.0), 1}; });
    for (const bool glissando : {false, true}) {
        const auto run = TesselRunFunction(
            "FFT2Seq", {{"glissando", glissando}, {"mode", "Loudest Bin"}}, {{"source", frames(glide)}});
        ASSERT_TRUE(run.output);
        if (glissando) {
            ASSERT_EQ(run.output->subObjects().size(), 1u);
            const TesselObjectPtr note = run.output->subObjects()[0];
            // The 60 cents leave room for bin rounding: 220 Hz is about 37 cents above bin 10 and
            // 261.6 Hz about 21 cents above bin 12.
            EXPECT_NEAR(cents(TOReadReal(note->valueForKey("frequency")), 220), 0, 60);
            EXPECT_NEAR(cents(TOReadReal(note->valueForKey("frequencyB")), 220 * std::exp2(3.0 / 12)), 0, 60);
        } else {
            EXPECT_GT(run.output->subObjects().size(), 1u) << "the glide splits into steps";
        }
    }
    // The middle value after sorting, not the middle entry, which is 100.
    EXPECT_EQ(FFT2SeqNoteFrequency({300, 100, 200}), 200);
    // With an even count the two middle values are averaged by ratio: the square root of 100 * 400
    // is 200, where a plain mean would give 250.
    EXPECT_DOUBLE_EQ(FFT2SeqNoteFrequency({100, 400}), 200);
    const auto wrong = TesselRunFunction("FFT2Seq", {}, {{"source", TesselMakeSequence({})}});
    EXPECT_EQ(wrong.context->errors, QStringList{"FFT2Seq: needs an FFT"});
    // A spectrum without frames is no error: a sequence is still made and named after the FFT.
    const auto empty = TesselRunFunction("FFT2Seq", {}, {{"source", frames({})}});
    ASSERT_TRUE(empty.output);
    EXPECT_EQ(empty.output->valueForKey("name").text(), "mel_Seq");
}

TEST(TesselPluginsNoteTracking, ApplyFFTChordsAndFollowing)
{
    // Three steady partials: bin 20 loudest, then 30, then 45; bin 30 fades after 3 frames, bin
    // 45 holds. From frame 5 bin 20 moves to bin 21 (under a semitone) and bin 45 jumps to 80.
    std::vector<float> plane;
    for (int f = 0; f < 12; ++f) {
        std::vector<float> row = floorRow(kBins);
        row[f < 5 ? 20 : 21] = 1.0f;
        row[30] = f < 3 ? 0.8f : 0.1f;
        row[f < 5 ? 45 : 80] = 0.6f;
        plane.insert(plane.end(), row.begin(), row.end());
    }
    const auto fft = spectrum(plane, kBins, kRate, kSize, kHop);
    const double t0 = frameTime(0);
    // Starts 0, 0.5 and 1 ms after t0 count as one chord. The third event ends 51 ms after t0,
    // just past frame 5 at 50 ms, so the jump from bin 45 to 80 happens while it sounds.
    const TesselObjectPtr target = TesselMakeSequence({
        {t0, 0.1, {{"frequency", 100.0}}},
        {t0 + 0.0005, 0.1, {{"frequency", 500.0}}},
        {t0 + 0.001, 0.05},
        {t0 + 0.002, 0.01, {{"frequency", 200.0}}},
    });
    // Taken before the run, so the indices below stay tied to these four events.
    const TesselObjectList events = target->subObjects();
    const auto run = TesselRunFunction("ApplyFFT", {}, {{"target", target}, {"source", fft}});
    ASSERT_EQ(run.output, target);
    const auto frequency = [](const TesselObjectPtr &event) { return TOReadReal(event->valueForKey("frequency")); };
    const auto frequencyB = [](const TesselObjectPtr &event) { return TOReadReal(event->valueForKey("frequencyB")); };
    // Highest pitch first takes the loudest bin; the one without a frequency gets the partial that
    // lasts longest among the rest (bin 45 over the fading bin 30).
    EXPECT_DOUBLE_EQ(std::min(frequency(events[1]), frequencyB(events[1])), fft->frequencyForBin(20));
    EXPECT_DOUBLE_EQ(frequencyB(events[1]), fft->frequencyForBin(21)) << "followed within 7 semitones";
    EXPECT_DOUBLE_EQ(frequency(events[0]), fft->frequencyForBin(30));
    EXPECT_DOUBLE_EQ(frequency(events[2]), fft->frequencyForBin(45));
    EXPECT_DOUBLE_EQ(frequencyB(events[2]), fft->frequencyForBin(45)) << "a jump of 10 semitones is not followed";
    // 2 ms after the first start: a chord of its own.
    EXPECT_DOUBLE_EQ(frequency(events[3]), fft->frequencyForBin(20));

    // Two events with frequencies over one usable bin: only the higher changes.
    std::vector<float> lone = floorRow(kBins, 0);
    lone[25] = 1;
    const TesselObjectPtr pair
        = TesselMakeSequence({{t0, 0.1, {{"frequency", 300.0}}}, {t0, 0.1, {{"frequency", 600.0}}}});
    TesselRunFunction("ApplyFFT", {}, {{"target", pair}, {"source", spectrum(lone, kBins, kRate, kSize, kHop)}});
    EXPECT_EQ(TesselChildReals(pair, "frequency")[0], 300);
    EXPECT_DOUBLE_EQ(TesselChildReals(pair, "frequency")[1], fft->frequencyForBin(25));

    EXPECT_EQ(TesselRunFunction("ApplyFFT", {}, {{"target", target}}).context->errors,
        QStringList{"ApplyFFT: needs a target and an FFT"});
    // An FFT that is present but holds no frames gets its own message, distinct from a missing
    // source.
    EXPECT_EQ(
        TesselRunFunction("ApplyFFT", {}, {{"target", target}, {"source", spectrum({}, kBins, kRate, kSize, kHop)}})
            .context->errors,
        QStringList{"ApplyFFT: source FFT has no analysis data"});
    const TesselObjectPtr none = TesselMakeSequence({});
    // An empty target is not an error and comes back as the same object.
    EXPECT_EQ(TesselRunFunction("ApplyFFT", {}, {{"target", none}, {"source", fft}}).output, none);
}
