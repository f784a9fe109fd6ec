/*
 * Runs the functions that move, stretch or reorder events on short hand-made sequences and
 * compares the resulting starts, durations and names. Legato, ReverseLegato and Shuffle change the
 * source and return it, so their results are read from the source itself, while Sort returns a
 * separate sequence. The function is chosen by name, so one table can serve several of them.
 */
#include "Support/TesselFunctionRunner.h"

#include <TesselPlugins/Conventions/TesselFunctionSupport.h>

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

using Reals = std::vector<double>;

TEST(TesselPluginsTimeEdits, LegatoReverseLegatoShuffle)
{
    struct Case
    {
        const char *function;
        std::vector<TesselEventSpec> events;
        Reals starts;
        Reals durations;
    };
    // Legato extends or cuts each event to the next start: the two events at 1 get 0 and 2, and
    // the last keeps 0.7. ReverseLegato keeps the ends and moves each start back to the previous
    // end, so the event from 2 to 3 becomes 1 to 3. Shuffle keeps the durations and closes gaps
    // and overlaps: 0 + 1 = 1, then 1 + 1.5 = 2.5.
    const std::vector<Case> cases{
        {"Legato", {{0, 0.5}, {1, 0.5}, {1, 0.5}, {3, 0.7}}, {0, 1, 1, 3}, {1, 0, 2, 0.7}},
        {"ReverseLegato", {{0, 1}, {2, 1}, {2.5, 3.5}}, {0, 1, 3}, {1, 2, 3}},
        {"Shuffle", {{0, 1}, {0.5, 1.5}, {5, 1}}, {0, 1, 2.5}, {1, 1.5, 1}},
    };
    for (const Case &c : cases) {
        const TesselObjectPtr source = TesselMakeSequence(c.events);
        const auto run = TesselRunFunction(c.function, {}, {{"source", source}});
        SCOPED_TRACE(c.function);
        EXPECT_EQ(run.output, source);
        EXPECT_EQ(TesselChildReals(source, "start"), c.starts);
        EXPECT_EQ(TesselChildReals(source, "duration"), c.durations);
    }
}

TEST(TesselPluginsTimeEdits, LegatoCutsANestedSequenceToItsNewDuration)
{
    const TesselObjectPtr source = TesselMakeSequence({{3, 1}});
    const TesselObjectPtr inner = TesselMakeSequence({{0, 0.5}, {1, 5}});
    source->addSubObject(inner, true);
    // The inner sequence is added after the event at 3 but starts at 0. Sorting puts it first, so
    // that event becomes its next neighbour.
    source->sortChronologically();
    TesselRunFunction("Legato", {}, {{"source", source}});
    // The sub-sequence starts at 0 and now lasts until 3 s; its last child ends there.
    EXPECT_DOUBLE_EQ(TOReadReal(inner->valueForKey(u"duration")), 3);
    // Legato also works inside: the first child grows from 0.5 to 1, and the second, starting at
    // 1, is cut from 5 to 2.
    EXPECT_EQ(TesselChildReals(inner, "duration"), (Reals{1, 2}));
}

TEST(TesselPluginsTimeEdits, SortTakesTheStartsInKeyOrder)
{
    const TesselObjectPtr source = TesselMakeSequence(
        {{0, 1, {{"volume", -3.0}}}, {1, 1, {{"volume", -12.0}}}, {2, 1, {{"volume", -6.0}}}}, "line");
    const auto run = TesselRunFunction("Sort", {{"parameter", "volume"}}, {{"source", source}});
    ASSERT_TRUE(run.output);
    EXPECT_NE(run.output, source);
    // The sorted events are placed on the existing starts, so the one at -12 moves from 1 to 0.
    EXPECT_EQ(TesselChildReals(run.output, "volume"), (Reals{-12, -6, -3}));
    EXPECT_EQ(TesselChildReals(run.output, "start"), (Reals{0, 1, 2}));
    EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("line_Sort-volume-Asc"));
    const auto down = TesselRunFunction("Sort", {{"parameter", "volume"}, {"ascending", false}}, {{"source", source}});
    EXPECT_EQ(TesselChildReals(down.output, "volume"), (Reals{-3, -6, -12}));
    EXPECT_EQ(down.output->valueForKey(u"name"), TCValue("line_Sort-volume-Desc"));
    const auto none = TesselRunFunction("Sort", {}, {{"source", source}});
    EXPECT_EQ(none.context->errors, QStringList{"Sort: no parameter chosen"});
}

TEST(TesselPluginsTimeEdits, TempoChange)
{
    struct Case
    {
        double from;
        double to;
        QStringList errors;
        Reals starts;
        const char *name;
    };
    // Times are scaled by from / to, so a start of 2 becomes 2 * 60 / 120 = 1. Equal tempos still
    // rename the result. Zero has a message of its own, and infinity is refused along with
    // negative tempos. A null name marks a refused case.
    const std::vector<Case> cases{
        {60, 120, {}, {0, 1}, "line_t120"},
        {90, 90, {}, {0, 2}, "line_t90"},
        {60, 0, {"TempoChange: tempos must be non-zero"}, {}, nullptr},
        {-60, 120, {"TempoChange: tempos must be positive"}, {}, nullptr},
        {60, -120, {"TempoChange: tempos must be positive"}, {}, nullptr},
        {60, INFINITY, {"TempoChange: tempos must be positive"}, {}, nullptr},
    };
    for (const Case &c : cases) {
        const TesselObjectPtr source = TesselMakeSequence({{0, 1}, {2, 1}}, "line");
        const auto run
            = TesselRunFunction("TempoChange", {{"sourceTempo", c.from}, {"targetTempo", c.to}}, {{"source", source}});
        SCOPED_TRACE(c.to);
        EXPECT_EQ(run.context->errors, c.errors);
        if (!c.name) {
            EXPECT_FALSE(run.output);
            continue;
        }
        ASSERT_TRUE(run.output);
        EXPECT_EQ(TesselChildReals(run.output, "start"), c.starts);
        EXPECT_EQ(run.output->valueForKey(u"name"), TCValue(c.name));
        EXPECT_DOUBLE_EQ(TOReadReal(run.output->valueForKey(u"tempo")), c.to);
        EXPECT_EQ(run.output->type(), source->type());
    }
}
