/*
 * Tests the set functions on sequences, from the index that finds equivalent events up to the
 * finished results. The first test compares TOSetIndex with a plain scan over random events, where
 * both must give the same answer for each candidate. The others run the functions by name on small
 * sequences and check which events survive. The random helpers share one generator by reference,
 * so adding or moving a draw changes all the data that follows.
 */
#include "SequenceFunctionsTestSupport.h"

#include <TesselPlugins/Sets/TOSetIndex.h>

#include <TesselCore/ObjectModel/TOValueReading.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using Reals = std::vector<double>;

namespace {

// Stands in for a real set function: it carries the localComparison and ignoreName settings to the
// index and is never performed.
class SetProbe : public Function
{
    TESSEL_FUNCTION(SetProbe)
};

TesselObjectPtr plainObject()
{
    return TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
}

// Events whose starts, volumes and names collide often, with every kind of start the index has
// to place: nested parents with their own start, none, NaN, text, and link records.
TesselObjectPtr randomEvent(std::mt19937 &random, int depth)
{
    std::uniform_int_distribution<int> pick(0, 9);
    const TesselObjectPtr event = plainObject();
    // The starts 1 and 1 + 1e-10 are almost equal, and the index and the scan must agree on
    // whether they match. Six of the ten draws pick a number from this list; the other four give
    // NaN, the text "1", TCValue(1) and no start.
    const double starts[] = {0, 0.5, 1, 1 + 1e-10, 1.5, 2};
    const int startKind = pick(random);
    // The dictionary is written directly so that the stored kinds stay exactly as chosen.
    if (startKind < 6)
        event->dictionary().insert(TCKey("start"), starts[startKind]);
    else if (startKind == 6)
        event->dictionary().insert(TCKey("start"), std::nan(""));
    else if (startKind == 7)
        event->dictionary().insert(TCKey("start"), "1");
    else if (startKind == 8)
        event->dictionary().insert(TCKey("start"), TCValue(1));
    else
        event->dictionary().remove(u"start");
    event->dictionary().insert(TCKey("volume"), pick(random) < 5 ? -6.0 : -12.0);
    if (pick(random) < 3)
        event->dictionary().insert(TCKey("name"), pick(random) < 5 ? "x" : "y");
    if (pick(random) < 2)
        event->dictionary().insert(TCKey("gain"), double(pick(random)));
    // The link is drawn apart from the gain itself, so an event can have a link without a value, a
    // value without a link, both or neither.
    if (pick(random) < 2)
        event->dictionary().insert(TCKey("gainLink"), TCDictionary{{"sourceID", "A"}});
    if (pick(random) < 1)
        event->dictionary().insert(TCKey("offsetKeys"), TCArray{"volume"});
    // Only events at depth 0 can get children, always two, so the recursion ends after one level.
    if (depth < 1 && pick(random) < 2) {
        for (int i = 0; i < 2; ++i)
            event->addSubObject(randomEvent(random, depth + 1), false);
    }
    return event;
}

// Spreads the events over two parents that start at 0 and 0.5. An event at 1 in the first parent
// and one at 0.5 in the second then share a position on the timeline but differ in their local
// start, which separates the two comparison modes.
TesselObjectPtr randomSequence(std::mt19937 &random, std::size_t count)
{
    const TesselObjectPtr top = plainObject();
    const TesselObjectPtr a = plainObject();
    const TesselObjectPtr b = plainObject();
    a->dictionary().insert(TCKey("start"), 0.0);
    b->dictionary().insert(TCKey("start"), 0.5);
    top->addSubObject(a, false);
    top->addSubObject(b, false);
    for (std::size_t i = 0; i < count; ++i)
        (i % 2 ? a : b)->addSubObject(randomEvent(random, 0), false);
    return top;
}

} // namespace

TEST(TesselSets, IndexAnswersAsAFullComparisonOnRandomSequences)
{
    std::mt19937 random(20261219);
    for (const bool local : {false, true}) {
        for (int round = 0; round < 20; ++round) {
            SetProbe probe;
            probe.setValueForKey(local, QStringLiteral("localComparison"));
            // Rounds 0, 3, 6 and so on compare names as well; the others ignore them.
            probe.setValueForKey(round % 3 != 0, QStringLiteral("ignoreName"));
            const TesselObjectPtr indexed = randomSequence(random, 40);
            const TesselObjectPtr candidates = randomSequence(random, 40);
            TesselObjectList events;
            // The position in this list is the number isEqual takes, so the scan must run over the
            // same list the index was built from.
            for (const TesselObjectPtr &parent : indexed->subObjects())
                for (const TesselObjectPtr &event : parent->subObjects())
                    events.push_back(event);
            const TOSetIndex index(probe, events);
            std::size_t found = 0;
            for (const TesselObjectPtr &parent : candidates->subObjects()) {
                for (const TesselObjectPtr &candidate : parent->subObjects()) {
                    // The scan needs the candidate's linked keys handed to it, while
                    // containsEquivalentOf gets only the candidate.
                    QStringList links;
                    TOAddLinkedKeys(*candidate, links);
                    bool linear = false;
                    // Asks about every indexed event in turn until one matches. This is the slow
                    // reference answer that the index has to reproduce.
                    for (std::size_t i = 0; i < events.size() && !linear; ++i)
                        linear = index.isEqual(i, *candidate, links);
                    EXPECT_EQ(index.containsEquivalentOf(*candidate), linear)
                        << "local " << local << " round " << round << " "
                        << TCValue(candidate->dictionary()).debugDescription().toStdString();
                    found += linear;
                }
            }
            // The random events must meet now and then, or the comparison proves nothing.
            if (round == 0) {
                EXPECT_GT(found, 0u);
            }
        }
    }
}

TEST(TesselSets, EquivalenceRules)
{
    const auto sequence = [](double start, std::vector<TesselEventSpec> events) {
        const TesselObjectPtr s = TesselMakeSequence(events);
        s->setValueForKey(start, TCKey("start"));
        return s;
    };
    // The events at 1 differ only in name, which is ignored by default, so they match; the event
    // at 2 has no partner in b. With ignoreName off the names x and y separate the first pair too,
    // and nothing is left.
    const TesselObjectPtr a = sequence(0, {{1, 1, {{"volume", -6.0}, {"name", "x"}}}, {2, 1, {{"volume", -6.0}}}});
    const TesselObjectPtr b = sequence(0, {{1, 1, {{"volume", -6.0}, {"name", "y"}}}});
    auto run = TesselRunSequenceFunction("Sets_Intersection", {}, {{"a", a}, {"b", b}});
    ASSERT_TRUE(run.output);
    EXPECT_EQ(TesselChildReals(run.output, "start"), Reals{1});
    run = TesselRunSequenceFunction("Sets_Intersection", {{"ignoreName", false}}, {{"a", a}, {"b", b}});
    EXPECT_TRUE(run.output->subObjects().empty());

    // Both events lie at 1 on the timeline (0 + 1 and 0.5 + 0.5), so they match by default.
    // Compared locally, their starts are 1 and 0.5 and they do not.
    const TesselObjectPtr early = sequence(0, {{1, 1}});
    const TesselObjectPtr late = sequence(0.5, {{0.5, 1}});
    run = TesselRunSequenceFunction("Sets_Intersection", {}, {{"a", early}, {"b", late}});
    EXPECT_EQ(run.output->subObjects().size(), 1u);
    run = TesselRunSequenceFunction("Sets_Intersection", {{"localComparison", true}}, {{"a", early}, {"b", late}});
    EXPECT_TRUE(run.output->subObjects().empty());

    // The gains 3 and 5 differ, yet the events match: a link on one side is enough to take the
    // linked key out of the comparison.
    const TesselObjectPtr linked
        = sequence(0, {{1, 1, {{"gain", 3.0}, {"gainLink", TCDictionary{{"sourceID", "Q"}}}}}});
    const TesselObjectPtr plain = sequence(0, {{1, 1, {{"gain", 5.0}}}});
    run = TesselRunSequenceFunction("Sets_Intersection", {}, {{"a", plain}, {"b", linked}});
    EXPECT_EQ(run.output->subObjects().size(), 1u);

    const TesselObjectPtr nestedA = sequence(0, {{1, 2}});
    nestedA->subObjects()[0]->addSubObject(TesselMakeEvent({0, 1, {{"volume", -3.0}}}), true);
    // The copy is deep, so changing the volume of the inner event below leaves nestedA as it was.
    // That one change, a level below the compared events, must be enough to break the match.
    const TesselObjectPtr nestedB = nestedA->copy();
    run = TesselRunSequenceFunction("Sets_Intersection", {}, {{"a", nestedA}, {"b", nestedB}});
    EXPECT_EQ(run.output->subObjects().size(), 1u);
    nestedB->subObjects()[0]->subObjects()[0]->setValueForKey(-4.0, TCKey("volume"));
    run = TesselRunSequenceFunction("Sets_Intersection", {}, {{"a", nestedA}, {"b", nestedB}});
    EXPECT_TRUE(run.output->subObjects().empty());
}

TEST(TesselSets, TheFiveFunctions)
{
    // Each event starts at its index in the list, so events from two lists can match only at the
    // same index.
    const auto events = [](Reals volumes) {
        std::vector<TesselEventSpec> specs;
        for (std::size_t i = 0; i < volumes.size(); ++i)
            specs.push_back({double(i), 1, {{"volume", volumes[i]}}});
        return specs;
    };
    // Starts 0,1,2 in both; the same volume means the same event.
    const TesselObjectPtr a = TesselMakeSequence(events({-1, -2, -3}), "a");
    const TesselObjectPtr b = TesselMakeSequence(events({-1, -9, -3}), "b");
    // This repeats b's own first event, so b holds a double within itself.
    b->addSubObject(TesselMakeEvent({0, 1, {{"volume", -1.0}}}), true);
    // One run and its expected result. The two input names vary because the difference gives its
    // sides distinct roles; a null x or y means that the input is not set at all.
    struct Case
    {
        const char *function;
        const char *first;
        const char *second;
        TesselObjectPtr x;
        TesselObjectPtr y;
        Reals volumes;
        const char *suffix;
    };
    // The plain union keeps all 3 + 4 events, a's before b's. Without doubles, b adds only -9,
    // since its -1 and -3 match events of a. A difference without a subtrahend returns the whole
    // minuend, and an intersection without its first input gives an empty sequence, not a missing
    // output.
    const std::vector<Case> cases{
        {"Sets_Union", "a", "b", a, b, {-1, -2, -3, -1, -9, -3, -1}, "union"},
        {"Sets_UnionNoDoubles", "a", "b", a, b, {-1, -2, -3, -9}, "unionnd"},
        {"Sets_Intersection", "a", "b", a, b, {-1, -3}, "isect"},
        {"Sets_Difference", "minuend", "subtrahend", a, b, {-2}, "diff"},
        {"Sets_Difference", "minuend", "subtrahend", a, nullptr, {-1, -2, -3}, "diff"},
        {"Sets_SymDiff", "a", "b", a, b, {-2, -9}, "symdiff"},
        {"Sets_Intersection", "a", "b", nullptr, b, {}, "isect"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        TesselInputObjects inputs;
        if (c.x)
            inputs.push_back({c.first, c.x});
        if (c.y)
            inputs.push_back({c.second, c.y});
        const auto run = TesselRunSequenceFunction(c.function, {}, inputs);
        ASSERT_TRUE(run.output);
        EXPECT_EQ(TesselChildReals(run.output, "volume"), c.volumes);
        EXPECT_EQ(run.function->resultSuffix(), c.suffix);
        EXPECT_EQ(run.function->parameterSchema().size(), 2u);
    }
    // The same a and b serve all the cases, so the functions must leave their inputs with the
    // children they had.
    EXPECT_EQ(a->subObjects().size(), 3u);
    EXPECT_EQ(b->subObjects().size(), 4u);
}
