#include "ObjectModelTestSupport.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace ObjectModelTest;

namespace {

/// [start, duration] of each child, in list order.
std::vector<std::pair<double, double>> spans(const TesselObject &object)
{
    std::vector<std::pair<double, double>> list;
    for (const TesselObjectPtr &child : object.subObjects())
        list.emplace_back(realValue(*child, "start"), realValue(*child, "duration"));
    return list;
}

QStringList names(const TesselObjectList &objects)
{
    QStringList list;
    for (const TesselObjectPtr &object : objects)
        list << object->description();
    return list;
}

using Spans = std::vector<std::pair<double, double>>;

TEST(TesselObjectTime, AbsoluteStartAndDelay)
{
    TesselObjectPtr leaf = makeEvent(0.25, 1);
    TesselObjectPtr inner = makeSequence(1, {leaf});
    TesselObjectPtr outer = makeSequence(2, {inner});
    EXPECT_DOUBLE_EQ(leaf->absoluteStart(), 3.25);
    EXPECT_DOUBLE_EQ(outer->absoluteStart(), 2.0);
    leaf->delayStartBy(0.75);
    EXPECT_EQ(leaf->valueForKey("start"), TCValue(1.0));
    leaf->delayStartBy(-5);
    EXPECT_EQ(leaf->valueForKey("start"), TCValue(0));
}

TEST(TesselObjectTime, NormalizeStartToContent)
{
    TesselObjectPtr sequence = makeSequence(1, {makeEvent(0.5, 1), makeEvent(2, 1)});
    sequence->normalizeStartToContent();
    EXPECT_DOUBLE_EQ(realValue(*sequence, "start"), 1.5);
    EXPECT_EQ(spans(*sequence), (Spans{{0, 1}, {1.5, 1}}));
    EXPECT_DOUBLE_EQ(realValue(*sequence, "duration"), 2.5);

    // Earliest child at 0: only the duration is updated.
    TesselObjectPtr atZero = makeSequence(1, {makeEvent(0, 1), makeEvent(2, 1)});
    atZero->setValueForKey(TCValue(10), "duration");
    NotificationRecorder recorder(atZero.get());
    atZero->normalizeStartToContent();
    EXPECT_EQ(recorder.changedKeys(), QStringList({"duration"}));
    EXPECT_DOUBLE_EQ(realValue(*atZero, "duration"), 3.0);

    // No children: nothing at all, not even the duration.
    TesselObjectPtr empty = TesselObject::make();
    empty->setValueForKey(TCValue(5), "duration");
    const auto revision = empty->subtreeRevision();
    empty->normalizeStartToContent();
    EXPECT_EQ(empty->subtreeRevision(), revision);
}

TEST(TesselObjectTime, StretchScalesEveryDescendantOnceAndLeavesTheObject)
{
    TesselObjectPtr grandchild = makeEvent(1, 1);
    TesselObjectPtr child = makeSequence(1, {grandchild});
    child->setValueForKey(TCValue(true), "resizingX");
    TesselObjectPtr sequence = makeSequence(3, {child, makeEvent(0, 0.5)});
    sequence->scaleSubObjectsOnTimeByFactor(3);
    EXPECT_DOUBLE_EQ(realValue(*sequence, "start"), 3.0);
    EXPECT_EQ(spans(*sequence), (Spans{{3, 6}, {0, 1.5}}));
    EXPECT_EQ(spans(*child), (Spans{{3, 3}}));
}

TEST(TesselObjectTime, FoldAndUnfold)
{
    TesselObjectPtr a = makeEvent(1, 1, "a"), b = makeEvent(4, 1, "b"), c = makeEvent(6, 2, "c");
    TesselObjectPtr sequence = makeSequence(0, {a, b, c});
    c->setValueForKey(TCValue(-3), "volume");
    NotificationRecorder recorder;
    TesselObjectPtr folded = sequence->foldObjects({c, b, c, TesselObject::make()});
    ASSERT_TRUE(folded);
    EXPECT_TRUE(recorder.addedChildren().empty());
    EXPECT_EQ(names(sequence->subObjects()), QStringList({"a", "untitled"}));
    EXPECT_EQ(sequence->subObjects()[1], folded);
    EXPECT_EQ(folded->superObject(), sequence);
    EXPECT_DOUBLE_EQ(realValue(*folded, "start"), 4.0);
    EXPECT_EQ(folded->valueForKey("volume"), TCValue(0));
    EXPECT_EQ(names(folded->subObjects()), QStringList({"c", "b"})); // in the order given
    EXPECT_EQ(spans(*folded), (Spans{{2, 2}, {0, 1}}));
    EXPECT_DOUBLE_EQ(realValue(*folded, "duration"), 4.0);
    EXPECT_DOUBLE_EQ(realValue(*sequence, "duration"), 8.0);
    EXPECT_DOUBLE_EQ(c->absoluteStart(), 6.0);
    EXPECT_EQ(sequence->foldObjects({TesselObject::make()}), nullptr);

    // A sequence folds into its own kind.
    auto aliases = TesselObject::make<AliasSequence>();
    aliases->addSubObject(makeEvent(0, 1), false);
    EXPECT_EQ(aliases->foldObjects(aliases->subObjects())->getType(), QStringLiteral("AliasSequence"));

    // Unfolding carries start and volume down and puts the children in the folded one's place.
    folded->setValueForKey(TCValue(-6), "volume");
    sequence->addSubObject(makeEvent(20, 1, "z"), false);
    sequence->unfoldObject(folded);
    EXPECT_EQ(names(sequence->subObjects()), QStringList({"a", "c", "b", "z"}));
    EXPECT_EQ(spans(*sequence), (Spans{{1, 1}, {6, 2}, {4, 1}, {20, 1}}));
    EXPECT_EQ(c->valueForKey("volume"), TCValue(-9.0));
    EXPECT_EQ(b->valueForKey("volume"), TCValue(-6.0));
    EXPECT_EQ(c->superObject(), sequence);
    EXPECT_FALSE(folded->isChild());
    EXPECT_EQ(folded->subObjectsCount(), 0u);
    EXPECT_DOUBLE_EQ(realValue(*sequence, "duration"), 21.0);
}

TEST(TesselObjectTime, UnfoldCarriesPitchAndFrequencyWithoutCoupling)
{
    TesselObjectPtr note = makeEvent(0, 1);
    note->setValueForKey(TCValue(60), "pitch");
    TesselObjectPtr tone = makeEvent(1, 1);
    tone->setValueForKey(TCValue(440), "frequency");
    TesselObjectPtr folded = makeSequence(2, {note, tone});
    folded->setValueForKey(TCValue(2), "pitch"); // couples the folded one's own frequency
    folded->dictionary().remove("frequency");
    folded->setValueForKey(TCValue(TCArray{"pitch", "start", "frequencyShift"}), "offsetKeys");
    folded->setValueForKey(TCValue(5), "frequencyShift");
    TesselObjectPtr parent = makeSequence(0, {folded});
    const TCValue toneFrequency = tone->valueForKey("frequency");

    parent->unfoldObject(folded);
    EXPECT_EQ(note->valueForKey("pitch"), TCValue(62.0));
    EXPECT_EQ(note->valueForKey("pitchF"), TCValue(62.0)); // raised by 2 as well
    EXPECT_DOUBLE_EQ(realValue(*note, "frequency"), TesselObject::mToF(60)); // not recoupled
    EXPECT_EQ(tone->valueForKey("frequency"), toneFrequency); // not among the carried keys
    EXPECT_EQ(tone->valueForKey("pitch"), TCValue(71.0));
    EXPECT_EQ(note->valueForKey("frequencyShift"), TCValue(5.0));
    EXPECT_EQ(spans(*parent), (Spans{{2, 1}, {3, 1}}));
}

TEST(TesselObjectTime, Flatten)
{
    TesselObjectPtr deepest = makeEvent(0.5, 1, "deepest");
    TesselObjectPtr middle = makeSequence(1, {deepest});
    TesselObjectPtr upper = makeSequence(2, {middle, makeEvent(0, 1, "upper leaf")});
    TesselObjectPtr root = makeSequence(0, {makeEvent(0, 1, "first"), upper});
    root->flatten();
    EXPECT_EQ(names(root->subObjects()), QStringList({"first", "deepest", "upper leaf"}));
    EXPECT_EQ(spans(*root), (Spans{{0, 1}, {3.5, 1}, {2, 1}}));
    EXPECT_FALSE(root->containsFoldedSubObjects());
}

TEST(TesselObjectTime, SplitAtTime)
{
    TesselObjectPtr sequence = makeSequence(10, {makeEvent(0, 1, "a"), makeEvent(1, 3, "b"), makeEvent(2.5, 1, "c")});
    sequence->setValueForKey(TCValue("whole"), "name");
    TesselObjectPtr second = sequence->splitAtTime(2);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isChild());
    EXPECT_EQ(names(sequence->subObjects()), QStringList({"a", "b"}));
    EXPECT_EQ(spans(*sequence), (Spans{{0, 1}, {1, 1}}));
    EXPECT_EQ(names(second->subObjects()), QStringList({"b", "c"}));
    EXPECT_EQ(spans(*second), (Spans{{0, 2}, {0.5, 1}}));
    EXPECT_EQ(second->subObjects()[0]->valueForKey("start"), TCValue(0)); // integer 0
    EXPECT_DOUBLE_EQ(realValue(*second, "start"), 12.0);
    EXPECT_EQ(second->valueForKey("name"), TCValue("whole"));
    EXPECT_NE(second->uuid(), sequence->uuid());
    EXPECT_DOUBLE_EQ(realValue(*sequence, "duration"), 2.0);
    EXPECT_DOUBLE_EQ(realValue(*second, "duration"), 2.0);
    EXPECT_EQ(sequence->splitAtTime(50), nullptr);
    EXPECT_EQ(TesselObject::make()->splitAtTime(1), nullptr);

    // A child sequence across the cut is cut in turn; its second part starts at 0 in the result.
    TesselObjectPtr inner = makeSequence(1, {makeEvent(0, 2, "x"), makeEvent(2, 1, "y")});
    TesselObjectPtr outer = makeSequence(0, {inner});
    TesselObjectPtr tail = outer->splitAtTime(2);
    ASSERT_TRUE(tail);
    ASSERT_EQ(tail->subObjectsCount(), 1u);
    TesselObjectPtr innerTail = tail->subObjects()[0];
    EXPECT_DOUBLE_EQ(realValue(*innerTail, "start"), 0.0);
    EXPECT_EQ(spans(*innerTail), (Spans{{0, 1}, {1, 1}}));
    EXPECT_EQ(spans(*inner), (Spans{{0, 1}}));
}

TEST(TesselObjectTime, DivideAtTime)
{
    TesselObjectPtr leaf = makeEvent(0, 2, "leaf");
    TesselObjectPtr sequence = makeSequence(0, {leaf});
    NotificationRecorder recorder;
    sequence->divideAtTime(1.0005);
    ASSERT_EQ(sequence->subObjectsCount(), 2u);
    EXPECT_DOUBLE_EQ(realValue(*leaf, "duration"), 1.0005);
    EXPECT_DOUBLE_EQ(realValue(*sequence->subObjects()[1], "start"), 1.0005);
    EXPECT_NEAR(realValue(*sequence->subObjects()[1], "duration"), 0.9995, 1e-12);
    EXPECT_EQ(recorder.addedChildren(), TesselObjectList({sequence->subObjects()[1]}));

    TesselObjectPtr untouched = makeSequence(0, {makeEvent(0, 2)});
    untouched->divideAtTime(0.0005); // inside the 1 ms margin
    EXPECT_EQ(untouched->subObjectsCount(), 1u);

    // A child sequence is divided inside itself at its own time.
    TesselObjectPtr inner = makeSequence(1, {makeEvent(0, 2)});
    TesselObjectPtr outer = makeSequence(0, {inner});
    outer->divideAtTime(2);
    EXPECT_EQ(outer->subObjectsCount(), 1u);
    EXPECT_EQ(spans(*inner), (Spans{{0, 1}, {1, 1}}));
}

TEST(TesselObjectTime, QueriesAtATime)
{
    TesselObjectPtr a = makeEvent(0, 1, "a"), b = makeEvent(1, 2, "b"), c = makeEvent(2, 2, "c");
    TesselObjectPtr inner = makeSequence(2.5, {makeEvent(0, 1, "deep")});
    TesselObjectPtr sequence = makeSequence(10, {a, b, c, inner});

    EXPECT_EQ(names(sequence->subObjectsAtTime(11)), QStringList({"b"})); // the end of a is not in a
    EXPECT_EQ(names(sequence->subObjectsAtTime(10)), QStringList({"a"}));
    EXPECT_EQ(names(sequence->subObjectsAtTime(12.75)), QStringList({"b", "c", "deep"}));
    EXPECT_TRUE(sequence->subObjectsAtTime(20).empty());

    std::size_t index = 0;
    EXPECT_EQ(names(sequence->subObjectsAtTime(11.5, &index)), QStringList({"b"}));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(names(sequence->subObjectsAtTime(12.1, &index)), QStringList({"b", "c"}));
    EXPECT_EQ(index, 1u);
    index = 3;
    EXPECT_TRUE(sequence->subObjectsAtTime(11.5, &index).empty());
    EXPECT_EQ(index, 3u); // unchanged when nothing is found
    index = 9;
    EXPECT_TRUE(sequence->subObjectsAtTime(11.5, &index).empty());
    EXPECT_EQ(names(sequence->subObjectsAtTime(10.5, nullptr)), QStringList({"a"}));

    EXPECT_EQ(names(sequence->subObjectsAroundTime(1.5)), QStringList({"b"}));
    EXPECT_TRUE(sequence->subObjectsAroundTime(1.0009).empty()); // within 1 ms of b's start
    EXPECT_EQ(names(sequence->subObjectsAroundTime(1.0011)), QStringList({"b"}));
    EXPECT_TRUE(sequence->subObjectsAroundTime(0.9995).empty()); // within 1 ms of a's end

    TesselObjectPtr near = makeSequence(0, {makeEvent(0.99995, 1, "in"), makeEvent(0.9998, 1, "out")});
    EXPECT_EQ(names(near->subObjectsAfterTime(1)), QStringList({"in"}));

    EXPECT_EQ(names(sequence->subObjectsInTimeRange(0, 3)), QStringList({"a", "b"})); // b ends at 3
    EXPECT_EQ(names(sequence->subObjectsInTimeRange(1, 4)), QStringList({"b", "c", "untitled"}));
    EXPECT_EQ(names(sequence->subObjectsInTimeRange(1, 3.9)), QStringList({"b", "untitled"}));
    EXPECT_EQ(names(sequence->subObjectsInTimeRange(2, 2)), QStringList());
}

TEST(TesselObjectTime, ValuesAndTheMostIntenseLeaf)
{
    TesselObjectPtr quiet = makeEvent(0, 2, "quiet"), loud = makeEvent(0, 2, "loud"), twin = makeEvent(0, 2, "twin");
    quiet->setValueForKey(TCValue(-20), "volume");
    loud->setValueForKey(TCValue(-3), "volume");
    twin->setValueForKey(TCValue(-3), "volume");
    quiet->setValueForKey(TCValue(220), "frequency");
    loud->setValueForKey(TCValue(440), "frequency");
    twin->setValueForKey(TCValue(880), "frequency");
    twin->removeObjectForKey("frequency");
    TesselObjectPtr sequence = makeSequence(0, {quiet, loud, twin});

    EXPECT_EQ(*sequence->frequencyValuesForTime(1), (TCArray{220, 440})); // missing skipped
    EXPECT_EQ(*sequence->volumeValuesForTime(1), (TCArray{-20, -3, -3}));
    EXPECT_NEAR(sequence->amplitudeValuesForTime(1)->at(1).realValue(), std::pow(10, -3.0 / 20), 1e-15);
    EXPECT_EQ(sequence->mostIntenseFrequencyForTime(1), TCValue(440)); // the first of equals wins
    EXPECT_EQ(sequence->mostIntenseValueForKey(u"name", 1), TCValue("loud"));
    EXPECT_TRUE(sequence->mostIntenseFrequencyForTime(5).isNull());
    EXPECT_EQ(*sequence->valuesForKey(u"name", 5), TCArray());
    EXPECT_FALSE(quiet->valuesForKey(u"name", 1).has_value());
    EXPECT_FALSE(quiet->amplitudeValuesForTime(1).has_value());
}

TEST(TesselObjectTime, ValueQueries)
{
    TesselObjectPtr deep = makeEvent(0, 1, "deep");
    deep->setValueForKey(TCValue(7), "marker");
    TesselObjectPtr a = makeEvent(0, 1, "a"), b = makeEvent(1, 1, "b");
    a->setValueForKey(TCValue(3), "weight");
    b->setValueForKey(TCValue("-2"), "weight");
    TesselObjectPtr sequence = makeSequence(0, {a, makeSequence(1, {deep}), b});
    sequence->subObjects()[1]->setValueForKey(TCValue(3.0), "weight");

    EXPECT_EQ(sequence->objectWithValue(TCValue(7.0), u"marker"), deep);
    EXPECT_EQ(sequence->objectWithValue(TCValue("b"), u"name"), b);
    EXPECT_EQ(sequence->objectWithValue(TCValue("nobody"), u"name"), nullptr);
    EXPECT_EQ(sequence->arrayWithValuesForKey(u"weight"), (TCArray{TCValue(3), TCValue("-2")}));
    EXPECT_EQ(sequence->subObjectsRangeForKey(u"weight"), QSizeF(-2, 3));
    EXPECT_EQ(sequence->subObjectsRangeForKey(u"absent"), QSizeF(0, 0));

    const QStringList keys = sequence->subObjectKeys();
    EXPECT_EQ(keys.first(), QStringLiteral("id"));
    EXPECT_TRUE(keys.contains("weight"));
    EXPECT_FALSE(keys.contains("subObjects"));
    EXPECT_FALSE(keys.contains("marker"));
    EXPECT_EQ(keys.count("name"), 1);
    const QStringList all = sequence->allKeysRecursively();
    EXPECT_TRUE(all.contains("marker"));
    EXPECT_FALSE(all.contains("subObjects"));
    EXPECT_EQ(all.count("id"), 1);
    QStringList sorted = all;
    std::sort(
        sorted.begin(), sorted.end(), [](const QString &x, const QString &y) { return x.localeAwareCompare(y) < 0; });
    EXPECT_EQ(all, sorted);
}

TEST(TesselObjectTime, RemovingParametersFromASubtree)
{
    TesselObjectPtr child = makeEvent(0, 1);
    TesselObjectPtr sequence = makeSequence(0, {child});
    for (const TesselObjectPtr &object : {sequence, child}) {
        object->setValueForKey(TCValue(1), "gain");
        object->setValueForKey(TCValue(TCDictionary{{"sourceID", TCValue("S")}}), "gainLink");
        object->setValueForKey(TCValue(TCDictionary{{"sourceID", TCValue("S")}}), "gainAutomationLink");
        object->setValueForKey(
            TCValue(TCDictionary{{"sourceID", TCValue("S")}, {"sourceKey", TCValue("gain")}}), "panLink");
        object->setValueForKey(
            TCValue(TCDictionary{{"sourceID", TCValue("S")}, {"sourceKey", TCValue("gain")}}), "panAutomationLink");
        object->setValueForKey(
            TCValue(TCDictionary{{"sourceID", TCValue("S")}, {"sourceKey", TCValue("pan")}}), "mixLink");
    }
    NotificationRecorder recorder;
    sequence->recursivelyRemoveParameterForKey("name");
    sequence->recursivelyRemoveParameterForKey("start");
    EXPECT_TRUE(recorder.entries().empty());
    EXPECT_TRUE(child->hasValueForKey("name"));

    sequence->recursivelyRemoveParameterForKey("gain");
    for (const TesselObjectPtr &object : {sequence, child}) {
        EXPECT_FALSE(object->hasValueForKey("gain"));
        EXPECT_FALSE(object->hasValueForKey("gainLink"));
        EXPECT_FALSE(object->hasValueForKey("gainAutomationLink"));
        EXPECT_FALSE(object->hasValueForKey("panLink"));
        EXPECT_TRUE(object->hasValueForKey("panAutomationLink")); // automation links stay
        EXPECT_TRUE(object->hasValueForKey("mixLink"));
    }
    // Children first, each removal notified, absent keys included.
    ASSERT_EQ(recorder.entries().size(), 8u);
    EXPECT_EQ(recorder.entries()[0].sender, child.get());
    EXPECT_EQ(recorder.entries()[4].sender, sequence.get());
    EXPECT_EQ(recorder.changedKeys().mid(0, 4), QStringList({"gain", "gainLink", "gainAutomationLink", "panLink"}));

    recorder.clear();
    sequence->recursivelyRemoveObjectForKey("mixLink");
    EXPECT_FALSE(child->hasValueForKey("mixLink"));
    EXPECT_EQ(recorder.entries().size(), 2u);
    sequence->recursivelyRemoveObjectForKey("duration");
    EXPECT_TRUE(child->hasValueForKey("duration"));
}

TEST(TesselObjectTime, SortByKey)
{
    auto make = [](const char *name, TCValue value) {
        TesselObjectPtr object = makeEvent(0, 1, QString::fromUtf8(name));
        object->setValueForKey(value, "k");
        return object;
    };
    struct Case
    {
        std::vector<std::pair<const char *, TCValue>> children;
        bool ascending;
        QStringList expected;
    };
    const Case cases[] = {
        {{{"b", TCValue("banana")}, {"a", TCValue("apple")}, {"C", TCValue("Cherry")}}, true, {"C", "a", "b"}},
        {{{"x", TCValue(2)}, {"y", TCValue(1.5)}, {"z", TCValue(2.0)}}, true, {"y", "x", "z"}},
        {{{"x", TCValue(2)}, {"y", TCValue(1.5)}, {"z", TCValue(2.0)}}, false, {"x", "z", "y"}},
        {{{"t", TCValue("10")}, {"n", TCValue(5)}, {"m", TCValue()}}, true, {"m", "n", "t"}},
        {{{"t", TCValue("10")}, {"n", TCValue(5)}, {"m", TCValue()}}, false, {"t", "n", "m"}},
        {{{"d2", TCValue(TCDate{20})}, {"d1", TCValue(TCDate{10})}}, true, {"d1", "d2"}},
    };
    for (const Case &c : cases) {
        TesselObjectPtr sequence = TesselObject::make();
        for (const auto &[name, value] : c.children)
            sequence->addSubObject(make(name, value), false);
        sequence->sortByKey(u"k", c.ascending);
        EXPECT_EQ(names(sequence->subObjects()), c.expected);
    }
    // Texts, numbers and NaN mixed: no order exists, but the sort stays sound.
    TesselObjectPtr mixed = TesselObject::make();
    const TCValue values[] = {TCValue("10"), TCValue("9"), TCValue(9.5), TCValue(NAN), TCValue("x"), TCValue(1)};
    for (int round = 0; round < 20; ++round) {
        for (const TCValue &value : values)
            mixed->addSubObject(make("m", value), false);
    }
    mixed->sortByKey(u"k", true);
    EXPECT_EQ(mixed->subObjectsCount(), 120u);

    TesselObjectPtr chronological = makeSequence(0, {makeEvent(3, 1, "3"), makeEvent(1, 1, "1"), makeEvent(2, 1, "2")});
    chronological->sortChronologically();
    EXPECT_EQ(names(chronological->subObjects()), QStringList({"1", "2", "3"}));
}

} // namespace
