/*
 * Runs plugin functions and calls their shared helpers on small object trees built in memory, then
 * reads the trees back. Functions go through TesselRunFunction, which hands back the output
 * together with the context that recorded errors and progress. Transpose changes the source itself
 * and Sort fills a sequence passed in, so the tests compare output pointers as well as values.
 */
#include "Support/TesselFunctionRunner.h"

#include <TesselPlugins/Conventions/TesselFunctionSupport.h>
#include <TesselPlugins/Conventions/TesselLeafSpans.h>
#include <TesselPlugins/Conventions/TesselTreeWalks.h>
#include <TesselPlugins/Conventions/Transpose.h>

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

#include <cmath>

// A factor of 2 takes 220 to 440 and, one level down, 100 to 200. Factors of 0 and -1 count as no
// transposition: both frequencies stay as they were and nothing is logged.
TEST(TesselPluginsConventions, TransposeFactors)
{
    struct Case
    {
        double factor;
        double first;
        double nested;
    };
    for (const Case c : {Case{2, 440, 200}, Case{0, 220, 100}, Case{-1, 220, 100}}) {
        const TesselObjectPtr source = TesselMakeSequence({{0, 1, {{"frequency", 220.0}}}, {1, 1, {}}});
        const TesselObjectPtr inner = TesselMakeSequence({{0, 1, {{"frequency", 100.0}}}});
        source->addSubObject(inner, true);
        // The container gets a frequency of its own to show that the walk changes the events and
        // leaves the sequence holding them alone.
        source->setValueForKey(50.0, TCKey("frequency"));
        const auto run = TesselRunFunction("Transpose", {{"transposeFactor", c.factor}}, {{"source", source}});
        EXPECT_EQ(run.output, source);
        EXPECT_DOUBLE_EQ(TOReadReal(source->subObjects()[0]->valueForKey(u"frequency")), c.first) << c.factor;
        EXPECT_FALSE(source->subObjects()[1]->hasValueForKey(u"frequency")
            && TOReadReal(source->subObjects()[1]->valueForKey(u"frequency")) != 0);
        EXPECT_DOUBLE_EQ(TOReadReal(inner->subObjects()[0]->valueForKey(u"frequency")), c.nested);
        EXPECT_DOUBLE_EQ(TOReadReal(source->valueForKey(u"frequency")), 50.0);
        EXPECT_TRUE(run.context->log.isEmpty());
    }
    EXPECT_NEAR(Transpose::factorForOctaves(1, 0, 0), 2.0, 1e-12);
    EXPECT_DOUBLE_EQ(Transpose::factorForOctaves(0, 0, 0), 1.0);
    // Semitones and cents add up: 7 and 2 make 702 cents, out of 1200 to the octave.
    EXPECT_NEAR(Transpose::factorForOctaves(0, 7, 2), std::pow(2.0, 702.0 / 1200), 1e-12);
}

TEST(TesselPluginsConventions, LeafSpansClipToTheParentAndEndsAreExclusive)
{
    const TesselObjectPtr sequence = TesselMakeSequence({});
    const TesselObjectPtr inner = TesselMakeSequence({{0.5, 2, {{"volume", -6.0}}}});
    inner->setValueForKey(1.0, TCKey("start"));
    sequence->addSubObject(inner, false);
    // The child starts at 1 and lasts 1, so it ends at 2. Its event starts at 1 + 0.5 = 1.5 and
    // would run to 3.5, but the span is cut at 2.
    inner->setValueForKey(1.0, TCKey("duration"));
    const TesselLeafSpans spans(sequence, "volume");
    ASSERT_EQ(spans.starts().size(), 1u);
    EXPECT_DOUBLE_EQ(spans.starts()[0], 1.5);
    EXPECT_DOUBLE_EQ(spans.ends()[0], 2.0);
    EXPECT_EQ(spans.valuesAtTime(1.5).size(), 1u);
    EXPECT_TRUE(spans.valuesAtTime(2.0).empty());
    EXPECT_TRUE(spans.valuesAtTime(1.2).empty());
}

TEST(TesselPluginsConventions, AResultInputOfTheRightTypeIsFilled)
{
    const TesselObjectPtr source = TesselMakeSequence({{0, 1, {{"volume", -3.0}}}, {1, 1, {{"volume", -12.0}}}});
    const TesselObjectPtr given = TesselMakeSequence({}, "given");
    const auto run = TesselRunFunction("Sort", {{"parameter", "volume"}}, {{"source", source}, {"result", given}});
    EXPECT_EQ(run.output, given);
    EXPECT_EQ(given->subObjectsCount(), 2u);
}

TEST(TesselPluginsConventions, ValueTextAndWalks)
{
    EXPECT_EQ(TesselValueText(TCValue(440.0)), "440");
    EXPECT_EQ(TesselValueText(TCValue(0.1)), "0.1");
    EXPECT_EQ(TesselValueText(TCValue(true)), "1");
    EXPECT_EQ(TesselValueText(TCValue(false)), "0");
    EXPECT_EQ(TesselValueText(TCValue(12)), "12");
    EXPECT_EQ(TesselValueText(TCValue()), "");

    // Deep trees are walked without recursion.
    const TesselObjectPtr root = TesselMakeSequence({});
    TesselObjectPtr level = root;
    // 2000 nested levels plus the root give 2001 objects, parents before children, so the deepest
    // comes last.
    for (int i = 0; i < 2000; ++i) {
        const TesselObjectPtr next = TesselMakeSequence({});
        level->addSubObject(next, false);
        level = next;
    }
    TesselObjectList all;
    TOCollectRecursively(root, all);
    EXPECT_EQ(all.size(), 2001u);
    EXPECT_EQ(all.front(), root);
    EXPECT_EQ(all.back(), level);

    // NaN sorts after numbers, and two NaNs compare as equal. Without that the comparison would
    // break the strict weak ordering std::sort needs.
    EXPECT_TRUE(TesselNaNLastLess(1, NAN));
    EXPECT_FALSE(TesselNaNLastLess(NAN, 1));
    EXPECT_FALSE(TesselNaNLastLess(NAN, NAN));
}
