/*
 * Pins down what a selection means in its four kinds: none, a rectangle, spans per frame and a
 * soft mask of weights. Ranges are closed at both ends, and equality takes the kind into account,
 * so the set operations are checked for the form of their result as well as for its cells. The
 * JSON test sends selections through toJSON and fromJSON, then feeds faulty text to the decoder
 * and looks for part of the message.
 */
#include "TesselApp/Spectral/FFTEditorSelection.h"

#include "Support/SpectralFixtures.h"

#include <gtest/gtest.h>

using Selection = FFTEditorSelection;
using SpectralTest::maskOf;

TEST(FFTEditorSelection, QueriesByCase)
{
    const Selection spans = Selection::spans({{2, {}}, {5, {{1, 1}}}});
    EXPECT_EQ(spans.frameBounds(), (FFTClosedRange{5, 5}));
    EXPECT_TRUE(Selection::spans({{3, {}}}).isEmpty());
    EXPECT_TRUE(Selection::spans({}).isEmpty());
    EXPECT_FALSE(Selection::rectangle({0, 0}, {0, 0}).isEmpty());
    EXPECT_EQ(Selection::rectangle({0, 1}, {0, 3}).cellCount(), 8);
    // Overlapping ranges are not merged before counting: 0–4 gives 5 and 2–3 gives 2, so bins 2
    // and 3 count twice.
    EXPECT_EQ(Selection::spans({{1, {{0, 4}, {2, 3}}}}).cellCount(), 7);

    // Bins 10–20 have their middle at 15, and one bin is 48000 / 1024 = 46.875 Hz wide, which
    // gives 703.125. An FFT size of 0 gives no value.
    EXPECT_EQ(Selection::rectangle({0, 0}, {10, 20}).centreFrequency(48000, 1024), 703.125);
    EXPECT_FALSE(Selection::rectangle({0, 0}, {10, 20}).centreFrequency(48000, 0));
    // At 1 Hz per bin the answer is the middle of 4–6, not of the whole extent 4–40, which would
    // be 22.
    EXPECT_EQ(Selection::spans({{0, {{8, 9}, {30, 40}}}, {1, {{4, 6}}}}).centreFrequency(1024, 1024), 5.0);
    EXPECT_FALSE(Selection::none().centreFrequency(48000, 1024));

    // A rectangle never equals the spans of its cells.
    const Selection r = Selection::rectangle({0, 1}, {0, 3});
    EXPECT_NE(r, Selection::spans(r.columns()));
    EXPECT_EQ(r.intersecting(r), Selection::spans(r.columns()));
}

TEST(FFTEditorSelection, RegionsGroupRunsOfEqualLists)
{
    struct Case
    {
        const char *name;
        FFTColumnMap map;
        std::vector<TesselFFTRegion> regions;
    };
    // A region needs consecutive frames with equal lists; a gap, or a second range in a frame,
    // starts another one. In the last case frames −2 and −1 go, the range −4 to −1 vanishes and −2
    // to 2 is cut to 0–2.
    const Case cases[] = {
        {"three equal frames", {{3, {{10, 20}}}, {4, {{10, 20}}}, {5, {{10, 20}}}}, {{3, 5, 10, 20}}},
        {"a missing frame", {{3, {{10, 20}}}, {5, {{10, 20}}}}, {{3, 3, 10, 20}, {5, 5, 10, 20}}},
        {"two ranges", {{7, {{1, 2}, {5, 6}}}}, {{7, 7, 1, 2}, {7, 7, 5, 6}}},
        {"an empty list", {{1, {}}, {2, {{0, 0}}}}, {{2, 2, 0, 0}}},
        {"negative cells", {{-2, {{0, 3}}}, {-1, {{0, 3}}}, {0, {{-4, -1}, {-2, 2}}}}, {{0, 0, 0, 2}}},
    };
    for (const Case &c : cases) {
        const auto regions = Selection::spans(c.map).regions();
        ASSERT_EQ(regions.size(), c.regions.size()) << c.name;
        for (std::size_t i = 0; i < regions.size(); ++i) {
            EXPECT_EQ(regions[i].frameFrom, c.regions[i].frameFrom) << c.name;
            EXPECT_EQ(regions[i].frameTo, c.regions[i].frameTo) << c.name;
            EXPECT_EQ(regions[i].binFrom, c.regions[i].binFrom) << c.name;
            EXPECT_EQ(regions[i].binTo, c.regions[i].binTo) << c.name;
        }
    }
    // A rectangle reaching below 0 starts at 0; one wholly below gives nothing.
    const auto r = Selection::rectangle({-3, 2}, {-1, 4}).regions();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].frameFrom, 0u);
    EXPECT_EQ(r[0].binFrom, 0u);
    EXPECT_TRUE(Selection::rectangle({-3, -1}, {0, 4}).regions().empty());
}

TEST(FFTEditorSelection, SpanListOperations)
{
    // 2–4 and 5–9 touch without a gap and join, while bins 10 and 11 keep 12 apart.
    EXPECT_EQ(Selection::merged({{5, 9}, {2, 4}, {12, 12}}), (FFTSpanList{{2, 9}, {12, 12}}));
    EXPECT_EQ(Selection::complement({{3, 4}}, {0, 9}), (FFTSpanList{{0, 2}, {5, 9}}));
    EXPECT_EQ(Selection::complement({}, {0, 9}), (FFTSpanList{{0, 9}}));
    EXPECT_EQ(Selection::intersect({{0, 5}, {8, 9}}, {{4, 8}}), (FFTSpanList{{4, 5}, {8, 8}}));
    // The first argument is what is taken away and the second is what it is taken from, the
    // reverse of how a.subtracting(b) reads. With nothing to take away the result still comes back
    // sorted.
    EXPECT_EQ(Selection::subtract({{3, 4}}, {{0, 9}}), (FFTSpanList{{0, 2}, {5, 9}}));
    EXPECT_EQ(Selection::subtract({}, {{5, 6}, {0, 1}}), (FFTSpanList{{0, 1}, {5, 6}}));
    EXPECT_TRUE(Selection::subtract({{1, 1}}, {}).empty());
}

TEST(FFTEditorSelection, SetAlgebraOfHardAndSoftOperands)
{
    const Selection a = Selection::rectangle({0, 1}, {0, 3});
    const Selection b = Selection::rectangle({1, 2}, {2, 5});
    EXPECT_EQ(Selection::unionOf(a, b), Selection::spans({{0, {{0, 3}}}, {1, {{0, 5}}}, {2, {{2, 5}}}}));
    // Equality with a rectangle shows that a union with nothing keeps the kind instead of turning
    // it into spans.
    EXPECT_EQ(Selection::unionOf(a, Selection::none()), a);
    EXPECT_EQ(Selection::unionOf(Selection::none(), Selection::none()), Selection::none());
    EXPECT_EQ(a.subtracting(b), Selection::spans({{0, {{0, 3}}}, {1, {{0, 1}}}}));
    EXPECT_EQ(a.intersecting(b), Selection::spans({{1, {{2, 3}}}}));
    EXPECT_EQ(a.subtracting(Selection::none()), a);
    EXPECT_EQ(Selection::none().subtracting(a), Selection::none());
    EXPECT_EQ(a.subtracting(a), Selection::none());
    EXPECT_EQ(a.intersecting(Selection::none()), Selection::none());

    // A column is its first bin followed by weights: frame 0 of s covers bins 2–4, and frame 0 of
    // t covers bins 3–4.
    const Selection s = Selection::soft(maskOf({{0, {2, {0.5f, 1.0f, 0.25f}}}, {12, {0, {0.75f}}}}));
    const Selection t = Selection::soft(maskOf({{0, {3, {0.5f, 0.5f}}}, {1, {0, {1.0f}}}}));
    // A union with a soft operand is soft: weight 1 on the hard cells.
    const Selection u = Selection::unionOf(s, Selection::rectangle({0, 0}, {0, 1}));
    ASSERT_EQ(u.kind(), Selection::Kind::Soft);
    EXPECT_EQ(u.softValue()->columns.at(0), (FFTSoftMask::Column{0, {1.0f, 1.0f, 0.5f, 1.0f, 0.25f}}));
    // Subtracting a rectangle removes the weights in its cells and keeps all others.
    const Selection cut = s.subtracting(Selection::rectangle({0, 9}, {0, 9}));
    EXPECT_EQ(cut, Selection::soft(maskOf({{12, {0, {0.75f}}}})));
    // Soft minus soft: w × (1 − v); soft ∩ soft: the per-cell minimum, cells in only one mask vanish.
    EXPECT_EQ(s.subtracting(t).softValue()->columns.at(0), (FFTSoftMask::Column{2, {0.5f, 0.5f, 0.125f}}));
    EXPECT_EQ(s.intersecting(t), Selection::soft(maskOf({{0, {3, {0.5f, 0.25f}}}})));
    EXPECT_EQ(Selection::soft(maskOf({{0, {0, {1.0f}}}})).intersecting(t), Selection::none());
}

TEST(FFTEditorSelection, JSONFormAndDecodeErrors)
{
    const Selection example = Selection::spans({{3, {{10, 20}}}, {4, {{10, 20}}}, {5, {{2, 4}, {30, 31}}}});
    EXPECT_EQ(example.toJSON(), QByteArray(R"({"spans":{"_0":{"3":[[10,20]],"4":[[10,20]],"5":[[2,4],[30,31]]}}})"));
    EXPECT_EQ(Selection::none().toJSON(), QByteArray(R"({"none":{}})"));
    EXPECT_EQ(
        Selection::rectangle({1, 2}, {3, 4}).toJSON(), QByteArray(R"({"rectangle":{"frames":[1,2],"bins":[3,4]}})"));
    // The empty list in frame −1 has to survive the round trip, as do weights with no finite
    // binary form.
    const Selection cases[] = {
        Selection::none(),
        Selection::rectangle({-1, 2}, {3, 4}),
        example,
        Selection::spans({{-1, {}}}),
        Selection::soft(maskOf({{7, {1, {0.1f, 1.0f / 3.0f}}}})),
    };
    QString error;
    for (const Selection &selection : cases) {
        const auto decoded = Selection::fromJSON(selection.toJSON(), &error);
        ASSERT_TRUE(decoded) << selection.toJSON().toStdString() << error.toStdString();
        EXPECT_EQ(*decoded, selection) << selection.toJSON().toStdString();
    }

    struct Fault
    {
        const char *json;
        const char *message; // part of the message
    };
    // Numbers are refused before 64 bits run out: a first bin of 9223372036854775000 with two
    // weights would still fit, yet counts as beyond any spectrum. An unknown key such as "other"
    // gets the same message as no key at all.
    const Fault faults[] = {
        {R"({})", "Invalid number of keys found, expected one."},
        {R"({"none":{},"soft":{"_0":{"columns":{}}}})", "Invalid number of keys found, expected one."},
        {R"({"other":{}})", "Invalid number of keys found, expected one."},
        {R"({"none":[]})", "\"none\""},
        {R"({"rectangle":{"frames":[5,2],"bins":[0,1]}})", "backwards"},
        {R"({"rectangle":{"frames":[0,2]}})", "\"bins\""},
        {R"({"rectangle":{"frames":[0,2.5],"bins":[0,1]}})", "integers"},
        {R"({"spans":{}})", "\"_0\""},
        {R"({"spans":{"_0":{"x1":[[0,1]]}}})", "not an integer"},
        {R"({"spans":{"_0":{"1":[[3,1]]}}})", "backwards"},
        {R"({"spans":{"_0":{"1":[0,1]}}})", "pair of integers"},
        {R"({"soft":{"_0":{}}})", "columns"},
        {R"([1,2)", "not valid JSON"},
        {R"({"spans":{"_0":{"1":[[0,9223372036854775807]]}}})", "beyond any spectrum"},
        {R"({"spans":{"_0":{"-9223372036854775808":[[0,1]]}}})", "not an integer"},
        {R"({"soft":{"_0":{"columns":{"1":{"binFrom":9223372036854775000,"weights":[1,1]}}}}})", "beyond any spectrum"},
    };
    for (const Fault &fault : faults) {
        // Cleared so that the message of an earlier case cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(Selection::fromJSON(fault.json, &error)) << fault.json;
        EXPECT_TRUE(error.contains(QString::fromUtf8(fault.message))) << fault.json << " gave " << error.toStdString();
    }
}
