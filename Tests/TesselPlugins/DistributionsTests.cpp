/*
 * Runs the functions that spread, align or ramp one parameter across a sequence and compares the
 * children with worked results. The functions change the source in place, so values are read back
 * from the source itself. A table covers ordinary input; the second test covers start times,
 * refused values and sequences too short to work on.
 */
#include "Support/TesselFunctionRunner.h"

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

using Reals = std::vector<double>;

TEST(TesselPluginsDistributions, Table)
{
    struct Case
    {
        const char *function;
        const char *key;
        Reals before; // in time order, one child per second
        Reals after; // in time order
    };
    // The EqlDstrbtn_ functions rank the events by value, keep the two extremes and space the rest
    // evenly: -10 moves to -11.5, halfway from -20 to -3. For pitch the spacing is by ratio, so
    // 150 becomes 200 between 100 and 400. Normalise adds 6 dB to each volume, since the loudest
    // is -6.
    const std::vector<Case> cases{
        {"EqlDstrbtn_Volume", "volume", {-20, -3, -10}, {-20, -3, -11.5}},
        {"EqlDstrbtn_Freq", "frequency", {100, 400, 200}, {100, 400, 250}},
        {"EqlDstrbtn_Pitch", "frequency", {100, 150, 400}, {100, 200, 400}},
        {"AlignOnVolume", "volume", {-7, -3, -10}, {-7, -7, -7}},
        {"AlignOnFreq", "frequency", {300, 150, 400}, {300, 300, 300}},
        {"Cresc", "volume", {-6, -30, -12}, {-30, -18, -6}},
        {"Decresc", "volume", {-6, -30, -12}, {-6, -18, -30}},
        {"Normalise", "volume", {-6, -30, -12}, {0, -24, -6}},
    };
    for (const Case &c : cases) {
        const TesselObjectPtr source = TesselMakeSequence({});
        for (std::size_t i = 0; i < c.before.size(); ++i)
            source->addSubObject(TesselMakeEvent({double(i), 1, {{c.key, c.before[i]}}}), false);
        const auto run = TesselRunFunction(c.function, {}, {{"source", source}});
        SCOPED_TRACE(c.function);
        EXPECT_EQ(run.output, source);
        EXPECT_TRUE(run.context->log.isEmpty());
        const Reals values = TesselChildReals(source, c.key);
        ASSERT_EQ(values.size(), c.after.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.after[i], 1e-9 * std::max(1.0, std::fabs(c.after[i])));
        EXPECT_EQ(TesselChildReals(source, "start"), (Reals{0, 1, 2}));
    }
}

TEST(TesselPluginsDistributions, StartsAndStops)
{
    const TesselObjectPtr starts = TesselMakeSequence({{0, 1}, {0.2, 1}, {3, 1}});
    TesselRunFunction("EqlDstrbtn_Start", {}, {{"source", starts}});
    EXPECT_EQ(TesselChildReals(starts, "start"), (Reals{0, 1.5, 3}));

    // The refusal leaves both frequencies intact, though they read back as 0, 300 where the events
    // were built as 300, 0.
    const TesselObjectPtr zero = TesselMakeSequence({{0, 1, {{"frequency", 300.0}}}, {1, 1, {{"frequency", 0.0}}}});
    const auto refused = TesselRunFunction("EqlDstrbtn_Pitch", {}, {{"source", zero}});
    EXPECT_EQ(refused.context->errors, QStringList{"EqlDstrbtn_Pitch: non-positive frequency in the sequence"});
    EXPECT_FALSE(refused.output);
    EXPECT_EQ(TesselChildReals(zero, "frequency"), (Reals{0, 300}));

    const TesselObjectPtr silent = TesselMakeSequence({{0, 1, {}}, {1, 1, {{"volume", -3.0}}}});
    // The first event sets the value the others take. It has no volume here, so the second loses
    // its own.
    silent->subObjects()[0]->removeObjectForKey(TCKey("volume"));
    TesselRunFunction("AlignOnVolume", {}, {{"source", silent}});
    EXPECT_FALSE(silent->subObjects()[1]->hasValueForKey(u"volume"));

    // One event has no second value to spread towards, so there is no output, but that is not
    // logged as an error.
    for (const char *function : {"Cresc", "EqlDstrbtn_Volume", "EqlDstrbtn_Pitch"}) {
        const auto one = TesselRunFunction(function, {}, {{"source", TesselMakeSequence({{0, 1}})}});
        EXPECT_FALSE(one.output) << function;
        EXPECT_TRUE(one.context->log.isEmpty());
    }
    EXPECT_FALSE(TesselRunFunction("Normalise", {}, {{"source", TesselMakeSequence({})}}).output);
    EXPECT_FALSE(TesselRunFunction("Normalise", {}, {}).output);
}
