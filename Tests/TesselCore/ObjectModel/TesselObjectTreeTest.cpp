/*
 * Builds small trees of TesselObject parents and children, then adds, removes, moves, copies,
 * rescales or compares them and checks the outcome. The evidence is of three kinds: stored values,
 * the notifications a NotificationRecorder gathers, and the two revision counters that Revisions
 * snapshots. Because a recorder notes what is posted during its lifetime, tests create or clear it
 * after the setup they do not want counted. The flag passed when adding or removing a child asks
 * for the parent's duration to be updated at once; passing false leaves it stale until
 * updateDuration runs.
 */
#include "ObjectModelTestSupport.h"

#include <TesselCore/ObjectModel/Pot.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCIdentifier.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace ObjectModelTest;

namespace {

// Snapshot of both counters of one object. Tests compare against before + 1 rather than a fixed
// number, because building a tree through makeSequence may already have moved the counters.
struct Revisions
{
    std::uint64_t value;
    std::uint64_t subtree;
    explicit Revisions(const TesselObject &o)
        : value(o.valueRevision())
        , subtree(o.subtreeRevision())
    { }
};

// Fixes the order inside addSubObject: the child is linked to its parent first, then the add is
// posted, and the duration is updated last. An observer of the add therefore sees a child with a
// valid superObject but a parent whose duration is still the old one.
TEST(TesselObjectTree, AddingChecksIdentityAndNotifiesBeforeTheUpdate)
{
    TesselObjectPtr parent = TesselObject::make();
    TesselObjectPtr child = makeEvent(1, 2.5);
    NotificationRecorder recorder(parent.get());
    // A value that neither the old duration (0) nor the new one (3.5) can match, so the later
    // check also fails if the observer is not called at all.
    double durationSeenByObserver = -100;
    TCObserverToken token = TCNotificationCenter::defaultCenter().addObserver(
        TesselObjectDidAddSubObjectNotification, parent.get(), [&](const TCNotification &n) {
            EXPECT_EQ(n.object<TesselObject>(), child);
            EXPECT_EQ(n.object<TesselObject>()->superObject(), parent);
            durationSeenByObserver = realValue(*parent, "duration");
        });

    parent->addSubObject(child, true);
    // A child that is already listed and a null child are both ignored without a notification,
    // which is why one count and one recorded child are expected after three calls.
    parent->addSubObject(child, true);
    parent->addSubObject(nullptr, true);

    ASSERT_EQ(parent->subObjectsCount(), 1u);
    EXPECT_EQ(recorder.addedChildren(), std::vector<TesselObjectPtr>({child}));
    EXPECT_EQ(durationSeenByObserver, 0.0); // posted before `update`
    // The event starts at 1 and lasts 2.5, so the parent now has to reach 1 + 2.5 = 3.5.
    EXPECT_EQ(realValue(*parent, "duration"), 3.5);
    EXPECT_EQ(recorder.changedKeys(), QStringList({"duration"}));
    EXPECT_TRUE(child->isChild());
    EXPECT_TRUE(parent->isSuperOf(child.get()));
    EXPECT_FALSE(child->isSuperOf(parent.get()));
    EXPECT_FALSE(parent->isSuperOf(nullptr));

    // A cycle is refused: neither the object itself nor an ancestor can become a child.
    parent->addSubObject(parent, false);
    child->addSubObject(parent, false);
    EXPECT_EQ(parent->subObjectsCount(), 1u);
    EXPECT_EQ(child->subObjectsCount(), 0u);
}

TEST(TesselObjectTree, EachChangeNamesItsOwnKeyHoweverTheKeysAlternate)
{
    // More keys than the notifications keep made, in turn, over two objects.
    const TesselObjectPtr a = makeEvent(0, 1);
    const TesselObjectPtr b = makeEvent(1, 1);
    NotificationRecorder recorder;
    QStringList expected;
    const QStringList keys{"k1", "k2", "k3", "k4", "k5", "k6"};
    // Rounds 0 and 2 write to b and round 1 writes to a, giving 18 changes. A key comes back only
    // after the five others have been used, and each write stores a value the object did not yet
    // hold under that key (b gets 0, then 2).
    for (int round = 0; round < 3; ++round)
        for (const QString &key : keys) {
            (round % 2 ? a : b)->setValueForKey(TCValue(round), TCKey(key));
            expected << key;
        }
    EXPECT_EQ(recorder.changedKeys(), expected);
}

TEST(TesselObjectTree, AncestorQueriesAndAParentThatGoesAway)
{
    TesselObjectPtr leaf = makeEvent(0, 1);
    TesselObjectPtr middle = makeSequence(0, {leaf});
    TesselObjectPtr top = makeSequence(0, {middle});
    // The search climbs from the parent upwards, so with both ancestors listed the closer one
    // wins, whatever their order in the list.
    EXPECT_EQ(leaf->nearestAncestorWithIdIn({top->uuid(), middle->uuid()}), middle);
    // The object's own id does not count as an ancestor: leaf is skipped here and top is found,
    // and with leaf alone in the list the result is null.
    EXPECT_EQ(leaf->nearestAncestorWithIdIn({top->uuid(), leaf->uuid()}), top);
    EXPECT_EQ(leaf->nearestAncestorWithIdIn({leaf->uuid()}), nullptr);
    // True for top because its child middle has children of its own; middle holds just a leaf, so
    // it answers false.
    EXPECT_TRUE(top->containsFoldedSubObjects());
    EXPECT_FALSE(middle->containsFoldedSubObjects());
    // isSuperOf covers deeper levels too: leaf is a grandchild of top, not a direct child.
    EXPECT_TRUE(top->isSuperOf(leaf.get()));
    // The parent link does not keep the parent alive.
    top.reset();
    // middle is still held by the local variable, so it outlives top. Its parent link must then
    // read as null instead of dangling, and leaf's absolute start is summed from what is left: 0
    // for leaf plus 0 for middle.
    EXPECT_FALSE(middle->isChild());
    EXPECT_EQ(middle->superObject(), nullptr);
    EXPECT_EQ(leaf->absoluteStart(), 0.0);
}

// The observer drops the test's own pointer while setValueForKey is still running on that object.
// The setter has to keep the object alive until it has finished all its posts.
TEST(TesselObjectTree, AnObserverMayReleaseTheObjectItIsToldAbout)
{
    TesselObjectPtr object = TesselObject::make();
    TCObserverToken token = TCNotificationCenter::defaultCenter().addObserver(
        TesselObjectDidChangeValueNotification, object.get(), [&object](const TCNotification &) { object.reset(); });
    // The call goes through a raw pointer because the observer empties the shared one in the
    // middle of it. After the call raw may dangle, so nothing below uses it.
    TesselObject *raw = object.get();
    raw->setValueForKey(TCValue(440), "frequency"); // the coupling goes on after the first post
    EXPECT_EQ(object, nullptr);
}

TEST(TesselObjectTree, RemovingANonChildLogsOneLineAndChangesNothing)
{
    TesselObjectPtr parent = makeSequence(0, {makeEvent(0, 1, "kept")});
    TesselObjectPtr other = TesselObject::make();
    TesselObjectPtr stranger = makeEvent(0, 1, "stranger");
    // Giving the stranger a parent of its own lets the test see that a refused removal leaves that
    // link alone instead of clearing it.
    other->addSubObject(stranger, false);
    parent->setValueForKey(TCValue("theme"), "name");
    // Taken after the name is written, so that write does not count against the removal.
    const Revisions before(*parent);
    {
        LogCapture log;
        parent->removeSubObject(stranger, true);
        // A fatal check, since first() on an empty list would be invalid.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(
            log.lines().first(), QStringLiteral("TesselObject: removeSubObject: stranger is not a child of theme"));
    }
    EXPECT_EQ(parent->subObjectsCount(), 1u);
    EXPECT_EQ(stranger->superObject(), other);
    EXPECT_EQ(parent->subtreeRevision(), before.subtree);

    // This pointer keeps the child alive after the list lets go of it, so its cleared parent link
    // can still be read.
    TesselObjectPtr kept = parent->subObjects().front();
    parent->removeSubObject(kept, false);
    EXPECT_EQ(parent->subObjectsCount(), 0u);
    EXPECT_FALSE(kept->isChild());
}

// A long list answers "already a child" without searching; whatever edited the list since, the
// answer must be the list's own.
TEST(TesselObjectTree, ALongListRefusesExactlyTheChildrenItHolds)
{
    using Children = std::vector<TesselObjectPtr>;
    // Each case edits a parent of 200 children in its own way and then offers one original child
    // again. Some edits go through the object's methods, others change the list behind its back.
    const struct
    {
        const char *name;
        std::function<void(TesselObject &, const Children &, TesselObject &other)> edit;
        // Index into the children as first created, not into the list after the edit. With
        // "moved", 7 still means the eighth child made, though it now sits at position 0.
        std::size_t readded;
        // True when the edit took the child out of the list, so that adding it again must succeed.
        bool accepted;
    } cases[] = {
        {"no edit, the first", [](TesselObject &, const Children &, TesselObject &) {}, 0, false},
        {"no edit, the last", [](TesselObject &, const Children &, TesselObject &) {}, 199, false},
        {"removed", [](TesselObject &p, const Children &c, TesselObject &) { p.removeSubObject(c[5], false); }, 5,
            true},
        {"moved", [](TesselObject &p, const Children &c, TesselObject &) { p.moveSubObject(c[7], 0); }, 7, false},
        {"taken by another parent but still listed here",
            [](TesselObject &, const Children &c, TesselObject &other) { other.addSubObject(c[10], false); }, 10,
            false},
        {"list cleared", [](TesselObject &p, const Children &, TesselObject &) { p.mutableSubObjects().clear(); }, 1,
            true},
        {"children key removed",
            [](TesselObject &p, const Children &, TesselObject &) { p.removeObjectForKey(TCKey("subObjects")); }, 1,
            true},
        {"erased through a kept reference after an add",
            [](TesselObject &p, const Children &, TesselObject &) {
                // The reference is fetched before the adds and used after them, so the erase comes
                // without a new call to mutableSubObjects that could announce it. The adds go to
                // the end, so position 3 still holds children[3].
                TesselObjectList &list = p.mutableSubObjects();
                for (int i = 0; i < 20; ++i)
                    p.addSubObject(makeEvent(300 + i, 1), false);
                list.erase(list.begin() + 3);
            },
            3, true},
        {"pushed twice from outside",
            [](TesselObject &p, const Children &, TesselObject &) {
                // A duplicate makes the list size misleading. After two pushes and 20 adds there
                // are 222 entries but 221 distinct children; erasing position 12 leaves 221
                // entries. A record of members checked by size alone would then look current and
                // still claim children[12].
                TesselObjectPtr twice = makeEvent(500, 1);
                p.mutableSubObjects().push_back(twice);
                p.mutableSubObjects().push_back(twice);
                for (int i = 0; i < 20; ++i)
                    p.addSubObject(makeEvent(600 + i, 1), false);
                p.mutableSubObjects().erase(p.mutableSubObjects().begin() + 12);
            },
            12, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TesselObjectPtr parent = TesselObject::make();
        TesselObjectPtr other = TesselObject::make();
        Children children;
        // Enough children to count as a long list. Child i starts at i, and each add must report
        // success.
        for (int i = 0; i < 200; ++i) {
            children.push_back(makeEvent(i, 1));
            ASSERT_TRUE(parent->addSubObject(children.back(), false));
        }
        // Offering every child a second time makes the parent answer "already a child" for all 200
        // before the edit, so whatever it remembers for those answers is in place when the list
        // changes.
        for (const TesselObjectPtr &child : children)
            ASSERT_FALSE(parent->addSubObject(child, false));
        c.edit(*parent, children, *other);
        // Counted after the edit, because several edits change the size themselves. The recorder
        // likewise starts here so that it sees just the final add.
        const std::size_t before = parent->subObjectsCount();
        NotificationRecorder recorder(parent.get());
        EXPECT_EQ(parent->addSubObject(children[c.readded], false), c.accepted);
        EXPECT_EQ(parent->subObjectsCount(), before + (c.accepted ? 1 : 0));
        EXPECT_EQ(recorder.addedChildren().size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(parent->subObjects().back(), children[c.readded]);
            EXPECT_EQ(children[c.readded]->superObject(), parent);
        }
        // Holds in both outcomes: a refused child was listed once already, and an accepted one was
        // absent and is now listed once.
        EXPECT_EQ(std::count(parent->subObjects().begin(), parent->subObjects().end(), children[c.readded]), 1);
    }
}

// An index past the end means last, and an object that is not a child is ignored. The index is the
// child's position in the finished list: moving c from 2 to 1 in a, b, c gives a, c, b.
TEST(TesselObjectTree, MovingPlacesTheChildAtTheIndexOrLast)
{
    TesselObjectPtr a = makeEvent(0, 1, "a"), b = makeEvent(1, 1, "b"), c = makeEvent(2, 1, "c");
    TesselObjectPtr parent = makeSequence(0, {a, b, c});
    auto names = [&parent] {
        QStringList list;
        for (const auto &child : parent->subObjects())
            list << child->description();
        return list;
    };
    parent->moveSubObject(a, 99);
    EXPECT_EQ(names(), QStringList({"b", "c", "a"}));
    parent->moveSubObject(a, 0);
    EXPECT_EQ(names(), QStringList({"a", "b", "c"}));
    parent->moveSubObject(c, 1);
    EXPECT_EQ(names(), QStringList({"a", "c", "b"}));
    parent->moveSubObject(TesselObject::make(), 0);
    EXPECT_EQ(names(), QStringList({"a", "c", "b"}));
}

// A value change raises both counters of the object itself by one and the subtree counter of each
// ancestor by one. Changes to a child list raise the subtree counters from the list's owner
// upwards and leave value counters alone.
TEST(TesselObjectTree, RevisionsPerEvent)
{
    TesselObjectPtr grandchild = makeEvent(0, 1);
    TesselObjectPtr parent = makeSequence(0, {grandchild});
    TesselObjectPtr top = makeSequence(0, {parent});

    {
        // Fresh snapshots open each block, so that a block measures its own event and not the ones
        // before it.
        const Revisions g(*grandchild), p(*parent), t(*top);
        grandchild->setValueForKey(TCValue("renamed"), "name");
        EXPECT_EQ(grandchild->valueRevision(), g.value + 1);
        EXPECT_EQ(grandchild->subtreeRevision(), g.subtree + 1);
        EXPECT_EQ(parent->subtreeRevision(), p.subtree + 1);
        EXPECT_EQ(top->subtreeRevision(), t.subtree + 1);
        EXPECT_EQ(parent->valueRevision(), p.value);
        EXPECT_EQ(top->valueRevision(), t.value);
    }
    {
        // Handing out the mutable list counts, even when nothing is changed.
        const Revisions g(*grandchild), p(*parent), t(*top);
        (void)parent->mutableSubObjects();
        EXPECT_EQ(parent->valueRevision(), p.value);
        EXPECT_EQ(parent->subtreeRevision(), p.subtree + 1);
        EXPECT_EQ(top->subtreeRevision(), t.subtree + 1);
        EXPECT_EQ(grandchild->subtreeRevision(), g.subtree);
    }
    {
        // A sequence's duration is a subtree change; a leaf's is a value change.
        const Revisions p(*parent), g(*grandchild);
        parent->setValueForKey(TCValue(9), "duration");
        grandchild->setValueForKey(TCValue(9), "duration");
        // Checked after both writes, so it also shows that the leaf's new duration does not leak
        // into its parent's value counter.
        EXPECT_EQ(parent->valueRevision(), p.value);
        EXPECT_EQ(grandchild->valueRevision(), g.value + 1);
    }
    {
        const Revisions t(*top);
        top->removeObjectForKey("name");
        EXPECT_EQ(top->valueRevision(), t.value + 1);
    }
    {
        // Adopting the current id changes nothing; another id is a value change.
        const Revisions t(*top);
        top->adoptIdentity(top->uuid());
        // A null id is ignored like the current one: neither counter may move.
        top->adoptIdentity(QString());
        EXPECT_EQ(top->valueRevision(), t.value);
        EXPECT_EQ(top->subtreeRevision(), t.subtree);
        top->adoptIdentity(TCMakeIdentifier());
        EXPECT_EQ(top->valueRevision(), t.value + 1);
        EXPECT_EQ(top->subtreeRevision(), t.subtree + 1);
    }
    // A new object and a copy start at 0.
    EXPECT_EQ(TesselObject::make()->valueRevision(), 0u);
    // The counters of top have moved several times by now, so zeros here show that a copy does not
    // inherit them.
    TesselObjectPtr copied = top->copy();
    EXPECT_EQ(copied->valueRevision(), 0u);
    EXPECT_EQ(copied->subtreeRevision(), 0u);
}

// updateDuration recomputes one object from its children and goes on to the parent when the result
// differs from the stored duration. That early stop saves work, but it also means a wrong duration
// higher up is not repaired.
TEST(TesselObjectTree, UpdateDurationVisitsTheParentOnlyOnChange)
{
    TesselObjectPtr child = makeEvent(1, 2.5);
    TesselObjectPtr sequence = TesselObject::make();
    TesselObjectPtr top = TesselObject::make();
    top->addSubObject(sequence, false);
    sequence->addSubObject(child, false);
    // Added last but ending at 1, before the first child's end at 3.5, so the result has to be the
    // latest end and not that of the last child or a sum.
    sequence->addSubObject(makeEvent(0, 1), false);

    NotificationRecorder recorder;
    sequence->updateDuration();
    EXPECT_EQ(realValue(*sequence, "duration"), 3.5);
    EXPECT_EQ(realValue(*top, "duration"), 3.5); // the parent was visited
    ASSERT_EQ(recorder.entries().size(), 2u);
    // The sequence posts before its parent, since the parent's duration depends on the new one.
    EXPECT_EQ(recorder.entries()[0].sender, sequence.get());
    EXPECT_EQ(recorder.entries()[1].sender, top.get());

    recorder.clear();
    // Plants a duration that a visit would put back to 3.5. It surviving as 100 proves that the
    // parent was not recomputed. The recorder is cleared again to drop the notification of this
    // write.
    top->setValueForKey(TCValue(100), "duration");
    recorder.clear();
    sequence->updateDuration(); // unchanged: the parent is not visited
    EXPECT_TRUE(recorder.entries().empty());
    EXPECT_EQ(realValue(*top, "duration"), 100.0);

    // A sequence follows its latest end, shorter too; an empty one keeps its last duration.
    child->setValueForKey(TCValue(0.5), "duration");
    // The shortened child now ends at 1 + 0.5 = 1.5, still later than the other one at 1.
    sequence->updateDuration();
    EXPECT_EQ(realValue(*sequence, "duration"), 1.5);
    // What remains ends at 1, so the duration drops to 1.0. Removing the last child then leaves
    // that 1.0 in place rather than 0.
    sequence->removeSubObject(child, true);
    sequence->removeSubObject(sequence->subObjects().front(), true);
    EXPECT_EQ(realValue(*sequence, "duration"), 1.0);
}

// A link whose sourceID is the object's own id must name the copy's new id afterwards, while links
// to other objects keep their target. Otherwise a copy would go on listening to its original.
TEST(TesselObjectTree, DeepCopyGivesNewIdsAndRemapsOnlySelfLinks)
{
    TesselObjectPtr outside = TesselObject::make();
    TesselObjectPtr a = makeEvent(0, 1, "a");
    TesselObjectPtr b = makeEvent(1, 1, "b");
    TesselObjectPtr inner = makeSequence(2, {b});
    TesselObjectPtr sequence = makeSequence(0, {a, inner});
    a->setValueForKey(
        TCValue(TCDictionary{{"sourceID", TCValue(a->uuid())}, {"sourceKey", TCValue("volume")}}), "panLink");
    a->setValueForKey(TCValue(TCDictionary{{"sourceID", TCValue(a->uuid())}}), "panAutomationLink");
    a->setValueForKey(TCValue(TCDictionary{{"sourceID", TCValue(outside->uuid())}}), "volumeLink");
    // Same shape and same id as the self links, but stored under a key that is not a link key, so
    // the copy must carry it over unchanged.
    a->setValueForKey(TCValue(TCDictionary{{"sourceID", TCValue(a->uuid())}}), "notALinkKey");

    // Listens to every sender, so a notification from any object made during the copy would show
    // up.
    NotificationRecorder recorder;
    TesselObjectPtr copied = sequence->copy();
    EXPECT_TRUE(recorder.entries().empty());
    EXPECT_FALSE(copied->isChild());
    ASSERT_EQ(copied->subObjectsCount(), 2u);
    const TesselObjectPtr copiedA = copied->subObjects()[0];
    const TesselObjectPtr copiedInner = copied->subObjects()[1];
    // Four originals and four copies. A single id shared between any two of them would shrink the
    // set below 8.
    std::set<QString> ids{sequence->uuid(), a->uuid(), inner->uuid(), b->uuid(), copied->uuid(), copiedA->uuid(),
        copiedInner->uuid(), copiedInner->subObjects().front()->uuid()};
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_EQ(copiedA->description(), QStringLiteral("a"));
    EXPECT_EQ(copiedA->superObject(), copied);
    EXPECT_EQ(copiedInner->subObjects().front()->superObject(), copiedInner);
    EXPECT_EQ(copiedA->valueForKey("panLink").value("sourceID"), TCValue(copiedA->uuid()));
    EXPECT_EQ(copiedA->valueForKey("panLink").value("sourceKey"), TCValue("volume"));
    EXPECT_EQ(copiedA->valueForKey("panAutomationLink").value("sourceID"), TCValue(copiedA->uuid()));
    EXPECT_EQ(copiedA->valueForKey("volumeLink").value("sourceID"), TCValue(outside->uuid()));
    EXPECT_EQ(copiedA->valueForKey("notALinkKey").value("sourceID"), TCValue(a->uuid()));
    EXPECT_EQ(a->valueForKey("panLink").value("sourceID"), TCValue(a->uuid()));
    EXPECT_TRUE(copied->isStructurallyEqualTo(sequence.get()) == false); // the self link differs
    // Leaving out the two remapped keys is enough for equality: volumeLink still points to the
    // same outside object in both trees.
    EXPECT_TRUE(copied->isEquivalentTo(sequence.get(), true, {"panLink", "panAutomationLink"}));
}

// Edits made through findMutable change a stored container in place and bypass setValueForKey, so
// a container shared between original and copy would let the edit reach both.
TEST(TesselObjectTree, CopiesOwnTheirContainers)
{
    // Pot parameters, link dictionaries and locked keys edited in place in a copy (deep or
    // shallow) must leave the original as it was.
    TesselObjectPtr pot = TesselObject::make<Pot>();
    auto original = std::static_pointer_cast<Pot>(pot);
    original->setParameterValue("gain", TCValue(1));
    original->setValueForKey(
        TCValue(TCDictionary{{"sourceID", TCValue("X")}, {"sourceKey", TCValue("k")}}), "gainLink");
    original->setValueForKey(TCValue(TCArray{"volume"}), "lockedKeys");

    // The original is checked in both rounds, so damage done by the deep copy is caught before the
    // shallow one is tried.
    for (const bool deep : {true, false}) {
        auto copied = std::static_pointer_cast<Pot>(deep ? original->copy() : original->copyWithoutSubs());
        copied->setParameterValue("gain", TCValue(2));
        copied->setParameterValue("added", TCValue(3));
        copied->dictionary().findMutable(u"gainLink")->mutableDictionary().insert("sourceKey", TCValue("changed"));
        copied->dictionary().findMutable(u"lockedKeys")->mutableArray().append(TCValue("pitch"));

        EXPECT_EQ(original->parameters(), (TCDictionary{{"gain", TCValue(1)}})) << deep;
        EXPECT_EQ(original->valueForKey("gainLink").value("sourceKey"), TCValue("k"));
        EXPECT_EQ(original->ownLockedKeys(), QStringList({"volume"}));
        EXPECT_EQ(copied->parameters().value("gain"), TCValue(2));
        EXPECT_EQ(copied->ownLockedKeys(), QStringList({"volume", "pitch"}));
    }

    // The default offset keys, which every object read shares, edited in place in a copy.
    TCDictionary form = TesselObject::make<TesselObject>()->xmlDictionary();
    form.insert("offsetKeys", TCValue(TCArray{TCValue("start"), TCValue("volume"), TCValue("pitch"), TCValue("frequency")}));
    const TesselObjectPtr read = TesselObject::objectFromXMLDictionary(form);
    const TesselObjectPtr copied = read->copy();
    copied->dictionary().findMutable(u"offsetKeys")->mutableArray().append(TCValue("pan"));
    // Both the object that was copied and one read from the same form afterwards must show the
    // unedited list. The size check below proves that the edit did land in the copy.
    EXPECT_EQ(read->valueForKey("offsetKeys"), form.value("offsetKeys"));
    EXPECT_EQ(TesselObject::objectFromXMLDictionary(form)->valueForKey("offsetKeys"), form.value("offsetKeys"));
    EXPECT_EQ(copied->valueForKey("offsetKeys").array().size(), form.value("offsetKeys").array().size() + 1);
}

// A shallow copy is a new object with the same values: it gets its own valid id but, unlike a deep
// copy, leaves self links pointing at the original.
TEST(TesselObjectTree, ShallowCopyKeepsValuesAndDropsIdChildrenAndOffsets)
{
    TesselObjectPtr sequence = makeSequence(4, {makeEvent(0, 1)});
    sequence->setValueForKey(TCValue("theme"), "name");
    sequence->setValueForKey(TCValue(TCDictionary{{"sourceID", TCValue(sequence->uuid())}}), "volumeLink");
    sequence->dictionary().insert("startOffset", TCValue(3));
    TesselObjectPtr copied = sequence->copyWithoutSubs();
    EXPECT_EQ(copied->valueForKey("name"), TCValue("theme"));
    EXPECT_EQ(copied->valueForKey("start"), sequence->valueForKey("start"));
    EXPECT_EQ(copied->valueForKey("date"), sequence->valueForKey("date"));
    EXPECT_EQ(copied->valueForKey("volumeLink").value("sourceID"), TCValue(sequence->uuid())); // not remapped
    EXPECT_NE(copied->uuid(), sequence->uuid());
    EXPECT_TRUE(TCIsIdentifier(copied->uuid()));
    EXPECT_FALSE(copied->hasValueForKey("startOffset"));
    EXPECT_EQ(copied->subObjectsCount(), 0u);
    // The key stays present with an empty list behind it, so the copy lacks children but not the
    // "subObjects" entry.
    EXPECT_TRUE(copied->hasValueForKey("subObjects"));
}

TEST(TesselObjectTree, ExactComparison)
{
    // Built separately, so their ids differ; equality here already shows that ids are ignored at
    // both levels.
    TesselObjectPtr a = makeSequence(0, {makeEvent(0, 1)});
    TesselObjectPtr b = makeSequence(0, {makeEvent(0, 1)});
    EXPECT_TRUE(a->isStructurallyEqualTo(b.get()));
    EXPECT_TRUE(a->isStructurallyEqualTo(a.get()));
    EXPECT_FALSE(a->isStructurallyEqualTo(nullptr));

    // These three entries are set on one side only and must not affect the exact comparison
    // either.
    a->setValueForKey(TCValue("from-a"), TCKey(TesselObjectSourceIDKey));
    a->setValueForKey(TCValue(false), "compatible");
    a->dictionary().insert("startOffset", TCValue(7));
    EXPECT_TRUE(a->isStructurallyEqualTo(b.get()));

    a->setValueForKey(TCValue(1), "weight");
    b->setValueForKey(TCValue(1.0), "weight");
    EXPECT_TRUE(a->isStructurallyEqualTo(b.get())); // integer 1 = real 1.0
    b->setValueForKey(TCValue("1"), "weight");
    EXPECT_FALSE(a->isStructurallyEqualTo(b.get())); // a number and a text differ
    // Asked in both directions because a comparison that walked the keys of just one object would
    // miss a key that only the other one has.
    b->removeObjectForKey("weight");
    EXPECT_FALSE(a->isStructurallyEqualTo(b.get())); // missing on one side
    EXPECT_FALSE(b->isStructurallyEqualTo(a.get()));
    a->removeObjectForKey("weight");

    // A difference of 1e-10 near zero lies under the tolerance of about (0 + 1 + 0)·1e-9, so the
    // exact comparison fails where the tolerant one passes. An extra child, added next, fails even
    // the tolerant one.
    b->subObjects().front()->setValueForKey(TCValue(1e-10), "start");
    EXPECT_FALSE(a->isStructurallyEqualTo(b.get())); // children compared exactly
    EXPECT_TRUE(a->isEquivalentTo(b.get(), true));
    b->addSubObject(makeEvent(3, 1), false);
    EXPECT_FALSE(a->isEquivalentTo(b.get(), true));
}

TEST(TesselObjectTree, TolerantComparison)
{
    struct Case
    {
        TCValue a, b;
        bool equivalent;
    };
    // Numbers match when they differ by less than (|a| + 1 + |b|)·1e-9. For 1.0 that is about
    // 3e-9, so 1e-10 passes and 1e-3 fails. Integers and reals mix freely, but a text does not
    // match a number.
    const Case cases[] = {
        {TCValue(1.0), TCValue(1.0000000001), true},
        {TCValue(1.0), TCValue(1.001), false},
        {TCValue(1), TCValue(1.0), true},
        {TCValue(1e9), TCValue(1e9 + 1), true}, // (|a| + 1 + |b|)·1e-9 is about 2
        {TCValue(1e9), TCValue(1e9 + 3), false},
        {TCValue("x"), TCValue("x"), true},
        {TCValue("1"), TCValue(1), false},
    };
    for (const Case &c : cases) {
        TesselObjectPtr a = TesselObject::make(), b = TesselObject::make();
        a->setValueForKey(c.a, "weight");
        b->setValueForKey(c.b, "weight");
        EXPECT_EQ(a->isEquivalentTo(b.get(), true), c.equivalent) << c.a.debugDescription().toStdString();
        // Excluding the key makes the pair equivalent in every case, even where the values differ.
        EXPECT_TRUE(a->isEquivalentTo(b.get(), true, {"weight"}));
    }
    // id, date and compatible are ignored.
    TesselObjectPtr a = TesselObject::make(), b = TesselObject::make();
    b->setValueForKey(TCValue(TCDate{1}), "date");
    b->setValueForKey(TCValue(false), "compatible");
    EXPECT_TRUE(a->isEquivalentTo(b.get(), false));
    EXPECT_FALSE(a->isEquivalentTo(nullptr, false));
}

// With the flag false the starts are compared as absolute times, so 2 + 1 equals 3 + 0. With it
// true the local starts 1 and 0 are compared and differ.
TEST(TesselObjectTree, TolerantComparisonOfAbsoluteStarts)
{
    // An event at 1 inside a sequence at 2 and one at 0 inside a sequence at 3: both absolute 3.
    TesselObjectPtr first = makeEvent(1, 1);
    TesselObjectPtr second = makeEvent(0, 1);
    TesselObjectPtr holderA = makeSequence(2, {first});
    TesselObjectPtr holderB = makeSequence(3, {second});
    EXPECT_TRUE(first->isEquivalentTo(second.get(), false));
    EXPECT_FALSE(first->isEquivalentTo(second.get(), true));
    // With "offsetKeys" empty, start is compared locally again.
    first->setValueForKey(TCValue(TCArray{}), "offsetKeys");
    second->setValueForKey(TCValue(TCArray{}), "offsetKeys");
    EXPECT_FALSE(first->isEquivalentTo(second.get(), false));
}

// Compares just the listed keys. The ids differ, yet listing "id" does not make the result false,
// and an empty list is true even though the durations are 1 and 2.
TEST(TesselObjectTree, KeyedComparison)
{
    TesselObjectPtr a = makeEvent(0, 1, "same"), b = makeEvent(0, 2, "same");
    EXPECT_TRUE(a->checkObjectForEqualityWithKeys(b.get(), {"name", "start", "id", "superObject"}));
    EXPECT_FALSE(a->checkObjectForEqualityWithKeys(b.get(), {"name", "duration"}));
    EXPECT_TRUE(a->checkObjectForEqualityWithKeys(b.get(), {}));
}

TEST(TesselObjectTree, AdoptIdentityRemapsSelfLinksWithoutNotifying)
{
    TesselObjectPtr object = TesselObject::make();
    const QString old = object->uuid();
    object->setValueForKey(TCValue(TCDictionary{{"sourceID", TCValue(old)}}), "volumeLink");
    // Created after the link is written, so that the expected silence covers adoptIdentity alone.
    NotificationRecorder recorder(object.get());
    const QString fresh = TCMakeIdentifier();
    object->adoptIdentity(fresh);
    EXPECT_EQ(object->uuid(), fresh);
    EXPECT_EQ(object->valueForKey("volumeLink").value("sourceID"), TCValue(fresh));
    EXPECT_TRUE(recorder.entries().empty());
}

TEST(TesselObjectTree, ObserverThatWritesBackReentersSafely)
{
    // An observer that answers every change of "volume" by writing "mirror" (and adds children
    // while the parent is being walked) must see nested notifications and leave a sound tree.
    TesselObjectPtr sequence = makeSequence(0, {makeEvent(0, 1), makeEvent(1, 1), makeEvent(2, 1)});
    NotificationRecorder recorder;
    int added = 0;
    // Runs inside the notification being handled. Writing "mirror" posts again from there, but
    // that key matches neither branch, so the nesting ends after one level.
    recorder.onChange = [&](const TCNotification &n) {
        auto *object = static_cast<TesselObject *>(const_cast<void *>(n.sender()));
        const QString key = n.userInfo().value("key").text();
        // Reacts to start changes of children, not of the sequence itself, and the cap of two
        // keeps the growth during the walk bounded.
        if (key == u"start" && object != sequence.get() && added < 2) {
            ++added;
            sequence->addSubObject(makeEvent(10, 1), false);
        }
        if (key == u"volume")
            object->setValueForKey(TCValue(object->valueForKey("volume").realValue() * 2), "mirror");
    };
    sequence->subObjects().front()->setValueForKey(TCValue(-6), "volume");
    // The outer change is recorded before the hook runs, so "volume" comes before the nested
    // "mirror", which holds -6 · 2 = -12.
    EXPECT_EQ(recorder.changedKeys(), QStringList({"volume", "mirror"}));
    EXPECT_EQ(sequence->subObjects().front()->valueForKey("mirror"), TCValue(-12.0));

    // Doubling the starts 0, 1 and 2 makes the observer append two children while the walk is
    // under way. The third original must still be reached and go from 2 to 4, although the list
    // has grown beneath the walk.
    sequence->scaleSubObjectsOnTimeByFactor(2);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(sequence->subObjectsCount(), 5u);
    EXPECT_EQ(realValue(*sequence->subObjects()[2], "start"), 4.0);
    EXPECT_EQ(realValue(*sequence->subObjects()[3], "start"), 10.0); // added during the walk: not scaled
}

} // namespace
