/*
 * Tests three functions that set values on the events of a sequence or group events by a value.
 * Each test builds small sequences from start, duration and parameters, runs a function by name,
 * and checks that the output is the very target or source passed in, changed in place. Wrong or
 * missing inputs are checked by the exact error text left in the context.
 */
#include "SequenceFunctionsTestSupport.h"

#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

#include <cmath>

using Reals = std::vector<double>;

namespace {

// The rate is in curve values per second, so at 100 each value covers 10 ms.
TesselObjectPtr makeContour(const TCArray &curve, double rate)
{
    const auto contour = TesselObject::make<PitchContour>();
    contour->setPitchContour(curve);
    contour->setValueForKey(rate, TCKey("sampleRate"));
    return contour;
}

} // namespace

TEST(TesselApplyValues, ApplyPitchContourIndexesByRoundedWindow)
{
    const TesselObjectPtr contour = makeContour({60.0, 62.0, 64.0, 65.0}, 100);
    // The events are out of time order on purpose. The starts 0.016 and 0.014 give 1.6 and 1.4
    // windows, which round to 2 and 1; cutting off the fraction would put both at 1.
    const TesselObjectPtr target = TesselMakeSequence({{0.016, 0.01}, {0.014, 0.005}, {5, 1}, {-1, 0.5}});
    const auto run
        = TesselRunSequenceFunction("ApplyPitchContour", {}, {{"pitchContour", contour}, {"target", target}});
    ASSERT_EQ(run.output, target);
    // Time order: -1 (index 0), 0.014 (index 1), 0.016 (index 2), 5 (past the end: the last).
    const Reals frequencies = TesselChildReals(target, "frequency");
    const Reals wanted{TesselObject::mToF(60), TesselObject::mToF(62), TesselObject::mToF(64), TesselObject::mToF(65)};
    ASSERT_EQ(frequencies.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(frequencies[i], wanted[i], 1e-9) << i;

    // The event ends at 0.02 s, which is window 2, so the glide runs from 60 up to 64 and its
    // direction is 1.
    const TesselObjectPtr glide = TesselMakeSequence({{0, 0.02}});
    TesselRunSequenceFunction(
        "ApplyPitchContour", {{"glissando", true}}, {{"pitchContour", contour}, {"target", glide}});
    const TesselObjectPtr event = glide->subObjects()[0];
    EXPECT_NEAR(TOReadReal(event->valueForKey(u"frequency")), TesselObject::mToF(60), 1e-9);
    EXPECT_NEAR(TOReadReal(event->valueForKey(u"frequencyB")), TesselObject::mToF(64), 1e-9);
    EXPECT_EQ(TOReadInteger(event->valueForKey(u"glissDir")), 1);

    // A plain sequence in the contour's place must be refused.
    const auto refused = TesselRunSequenceFunction(
        "ApplyPitchContour", {}, {{"pitchContour", TesselMakeSequence({})}, {"target", target}});
    EXPECT_EQ(refused.context->errors, QStringList{"ApplyPitchContour: needs a target and a PitchContour"});
}

TEST(TesselApplyValues, ApplyValuesFromSeq)
{
    // Makes a new sequence for each call, so no case sees values that an earlier run has written.
    const auto source = [] {
        return TesselMakeSequence(
            {{0, 2, {{"volume", -6.0}}}, {0.5, 2, {{"volume", -12.0}}}, {3, 1, {{"volume", -3.0}}}}, "src");
    };
    struct Case
    {
        const char *mode;
        Reals volumes;
    };
    // The target at 1 s lies inside the source events 0 to 2 (-6) and 0.5 to 2.5 (-12), so the
    // mode decides between them. The one at 3.5 s meets only -3. Nothing sounds at 10 s, so that
    // event keeps its own -1.
    for (const Case &c : std::vector<Case>{{"max", {-6, -3, -1}}, {"min", {-12, -3, -1}}}) {
        SCOPED_TRACE(c.mode);
        const TesselObjectPtr target = TesselMakeSequence(
            {{1, 1, {{"volume", -1.0}}}, {3.5, 1, {{"volume", -1.0}}}, {10, 1, {{"volume", -1.0}}}});
        const auto run = TesselRunSequenceFunction("ApplyValuesFromSeq", {{"parameter", "volume"}, {"mode", c.mode}},
            {{"target", target}, {"source", source()}});
        ASSERT_EQ(run.output, target);
        EXPECT_EQ(TesselChildReals(target, "volume"), c.volumes);
    }
    // Target and source alike: the object model's lookup of the direct children.
    const TesselObjectPtr self = source();
    TesselRunSequenceFunction(
        "ApplyValuesFromSeq", {{"parameter", "volume"}, {"mode", "max"}}, {{"target", self}, {"source", self}});
    // The event at 0.5 s also lies within the first one, so "max" raises it from -12 to -6. The
    // other two find only themselves.
    EXPECT_EQ(TesselChildReals(self, "volume"), (Reals{-6, -6, -3}));

    const auto none = TesselRunSequenceFunction("ApplyValuesFromSeq", {}, {{"target", source()}, {"source", source()}});
    EXPECT_EQ(none.context->errors, QStringList{"ApplyValuesFromSeq: needs a target, a source, and a parameter"});
    // A key such as "id" belongs to the structure of the object and is turned down by name.
    const auto structural = TesselRunSequenceFunction(
        "ApplyValuesFromSeq", {{"parameter", "id"}}, {{"target", source()}, {"source", source()}});
    EXPECT_EQ(structural.context->errors, QStringList{"ApplyValuesFromSeq: \"id\" can't be set"});
}

TEST(TesselApplyValues, FoldByParameter)
{
    // Instrument 1 occurs twice, instrument 2 once, and two events have none.
    const TesselObjectPtr source = TesselMakeSequence({{0, 1, {{"csoundInstrument", 1}}},
        {1, 1, {{"csoundInstrument", 2}}}, {2, 1, {{"csoundInstrument", 1}}}, {3, 1}, {4, 1}});
    const auto run
        = TesselRunSequenceFunction("FoldByParameter", {{"parameter", "csoundInstrument"}}, {{"source", source}});
    ASSERT_EQ(run.output, source);
    QStringList names;
    std::size_t loose = 0;
    for (const TesselObjectPtr &child : source->subObjects()) {
        // A child without children of its own is an event that wasn't folded. Here that is the one
        // with instrument 2, as a group needs more than one member.
        if (child->subObjects().empty()) {
            ++loose;
            continue;
        }
        names.append(child->valueForKey(u"name").text());
        // Each group records the parameter it was folded by.
        EXPECT_EQ(child->valueForKey(u"_FBP"), TCValue("csoundInstrument"));
        EXPECT_EQ(child->subObjects().size(), 2u);
    }
    EXPECT_EQ(names, (QStringList{"csoundInstrument_1", "csoundInstrument_(none)"}));
    EXPECT_EQ(loose, 1u);
    const auto none = TesselRunSequenceFunction("FoldByParameter", {}, {{"source", source}});
    EXPECT_EQ(none.context->errors, QStringList{"FoldByParameter: no parameter chosen"});
}
