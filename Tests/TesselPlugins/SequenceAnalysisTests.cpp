/*
 * Runs the gate, envelope, frequency-vertex and pitch-contour functions by name on small
 * hand-built sequences and compares the children or samples that come back. A source goes through
 * TesselRunSequenceFunction, and the returned run holds the output together with a context that
 * records notices and errors. The last test runs no function: it holds TesselLeafSpanIndex against
 * TesselLeafSpans on seeded random nesting.
 */
#include "SequenceFunctionsTestSupport.h"

#include <TesselPlugins/SequenceAnalysis/TesselLeafSpanIndex.h>

#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using Reals = std::vector<double>;

TEST(TesselSequenceAnalysis, GateIsStrictBothWays)
{
    // The three volumes lie on, just above and just below the threshold, so the event at exactly
    // -60 must be missing from both the normal and the inverted result.
    const TesselObjectPtr source = TesselMakeSequence(
        {{0, 1, {{"volume", -60.0}}}, {1, 1, {{"volume", -59.0}}}, {2, 1, {{"volume", -61.0}}}}, "line");
    const auto normal = TesselRunSequenceFunction("Gate", {{"threshold", -60.0}}, {{"source", source}});
    ASSERT_TRUE(normal.output);
    EXPECT_EQ(TesselChildReals(normal.output, "volume"), Reals{-59});
    EXPECT_EQ(normal.output->valueForKey(u"name"), TCValue("line_gated"));
    const auto inverted
        = TesselRunSequenceFunction("Gate", {{"threshold", -60.0}, {"inverted", true}}, {{"source", source}});
    EXPECT_EQ(TesselChildReals(inverted.output, "volume"), (Reals{-61}));
    EXPECT_EQ(inverted.output->valueForKey(u"name"), TCValue("line_gated"));
}

TEST(TesselSequenceAnalysis, ExtractEnvSequenceCoversTimeFromZero)
{
    // The events are given out of start order and overlap from 1.5 to 2. There the -6 event sets
    // the level, so 1.5 starts no segment: the result is silence (-90) from 0 to 1, -6 from 1 to
    // 2, -12 from 2 to 3 and silence again up to endTime 4.
    const TesselObjectPtr source
        = TesselMakeSequence({{1.5, 1.5, {{"volume", -12.0}}}, {1, 1, {{"volume", -6.0}}}}, "pad");
    const auto run = TesselRunSequenceFunction("ExtractEnvSequence", {{"endTime", 4.0}}, {{"source", source}});
    ASSERT_TRUE(run.output);
    EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("pad_EnvSeq"));
    EXPECT_EQ(TesselChildReals(run.output, "start"), (Reals{0, 1, 2, 3}));
    EXPECT_EQ(TesselChildReals(run.output, "duration"), (Reals{1, 1, 1, 1}));
    EXPECT_EQ(TesselChildReals(run.output, "volume"), (Reals{-90, -6, -12, -90}));
    // A source placed later on the timeline gives the same segments.
    const TesselObjectPtr placed = source->copy();
    // Child starts count from the start of their sequence. If endTime 4 were taken as a timeline
    // position, it would lie before this source even begins at 5.
    placed->setValueForKey(5.0, TCKey("start"));
    const auto later = TesselRunSequenceFunction("ExtractEnvSequence", {{"endTime", 4.0}}, {{"source", placed}});
    ASSERT_TRUE(later.output);
    EXPECT_EQ(TesselChildReals(later.output, "volume"), (Reals{-90, -6, -12, -90}));
    // Without an endTime the result stops where the last event ends, at 3, so the closing silent
    // segment is gone. An empty source then has no length at all and gives no output.
    const auto noEnd = TesselRunSequenceFunction("ExtractEnvSequence", {}, {{"source", source}});
    EXPECT_EQ(TesselChildReals(noEnd.output, "start"), (Reals{0, 1, 2}));
    EXPECT_FALSE(TesselRunSequenceFunction("ExtractEnvSequence", {}, {{"source", TesselMakeSequence({})}}).output);
}

TEST(TesselSequenceAnalysis, ExtractFrequencyVertexes)
{
    std::vector<TesselEventSpec> legato;
    // The line rises to 400 at start 2, falls to 200 at start 4 and rises again. The vertexes are
    // the first event and the two turning points, hence 0, 2, 4; the last event, at 5, is not
    // among them.
    const Reals frequencies{200, 300, 400, 300, 200, 300};
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        legato.push_back({double(i), 1, {{"frequency", frequencies[i]}}});
    TesselObjectPtr source = TesselMakeSequence(legato, "tune");
    // With glissDir taken off every child, the result cannot rest on a stored direction.
    for (const TesselObjectPtr &child : source->subObjects())
        child->removeObjectForKey(TCKey("glissDir"));
    const auto run = TesselRunSequenceFunction("ExtractFrequencyVertexes", {}, {{"source", source}});
    ASSERT_TRUE(run.output) << run.context->log.join('\n').toStdString();
    EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("tune_FVrtx"));
    EXPECT_EQ(TesselChildReals(run.output, "start"), (Reals{0, 2, 4}));

    // The first event lasts until 2 while the second starts at 1. This refusal is reported as a
    // notice and leaves the output empty.
    const TesselObjectPtr overlapping
        = TesselMakeSequence({{0, 2, {{"frequency", 200.0}}}, {1, 1, {{"frequency", 300.0}}}});
    const auto refused = TesselRunSequenceFunction("ExtractFrequencyVertexes", {}, {{"source", overlapping}});
    EXPECT_FALSE(refused.output);
    EXPECT_EQ(refused.context->notices,
        QStringList{"ExtractFrequencyVertexes: needs a non-overlapping sequence with frequencies on every event."});
}

TEST(TesselSequenceAnalysis, Seq2PitchContour)
{
    const TesselObjectPtr single = TesselMakeSequence({{0, 0.5, {{"frequency", 440.0}}}}, "a");
    const auto run = TesselRunSequenceFunction("Seq2PitchContour", {}, {{"source", single}});
    const auto contour = std::dynamic_pointer_cast<PitchContour>(run.output);
    // The cast gives null for a missing output or another type, so the test has to stop here
    // before the contour is used.
    ASSERT_TRUE(contour) << run.context->log.join('\n').toStdString();
    EXPECT_EQ(run.function->outputType(), "PitchContour");
    EXPECT_FALSE(run.function->worksOnSelection());
    const TCArray curve = contour->pitchContour().array();
    // Half a second at 100 samples per second makes 50 values.
    ASSERT_EQ(curve.size(), 50);
    // 440 Hz is pitch 69 on a scale with 12 steps to the octave.
    for (const TCValue &value : curve)
        EXPECT_NEAR(TOReadReal(value), 69, 1e-9);
    EXPECT_EQ(contour->valueForKey(u"name"), TCValue("a_PiCo"));
    EXPECT_EQ(TOReadReal(contour->valueForKey(u"sampleRate")), 100);
    EXPECT_EQ(TOReadReal(contour->valueForKey(u"samplesPerWindow")), 1);
    // A source placed later on the timeline samples its own events from its own time 0.
    const TesselObjectPtr placed = single->copy();
    placed->setValueForKey(3.0, TCKey("start"));
    const auto later = TesselRunSequenceFunction("Seq2PitchContour", {}, {{"source", placed}});
    const TCArray laterCurve = std::dynamic_pointer_cast<PitchContour>(later.output)->pitchContour().array();
    ASSERT_EQ(laterCurve.size(), 50);
    EXPECT_NEAR(TOReadReal(laterCurve.at(0)), 69, 1e-9);

    // The glide covers 0 to 1, a gap follows until 1.5, and the second event ends at 2, so 200
    // values are expected.
    const TesselObjectPtr glide = TesselMakeSequence(
        {{0, 1, {{"frequency", 220.0}, {"frequencyB", 440.0}}}, {1.5, 0.5, {{"frequency", 880.0}}}});
    const auto rising = TesselRunSequenceFunction("Seq2PitchContour", {}, {{"source", glide}});
    const TCArray values = std::dynamic_pointer_cast<PitchContour>(rising.output)->pitchContour().array();
    ASSERT_EQ(values.size(), 200);
    EXPECT_NEAR(TOReadReal(values.at(0)), 57, 1e-9);
    // The glide is linear in pitch, not in frequency: 57 + 12 * 0.99 = 68.88. A line through the
    // frequencies would give about 68.91 here, well outside the tolerance.
    EXPECT_NEAR(TOReadReal(values.at(99)), 68.88, 1e-6);
    // The gap holds the last pitch.
    EXPECT_EQ(TOReadReal(values.at(120)), TOReadReal(values.at(100)));
    EXPECT_GT(TOReadReal(values.at(120)), 68.8);
    // Index 160 is time 1.6, inside the second event, and 880 Hz is one octave above 69.
    EXPECT_NEAR(TOReadReal(values.at(160)), 81, 1e-9);

    const auto missing = TesselRunSequenceFunction(
        "Seq2PitchContour", {}, {{"source", TesselMakeSequence({{0, 1, {{"volume", -6.0}}}})}});
    EXPECT_EQ(missing.context->errors, QStringList{"Seq2PitchContour: every event needs a frequency."});
}

TEST(TesselSequenceAnalysis, Seq2PitchContourRefusesEndlessDurations)
{
    // At 100 values per second a duration of 1e6 asks for 100,000,000 values, ten times the limit
    // in the message. NaN needs its own case because every ordered comparison with it is false, so
    // a bare "greater than the limit" test would let it pass.
    for (const double duration : {double(INFINITY), 1e6, double(NAN)}) {
        const TesselObjectPtr source = TesselMakeSequence({{0, 1, {{"frequency", 440.0}}}});
        // Only the sequence's own duration is changed; its event still lasts 1, which would need
        // just 100 values. The error must therefore come from the duration of the source.
        source->dictionary().insert(TCKey("duration"), duration);
        const auto run = TesselRunSequenceFunction("Seq2PitchContour", {}, {{"source", source}});
        EXPECT_FALSE(run.output);
        ASSERT_EQ(run.context->errors.size(), 1);
        EXPECT_TRUE(run.context->errors[0].contains("10,000,000 values")) << run.context->errors[0].toStdString();
    }
}

TEST(TesselSequenceAnalysis, LeafSpanIndexAnswersAsTheLeafSpans)
{
    // The fixed seed makes the generator give the same numbers on each run, so a mismatch can be
    // repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> time(0, 20);
    std::uniform_real_distribution<double> length(0, 3);
    const TesselObjectPtr top = TesselMakeSequence({});
    for (int group = 0; group < 5; ++group) {
        const TesselObjectPtr inner = TesselMakeSequence({});
        for (int i = 0; i < 40; ++i)
            inner->addSubObject(TesselMakeEvent({time(random), length(random), {{"volume", double(i)}}}), false);
        inner->update();
        // Set after update(), these values need not fit the children: an inner sequence may start
        // as early as -5 and may end before its own events do.
        inner->setValueForKey(time(random) - 5, TCKey("start"));
        inner->setValueForKey(length(random) * 5, TCKey("duration"));
        top->addSubObject(inner, false);
        // Single events lie beside the inner sequences, so leaves occur at two depths.
        top->addSubObject(TesselMakeEvent({time(random), length(random), {{"volume", double(100 + group)}}}), false);
    }
    const TesselLeafSpans plain(top, "volume");
    const TesselLeafSpanIndex indexed(top, "volume");
    // The times run from -1 to 25 in steps of 0.01, beginning ahead of 0 because inner sequences
    // can start there.
    for (int k = 0; k <= 2600; ++k) {
        const double t = k * 0.01 - 1;
        EXPECT_EQ(indexed.valuesAtTime(t), plain.valuesAtTime(t)) << t;
    }
}
