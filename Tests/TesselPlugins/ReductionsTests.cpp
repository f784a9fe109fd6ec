/*
 * Checks functions that reduce a sequence to fewer or simpler events: keeping the loudest voice,
 * joining neighbours, and summing overlapping levels. Each test builds a small sequence, runs the
 * function by name and compares the starts, durations and volumes of the resulting children. Some
 * functions change their source and others leave it alone, so the tests also check which object
 * comes back.
 */
#include "SequenceFunctionsTestSupport.h"

#include <TesselPlugins/Reductions/Join.h>

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

#include <cmath>

using Reals = std::vector<double>;

namespace {

std::vector<TesselEventSpec> loud(std::vector<std::tuple<double, double, double>> events)
{
    std::vector<TesselEventSpec> specs;
    for (const auto &[start, duration, volume] : events)
        specs.push_back({start, duration, {{"volume", volume}}});
    return specs;
}

} // namespace

TEST(TesselReductions, MainVoice)
{
    struct Case
    {
        const char *label;
        std::vector<TesselEventSpec> events;
        double minFragment;
        Reals starts;
        Reals durations;
        Reals volumes;
    };
    // An event loses only the time in which another one wins. In the tie by start, the second
    // event keeps 2 to 3, after the first ends. The fragment from 0 to 0.01 is below 0.05 and
    // goes, but an event that is itself 0.01 long stays, as it was not cut. A point event survives
    // if it is the loudest at its moment, does not split the sounding event, and appears once
    // among equals: -12 at 1.5 loses to -6, while -20 at 3 meets silence and stays. A negative
    // minimum keeps every fragment.
    const std::vector<Case> cases{
        {"louder later", loud({{0, 2, -6}, {1, 2, -3}}), 0.05, {0, 1}, {1, 2}, {-6, -3}},
        {"tie to the earlier start", loud({{0, 2, -6}, {1, 2, -6}}), 0.05, {0, 2}, {2, 1}, {-6, -6}},
        {"tie to the lower position", loud({{0, 2, -6}, {0, 2, -6}}), 0.05, {0}, {2}, {-6}},
        {"short fragment dropped", loud({{0, 2, -6}, {0.01, 2, -3}}), 0.05, {0.01}, {2}, {-3}},
        {"short event kept whole", loud({{0, 2, -6}, {1, 0.01, -3}}), 0.05, {0, 1, 1.01}, {1, 0.01, 0.99},
            {-6, -3, -6}},
        {"gap", loud({{0, 1, -6}, {2, 1, -9}}), 0.05, {0, 2}, {1, 1}, {-6, -9}},
        {"point events", loud({{0, 2, -6}, {1, 0, -3}, {1, 0, -9}, {1, 0, -3}, {1.5, 0, -12}, {3, 0, -20}}), 0.05,
            {0, 1, 3}, {2, 0, 0}, {-6, -3, -20}},
        {"negative minFragment", loud({{0, 2, -6}, {0.01, 2, -3}}), -1, {0, 0.01}, {0.01, 2}, {-6, -3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const TesselObjectPtr source = TesselMakeSequence(c.events, "song");
        const auto run = TesselRunSequenceFunction("MainVoice", {{"minFragment", c.minFragment}}, {{"source", source}});
        ASSERT_TRUE(run.output);
        EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("song_MainVoice"));
        const Reals starts = TesselChildReals(run.output, "start");
        const Reals durations = TesselChildReals(run.output, "duration");
        ASSERT_EQ(starts.size(), c.starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            EXPECT_NEAR(starts[i], c.starts[i], 1e-12) << i;
            EXPECT_NEAR(durations[i], c.durations[i], 1e-12) << i;
        }
        // Compared exactly, because a fragment carries its event's volume unchanged.
        EXPECT_EQ(TesselChildReals(run.output, "volume"), c.volumes);
    }
    // An empty sequence still gives a named result.
    const auto empty = TesselRunSequenceFunction("MainVoice", {}, {{"source", TesselMakeSequence({}, "none")}});
    ASSERT_TRUE(empty.output);
    EXPECT_EQ(empty.output->valueForKey(u"name"), TCValue("none_MainVoice"));
}

TEST(TesselReductions, JoinSimilar)
{
    // Each event lasts 0.5, so a spacing of 0.5 makes neighbours touch, 0.6 leaves a gap of 0.1
    // and 1 leaves a gap of 0.5.
    const auto pitches = [](Reals values, double spacing) {
        std::vector<TesselEventSpec> specs;
        for (std::size_t i = 0; i < values.size(); ++i)
            specs.push_back({double(i) * spacing, 0.5, {{"pitchF", values[i]}}});
        return specs;
    };
    struct Case
    {
        const char *label;
        std::vector<TesselEventSpec> events;
        TesselParameterValues parameters;
        Reals starts;
        Reals durations;
        QStringList notices;
    };
    // Against the previous event each step is 0.2, so all four join; against the first of the run,
    // 60.4 is already 0.4 away and starts a new one. The choice ignores letter case. A gap equal
    // to the limit still joins. Gap mode compares distances in time, so pitches 60, 70 and 80
    // join. 440 and 441 Hz count as the same pitch even at zero tolerance.
    const std::vector<Case> cases{
        {"previous event", pitches({60, 60.2, 60.4, 60.6}, 0.5), {}, {0}, {2}, {}},
        {"first of run", pitches({60, 60.2, 60.4, 60.6}, 0.5), {{"compareWith", "first OF run"}}, {0, 1}, {1, 1}, {}},
        {"time gap limited", pitches({60, 60}, 1), {{"limitTimeGap", true}, {"maxTimeGap", 0.4}}, {0, 1}, {0.5, 0.5},
            {}},
        {"time gap at the limit", pitches({60, 60}, 1), {{"limitTimeGap", true}, {"maxTimeGap", 0.5}}, {0}, {1.5}, {}},
        {"gap mode", pitches({60, 70, 80}, 0.6), {{"parameter", "\u2022 Gap"}, {"tolerance", 0.1}}, {0}, {1.7}, {}},
        {"pitch from frequency", {{0, 1, {{"frequency", 440.0}}}, {1, 1, {{"frequency", 441.0}}}},
            {{"parameter", "pitch"}, {"tolerance", 0.0}}, {0}, {2}, {}},
        {"no values", {{0, 1}, {1, 1}}, {{"parameter", "gain"}}, {0, 1}, {1, 1},
            {"JoinSimilar: no event has a value for gain, so nothing was joined"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const TesselObjectPtr source = TesselMakeSequence(c.events, "line");
        const auto run = TesselRunSequenceFunction("JoinSimilar", c.parameters, {{"source", source}});
        ASSERT_TRUE(run.output);
        // Cases without notices expect an empty list, so an unwanted notice fails too.
        EXPECT_EQ(run.context->notices, c.notices);
        EXPECT_EQ(TesselChildReals(run.output, "start"), c.starts);
        const Reals durations = TesselChildReals(run.output, "duration");
        ASSERT_EQ(durations.size(), c.durations.size());
        for (std::size_t i = 0; i < durations.size(); ++i)
            EXPECT_NEAR(durations[i], c.durations[i], 1e-12);
    }
    const auto named = TesselRunSequenceFunction(
        "JoinSimilar", {{"tolerance", 0.25}}, {{"source", TesselMakeSequence(pitches({60}, 1), "line")}});
    // The tolerance becomes part of the result's name.
    EXPECT_EQ(named.output->valueForKey(u"name"), TCValue("line_JS0.25"));
    const auto none = TesselRunSequenceFunction(
        "JoinSimilar", {{"parameter", ""}}, {{"source", TesselMakeSequence(pitches({60}, 1), "line")}});
    EXPECT_EQ(none.context->errors, QStringList{"JoinSimilar: no parameter chosen"});
}

TEST(TesselReductions, Join)
{
    const TesselObjectPtr one = TesselMakeSequence({{0, 1}}, "one");
    const auto single = TesselRunSequenceFunction("Join", {}, {{"source", one}});
    EXPECT_EQ(single.context->notices, QStringList{"Join: fewer than two events, so nothing was joined"});
    EXPECT_TRUE(std::static_pointer_cast<Join>(single.function)->nothingToJoin());
    EXPECT_EQ(single.function->resultSuffix(), "join");

    // The event from 1 to 6 ends last although another one starts later, so the joined duration
    // must come from the latest end and not from the last start.
    const TesselObjectPtr source = TesselMakeSequence({{2, 1}, {0, 1}, {1, 5}}, "three");
    const TesselObjectPtr inner = TesselMakeSequence({{0, 0.5}, {0.5, 0.5}}, "inner");
    // Gives one event children of its own, so the join also has to cope with a nested event.
    source->subObjects()[1]->addSubObject(inner, true);
    const auto run = TesselRunSequenceFunction("Join", {}, {{"source", source}});
    EXPECT_FALSE(std::static_pointer_cast<Join>(run.function)->nothingToJoin());
    // Join works in place: the output is the source object itself, now with one child.
    ASSERT_EQ(run.output, source);
    ASSERT_EQ(source->subObjects().size(), 1u);
    const TesselObjectPtr first = source->subObjects()[0];
    EXPECT_DOUBLE_EQ(TOReadReal(first->valueForKey(u"duration")), 6);
    // No resizing mark may remain on the joined event.
    EXPECT_FALSE(first->hasValueForKey(u"resizingX"));
}

TEST(TesselReductions, SumAddsPowersPerSpan)
{
    const TesselObjectPtr source = TesselMakeSequence(loud({{0, 2, -6}, {1, 2, -6}}), "pad");
    const auto run = TesselRunSequenceFunction("Sum", {}, {{"source", source}});
    ASSERT_TRUE(run.output);
    EXPECT_FALSE(run.function->worksOnSelection());
    EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("pad_SUM"));
    // Every start or end opens a new span, so two overlapping events give three.
    EXPECT_EQ(TesselChildReals(run.output, "start"), (Reals{0, 1, 2}));
    EXPECT_EQ(TesselChildReals(run.output, "duration"), (Reals{1, 1, 1}));
    const Reals volumes = TesselChildReals(run.output, "volume");
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_NEAR(volumes[0], -6, 1e-12);
    // Levels add as amplitudes: -6 dB is about 0.501, twice that is 1.0024, or 0.0206 dB.
    EXPECT_NEAR(volumes[1], 20 * std::log10(2 * std::pow(10.0, -6.0 / 20)), 1e-12);
    EXPECT_NEAR(volumes[1], 0.0206, 1e-4);
    EXPECT_NEAR(volumes[2], -6, 1e-12);

    // Nested events are dissolved first; silent spans make nothing.
    const TesselObjectPtr nested = TesselMakeSequence(loud({{0, 1, -6}}), "nest");
    const TesselObjectPtr inner = TesselMakeSequence(loud({{0, 1, -6}}), "inner");
    // The inner event's own start is 0, so its place at 3 comes from adding the parent's start.
    inner->setValueForKey(3.0, TCKey("start"));
    nested->addSubObject(inner, true);
    const auto flat = TesselRunSequenceFunction("Sum", {}, {{"source", nested}});
    ASSERT_TRUE(flat.output);
    EXPECT_EQ(TesselChildReals(flat.output, "start"), (Reals{0, 3}));
    // The source keeps its nesting, so the flattening did not touch it.
    EXPECT_EQ(nested->subObjects().size(), 2u);
    // Unlike MainVoice, Sum gives no output for an empty sequence.
    EXPECT_FALSE(TesselRunSequenceFunction("Sum", {}, {{"source", TesselMakeSequence({})}}).output);
}
