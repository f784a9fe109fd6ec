/*
 * Checks the functions that build time and pitch grids and those that fit a source sequence to a
 * grid by warping, quantising or splitting it. Time grids are tested at two levels: TesselTimeGrid
 * reports a failure through a TesselError, and CreateTimeGrid puts the same message, prefixed with
 * its own name, among the errors of its context. Results are read child by child in order.
 * Messages are compared whole, so rewording one breaks a test here.
 */
#include "Support/TesselFunctionRunner.h"

#include <TesselPlugins/Conventions/TesselFunctionSupport.h>
#include <TesselPlugins/Grids/TesselTimeGrid.h>

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

#include <cmath>

using Reals = std::vector<double>;

namespace {

TCArray numbers(std::initializer_list<double> values)
{
    TCArray array;
    for (double v : values)
        array.append(TCValue(v));
    return array;
}

void expectNear(const Reals &actual, const Reals &expected, double tolerance = 1e-9)
{
    // A size mismatch leaves only this helper, not the test that called it, but it keeps the loop
    // from reading past the end of the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

} // namespace

TEST(TesselPluginsGrids, TimeGridFractionsAndBlocks)
{
    // An empty error marks a case that must succeed. The refused cases expect a block length of 0.
    struct Case
    {
        TCArray dividers;
        std::int64_t blockLength;
        QString error;
    };
    // The block is the shortest whole number of seconds in which each divider makes a whole number
    // of steps. 1.5 per second makes 3 steps in 2 s, and 0.3333333333 counts as a third despite
    // its rounding and needs 3 s. Steps of 7, 11, 13 and 17 s meet again only after 7 * 11 * 13 *
    // 17 = 17017 s. Zero, negative and NaN dividers are passed over, so {NAN, 2} behaves like {2}.
    const std::vector<Case> cases{
        {numbers({2, 3, 4}), 1, {}},
        {numbers({1.5}), 2, {}},
        {numbers({0.3333333333}), 3, {}},
        {numbers({1.0 / 7, 1.0 / 11, 1.0 / 13, 1.0 / 17}), 0,
            QString::fromUtf8("these dividers only repeat every 17017 s or more \u2014 simplify them")},
        {numbers({0, -2}), 0, "needs at least one positive divider"},
        {numbers({NAN, 2}), 1, {}},
    };
    for (const Case &c : cases) {
        // A new error for each case, because a success is expected to leave the message empty.
        TesselError error;
        EXPECT_EQ(TesselTimeGrid::blockLengthForDividers(c.dividers, 32, &error), c.blockLength);
        EXPECT_EQ(error.message(), c.error);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(error.domain(), "TesselTimeGridErrorDomain");
            EXPECT_EQ(error.code(), 1);
        }
    }
    // One block of divider 1.5 lasts 2 s and holds points at 0, 2/3 and 4/3, each spaced 2/3 s;
    // the last one reaches exactly to the block's end.
    const auto points = TesselTimeGrid::pointsForDividers(numbers({1.5}), 1, 32, nullptr);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_NEAR(points[1].start(), 2.0 / 3, 1e-12);
    EXPECT_NEAR(points[2].spacing(), 2.0 / 3, 1e-12);
}

TEST(TesselPluginsGrids, PointLimitIsCheckedBeforeAllocating)
{
    // Two points a block times INT64_MAX blocks overflows 64 bits, and 1e300 fits no integer type,
    // so the count has to be checked before it is converted or multiplied as an integer. 500000
    // and 500001 each stay below the limit but ask for 1000001 together. They share the point at
    // 0, so the count is taken before shared points are merged.
    for (const auto &[dividers, blocks] :
        {std::pair{numbers({2}), std::int64_t(INT64_MAX)}, std::pair{numbers({1e7}), std::int64_t(1)},
            std::pair{numbers({1e300}), std::int64_t(1)}, std::pair{numbers({500000, 500001}), std::int64_t(1)}}) {
        TesselError error;
        EXPECT_TRUE(TesselTimeGrid::pointsForDividers(dividers, blocks, 32, &error).empty());
        EXPECT_EQ(error.domain(), "TesselTimeGridErrorDomain");
        EXPECT_EQ(error.message(), "the grid would have more than 1000000 points");
    }
    // Here the limit is reached through function parameters: 1e12 blocks of two points each.
    const auto run = TesselRunFunction("CreateTimeGrid", {{"dividers", numbers({2})}, {"blocks", 1e12}}, {});
    EXPECT_EQ(run.context->errors, QStringList{"CreateTimeGrid: the grid would have more than 1000000 points"});
    EXPECT_FALSE(run.output);
    // A duration that asks for more blocks than the limit allows gets the refusal alone.
    for (const double duration : {1e300, 1e7, 2e6}) {
        // With dividers 2 and 3 a block lasts 1 s, so even the smallest duration, 2e6 s, asks for
        // more blocks than the grid may have points. The notice on how many blocks cover the
        // duration must not appear beside the error.
        const auto huge
            = TesselRunFunction("CreateTimeGrid", {{"dividers", numbers({2, 3})}, {"duration", duration}}, {});
        EXPECT_EQ(huge.context->errors, QStringList{"CreateTimeGrid: the grid would have more than 1000000 points"});
        EXPECT_TRUE(huge.context->notices.isEmpty()) << huge.context->notices.join(u'|').toStdString();
        EXPECT_FALSE(huge.output);
    }
    // From 1e-300 to 1e300 Hz is about 1993 octaves, which at 1200 one-cent steps an octave makes
    // some 2.4 million points.
    const auto pitch
        = TesselRunFunction("CreatePitchGrid", {{"centsPerStep", 1}, {"lowHz", 1e-300}, {"highHz", 1e300}}, {});
    EXPECT_EQ(pitch.context->errors, QStringList{"CreatePitchGrid: the grid would have more than 1000000 points"});
}

TEST(TesselPluginsGrids, CreateTimeGrid)
{
    const auto run = TesselRunFunction("CreateTimeGrid", {}, {});
    ASSERT_TRUE(run.output);
    // The default dividers 2, 3 and 4 would give nine points, but 0 is common to all three and 0.5
    // to two of them, so six remain.
    expectNear(TesselChildReals(run.output, "start"), {0, 0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75});
    // The volume is -10 times the divider a point belongs to, and a shared point belongs to the
    // smallest one: 0.5 lies on the grids of 2 and 4 and gets -20.
    expectNear(TesselChildReals(run.output, "volume"), {-20, -40, -30, -20, -30, -40});
    QStringList descriptions;
    for (const TesselObjectPtr &child : run.output->subObjects())
        descriptions.append(TesselValueText(child->valueForKey(u"description")));
    // The label is the step counted from 1, then the divider. "#2/4" is the second of four steps,
    // at (2 - 1) / 4 = 0.25 s.
    EXPECT_EQ(descriptions, (QStringList{"#1/2", "#2/4", "#2/3", "#2/2", "#3/3", "#4/4"}));
    EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("timeGrid"));
    EXPECT_EQ(run.output->valueForKey(u"description"), TCValue("dividers: 2 3 4"));
    EXPECT_EQ(run.output->subObjects()[0]->valueForKey(u"name"), TCValue("gridPoint"));

    // The block for 2 and 3 is 1 s long and has points at 0, 1/3, 1/2 and 2/3, so five blocks give
    // 20 children.
    const auto blocks = TesselRunFunction("CreateTimeGrid", {{"dividers", numbers({2, 3})}, {"duration", 5.0}}, {});
    EXPECT_EQ(blocks.context->notices, QStringList{"CreateTimeGrid: 5 blocks of 1s covers 5s for the 5s asked for."});
    ASSERT_TRUE(blocks.output);
    EXPECT_EQ(blocks.output->subObjectsCount(), 20u);

    // Whole dividers are written without decimals, as "2 3 4" above, while fractional ones keep
    // theirs.
    const auto odd = TesselRunFunction("CreateTimeGrid", {{"dividers", numbers({1.5, 2.5})}}, {});
    EXPECT_EQ(odd.output->valueForKey(u"description"), TCValue("dividers: 1.5 2.5"));

    const auto tooLong
        = TesselRunFunction("CreateTimeGrid", {{"dividers", numbers({1.0 / 7, 1.0 / 11, 1.0 / 13, 1.0 / 17})}}, {});
    EXPECT_EQ(tooLong.context->errors,
        QStringList{QString::fromUtf8(
            "CreateTimeGrid: these dividers only repeat every 17017 s or more \u2014 simplify them")});
    EXPECT_FALSE(tooLong.output);
    // Without a usable divider the block length is 0 and a duration cannot be turned into a number
    // of blocks. Both durations must end in this one error.
    for (const double duration : {5.0, 0.0}) {
        const auto none
            = TesselRunFunction("CreateTimeGrid", {{"dividers", numbers({0, -1})}, {"duration", duration}}, {});
        EXPECT_EQ(none.context->errors, QStringList{"CreateTimeGrid: needs at least one positive divider"});
    }
}

TEST(TesselPluginsGrids, CreatePitchGrid)
{
    // Semitones are laid out both ways from the reference: 415.3, 440, 466.2 and 493.9 Hz. The
    // next ones, 392 and 523.3 Hz, fall outside 400 to 500.
    const auto narrow = TesselRunFunction(
        "CreatePitchGrid", {{"referenceFrequency", 440.0}, {"lowHz", 400.0}, {"highHz", 500.0}}, {});
    ASSERT_TRUE(narrow.output);
    expectNear(TesselChildReals(narrow.output, "frequency"),
        {440 / std::pow(2, 1 / 12.0), 440, 440 * std::pow(2, 1 / 12.0), 440 * std::pow(2, 2 / 12.0)}, 1e-9);
    EXPECT_EQ(narrow.output->valueForKey(u"description"), TCValue("100 cents / step from 440 Hz"));
    EXPECT_EQ(narrow.output->valueForKey(u"name"), TCValue("pitchGrid"));

    // When the reference lies below lowHz the grid still begins at the reference. Steps 0 to 14
    // above 440 Hz give 15 points, and step 15 would be 1046.5 Hz, past highHz.
    const auto above = TesselRunFunction(
        "CreatePitchGrid", {{"referenceFrequency", 440.0}, {"lowHz", 500.0}, {"highHz", 1000.0}}, {});
    const Reals frequencies = TesselChildReals(above.output, "frequency");
    ASSERT_EQ(frequencies.size(), 15u); // 440 … 987.8
    EXPECT_DOUBLE_EQ(frequencies.front(), 440);
    EXPECT_LT(frequencies.back(), 1000);

    // One bad value at a time: a step of zero cents would never advance, a low bound of 0 Hz has
    // no position on a logarithmic scale, and equal bounds enclose no range.
    for (const auto &[c, low, high] :
        {std::tuple{0, 20.0, 100.0}, std::tuple{100, 0.0, 100.0}, std::tuple{100, 50.0, 50.0}}) {
        const auto bad
            = TesselRunFunction("CreatePitchGrid", {{"centsPerStep", c}, {"lowHz", low}, {"highHz", high}}, {});
        EXPECT_EQ(
            bad.context->errors, QStringList{"CreatePitchGrid: need cents > 0, and 0 < lowHz < highHz, reference > 0"});
    }
}

TEST(TesselPluginsGrids, WarpToGrid)
{
    const TesselObjectPtr grid = TesselMakeSequence({{0, 1}, {2, 1}, {3, 1}});
    const TesselObjectPtr source = TesselMakeSequence({{1, 1}, {2.5, 0.5}, {3, 1}}, "src");
    // The sequence to be changed goes in as "victim" here and as "source" further down.
    const auto run = TesselRunFunction("WarpToGrid", {}, {{"grid", grid}, {"victim", source}});
    ASSERT_TRUE(run.output);
    // A time becomes its position counted in grid events, interpolated between their starts 0, 2
    // and 3. Time 1 is halfway through the first interval, so 0.5, and 2.5 is halfway through the
    // second, so 1.5. Ends are mapped the same way: the first event ends at 2, which is position
    // 1, leaving a duration of 0.5. The event from 3 to 4 runs past the last grid start and is
    // dropped with a notice.
    expectNear(TesselChildReals(run.output, "start"), {0.5, 1.5});
    expectNear(TesselChildReals(run.output, "duration"), {0.5, 0.5});
    EXPECT_EQ(run.context->notices,
        QStringList{QString::fromUtf8("WarpToGrid: an event lies outside the grid \u2014 skipped")});
    EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("src_WARP"));
    // A single grid event spans no interval to interpolate in.
    const auto small
        = TesselRunFunction("WarpToGrid", {}, {{"grid", TesselMakeSequence({{0, 1}})}, {"source", source}});
    EXPECT_EQ(small.context->errors, QStringList{"WarpToGrid: the grid needs at least two events"});
}

TEST(TesselPluginsGrids, TimeQuantisation)
{
    const TesselObjectPtr grid = TesselMakeSequence({{0, 1}, {1, 1}, {2, 1}, {3, 1}});
    const TesselObjectPtr source = TesselMakeSequence({{0.4, 1.2}, {1.5, 0.2}}, "src");
    const auto run = TesselRunFunction("TimeQuantisation", {}, {{"grid", grid}, {"source", source}});
    ASSERT_TRUE(run.output);
    // Start and end are moved to grid starts separately, and the duration follows from them. The
    // event from 0.4 to 1.6 becomes 0 to 2. The one from 1.5 to 1.7 becomes 1 to 2, its start,
    // exactly halfway, going to the earlier point.
    expectNear(TesselChildReals(run.output, "start"), {0, 1});
    expectNear(TesselChildReals(run.output, "duration"), {2, 1});
    EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("src_TQ"));

    // A grid of one second is repeated until it covers the 3.5 s source.
    const TesselObjectPtr shortGrid = TesselMakeSequence({{0, 0.5}, {0.5, 0.5}});
    const TesselObjectPtr longSource = TesselMakeSequence({{1.6, 1.0}, {3.1, 0.3}});
    const auto repeated = TesselRunFunction("TimeQuantisation", {}, {{"grid", shortGrid}, {"source", longSource}});
    ASSERT_TRUE(repeated.output);
    // With grid starts every half second, 1.6 to 2.6 becomes 1.5 to 2.5 and 3.1 to 3.4 becomes 3
    // to 3.5.
    expectNear(TesselChildReals(repeated.output, "start"), {1.5, 3});
    expectNear(TesselChildReals(repeated.output, "duration"), {1, 0.5});

    // An empty grid is an error, yet an empty sequence is still returned; SplitWithSeq returns
    // nothing in the same situation.
    const auto empty
        = TesselRunFunction("TimeQuantisation", {}, {{"grid", TesselMakeSequence({})}, {"source", source}});
    EXPECT_EQ(empty.context->errors, QStringList{"TimeQuantisation: the grid has no events"});
    ASSERT_TRUE(empty.output);
    EXPECT_EQ(empty.output->subObjectsCount(), 0u);

    // Covering the 1.7 s source with copies of a grid one nanosecond long would take about 1.7
    // billion events, so the size has to be checked before the grid is repeated.
    const TesselObjectPtr tiny = TesselMakeSequence({{0, 1e-9}});
    const auto endless = TesselRunFunction("TimeQuantisation", {}, {{"grid", tiny}, {"source", source}});
    EXPECT_EQ(endless.context->errors,
        QStringList{"TimeQuantisation: the extended grid would have more than 1000000 events"});
    EXPECT_FALSE(endless.output);
}

TEST(TesselPluginsGrids, SplitWithSeq)
{
    const TesselObjectPtr grid = TesselMakeSequence({{0, 1}, {2, 1}, {4, 1}});
    const TesselObjectPtr source = TesselMakeSequence({{1, 2}, {4.5, 0.5}}, "src");
    const auto run = TesselRunFunction("SplitWithSeq", {}, {{"grid", grid}, {"source", source}});
    ASSERT_TRUE(run.output);
    EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("src_Split"));
    // One group for each grid event, whether or not a source event starts there. The event from 1
    // to 3 is found in the group at 0, by its start, although it also reaches past the grid event
    // at 2.
    const TesselObjectList groups = run.output->subObjects();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]->valueForKey(u"name"), TCValue("src_1"));
    EXPECT_DOUBLE_EQ(TOReadReal(groups[0]->valueForKey(u"start")), 0);
    ASSERT_EQ(groups[0]->subObjectsCount(), 1u);
    // The child's absolute start is compared relative to the output, so the check holds wherever
    // the output itself is placed.
    EXPECT_DOUBLE_EQ(groups[0]->subObjects()[0]->absoluteStart() - run.output->absoluteStart(), 1);
    EXPECT_EQ(groups[1]->valueForKey(u"name"), TCValue("src_2"));
    // This group lies at 2, where no source event starts, and takes both its start and its
    // duration from the grid event.
    EXPECT_DOUBLE_EQ(groups[1]->absoluteStart(), 2);
    EXPECT_DOUBLE_EQ(TOReadReal(groups[1]->valueForKey(u"duration")), 1);
    EXPECT_NE(groups[2]->valueForKey(u"name"), TCValue("src_3"));
    EXPECT_DOUBLE_EQ(groups[2]->subObjects()[0]->absoluteStart(), 4.5);
    const auto empty = TesselRunFunction("SplitWithSeq", {}, {{"grid", TesselMakeSequence({})}, {"source", source}});
    EXPECT_EQ(empty.context->errors, QStringList{"SplitWithSeq: the grid has no events"});
    EXPECT_FALSE(empty.output);
}

TEST(TesselPluginsGrids, PitchQuantisation)
{
    // The repeated 440 Hz must not disturb the search for the nearest frequency.
    const TesselObjectPtr grid = TesselMakeSequence({{0, 1, {{"frequency", 440.0}}}, {0, 1, {{"frequency", 466.16}}},
        {0, 1, {{"frequency", 440.0}}}, {0, 1, {{"frequency", 1760.0}}}});
    const TesselObjectPtr source = TesselMakeSequence(
        {{0, 1, {{"frequency", 450.0}}}, {1, 1, {{"frequency", 455.0}}}, {2, 1, {{"frequency", 880.0}}},
            {3, 1, {{"frequency", 100.0}}}, {4, 1, {{"frequency", 9000.0}}}},
        "src");
    const auto run = TesselRunFunction("PitchQuantisation", {}, {{"grid", grid}, {"victim", source}});
    ASSERT_TRUE(run.output);
    // Distance is measured in cents. The midpoint between 440 and 466.16 Hz is about 452.9, so 450
    // goes down and 455 up. 880 Hz lies 1100 cents above 466.16 and 1200 below 1760, so it goes
    // down. 100 and 9000 Hz lie outside the grid and take its lowest and highest frequency.
    EXPECT_EQ(TesselChildReals(run.output, "frequency"), (Reals{440, 466.16, 466.16, 440, 1760}));
    // The source keeps its 450 Hz: the function works on a copy.
    EXPECT_EQ(TesselChildReals(source, "frequency")[0], 450);
    EXPECT_EQ(run.output->valueForKey(u"name"), TCValue("src_pq"));
    // Exactly halfway in cents goes to the lower frequency.
    const TesselObjectPtr octaves
        = TesselMakeSequence({{0, 1, {{"frequency", 220.0}}}, {0, 1, {{"frequency", 880.0}}}});
    // 440 Hz is 1200 cents away from both 220 and 880.
    const auto tie = TesselRunFunction(
        "PitchQuantisation", {}, {{"grid", octaves}, {"source", TesselMakeSequence({{0, 1, {{"frequency", 440.0}}}})}});
    EXPECT_EQ(TesselChildReals(tie.output, "frequency"), Reals{220});
    const auto none
        = TesselRunFunction("PitchQuantisation", {}, {{"grid", TesselMakeSequence({{0, 1}})}, {"source", source}});
    EXPECT_EQ(none.context->errors, QStringList{"PitchQuantisation: the grid has no frequencies"});
}
