/*
 * Checks pitch estimation on spectra built in memory, from the score of one candidate up to a
 * finished pitch contour. Tones are written into magnitude rows, joined into an FFT object, and
 * read back by the estimator directly or by the FFT2PitchContour function through a runner. Since
 * the true frequencies are known, results are compared in cents or pitch numbers, and 0 stands for
 * a frame without a pitch. The tests share only constants and helpers, so they can run in any
 * order. The last one instead compares a recorded melody with an external program and is skipped
 * where that is not installed.
 */
#include "AnalysisTestSupport.h"
#include "Support/TesselFunctionRunner.h"

#include <TesselPlugins/Pitch/FFT2PitchContour.h>
#include <TesselPlugins/Pitch/TOTopBinsInFrame.h>
#include <TesselPlugins/Pitch/TesselFundamentalEstimator.h>

#include <TesselCore/ObjectModel/PitchContour.h>

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace TesselAnalysisTest;
using namespace TesselTest;

namespace {

constexpr double kRate = 44100;
constexpr unsigned kSize = 2048;
// A real transform of 2048 samples has 1025 distinct bins, from 0 Hz up to and including half the
// sample rate.
constexpr std::uint64_t kBins = kSize / 2 + 1;
// About 21.53 Hz per bin, so low tones lie only a few bins apart and the estimator has to
// interpolate between bins.
constexpr double kBinHz = kRate / kSize;

struct Tone
{
    double f0;
    unsigned partials;
    double amplitude;
};

/// Frames of harmonic tones over a small floor; an empty list is a silent frame.
std::shared_ptr<FFT> frames(const std::vector<std::vector<Tone>> &perFrame, unsigned hop = 512)
{
    // Rows lie end to end with kBins values each, so frame f starts at f * kBins.
    std::vector<float> plane;
    for (const std::vector<Tone> &tones : perFrame) {
        // The silent row has to be exactly zero. With the floor in it, the frame would still hold
        // energy and would not exercise the silence handling.
        std::vector<float> row = tones.empty() ? std::vector<float>(kBins, 0.0f) : floorRow(kBins);
        for (const Tone &tone : tones)
            addHarmonics(row.data(), kBins, kBinHz, tone.f0, tone.partials, tone.amplitude);
        plane.insert(plane.end(), row.begin(), row.end());
    }
    return spectrum(plane, kBins, kRate, kSize, hop);
}

// Signed distance in cents, positive when a is the higher one. An estimate of 0 gives minus
// infinity, so a search that found nothing cannot slip through a tolerance check.
double cents(double a, double b)
{
    return 1200 * std::log2(a / b);
}

} // namespace

// Fixes the range and partial count behind each mode name, then proves each preset usable by
// finding a tone inside its range to within 10 cents.
TEST(TesselPluginsPitch, ModesAndFactors)
{
    EXPECT_EQ(
        TesselFundamentalEstimator::modeNames(), (QStringList{"Loudest Bin", "Orchestral", "Bass", "Melodic", "High"}));
    // The last row is an unknown name and expects the same numbers as Orchestral, which is
    // therefore the fallback.
    const struct
    {
        const char *mode;
        double minHz, maxHz;
        unsigned harmonics;
        double tone;
    } modes[] = {
        {"Bass", 25, 350, 14, 80},
        {"Melodic", 110, 1400, 10, 440},
        {"High", 250, 4200, 6, 1000},
        {"Orchestral", 30, 4200, 12, 220},
        {"Anything", 30, 4200, 12, 220},
    };
    for (const auto &m : modes) {
        const auto estimator = TesselFundamentalEstimator::estimatorForMode(m.mode);
        EXPECT_EQ(estimator->minHz, m.minHz) << m.mode;
        EXPECT_EQ(estimator->maxHz, m.maxHz) << m.mode;
        EXPECT_EQ(estimator->harmonics, m.harmonics) << m.mode;
        const double found = estimator->frequencyInFFT(*frames({{{m.tone, 8, 1}}}), 0, 0);
        EXPECT_NEAR(cents(found, m.tone), 0, 10) << m.mode << " found " << found;
    }
    // The empty and the lower-case name both give 1.0, the same factor as Hann.
    for (const auto &[name, factor] : {std::pair{"Hamming", 0.6304}, {"Blackman", 0.5519}, {"Rectangular", 0.991},
             {"Hann", 1.0}, {"", 1.0}, {"hann", 1.0}})
        EXPECT_EQ(TesselFundamentalEstimator::amplitudeFactorForWindow(name, 0), factor) << name;
    // The Gauss factor depends on the window parameter: 0 counts as 0.4, while 2 is held down to
    // 0.5 and 0.01 is raised to 0.05.
    EXPECT_DOUBLE_EQ(TesselFundamentalEstimator::amplitudeFactorForWindow("Gauss", 0), std::sqrt(0.4 * 0.886226925));
    EXPECT_DOUBLE_EQ(TesselFundamentalEstimator::amplitudeFactorForWindow("Gauss", 2), std::sqrt(0.5 * 0.886226925));
    EXPECT_DOUBLE_EQ(
        TesselFundamentalEstimator::amplitudeFactorForWindow("Gauss", 0.01), std::sqrt(0.05 * 0.886226925));
    // Two bins on each side of a partial, which is the reach that the shared-lobe amplitude test
    // below relies on.
    EXPECT_EQ(TesselFundamentalEstimator::lobeBins(), 2u);
}

// Covers the ways a frame can yield no pitch, and the one case where a lone peak is accepted
// without harmonic support. The sine sits at 20 * 21.533203125 Hz, exactly on bin 20, which is why
// 0.01 Hz is a fair tolerance.
TEST(TesselPluginsPitch, SingleFrameSearch)
{
    TesselFundamentalEstimator estimator;
    // Silence, and a frame of zeros.
    EXPECT_EQ(estimator.frequencyInFFT(*frames({{}}), 0, 0), 0);
    EXPECT_EQ(estimator.preparedRowInFFT(*frames({{}}), 0), nullptr);
    EXPECT_EQ(estimator.frequencyInFFT(*frames({{}}), 5, 0), 0) << "out of range";
    // A pure sine has one partial: no harmonic winner, found alone.
    EXPECT_NEAR(estimator.frequencyInFFT(*frames({{{430.6640625, 1, 1}}}), 0, 0), 430.6640625, 0.01);
    // Two far peaks make two clusters: no lone partial.
    EXPECT_EQ(estimator.frequencyInFFT(*frames({{{430.6640625, 1, 1}, {3000, 1, 1}}}), 0, 0), 0);
    // A range of less than one grid step.
    TesselFundamentalEstimator narrow;
    // 100 to 101 Hz spans about 17 cents. The search returns 0 even though a strong tone lies
    // right at the lower limit.
    narrow.minHz = 100;
    narrow.maxHz = 101;
    EXPECT_EQ(narrow.frequencyInFFT(*frames({{{100, 8, 1}}}), 0, 0), 0);
}

TEST(TesselPluginsPitch, OctaveCorrectionAndItsMargin)
{
    // A 200 Hz tone with weak odd multiples of 100 Hz, so that 100 Hz scores close to 200 Hz.
    const auto fft = frames({{{200, 12, 1}, {100, 1, 0.3}, {300, 1, 0.3}, {500, 1, 0.3}, {700, 1, 0.3}}});
    TesselFundamentalEstimator estimator;
    double noiseFloor = 0;
    // The row and noise floor come from the estimator's own preparation, so the scores below are
    // computed on the data that its search uses.
    const float *row = estimator.preparedRowInFFT(*fft, 0, &noiseFloor);
    ASSERT_TRUE(row);
    const double at100 = TOScoreCandidate(row, kBins, estimator, false, nullptr, kBinHz, kRate / 2, 100, noiseFloor);
    const double at200 = TOScoreCandidate(row, kBins, estimator, false, nullptr, kBinHz, kRate / 2, 200, noiseFloor);
    // These two conditions keep the test meaningful: 100 Hz must score close enough to win by
    // octave correction, yet below 200 Hz so that it could not win on score alone.
    ASSERT_GT(at100, 0.8 * at200);
    ASSERT_LT(at100, at200);
    EXPECT_NEAR(cents(estimator.frequencyInFFT(*fft, 0, 0), 100), 0, 10);
    // The lower octave must now reach 1.2 times the score of the upper one. It scores less than
    // 1.0 times, so 200 Hz stands.
    estimator.octaveMargin = 1.2;
    EXPECT_NEAR(cents(estimator.frequencyInFFT(*fft, 0, 0), 200), 0, 10);
}

TEST(TesselPluginsPitch, MelodyBiasOnlyStrictlyBetweenZeroAndOne)
{
    // 630 Hz is 3.15 times 200 Hz, so it is a separate voice and not a partial of the lower tone.
    // It is also weaker, and wins only when the bias takes effect.
    const auto fft = frames({{{200, 8, 1}, {630, 8, 0.7}}});
    // The limits 0 and 1 and the out-of-range 1.5 all behave as no bias.
    for (const auto &[bias, expected] : {std::pair{1.0, 200.0}, {0.0, 200.0}, {1.5, 200.0}, {0.5, 630.0}}) {
        TesselFundamentalEstimator estimator;
        estimator.melodyBias = bias;
        EXPECT_NEAR(cents(estimator.frequencyInFFT(*fft, 0, 0), expected), 0, 15) << bias;
    }
}

TEST(TesselPluginsPitch, PartialFitStaysWithinItsCap)
{
    // Stretched partials pull the fit away from the grid's answer.
    std::vector<float> row = floorRow(kBins);
    for (unsigned k = 1; k <= 10; ++k)
        addHarmonics(row.data(), kBins, kBinHz, 180 * k * std::sqrt(1 + 0.0006 * k * k) / k, 1, 1.0 / k);
    const auto fft = spectrum(row, kBins, kRate, kSize, 512);
    // With fitting off the estimator returns the bare grid answer, which serves as the reference
    // for measuring how far each fit moved.
    TesselFundamentalEstimator plain;
    plain.fitsPartials = false;
    const double grid = plain.frequencyInFFT(*fft, 0, 0);
    ASSERT_GT(grid, 0);
    // The caps shrink from 60 to half a cent, and the added 1e-9 only absorbs rounding in the
    // conversion to cents.
    for (const double cap : {60.0, 5.0, 0.5}) {
        TesselFundamentalEstimator fitting;
        fitting.partialFitMaxCents = cap;
        const double fitted = fitting.frequencyInFFT(*fft, 0, 0);
        EXPECT_LE(std::fabs(cents(fitted, grid)), cap + 1e-9) << cap;
    }
    // With fewer than five inliers the fit is the weighted mean of the implied fundamentals.
    std::vector<float> three = floorRow(kBins);
    addHarmonics(three.data(), kBins, kBinHz, 250, 3, 1);
    TesselFundamentalEstimator estimator;
    // The fit starts 1 Hz too high at 251. The tolerance of 0.5 Hz is smaller than that offset, so
    // returning the start value unchanged would fail.
    EXPECT_NEAR(TOFitToPartials(three.data(), kBins, estimator, kBinHz, kRate / 2, 1e-4, 251), 250, 0.5);
}

TEST(TesselPluginsPitch, AmplitudeCountsSharedLobesOnce)
{
    // Bin b holds b + 1, so every bin adds a different amount. Bins 0 to 6 give 1 + 4 + 9 + 16 +
    // 25 + 36 + 49 = 140 and an amplitude of about 11.83. Counting the shared bins 2 to 4 twice
    // would give 190 and about 13.78.
    std::vector<float> row(kBins, 0.0f);
    for (unsigned b = 0; b < 12; ++b)
        row[b] = float(b + 1);
    const auto fft = spectrum(row, kBins, kRate, kSize, 512);
    TesselFundamentalEstimator estimator;
    estimator.harmonics = 2;
    // Harmonics at bins 2 and 4: lobes 0–4 and 2–6 overlap, so bins 0–6 count once.
    double energy = 0;
    for (unsigned b = 0; b <= 6; ++b)
        energy += double(row[b]) * row[b];
    EXPECT_NEAR(estimator.amplitudeOfFundamental(2 * kBinHz, *fft, 0), std::sqrt(energy), 1e-9);
    // The window is read from the FFT object, so this must come after the first check, which
    // expects a factor of 1. With Blackman the same energy gives 11.83 / 0.5519, about 21.44.
    fft->setValueForKey(QStringLiteral("Blackman"), TCKey("windowType"));
    EXPECT_NEAR(estimator.amplitudeOfFundamental(2 * kBinHz, *fft, 0), std::sqrt(energy) / 0.5519, 1e-9);
    EXPECT_EQ(estimator.amplitudeOfFundamental(0, *fft, 0), 0);
}

TEST(TesselPluginsPitch, SeveralFundamentals)
{
    TesselFundamentalEstimator estimator;
    const std::vector<double> chord
        = estimator.fundamentalsInFFT(*frames({{{220, 8, 1}, {277.18, 8, 0.9}, {329.63, 8, 0.8}}}), 0, 3);
    ASSERT_EQ(chord.size(), 3u);
    std::vector<double> sorted = chord;
    // Sorting makes the comparison independent of the order in which the voices are returned.
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(cents(sorted[i], std::vector<double>{220, 277.18, 329.63}[i]), 0, 15) << sorted[i];
    // A second voice far below the first's score is not reported.
    const auto weak = frames({{{220, 8, 1}, {311.13, 8, 0.1}}});
    EXPECT_EQ(estimator.fundamentalsInFFT(*weak, 0, 3).size(), 1u);
    // Lowering the ratio admits the second voice from the same frame, which shows that the
    // threshold held it back and not a failure to detect it.
    estimator.polyphonicScoreRatio = 0.01;
    EXPECT_EQ(estimator.fundamentalsInFFT(*weak, 0, 3).size(), 2u);
    // Asking for zero voices is valid and gives an empty list.
    EXPECT_TRUE(estimator.fundamentalsInFFT(*weak, 0, 0).empty());
}

TEST(TesselPluginsPitch, MedianSmoothing)
{
    TesselFundamentalEstimator estimator;
    estimator.medianSmoothingFrames = 4;
    const std::vector<double> curve{100, 200, 300, 400, 500, 0, 600};
    const std::vector<double> smoothed = estimator.medianSmoothed(curve);
    // These values fit a window reaching two frames to each side, with zeros left out and the
    // upper middle taken for an even count. Frame 1 sees 100, 200, 300, 400 and becomes 300; frame
    // 3 sees 200, 300, 400, 500 and becomes 400. Frame 5 stays 0, so smoothing never fills in
    // silence.
    const std::vector<double> expected{200, 300, 300, 400, 500, 0, 600};
    ASSERT_EQ(smoothed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(smoothed[i], expected[i], 1e-9) << i;
    // With only two sounding values the curve comes back unchanged. Taking the upper middle here
    // would have turned the first 100 into 300.
    EXPECT_EQ(estimator.medianSmoothed({100, 0, 300}), (std::vector<double>{100, 0, 300}));
    estimator.medianSmoothingFrames = 1;
    EXPECT_EQ(estimator.medianSmoothed(curve), curve);
}

TEST(TesselPluginsPitch, BestPath)
{
    TesselFundamentalEstimator estimator;
    // A window of one frame leaves the curve alone, so the median cannot hide a jump that the path
    // search should have avoided itself.
    estimator.medianSmoothingFrames = 1;
    estimator.viterbiPath = true;
    // The middle frame's line near the octave is stronger, but jumping there and back costs the
    // step and octave penalties twice, more than staying.
    const auto fft = frames({{{200, 10, 1}}, {{200, 10, 0.5}, {410, 10, 1}}, {{200, 10, 1}}});
    const std::vector<double> path = estimator.frequenciesInFFT(*fft);
    ASSERT_EQ(path.size(), 3u);
    // Ranked candidates are interpolated on the grid but not fitted to their partials.
    for (const double hz : path)
        EXPECT_NEAR(cents(hz, 200), 0, 40) << hz;
    // Free jumps take the stronger line.
    estimator.viterbiOctavePenalty = 0;
    estimator.viterbiStepPenalty = 0;
    EXPECT_NEAR(cents(estimator.frequenciesInFFT(*fft)[1], 410), 0, 40);
    // Jumps must cost something again before the later checks, which reuse this estimator.
    estimator.viterbiOctavePenalty = 0.6;
    estimator.viterbiStepPenalty = 0.02;
    // A silent frame splits the path into stretches traced on their own.
    const std::vector<double> split = estimator.viterbiCurveInFFT(*frames({{{200, 8, 1}}, {}, {{300, 8, 1}}}));
    ASSERT_EQ(split.size(), 3u);
    EXPECT_NEAR(cents(split[0], 200), 0, 15);
    EXPECT_EQ(split[1], 0);
    EXPECT_NEAR(cents(split[2], 300), 0, 15);
    // Progress at frame 0 and every 64th frame.
    std::vector<double> reported;
    estimator.progress = [&](double x) { reported.push_back(x); };
    // 130 frames give reports at 0, 64 and 128. The last is 128 / 130, so a caller does not
    // receive a closing 1.
    std::vector<std::vector<Tone>> many(130, std::vector<Tone>{{200, 8, 1}});
    estimator.viterbiCurveInFFT(*frames(many));
    EXPECT_EQ(reported, (std::vector<double>{0, 64.0 / 130, 128.0 / 130}));
}

TEST(TesselPluginsPitch, TopBinsPreferLowerAmongEquals)
{
    std::vector<float> row(16, 0.0f);
    row[3] = 2;
    row[7] = 5;
    row[9] = 2;
    row[12] = 4;
    // 16 bins correspond to a transform of 30 samples, since 30 / 2 + 1 = 16.
    const auto fft = spectrum(row, 16, kRate, 30, 8);
    unsigned bins[5];
    float magnitudes[5];
    ASSERT_EQ(TOTopBinsInFrame(*fft, 0, 3, bins, magnitudes), 3u);
    // Order is by falling magnitude: 5 at bin 7, 4 at bin 12, then the tie of 2 between bins 3 and
    // 9 goes to bin 3.
    EXPECT_EQ((std::vector<unsigned>{bins[0], bins[1], bins[2]}), (std::vector<unsigned>{7, 12, 3}));
    // There is only one frame, so frame 1 is out of range and reports zero bins.
    EXPECT_EQ(TOTopBinsInFrame(*fft, 1, 3, bins, magnitudes), 0u);
}

TEST(TesselPluginsPitch, FFT2PitchContourGridAndModes)
{
    // Fifteen frames of 200 Hz with an outlier at 350 Hz in frame 7.
    std::vector<std::vector<Tone>> lines(15, std::vector<Tone>{{200, 8, 1}});
    lines[7] = {{350, 8, 1}};
    const auto fft = frames(lines);
    const double p200 = TesselObject::fToMD(200);
    struct Case
    {
        const char *mode;
        std::int64_t lookAhead;
        bool outlierKept;
    };
    // A look-ahead of 5 frames removes the single odd frame; without look-ahead it survives in
    // both modes.
    for (const Case &c : {Case{"Orchestral", 0, true}, Case{"Orchestral", 5, false}, Case{"Loudest Bin", 0, true}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.lookAhead));
        const auto run = TesselRunFunction(
            "FFT2PitchContour", {{"mode", c.mode}, {"lookAheadFrames", TCValue(c.lookAhead)}}, {{"source", fft}});
        const auto contour = std::dynamic_pointer_cast<PitchContour>(run.output);
        ASSERT_TRUE(contour);
        const TCArray curve = contour->pitchContour().array();
        // Grid point i lies at frame i − 2 (frames are centred a window's half later).
        ASSERT_EQ(curve.size(), qsizetype(lines.size() + 2));
        // The first two grid points lie before the centre of the first frame: half of 2048 is 1024
        // samples, or two hops of 512. They stay 0.
        EXPECT_EQ(curve[0].realValue(), 0);
        EXPECT_EQ(curve[1].realValue(), 0);
        // The loudest bin is a coarser reading. The bin nearest 200 Hz is number 9 at 193.8 Hz,
        // about 0.55 of a semitone low.
        const double tolerance = std::string(c.mode) == "Loudest Bin" ? 0.6 : 0.15;
        EXPECT_NEAR(curve[2].realValue(), p200, tolerance);
        // Grid point 9 is frame 7, the outlier. 350 Hz lies almost ten semitones above 200 Hz, so
        // a difference above 1 tells the two apart clearly.
        EXPECT_EQ(std::fabs(curve[9].realValue() - p200) > 1, c.outlierKept) << curve[9].realValue();
        EXPECT_DOUBLE_EQ(contour->valueForKey("sampleRate").realValue(), kRate / 512);
        EXPECT_EQ(contour->valueForKey("samplesPerWindow").integerValue(), 1);
        // 17 points at 44100 / 512 per second last about 0.197 s.
        EXPECT_DOUBLE_EQ(contour->valueForKey("duration").realValue(), (lines.size() + 2) / (kRate / 512));
        EXPECT_EQ(contour->valueForKey("name").text(), "analysis_PiCo");
        EXPECT_EQ(run.context->log.first(), "progress: 0 Reading the pitch…");
        EXPECT_EQ(run.context->log.last(), "end progress");
    }
    // Without a hop the per-frame curve stands, at one point per second.
    const auto hopless = frames(lines, 0);
    const auto run = TesselRunFunction("FFT2PitchContour", {}, {{"source", hopless}});
    const auto contour = std::dynamic_pointer_cast<PitchContour>(run.output);
    ASSERT_TRUE(contour);
    EXPECT_EQ(contour->pitchContour().array().size(), qsizetype(lines.size()));
    EXPECT_EQ(contour->valueForKey("sampleRate").realValue(), 1);
    EXPECT_EQ(contour->valueForKey("duration").realValue(), 0);
    EXPECT_EQ(TesselRunFunction("FFT2PitchContour", {}, {{"source", TesselMakeSequence({})}}).context->errors,
        QStringList{"FFT2PitchContour: needs an FFT"});
    // A plain true becomes a bias of 0.8, inside the range that the estimator acts on, and an
    // unset value becomes 1.0, which means no bias.
    EXPECT_EQ(FFT2PitchContour::melodyBiasKnobForValue(TCValue(true)), 0.8);
    EXPECT_EQ(FFT2PitchContour::melodyBiasKnobForValue(TCValue()), 1.0);
}

TEST(TesselPluginsPitch, UpperLineAndLoudestBinReference)
{
    const auto chord = frames({{{200, 8, 1}, {630, 8, 0.5}}});
    for (const auto &[bias, expected] : {std::pair{false, 200.0}, {true, 630.0}}) {
        const auto run = TesselRunFunction(
            "FFT2PitchContour", {{"melodyBias", bias}, {"lookAheadFrames", 0LL}}, {{"source", chord}});
        const auto contour = std::dynamic_pointer_cast<PitchContour>(run.output);
        ASSERT_TRUE(contour);
        // Index 2 is the only analysed frame, after the two leading grid points.
        EXPECT_NEAR(contour->pitchContour().array()[2].realValue(), TesselObject::fToMD(expected), 0.2) << bias;
    }
    // A silent frame does not reset the loudest-bin reference: after it, the quieter line near the
    // last pitch wins over a louder one far away.
    const auto fft = frames({{{300, 1, 1}}, {}, {{300, 1, 0.5}, {900, 1, 1}}});
    FFT2PitchContour function;
    // This curve holds pitch numbers and not Hz, with one value per frame and no grid offset.
    const std::vector<double> curve = function.loudestBinCurveInFFT(*fft, 2);
    ASSERT_EQ(curve.size(), 3u);
    EXPECT_NEAR(curve[2], TesselObject::fToMD(300), 0.3);
    // Without look-ahead there is no pull towards the last pitch, so the louder 900 Hz line wins.
    EXPECT_NEAR(function.loudestBinCurveInFFT(*fft, 0)[2], TesselObject::fToMD(900), 0.3);
}

TEST(TesselPluginsPitch, AgreesWithAubiopitch)
{
    if (!hasProgram("aubiopitch"))
        GTEST_SKIP() << "aubiopitch is not installed";
    const auto analysed
        = TesselRunFunction("Audio2FFT", {}, {{"source", audioFile(audioPath("melody.wav"), "melody.wav")}});
    ASSERT_TRUE(analysed.output);
    const auto run = TesselRunFunction("FFT2PitchContour", {}, {{"source", analysed.output}});
    const auto contour = std::dynamic_pointer_cast<PitchContour>(run.output);
    ASSERT_TRUE(contour);
    const TCArray curve = contour->pitchContour().array();
    const double rate = contour->valueForKey("sampleRate").realValue();
    // Window and hop are given as 2048 and 512, and the unit as MIDI numbers, so both curves can
    // be compared value by value.
    const ProgramResult aubio = runProgram(
        "aubiopitch", {"-i", audioPath("melody.wav"), "-p", "yinfft", "-B", "2048", "-H", "512", "-u", "midi"});
    ASSERT_TRUE(aubio.succeeded()) << aubio.describe();
    int both = 0;
    int agree = 0;
    for (const QByteArray &line : aubio.standardOutput.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 2)
            continue;
        const double time = fields[0].toDouble();
        const double theirs = fields[1].toDouble();
        // The times of the other program are mapped to the nearest grid point through the
        // contour's own rate.
        const auto index = qsizetype(std::llround(time * rate));
        if (index < 0 || index >= curve.size())
            continue;
        const double ours = curve[index].realValue();
        // Skips frames that either side calls unpitched. Written as a negated comparison, it also
        // drops NaN.
        if (!(theirs > 0) || !(ours > 0))
            continue;
        ++both;
        if (std::fabs(ours - theirs) <= 0.5)
            ++agree;
    }
    // Requires enough shared frames for the ratio to mean something, and rules out a division by
    // zero below.
    ASSERT_GT(both, 50);
    EXPECT_GE(double(agree) / both, 0.9) << agree << " of " << both;
}
