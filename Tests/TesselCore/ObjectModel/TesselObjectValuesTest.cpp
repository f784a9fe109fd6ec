/*
 * Checks how a TesselObject stores, clamps and derives its values, and how a write or a query
 * reaches through the tree of sub-objects. setValueForKey is the path that clamps, notifies and
 * stretches, dictionary() exposes what is really stored, and valueForKey adds computed keys and
 * conversions on top. Trees are built first and written to afterwards, because offsets, locks and
 * durations depend on the ancestors or children present at that moment. Each test makes its own
 * objects, so none relies on what another left behind.
 */
#include "ObjectModelTestSupport.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCIdentifier.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace ObjectModelTest;

namespace {

TEST(TesselObjectValues, NewObjectHasTheTenInitialKeysInOrderWithTheirKinds)
{
    // Taken before the object is made, so the object's own date can be equal or later but not
    // earlier.
    const TCDate before = TCDate::now();
    TesselObjectPtr object = TesselObject::make();
    const TCDictionary &values = object->dictionary();
    // The comparison is by position, so moving a default key fails as surely as dropping one.
    EXPECT_EQ(object->allKeys(),
        QStringList(
            {"id", "type", "name", "date", "duration", "start", "volume", "compatible", "subObjects", "offsetKeys"}));
    EXPECT_TRUE(TCIsIdentifier(values.value("id").textView()));
    EXPECT_EQ(values.value("type"), TCValue("TesselObject"));
    EXPECT_EQ(values.value("name"), TCValue("untitled"));
    ASSERT_TRUE(values.value("date").isDate());
    EXPECT_GE(values.value("date").date().secondsSinceReferenceDate, before.secondsSinceReferenceDate);
    EXPECT_EQ(values.value("duration"), TCValue(0.0)); // a real
    EXPECT_EQ(values.value("start"), TCValue(0)); // integers
    EXPECT_EQ(values.value("volume"), TCValue(0));
    EXPECT_EQ(values.value("compatible"), TCValue(true));
    EXPECT_TRUE(object->subObjects().empty());
    EXPECT_EQ(values.value("offsetKeys"), TCValue(TCArray{"start", "volume", "pitch", "frequency"}));

    // A kind's object names its own kind; two objects never share an id.
    EXPECT_EQ(TesselObject::make<Alias>()->valueForKey("type"), TCValue("Alias"));
    EXPECT_NE(TesselObject::make()->uuid(), object->uuid());
}

TEST(TesselObjectValues, ClampingTable)
{
    // One row: the value written under a key, and what must be in the dictionary afterwards.
    struct Case
    {
        const char *key;
        TCValue written;
        TCValue stored;
    };
    // "start" has a floor of 0, and text is parsed first, so "2.5" gives 2.5 and "nonsense" gives
    // 0. "opacity" is held within 0 to 100, and "autoExp" within 0.01 to 99.999. "volume" and
    // unknown keys pass through unchanged, including negative numbers and arrays.
    const Case cases[] = {
        {"start", TCValue(-3), TCValue(0)},
        {"start", TCValue(-0.5), TCValue(0)},
        {"start", TCValue("2.5"), TCValue(2.5)},
        {"start", TCValue(2), TCValue(2.0)},
        {"start", TCValue("nonsense"), TCValue(0.0)},
        {"opacity", TCValue(150), TCValue(100)},
        {"opacity", TCValue(-1), TCValue(0)},
        {"opacity", TCValue(100), TCValue(100.0)},
        {"opacity", TCValue(42), TCValue(42.0)},
        {"autoExp", TCValue(100), TCValue(99.999)},
        {"autoExp", TCValue(99.999), TCValue(99.999)},
        {"autoExp", TCValue(0.001), TCValue(0.01)},
        {"panExp", TCValue(250.0), TCValue(99.999)},
        {"panExp", TCValue(2), TCValue(2.0)},
        {"volume", TCValue(-500), TCValue(-500)},
        {"anything", TCValue("text"), TCValue("text")},
        {"anything", TCValue(TCArray{1, 2}), TCValue(TCArray{1, 2})},
    };
    for (const Case &c : cases) {
        // A fresh object for each row keeps an earlier row's value under the same key from
        // satisfying a later one.
        TesselObjectPtr object = TesselObject::make();
        object->setValueForKey(c.written, c.key);
        EXPECT_EQ(object->dictionary().value(c.key), c.stored)
            << c.key << " " << c.written.debugDescription().toStdString();
        // The static function must agree with the write, which shows that clamping needs only the
        // key and the value, not the object's state.
        EXPECT_EQ(TesselObject::constrainValueForKey(c.written, QString::fromUtf8(c.key)), c.stored) << c.key;
    }
    // Null stays null instead of becoming 0 as unreadable text does; the next test relies on this,
    // since a null write removes the key.
    EXPECT_TRUE(TesselObject::constrainValueForKey(TCValue(), u"start").isNull());
}

TEST(TesselObjectValues, WritingNullRemovesAnyKeyAndEveryWriteNotifies)
{
    TesselObjectPtr object = TesselObject::make();
    // Attached after construction, so only the writes below are recorded.
    NotificationRecorder recorder(object.get());
    object->setValueForKey(TCValue(), "name");
    object->setValueForKey(TCValue(), "start");
    // Removing a key that does not exist changes nothing in the dictionary but still counts as a
    // change.
    object->removeObjectForKey("neverThere");
    EXPECT_FALSE(object->hasValueForKey("name"));
    EXPECT_FALSE(object->hasValueForKey("start"));
    // An unchanged value is stored and notified all the same.
    object->setValueForKey(TCValue(0), "volume");
    object->setValueForKey(TCValue(0), "volume");
    // One entry per write, in the order written: "volume" appears twice although it held 0 from
    // the start.
    EXPECT_EQ(recorder.changedKeys(), QStringList({"name", "start", "neverThere", "volume", "volume"}));
    for (const auto &entry : recorder.entries())
        EXPECT_EQ(entry.sender, object.get());
    // An empty key and the "dictionary" key are ignored.
    recorder.clear();
    object->setValueForKey(TCValue(1), TCKey());
    object->setValueForKey(TCValue(1), "dictionary");
    EXPECT_TRUE(recorder.entries().empty());
}

TEST(TesselObjectValues, SpecialKeysOfValueForKey)
{
    TesselObjectPtr parent = TesselObject::make();
    TesselObjectPtr child = TesselObject::make();
    parent->addSubObject(child, false);
    child->setValueForKey(TCValue(3), "volume");

    // Reading this key answers the whole dictionary as one value, although writing to it is
    // ignored.
    const TCValue dictionary = child->valueForKey("dictionary");
    ASSERT_TRUE(dictionary.isDictionary());
    EXPECT_EQ(dictionary.dictionary().value("volume"), TCValue(3));
    // Nothing has written "isFolded": the answer is false for the object without sub-objects and
    // true for the one that has one.
    EXPECT_EQ(child->valueForKey("isFolded"), TCValue(false));
    EXPECT_EQ(parent->valueForKey("isFolded"), TCValue(true));
    EXPECT_TRUE(child->hasValueForKey("isFolded"));
    EXPECT_TRUE(child->hasValueForKey("dictionary"));
    EXPECT_TRUE(child->hasValueForKey("object"));
    EXPECT_TRUE(child->hasValueForKey("superObject"));
    // The key counts as present only when there is a parent, so the top of the tree reports it
    // missing.
    EXPECT_FALSE(parent->hasValueForKey("superObject"));
    EXPECT_TRUE(parent->hasValueForKey("subObjects"));
    EXPECT_EQ(child->superObject(), parent);
    EXPECT_FALSE(child->hasValueForKey("missing"));
    EXPECT_TRUE(child->valueForKey("missing").isNull());
    EXPECT_TRUE(child->valueForKey(QString()).isNull());

    // Text under the two frequency keys reads as a number; elsewhere it stays text.
    child->dictionary().insert("frequency", TCValue("440"));
    child->dictionary().insert("frequencyB", TCValue("660.5"));
    child->dictionary().insert("label", TCValue("440"));
    EXPECT_EQ(child->valueForKey("frequency"), TCValue(440.0));
    EXPECT_EQ(child->valueForKey("frequencyB"), TCValue(660.5));
    EXPECT_EQ(child->valueForKey("label"), TCValue("440"));

    EXPECT_TRUE(child->allKeys().contains("subObjects"));
    EXPECT_TRUE(child->allKeys().contains("id"));
    EXPECT_EQ(child->description(), QStringLiteral("untitled"));
    // Without a name, the description falls back to the type and id in angle brackets.
    child->dictionary().remove("name");
    EXPECT_EQ(child->description(), QStringLiteral("<TesselObject %1>").arg(child->uuid()));
}

TEST(TesselObjectValues, EndAndAmplitude)
{
    TesselObjectPtr object = makeEvent(1.5, 2);
    // The end is start plus duration: 1.5 + 2 = 3.5.
    EXPECT_DOUBLE_EQ(object->end(), 3.5);
    object->setValueForKey(TCValue(-6), "volume");
    // Volume is read as decibels: -6 gives 10^(-6/20), about 0.501.
    EXPECT_NEAR(object->amplitude().realValue(), std::pow(10.0, -6.0 / 20.0), 1e-15);
    EXPECT_TRUE(object->amplitude().isReal());
    // A missing volume means amplitude 0, not the 1 that a volume of 0 would give by the formula.
    object->removeObjectForKey("volume");
    EXPECT_EQ(object->amplitude(), TCValue(0));
    // A missing start counts as 0, which leaves the duration of 2 as the end.
    object->removeObjectForKey("start");
    EXPECT_DOUBLE_EQ(object->end(), 2.0);
}

TEST(TesselObjectValues, ResizingSequenceStretchesDescendantsOnlyWithResizingX)
{
    // The second pass is the control: the same write without the flag must leave the descendants
    // as they were.
    for (const bool resizing : {true, false}) {
        TesselObjectPtr grandchild = makeEvent(0.5, 0.5);
        TesselObjectPtr child = makeSequence(0.5, {grandchild});
        TesselObjectPtr leaf = makeEvent(1, 1);
        TesselObjectPtr sequence = makeSequence(0, {child, leaf});
        // The sequence lasts as long as its latest child: `child` ends at 0.5 + 1 = 1.5 and `leaf`
        // at 1 + 1 = 2.
        ASSERT_DOUBLE_EQ(realValue(*sequence, "duration"), 2.0);
        sequence->setValueForKey(TCValue(resizing), "resizingX");
        // Read after "resizingX" is set, so that only the duration write can move the revisions.
        const auto valueRevision = sequence->valueRevision();
        const auto subtreeRevision = sequence->subtreeRevision();

        sequence->setValueForKey(TCValue(4), "duration");

        // The factor is new duration over old, 4 / 2 = 2, and it applies to starts and durations
        // at every depth.
        const double factor = resizing ? 2.0 : 1.0;
        EXPECT_EQ(sequence->dictionary().value("duration"), TCValue(4)) << resizing;
        EXPECT_DOUBLE_EQ(realValue(*child, "start"), 0.5 * factor);
        EXPECT_DOUBLE_EQ(realValue(*child, "duration"), 1.0 * factor);
        EXPECT_DOUBLE_EQ(realValue(*grandchild, "start"), 0.5 * factor);
        EXPECT_DOUBLE_EQ(realValue(*grandchild, "duration"), 0.5 * factor);
        EXPECT_DOUBLE_EQ(realValue(*leaf, "start"), 1.0 * factor);
        // In both passes the write raises only the subtree revision, so the value revision alone
        // does not reveal a changed duration.
        EXPECT_EQ(sequence->valueRevision(), valueRevision);
        EXPECT_GT(sequence->subtreeRevision(), subtreeRevision);
    }
}

TEST(TesselObjectValues, NestedResizingScalesEveryDescendantExactlyOnce)
{
    // Three levels, "resizingX" on the top and the middle sequence: the write on the middle
    // sequence's duration during the walk must not scale its children a second time.
    TesselObjectPtr grandchild = makeEvent(1, 1);
    // `grandchild` ends at 2, so `middle` lasts 2 and, starting at 1, gives `top` its duration of
    // 3.
    TesselObjectPtr middle = makeSequence(1, {grandchild});
    TesselObjectPtr top = makeSequence(0, {middle});
    TesselObjectPtr great = makeEvent(0.5, 0.25);
    grandchild->addSubObject(great, false);
    middle->setValueForKey(TCValue(true), "resizingX");
    top->setValueForKey(TCValue(true), "resizingX");
    grandchild->setValueForKey(TCValue(true), "resizingX");
    ASSERT_DOUBLE_EQ(realValue(*top, "duration"), 3.0);

    // The factor is 6 / 3 = 2. Scaled once, the duration of `grandchild` goes from 1 to 2; a
    // second scaling by the write on `middle` would make it 4.
    top->setValueForKey(TCValue(6.0), "duration");

    EXPECT_DOUBLE_EQ(realValue(*middle, "start"), 2.0);
    EXPECT_DOUBLE_EQ(realValue(*middle, "duration"), 4.0);
    EXPECT_DOUBLE_EQ(realValue(*grandchild, "start"), 2.0);
    EXPECT_DOUBLE_EQ(realValue(*grandchild, "duration"), 2.0);
    EXPECT_DOUBLE_EQ(realValue(*great, "start"), 1.0);
    EXPECT_DOUBLE_EQ(realValue(*great, "duration"), 0.5);
}

TEST(TesselObjectValues, AddingToAResizingSequenceLeavesTheChildrenAlone)
{
    TesselObjectPtr first = makeEvent(0, 1);
    TesselObjectPtr sequence = makeSequence(0, {first});
    sequence->setValueForKey(TCValue(true), "resizingX");
    // The new event ends at 2, so the sequence grows from 1 to 2. Treated as a resize, that growth
    // would stretch `first` to 2 as well.
    sequence->addSubObject(makeEvent(1, 1), true);
    EXPECT_DOUBLE_EQ(realValue(*sequence, "duration"), 2.0);
    EXPECT_DOUBLE_EQ(realValue(*first, "duration"), 1.0);
}

TEST(TesselObjectValues, OffsetsSumEveryAncestorWhateverTheirOffsetKeys)
{
    TesselObjectPtr grandchild = TesselObject::make();
    TesselObjectPtr parent = TesselObject::make();
    TesselObjectPtr top = TesselObject::make();
    top->addSubObject(parent, false);
    parent->addSubObject(grandchild, false);
    top->setValueForKey(TCValue(-3), "volume");
    parent->setValueForKey(TCValue(-2), "volume");
    grandchild->setValueForKey(TCValue(-1), "volume");
    // The empty list stops `top` from creating offsets, yet its volume still counts in the sums
    // below.
    top->setValueForKey(TCValue(TCArray{}), "offsetKeys");
    top->setValueForKey(TCValue(7), "shift");
    parent->setValueForKey(TCValue("2"), "shift");

    EXPECT_EQ(top->offsetForKey(u"volume"), 0.0);
    // An offset sums the ancestors and leaves out the object's own value: -3 + -2 = -5.
    EXPECT_EQ(grandchild->offsetForKey(u"volume"), -5.0);
    // "shift" is in nobody's "offsetKeys" and one value is text, yet 7 + "2" gives 9.
    EXPECT_EQ(grandchild->offsetForKey(u"shift"), 9.0);
    // The absolute value adds the object's own: -5 + -1 = -6.
    EXPECT_EQ(grandchild->absoluteValueForKey(u"volume"), -6.0);
    // This query looks at the object's own "offsetKeys": emptied on `top`, still the defaults on
    // `parent`, which include "volume" but not "shift".
    EXPECT_FALSE(top->canCreateOffsetForKey(u"volume"));
    EXPECT_TRUE(parent->canCreateOffsetForKey(u"volume"));
    EXPECT_FALSE(parent->canCreateOffsetForKey(u"shift"));

    // The stored value is the absolute one minus the offset: 10 - (-5) = 15.
    grandchild->setAbsoluteValueForKey(10, "volume");
    EXPECT_EQ(grandchild->dictionary().value("volume"), TCValue(15.0));
    // The absolute write goes through clamping: a start below the parent's clamps to 0.
    top->setValueForKey(TCValue(5), "start");
    // 2 - 5 = -3 is what reaches the clamp.
    grandchild->setAbsoluteValueForKey(2, "start");
    EXPECT_EQ(grandchild->dictionary().value("start"), TCValue(0));

    // The search goes upwards from the object itself, so the parent's "2" is found before the
    // top's 7, and it comes back as text.
    EXPECT_EQ(grandchild->nearestValueForKey(u"shift"), TCValue("2"));
    EXPECT_EQ(grandchild->nearestValueForKey(u"volume"), TCValue(15.0));
    EXPECT_TRUE(grandchild->nearestValueForKey(u"nowhere").isNull());
}

TEST(TesselObjectValues, LockQueries)
{
    TesselObjectPtr grandchild = TesselObject::make();
    TesselObjectPtr parent = TesselObject::make();
    TesselObjectPtr top = TesselObject::make();
    top->addSubObject(parent, false);
    parent->addSubObject(grandchild, false);
    top->setValueForKey(TCValue(TCArray{"frequency"}), "lockedKeys");
    // The empty text and the number are skipped when the locked keys are read.
    parent->setValueForKey(TCValue(TCArray{"volume", "", 3, "name"}), "lockedKeys");
    grandchild->setValueForKey(TCValue("volume"), "lockedKeys"); // not a list: no own locks

    // The top locks only "frequency", but the four pitch keys lock as a group and the lock is
    // inherited.
    EXPECT_TRUE(grandchild->isKeyEffectivelyLocked("cent"));
    EXPECT_TRUE(grandchild->isKeyEffectivelyLocked("pitchF"));
    EXPECT_TRUE(grandchild->isKeyEffectivelyLocked("volume"));
    EXPECT_FALSE(grandchild->isKeyEffectivelyLocked("start"));
    EXPECT_FALSE(grandchild->isKeyEffectivelyLocked(QString()));
    // Locks pass downwards only: the parent's lock on "volume" does not reach the top.
    EXPECT_FALSE(top->isKeyEffectivelyLocked("volume"));
    EXPECT_TRUE(grandchild->ownLockedKeys().isEmpty());
    EXPECT_EQ(parent->ownLockedKeys(), QStringList({"volume", "name"}));
    // Sorted by name rather than by tree level, and without the rest of the pitch group, which
    // only the effective set below adds.
    EXPECT_EQ(grandchild->lockedKeysIncludingAncestors(), QStringList({"frequency", "name", "volume"}));
    EXPECT_EQ(
        grandchild->effectivelyLockedKeys(), QSet<QString>({"frequency", "pitch", "pitchF", "cent", "volume", "name"}));
    EXPECT_EQ(
        TesselObject::keysLockedTogetherWithKey("pitch"), QSet<QString>({"frequency", "pitch", "pitchF", "cent"}));
    EXPECT_EQ(TesselObject::keysLockedTogetherWithKey("volume"), QSet<QString>({"volume"}));
    EXPECT_TRUE(TesselObject::keysLockedTogetherWithKey(QString()).isEmpty());

    EXPECT_FALSE(grandchild->isEffectivelyLocked());
    // The integer 1 counts as true. isLocked looks at the object alone, isEffectivelyLocked at its
    // ancestors too.
    parent->setValueForKey(TCValue(1), "locked");
    EXPECT_TRUE(parent->isLocked());
    EXPECT_FALSE(grandchild->isLocked());
    EXPECT_TRUE(grandchild->isEffectivelyLocked());
    for (const char *key : {"name", "type", "start", "duration"})
        EXPECT_TRUE(TesselObject::isCoreProtectedKey(QString::fromUtf8(key)));
    EXPECT_FALSE(TesselObject::isCoreProtectedKey(u"volume"));
}

TEST(TesselObjectValues, KindQueries)
{
    TesselObjectPtr plain = TesselObject::make();
    TesselObjectPtr alias = TesselObject::make<Alias>();
    EXPECT_EQ(plain->type(), QStringLiteral("TesselObject"));
    // The base kind answers itself as its super type.
    EXPECT_EQ(plain->getSuperType(), QStringLiteral("TesselObject"));
    EXPECT_EQ(alias->getSuperType(), QStringLiteral("TesselObject"));
    EXPECT_TRUE(alias->isOfType(u"Alias"));
    // The match is exact: an Alias is not of type "TesselObject", although that is its super type.
    EXPECT_FALSE(alias->isOfType(u"TesselObject"));
    EXPECT_TRUE(alias->isOneOfTypesInArray({"Pot", "Alias"}));
    EXPECT_FALSE(plain->isOneOfTypesInArray({"Pot", "Alias"}));
    // The stored "type" does not decide the kind.
    plain->setValueForKey(TCValue("Envelope"), "type");
    EXPECT_EQ(plain->getType(), QStringLiteral("TesselObject"));
}

} // namespace
