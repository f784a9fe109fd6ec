/*
 * Checks the dictionary form of an object tree in three directions: writing it, reading it into
 * new objects, and putting a snapshot back into the live ones. Writing sorts the children by start
 * and leaves transient keys out, while the live list stays as it is. Reading resolves legacy
 * names, fills in missing initial values and otherwise takes stored values as they are. Restoring
 * matches the stored children to the live ones by id and keeps the objects, and it refuses without
 * changing anything when the two do not correspond. The restoration tests take their snapshot
 * before the edits, since it is the state they expect back.
 */
#include "ObjectModelTestSupport.h"

#include <TesselCore/ObjectModel/Alias.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/TOLegacyNames.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/ObjectModel/TesselObjectKinds.h>
#include <TesselCore/TCIdentifier.h>

#include <gtest/gtest.h>

using namespace ObjectModelTest;

namespace {

// Gives the order in which the children were written, to be set against the live order from the
// helper below.
QStringList namesInForm(const TCDictionary &form)
{
    QStringList names;
    // Held in a variable so that the array outlives the loop's range expression.
    const TCValue children = form.value("subObjects");
    for (const TCValue &child : children.array())
        names << child.value("name").text();
    return names;
}

// Gives the order of the live list, which writing a form must not change.
QStringList childNames(const TesselObject &object)
{
    QStringList names;
    for (const TesselObjectPtr &child : object.subObjects())
        names << child->description();
    return names;
}

// A fresh object's form has the object's own keys and a children entry even when there are no
// children, so a reader of the form finds an empty array there.
TEST(TesselObjectForm, PlainObjectFormHasTheInitialValues)
{
    TesselObjectPtr object = TesselObject::make();
    const TCDictionary form = object->xmlDictionary();
    EXPECT_EQ(form.keys(), object->allKeys());
    EXPECT_EQ(form.value("type"), TCValue("TesselObject"));
    EXPECT_EQ(form.value("duration"), TCValue(0.0));
    EXPECT_EQ(form.value("start"), TCValue(0));
    EXPECT_EQ(form.value("subObjects"), TCValue(TCArray()));
    EXPECT_TRUE(form.value("date").isDate());
}

// Starts of 3, 1, 2 and 2 are written as 1, 2, 2, 3. The two that tie keep their order in the
// list, two-a before two-b, and the live list stays 3, 1, 2, 2.
TEST(TesselObjectForm, ChildrenAreWrittenStablySortedByStartAndStayInPlace)
{
    TesselObjectPtr sequence = makeSequence(
        0, {makeEvent(3, 1, "three"), makeEvent(1, 1, "one"), makeEvent(2, 1, "two-a"), makeEvent(2, 1, "two-b")});
    // Compared as text, or taken as 0, this start would put the child in the wrong place; it has
    // to sort as the number 3.
    sequence->subObjects()[0]->setValueForKey(TCValue("3"), "start"); // text reads as a real
    const TCDictionary form = sequence->xmlDictionary();
    EXPECT_EQ(namesInForm(form), QStringList({"one", "two-a", "two-b", "three"}));
    EXPECT_EQ(childNames(*sequence), QStringList({"three", "one", "two-a", "two-b"}));
}

TEST(TesselObjectForm, TransientKeysNeverReachTheForm)
{
    TesselObjectPtr sequence = makeSequence(0, {makeEvent(0, 1)});
    sequence->setValueForKey(TCValue("from-a-function"), TCKey(TesselObjectSourceIDKey));
    sequence->subObjects().front()->setValueForKey(TCValue("x"), TCKey(TesselObjectSourceIDKey));
    // A stored value whose key has the name of the form itself is left out too, which also keeps
    // one form from being nested in another.
    sequence->setValueForKey(TCValue(TCDictionary{{"a", TCValue(1)}}), "xmlDictionary");
    const TCDictionary form = sequence->xmlDictionary();
    EXPECT_FALSE(form.contains(u"_sourceID"));
    EXPECT_FALSE(form.contains(u"xmlDictionary"));
    EXPECT_FALSE(form.value("subObjects").value(0).dictionary().contains(u"_sourceID"));
    // The key is left out of the form but not removed from the object.
    EXPECT_TRUE(sequence->hasValueForKey(TesselObjectSourceIDKey));
}

// Covers both ways a cached form could go wrong: a caller's changes getting into it, and a child's
// later change failing to reach the form of its parent.
TEST(TesselObjectForm, TheFormIsASnapshotAndTheCacheFollowsChanges)
{
    TesselObjectPtr child = makeEvent(0, 1, "child");
    TesselObjectPtr sequence = makeSequence(0, {child});
    child->setValueForKey(TCValue(TCArray{"volume"}), "lockedKeys");

    TCDictionary form = sequence->xmlDictionary();
    form.insert("name", TCValue("changed by the caller"));
    // Changes the form at three depths: a value at the top, the list of children, and a list
    // inside a child's form. Copying the outer level alone would let the deeper changes through to
    // the object.
    form.findMutable(u"subObjects")->mutableArray().append(TCValue(TCDictionary()));
    // The reference is taken after the append, which may move the elements of the list.
    TCValue &childForm = form.findMutable(u"subObjects")->mutableArray()[0];
    childForm.mutableDictionary().findMutable(u"lockedKeys")->mutableArray().append(TCValue("pitch"));

    const TCDictionary again = sequence->xmlDictionary();
    EXPECT_EQ(again.value("name"), TCValue("untitled"));
    EXPECT_EQ(again.value("subObjects").array().size(), 1);
    EXPECT_EQ(child->ownLockedKeys(), QStringList({"volume"}));
    EXPECT_EQ(again.value("subObjects").value(0).value("lockedKeys"), TCValue(TCArray{"volume"}));

    // The edit is made on the child while the form is asked of the parent, so the change has to
    // travel upwards.
    child->setValueForKey(TCValue("renamed"), "name");
    EXPECT_EQ(namesInForm(sequence->xmlDictionary()), QStringList({"renamed"}));
}

// Names with a newer equivalent are translated and others come back unchanged. In a form, a
// renamed key is stored under its new name alone, and the two legacy offset keys are dropped.
TEST(TesselObjectForm, LegacyNamesAndTypes)
{
    EXPECT_EQ(TOResolvedLegacyTypeName("PitchCurve"), QStringLiteral("PitchContour"));
    EXPECT_EQ(TOResolvedLegacyTypeName("Alias"), QStringLiteral("Alias"));
    EXPECT_EQ(TOResolvedLegacyKeyName("audioFileName"), QStringLiteral("audioFile"));
    EXPECT_EQ(TOResolvedLegacyKeyName("audioFile"), QStringLiteral("audioFile"));

    const TCDictionary form{{"type", TCValue("AudioFile")}, {"audioFileName", TCValue("drums.wav")},
        {"startOffset", TCValue(2)}, {"volumeOffset", TCValue(1)}, {"name", TCValue("kept")}};
    TesselObjectPtr object = TesselObject::objectFromXMLDictionary(form);
    EXPECT_EQ(object->getType(), QStringLiteral("AudioFile"));
    EXPECT_NE(std::dynamic_pointer_cast<AudioFile>(object), nullptr);
    EXPECT_EQ(object->valueForKey("audioFile"), TCValue("drums.wav"));
    EXPECT_FALSE(object->hasValueForKey("audioFileName"));
    EXPECT_FALSE(object->hasValueForKey("startOffset"));
    EXPECT_FALSE(object->hasValueForKey("volumeOffset"));

    // "PitchCurve" names the contour kind once it exists; until then it reads as a plain object
    // that keeps its resolved type.
    TesselObjectPtr contour = TesselObject::objectFromXMLDictionary({{"type", TCValue("PitchCurve")}});
    // The stored type is the resolved name whether or not the kind is known.
    EXPECT_EQ(contour->valueForKey("type"), TCValue("PitchContour"));
    EXPECT_EQ(contour->getType(),
        TesselObjectKinds::isKnownKind(u"PitchContour") ? QStringLiteral("PitchContour")
                                                        : QStringLiteral("TesselObject"));
}

// What a kind does not interpret has to survive a load and a save, or opening a document would
// lose data.
TEST(TesselObjectForm, LaterKindsReadAsPlainObjectsAndSaveBackUnchanged)
{
    for (const char *type : {"Envelope", "FFT", "NoSuchKind"}) {
        const TCDictionary form{{"id", TCValue("5E1B9E0C-3F5C-4D2E-9A51-6B1C2D3E4F50")}, {"type", TCValue(type)},
            {"name", TCValue("spectrum")}, {"date", TCValue(TCDate{1000})}, {"fftSize", TCValue(2048)},
            {"nonStandardReadIn", TCValue(true)}, {"windowType", TCValue("Hann")}, {"subObjects", TCValue(TCArray())}};
        TesselObjectPtr object = TesselObject::objectFromXMLDictionary(form);
        // The fallback is checked just for names without a registered kind; the round trip below
        // is required of all three.
        if (!TesselObjectKinds::isKnownKind(QString::fromUtf8(type))) {
            EXPECT_EQ(object->getType(), QStringLiteral("TesselObject"));
        }
        const TCDictionary saved = object->xmlDictionary();
        // Goes through the form's entries, so the saved form may hold further keys, such as
        // initial values that the form lacked.
        for (const TCDictionaryEntry &entry : form)
            EXPECT_EQ(saved.value(entry.key.view()), entry.value) << type << " " << entry.key.string().toStdString();
    }
    // A "type" that is no text is stored as it is and the kind falls back to a plain object.
    TesselObjectPtr odd = TesselObject::objectFromXMLDictionary({{"type", TCValue(7)}});
    EXPECT_EQ(odd->getType(), QStringLiteral("TesselObject"));
    EXPECT_EQ(odd->valueForKey("type"), TCValue(7));
}

// The legacy direction becomes a sign: 0 gives -1 and 1 gives 1, but two equal frequencies give 0.
// A direction already stored under the newer key wins, and a text is not converted.
TEST(TesselObjectForm, LegacyGlissandoDirection)
{
    struct Case
    {
        TCDictionary form;
        // Null means that the newer key is not to be set.
        TCValue glissDir;
    };
    const Case cases[] = {
        {{{"glissandoDirection", TCValue(0)}, {"frequency", TCValue(440)}, {"frequencyB", TCValue(660)}}, TCValue(-1)},
        {{{"glissandoDirection", TCValue(1)}, {"frequency", TCValue(440)}, {"frequencyB", TCValue(660)}}, TCValue(1)},
        {{{"glissandoDirection", TCValue(0.0)}, {"frequency", TCValue(440)}, {"frequencyB", TCValue(440.0)}},
            TCValue(0)},
        {{{"glissandoDirection", TCValue(1)}, {"glissDir", TCValue(-1)}}, TCValue(-1)},
        {{{"glissandoDirection", TCValue("1")}}, TCValue()},
    };
    for (const Case &c : cases) {
        TesselObjectPtr object = TesselObject::objectFromXMLDictionary(c.form);
        EXPECT_EQ(object->valueForKey("glissDir"), c.glissDir);
        // The legacy key is kept beside the newer one, unlike the renamed audio file key.
        EXPECT_EQ(object->valueForKey("glissandoDirection"), c.form.value("glissandoDirection"));
    }
}

// The form holds values that the setters might adjust: a negative start, a duration that fits no
// child, a frequency without a pitch. Reading stores them untouched. Of the four entries in the
// children list the text and the number are skipped, so two children remain and two are announced.
TEST(TesselObjectForm, ReadingKeepsStoredValuesSkipsNonDictionariesAndNotifiesPerChild)
{
    const QString id = TCMakeIdentifier();
    const TCDictionary form{{"id", TCValue(id)}, {"duration", TCValue(99)}, {"start", TCValue(-4)},
        {"frequency", TCValue(440)}, {"opacity", TCValue(500)},
        {"subObjects",
            TCValue(TCArray{TCValue(TCDictionary{{"name", TCValue("first")}}), TCValue("not a child"), TCValue(3),
                TCValue(TCDictionary{{"name", TCValue("second")}, {"type", TCValue("Alias")}})})}};
    NotificationRecorder recorder;
    TesselObjectPtr object = TesselObject::objectFromXMLDictionary(form);
    EXPECT_EQ(object->uuid(), id);
    EXPECT_EQ(object->valueForKey("duration"), TCValue(99)); // not recomputed
    EXPECT_EQ(object->valueForKey("start"), TCValue(-4)); // not clamped
    EXPECT_EQ(object->valueForKey("opacity"), TCValue(500));
    EXPECT_FALSE(object->hasValueForKey("pitch")); // not coupled
    // The form has no name, so the initial one is filled in.
    EXPECT_EQ(object->valueForKey("name"), TCValue("untitled"));
    EXPECT_EQ(childNames(*object), QStringList({"first", "second"}));
    EXPECT_EQ(object->subObjects()[1]->getType(), QStringLiteral("Alias"));
    // The first child's form is just a name; its identifier and date are made during the reading.
    EXPECT_TRUE(TCIsIdentifier(object->subObjects()[0]->uuid()));
    EXPECT_TRUE(object->subObjects()[0]->valueForKey("date").isDate());
    EXPECT_EQ(object->subObjects()[0]->superObject(), object);
    EXPECT_EQ(recorder.changedKeys(), QStringList());
    EXPECT_EQ(recorder.addedChildren(), object->subObjects());
    EXPECT_EQ(object->valueRevision(), 0u);
}

// Besides structural equality, the identifier, the date and the list of keys are checked on their
// own, so that the copy stands for the same object and not just a similar one.
TEST(TesselObjectForm, FormRoundTripIsStructurallyEqual)
{
    TesselObjectPtr sequence = makeSequence(2, {makeEvent(0.5, 1, "note")});
    sequence->subObjects().front()->setValueForKey(TCValue(440), "frequency");
    sequence->setValueForKey(TCValue("theme"), "name");
    TesselObjectPtr back = TesselObject::objectFromXMLDictionary(sequence->xmlDictionary());
    EXPECT_TRUE(back->isStructurallyEqualTo(sequence.get()));
    EXPECT_EQ(back->uuid(), sequence->uuid());
    EXPECT_EQ(back->valueForKey("date"), sequence->valueForKey("date"));
    EXPECT_EQ(back->allKeys(), sequence->allKeys());
}

// -------------------------------------------------------------------------------------------------
// In-place restoration

struct RestorableTree
{
    // Members are initialised in the order of their declaration, so inner has to stand before c,
    // and the sequence that holds a, b and c has to come last.
    TesselObjectPtr a = makeEvent(0, 1, "a");
    TesselObjectPtr b = makeEvent(1, 1, "b");
    TesselObjectPtr inner = makeEvent(0, 0.5, "inner");
    TesselObjectPtr c = makeSequence(2, {inner});
    TesselObjectPtr sequence = makeSequence(0, {a, b, c});
};

// The edits touch each thing that a restoration has to undo: changed, added and removed values, a
// grandchild and the order. The objects held by the tree must be the very ones found in the list
// afterwards.
TEST(TesselObjectForm, RestoringInPlaceKeepsTheObjectsAndPutsValuesAndOrderBack)
{
    RestorableTree tree;
    tree.c->setValueForKey(TCValue("c"), "name");
    const TCDictionary snapshot = tree.sequence->xmlDictionary();
    // Edits since the snapshot: values, a gained key, a removed key, a grandchild, the order.
    tree.a->setValueForKey(TCValue(5), "start");
    tree.b->setValueForKey(TCValue(-12), "volume");
    tree.b->setValueForKey(TCValue(1), "gained");
    tree.a->removeObjectForKey("name");
    tree.inner->setValueForKey(TCValue("edited"), "name");
    tree.sequence->moveSubObject(tree.c, 0);
    // Read after the edits, so that the differences below are due to the restoration alone.
    const auto bRevision = tree.b->valueRevision();
    const auto innerRevision = tree.inner->valueRevision();
    const auto sequenceSubtree = tree.sequence->subtreeRevision();

    // Created after the edits, so the empty list below means that the restoration itself announced
    // nothing.
    NotificationRecorder recorder;
    ASSERT_TRUE(tree.sequence->canRestoreChildrenInPlaceFrom(snapshot));
    ASSERT_TRUE(tree.sequence->restoreChildrenInPlaceFromXMLDictionary(snapshot));

    EXPECT_TRUE(recorder.entries().empty());
    EXPECT_EQ(tree.sequence->subObjects(), (TesselObjectList{tree.a, tree.b, tree.c}));
    EXPECT_EQ(tree.a->valueForKey("start"), TCValue(0.0));
    EXPECT_EQ(tree.a->valueForKey("name"), TCValue("a"));
    EXPECT_EQ(tree.b->valueForKey("volume"), TCValue(0));
    EXPECT_FALSE(tree.b->hasValueForKey("gained"));
    EXPECT_EQ(tree.inner->valueForKey("name"), TCValue("inner"));
    // Two keys of b go back, the volume and the gained one, yet its revision rises by one: the
    // count is per restored object and not per key.
    EXPECT_EQ(tree.b->valueRevision(), bRevision + 1);
    EXPECT_EQ(tree.inner->valueRevision(), innerRevision + 1);
    EXPECT_GT(tree.sequence->subtreeRevision(), sequenceSubtree);
    EXPECT_TRUE(TesselObject::objectFromXMLDictionary(snapshot)->isStructurallyEqualTo(tree.sequence.get()));

    // Unchanged children are not touched at all.
    const auto aRevision = tree.a->valueRevision();
    // A second restoration finds nothing that differs, so the revision must stay where it is.
    ASSERT_TRUE(tree.sequence->restoreChildrenInPlaceFromXMLDictionary(snapshot));
    EXPECT_EQ(tree.a->valueRevision(), aRevision);
}

// Moves one child from one index to another, covering a difference at the front, at the back and
// nowhere. In the last case the order is already right and just the values of b go back.
TEST(TesselObjectForm, RestoringInPlacePutsBackAnOrderChangedAnywhereInTheList)
{
    // Where the first child that stands elsewhere is: the children before it are in place.
    const struct
    {
        const char *what;
        std::size_t from;
        std::size_t to;
    } cases[] = {{"first to last", 0, 2}, {"last to first", 2, 0}, {"last to the middle", 2, 1}, {"none moved", 1, 1}};
    for (const auto &c : cases) {
        RestorableTree tree;
        const TCDictionary snapshot = tree.sequence->xmlDictionary();
        tree.b->setValueForKey(TCValue(-6), "volume");
        // The last end moves too: the restore reports the one it puts back.
        tree.b->setValueForKey(TCValue(9), "duration");
        // Copied out of the list, because the move rearranges the list that it came from.
        const TesselObjectPtr moved = tree.sequence->subObjects()[c.from];
        tree.sequence->moveSubObject(moved, c.to);
        // Starting at 1 with a duration of 9, b would end at 10, beyond c. The reported end has to
        // be that of the restored values, where c ends last.
        double latestEnd = 0;
        ASSERT_TRUE(tree.sequence->restoreChildrenInPlaceFromXMLDictionary(snapshot, &latestEnd)) << c.what;
        EXPECT_EQ(tree.sequence->subObjects(), (TesselObjectList{tree.a, tree.b, tree.c})) << c.what;
        EXPECT_EQ(tree.b->valueForKey("volume"), TCValue(0)) << c.what;
        EXPECT_EQ(tree.inner->superObject(), tree.c) << c.what;
        EXPECT_EQ(latestEnd, tree.c->end()) << c.what;
    }
}

TEST(TesselObjectForm, RestoringInPlaceKeepsAnEquivalentValueAsItIsAndWritesOnlyWhatDiffers)
{
    // Each case edits the first child after the snapshot; the restore must put back what differs
    // and leave a value the snapshot holds in another but equivalent form as it stands.
    struct Case
    {
        const char *what;
        std::function<void(TesselObject &)> edit;
        TCValue volumeAfter;
        // Whether the restoration has to write to the child at all, and so whether its revision
        // may rise.
        bool changesValues;
    };
    const Case cases[] = {
        {"nothing edited", [](TesselObject &) {}, TCValue(0), false},
        {"an equivalent value only", [](TesselObject &a) { a.setValueForKey(TCValue(0.0), "volume"); }, TCValue(0.0),
            false},
        {"an equivalent value beside a changed one",
            [](TesselObject &a) {
                a.setValueForKey(TCValue(0.0), "volume");
                a.setValueForKey(TCValue(5), "start");
            },
            TCValue(0.0), true},
        {"a changed value only", [](TesselObject &a) { a.setValueForKey(TCValue(5), "start"); }, TCValue(0), true},
    };
    for (const Case &c : cases) {
        RestorableTree tree;
        // Makes the snapshot hold the integer 0. The edits then store the real 0.0, which is
        // equivalent and must not be replaced.
        tree.a->setValueForKey(TCValue(0), "volume");
        const TCDictionary snapshot = tree.sequence->xmlDictionary();
        c.edit(*tree.a);
        const auto revision = tree.a->valueRevision();
        const auto bRevision = tree.b->valueRevision();
        ASSERT_TRUE(tree.sequence->restoreChildrenInPlaceFromXMLDictionary(snapshot)) << c.what;
        EXPECT_EQ(tree.a->valueForKey("start"), TCValue(0.0)) << c.what;
        const TCValue volume = tree.a->valueForKey("volume");
        EXPECT_EQ(volume, c.volumeAfter) << c.what;
        // Tells the real 0.0 from the integer 0, which the equality check above need not do.
        EXPECT_EQ(volume.isReal(), c.volumeAfter.isReal()) << c.what;
        // In the case with both edits the start goes back and the volume stays 0.0, for a single
        // step of the revision.
        EXPECT_EQ(tree.a->valueRevision(), revision + (c.changesValues ? 1 : 0)) << c.what;
        EXPECT_EQ(tree.b->valueRevision(), bRevision) << c.what;
        EXPECT_EQ(tree.a->allKeys(), TesselObject::objectFromXMLDictionary(snapshot)->subObjects().front()->allKeys())
            << c.what;
    }
}

// Each case breaks the match between the stored and the live children in one way, either in the
// form or in the tree. The restoration has to find this before it writes anything, as a partly
// restored tree would match neither state.
TEST(TesselObjectForm, RestoringInPlaceRefusesAndChangesNothing)
{
    // Takes the snapshot by value and swaps its list of children, so the snapshot itself is not
    // altered.
    auto withEntries = [](TCDictionary form, const TCArray &list) {
        form.insert("subObjects", TCValue(list));
        return form;
    };
    using FormMaker = std::function<TCDictionary(const TCDictionary &snapshot, const TCArray &stored)>;
    using Edit = std::function<void(RestorableTree &)>;
    const FormMaker asTaken = [](const TCDictionary &snapshot, const TCArray &) { return snapshot; };
    const Edit none = [](RestorableTree &) {};
    struct Case
    {
        const char *what;
        FormMaker form;
        Edit edit;
    };
    // The repeated and the unknown id keep the number of entries at three, so comparing counts
    // would not find them. The shared id is written straight into a live child's dictionary, which
    // makes the match by id ambiguous.
    const Case cases[] = {
        {"a child added since", asTaken, [](RestorableTree &t) { t.sequence->addSubObject(makeEvent(9, 1), false); }},
        {"a child removed since", asTaken, [](RestorableTree &t) { t.sequence->removeSubObject(t.b, false); }},
        {"a repeated stored id",
            [&](const TCDictionary &snapshot, const TCArray &stored) {
                return withEntries(snapshot, {stored[0], stored[0], stored[2]});
            },
            none},
        {"an unknown stored id",
            [&](const TCDictionary &snapshot, const TCArray &stored) {
                TCArray list = stored;
                list[1].mutableDictionary().insert("id", TCValue(TCMakeIdentifier()));
                return withEntries(snapshot, list);
            },
            none},
        {"a stored entry without an id",
            [&](const TCDictionary &snapshot, const TCArray &stored) {
                TCArray list = stored;
                list[1].mutableDictionary().remove("id");
                return withEntries(snapshot, list);
            },
            none},
        {"a stored type other than TesselObject",
            [&](const TCDictionary &snapshot, const TCArray &stored) {
                TCArray list = stored;
                list[1].mutableDictionary().insert("type", TCValue("Alias"));
                return withEntries(snapshot, list);
            },
            none},
        {"an entry that is no dictionary",
            [&](const TCDictionary &snapshot, const TCArray &stored) {
                return withEntries(snapshot, {stored[0], TCValue(1), stored[2]});
            },
            none},
        {"a grandchild removed since", asTaken, [](RestorableTree &t) { t.c->removeSubObject(t.inner, false); }},
        {"two live children sharing an id", asTaken,
            [](RestorableTree &t) { t.b->dictionary().insert("id", TCValue(t.a->uuid())); }},
    };
    for (const Case &c : cases) {
        RestorableTree tree;
        const TCDictionary snapshot = tree.sequence->xmlDictionary();
        // The untouched snapshot is accepted first, so the refusal below comes from what the case
        // changed.
        ASSERT_TRUE(tree.sequence->canRestoreChildrenInPlaceFrom(snapshot));
        const TCDictionary form = c.form(snapshot, snapshot.value("subObjects").array());
        tree.a->setValueForKey(TCValue(7), "start"); // an edit that a restoration would undo
        c.edit(tree);
        // Taken after the edits: the refused restoration has to leave this state, not the
        // snapshot's.
        const TCDictionary edited = tree.sequence->xmlDictionary();
        const TesselObjectList order = tree.sequence->subObjects();
        const auto subtree = tree.sequence->subtreeRevision();
        EXPECT_FALSE(tree.sequence->canRestoreChildrenInPlaceFrom(form)) << c.what;
        EXPECT_FALSE(tree.sequence->restoreChildrenInPlaceFromXMLDictionary(form)) << c.what;
        EXPECT_EQ(tree.sequence->subObjects(), order) << c.what;
        EXPECT_EQ(tree.sequence->subtreeRevision(), subtree) << c.what;
        // Compares the whole tree, so a write to a child or grandchild before the refusal would
        // show.
        EXPECT_EQ(TCValue(tree.sequence->xmlDictionary()), TCValue(edited)) << c.what;
        EXPECT_EQ(tree.a->valueForKey("start"), TCValue(7.0)) << c.what;
    }
    // A live child of another kind cannot be restored in place.
    TesselObjectPtr holder = makeSequence(0, {TesselObject::make<Alias>()});
    // The form is the holder's own and nothing was edited, so the kind of the child is the one
    // reason left to refuse.
    EXPECT_FALSE(holder->canRestoreChildrenInPlaceFrom(holder->xmlDictionary()));
}

} // namespace
