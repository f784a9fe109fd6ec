/*
 * Checks how parameters are linked to automation curves, and which object the inspector shows. The
 * fixture builds automations and stores links directly as values on objects, and the tests then
 * ask the pool, the link reader or the inspector about them. They cover which automations and keys
 * are offered, how a stored link is read, what happens to links when their source is deleted, and
 * which links point at a curve that does not exist. Tests that nest or remove objects and then
 * look them up by id rebuild the object index first, since the lookup goes through it.
 */
#include "PoolTestSupport.h"

#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include <TesselCore/LocalizedStandardComparison.h>

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Envelope.h>

#include <QtCore/QLocale>

#include <algorithm>

using namespace PoolTesting;
using DocumentTesting::linkValue;
using DocumentTesting::makeObject;
using TesselTest::PinnedLocale;

namespace {

// The helpers write links and points straight into the objects, without going through the pool, so
// the tests can also store values that are malformed.
class AutomationLinkTest : public PoolTest
{
protected:
    /// Removes every value of a new object but its id.
    static void clearInitialValues(const TesselObjectPtr &object)
    {
        // The id is spared because links and index lookups refer to the object by it.
        for (const QString &key : object->allKeys())
            if (key != u"id")
                object->removeObjectForKey(TCKey(key));
    }
    /// A top-level automation whose points carry `keys` as numbers.
    TesselObjectPtr addAutomation(const QString &id, const std::optional<QString> &name, const QStringList &keys)
    {
        auto automation = TesselObject::make<Automation>();
        automation->adoptIdentity(id);
        // Without a name the value stays unset, and the pool then shows the automation as
        // "untitled".
        if (name)
            automation->setValueForKey(TCValue(*name), TCKey("name"));
        TesselObjectPtr point = makeObject(id + QStringLiteral("-p"));
        // Only the keys given make curves, not the initial values of a new object.
        clearInitialValues(point);
        // A start alone makes no curve: an automation added with an empty key list, such as "none"
        // in the first test, is not offered.
        point->setValueForKey(TCValue(0.0), TCKey("start"));
        for (const QString &key : keys)
            point->setValueForKey(TCValue(1.0), TCKey(key));
        automation->addSubObject(point, false);
        return addRoot(automation);
    }
    // Stores the link under the parameter's key plus a suffix: for "gain" the dictionary goes to
    // "gainAutomationLink". `sourceKey` is the curve read in the source and may differ from `key`.
    static void link(const TesselObjectPtr &object, const QString &key, const QString &sourceID,
        const QString &sourceKey = QStringLiteral("gain"))
    {
        object->setValueForKey(TCValue(linkValue(sourceID, sourceKey)), TCKey(key + QStringLiteral("AutomationLink")));
    }
    // Joins name and id, so that candidates with equal names can still be told apart in the
    // expected order.
    QStringList candidateNames()
    {
        QStringList names;
        for (const AutomationLinkCandidate &c : pool().automationLinkCandidates())
            names << c.name + QStringLiteral("/") + c.id;
        return names;
    }
};

TEST_F(AutomationLinkTest, CandidatesAreTopLevelAutomationsWithKeysSortedByName)
{
    // The order of names depends on the locale, so it is fixed for the whole test.
    const PinnedLocale pinned(QLocale(QLocale::English, QLocale::UnitedStates));
    addAutomation(QStringLiteral("a10"), QStringLiteral("Auto10"), {QStringLiteral("pan")});
    addAutomation(QStringLiteral("a2"), QStringLiteral("auto2"), {QStringLiteral("Vol10"), QStringLiteral("vol2")});
    addAutomation(QStringLiteral("none"), QStringLiteral("Empty"), {});
    // The two unnamed automations sort under "untitled", after "same", and keep their pool order
    // between them.
    addAutomation(QStringLiteral("u1"), std::nullopt, {QStringLiteral("gain")});
    addAutomation(QStringLiteral("u2"), std::nullopt, {QStringLiteral("gain")});
    // Equal names apart from case compare equal and keep their pool order.
    addAutomation(QStringLiteral("b1"), QStringLiteral("same"), {QStringLiteral("gain")});
    addAutomation(QStringLiteral("b2"), QStringLiteral("Same"), {QStringLiteral("gain")});
    // Neither a nested automation nor another kind of object is offered.
    TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("seq"), QStringLiteral("aaa")));
    // The sequence has a usable number too, so its kind is the one reason to leave it out.
    sequence->setValueForKey(TCValue(1.0), TCKey("gain"));
    auto nested = TesselObject::make<Automation>();
    nested->adoptIdentity(QStringLiteral("nested"));
    nested->addSubObject(makeObject(QStringLiteral("np")), false);
    // The nested automation has a real curve, so it is left out for its place in the tree and not
    // for lack of keys.
    nested->subObjects().front()->setValueForKey(TCValue(1.0), TCKey("gain"));
    sequence->addSubObject(nested, false);
    doc.resetObjectIndex();

    // Digits compare as numbers and case is ignored: "auto2" comes before "Auto10", where a plain
    // character comparison would put "Auto10" first.
    EXPECT_EQ(candidateNames(),
        (QStringList{QStringLiteral("auto2/a2"), QStringLiteral("Auto10/a10"), QStringLiteral("same/b1"),
            QStringLiteral("Same/b2"), QStringLiteral("untitled/u1"), QStringLiteral("untitled/u2")}));
    // The keys inside a candidate follow the same order, so "vol2" precedes "Vol10" although it
    // was given second.
    EXPECT_EQ(
        pool().automationLinkCandidates().front().keys, (QStringList{QStringLiteral("vol2"), QStringLiteral("Vol10")}));
}

// A text counts if, apart from spaces and tabs around it, the whole of it is one finite number
// with a decimal point. Line breaks, a comma, a second sign or trailing words rule it out. A flag
// is not a number here, and some keys are refused whatever they hold: start, duration, sampleRate,
// jellyID and those ending in "Link".
TEST_F(AutomationLinkTest, LinkableKeysAreNumbersAndTextsThatReadWholeAsNumbers)
{
    const PinnedLocale pinned(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        // Each case has its own key, since all of them are stored on one event and read back
        // together.
        const char *key;
        TCValue value;
        bool linkable;
    };
    const std::vector<Case> cases{
        {"padded", TCValue(QStringLiteral(" 1.5\t")), true},
        {"signed", TCValue(QStringLiteral("-2e3")), true},
        {"plus", TCValue(QStringLiteral("+.5")), true},
        {"integer", TCValue(qint64(3)), true},
        {"real", TCValue(0.25), true},
        {"auto10", TCValue(1.0), true},
        {"Auto2", TCValue(1.0), true},
        {"lineBreak", TCValue(QStringLiteral("1.5\n")), false},
        {"leadingBreak", TCValue(QStringLiteral("\n1.5")), false},
        {"word", TCValue(QStringLiteral("abc")), false},
        {"trailing", TCValue(QStringLiteral("1.5 x")), false},
        {"blank", TCValue(QStringLiteral(" \t")), false},
        {"infinite", TCValue(QStringLiteral("inf")), false},
        {"twoSigns", TCValue(QStringLiteral("+-1")), false},
        {"comma", TCValue(QStringLiteral("1,5")), false},
        {"flag", TCValue(true), false},
        {"start", TCValue(1.0), false},
        {"duration", TCValue(1.0), false},
        {"sampleRate", TCValue(44100.0), false},
        {"jellyID", TCValue(QStringLiteral("7")), false},
        {"volumeLink", TCValue(1.0), false},
        {"gainAutomationLink", TCValue(1.0), false},
    };
    TesselObjectPtr event = addRoot(makeObject(QStringLiteral("e")));
    // The initial values of a new event could be linkable themselves and would then show up among
    // the expected keys.
    clearInitialValues(event);
    QStringList expected;
    for (const Case &c : cases) {
        event->setValueForKey(c.value, TCKey(c.key));
        if (c.linkable)
            expected << QString::fromLatin1(c.key);
    }
    // The cases are listed by topic, so the expected keys are put into the order that the pool is
    // to return.
    std::sort(expected.begin(), expected.end(), localizedStandardLess);
    const QStringList keys = pool().linkableParameterKeys(QStringLiteral("e"));
    // Joined into one string so that a failure prints both lists readably.
    EXPECT_EQ(keys.join(u',').toStdString(), expected.join(u',').toStdString());
    // The digits of "Auto2" and "auto10" compare as numbers.
    EXPECT_LT(keys.indexOf(QStringLiteral("Auto2")), keys.indexOf(QStringLiteral("auto10")));

    // Envelopes and data files offer no parameters, even with a number under "gain", a key that
    // the pool offers elsewhere. An unknown id gives an empty list as well.
    auto envelope = TesselObject::make<Envelope>();
    envelope->adoptIdentity(QStringLiteral("env"));
    envelope->setValueForKey(TCValue(1.0), TCKey("gain"));
    addRoot(envelope);
    auto data = TesselObject::make<DataFile>();
    data->adoptIdentity(QStringLiteral("data"));
    data->setValueForKey(TCValue(1.0), TCKey("gain"));
    addRoot(data);
    EXPECT_TRUE(pool().linkableParameterKeys(QStringLiteral("env")).isEmpty());
    EXPECT_TRUE(pool().linkableParameterKeys(QStringLiteral("data")).isEmpty());
    EXPECT_TRUE(pool().linkableParameterKeys(QStringLiteral("missing")).isEmpty());
}

// A link is read if the value is a dictionary, the source id is a text that is not empty, the
// source key is a text, and the source is in the document. If one of these fails, there is no link
// at all. Mode and transfer are optional: without a mode the link is additive.
TEST_F(AutomationLinkTest, OwnLinkIsReadInFourSteps)
{
    addAutomation(QStringLiteral("auto"), QStringLiteral("Curve"), {QStringLiteral("gain")});
    addRoot(makeObject(QStringLiteral("plain")));
    TesselObjectPtr parent = addRoot(makeObject(QStringLiteral("parent")));
    TesselObjectPtr event = child(parent, QStringLiteral("event"));
    doc.resetObjectIndex();
    struct Case
    {
        const char *what;
        TCValue stored;
        // None means that the stored value must not be read as a link; `mode` and `transfer` are
        // then not compared.
        std::optional<QString> sourceID;
        AutomationLinkMode mode;
        std::optional<QString> transfer;
    };
    auto dict = [](std::initializer_list<std::pair<const char *, TCValue>> entries) {
        TCDictionary d;
        for (const auto &[key, value] : entries)
            d.insert(TCKey(key), value);
        return TCValue(d);
    };
    const TCValue autoID(QStringLiteral("auto"));
    const TCValue gain(QStringLiteral("gain"));
    // The source may be any object in the document, not just an automation: "plain" is accepted.
    // The mode text must match exactly, so "Replacing" with a capital falls back to additive
    // instead of spoiling the link.
    const std::vector<Case> cases{
        {"not a dictionary", TCValue(QStringLiteral("auto")), std::nullopt, AutomationLinkMode::additive, {}},
        {"empty source", dict({{"sourceID", TCValue(QString())}, {"sourceKey", gain}}), std::nullopt,
            AutomationLinkMode::additive, {}},
        {"source key not text", dict({{"sourceID", autoID}, {"sourceKey", TCValue(1.0)}}), std::nullopt,
            AutomationLinkMode::additive, {}},
        {"source not in the document", dict({{"sourceID", TCValue(QStringLiteral("gone"))}, {"sourceKey", gain}}),
            std::nullopt, AutomationLinkMode::additive, {}},
        {"any kind of source", dict({{"sourceID", TCValue(QStringLiteral("plain"))}, {"sourceKey", gain}}),
            QStringLiteral("plain"), AutomationLinkMode::additive, {}},
        {"replacing with transfer",
            dict({{"sourceID", autoID}, {"sourceKey", gain}, {"mode", TCValue(QStringLiteral("replacing"))},
                {"transfer", TCValue(QStringLiteral("x*2"))}}),
            QStringLiteral("auto"), AutomationLinkMode::replacing, QStringLiteral("x*2")},
        {"other mode text",
            dict({{"sourceID", autoID}, {"sourceKey", gain}, {"mode", TCValue(QStringLiteral("Replacing"))}}),
            QStringLiteral("auto"), AutomationLinkMode::additive, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same key, so no earlier link is left to be found.
        event->setValueForKey(c.stored, TCKey("gainAutomationLink"));
        const std::optional<ParameterLink> found = doc.links().automationLink(*event, QStringLiteral("gain"));
        // Both sides must agree before going on, because the expected id is dereferenced below
        // once a link was found.
        ASSERT_EQ(found.has_value(), c.sourceID.has_value());
        EXPECT_EQ(pool().poolLinkedAutomationID(QStringLiteral("event"), QStringLiteral("gain")), c.sourceID);
        if (!found)
            continue;
        EXPECT_EQ(found->sourceID, *c.sourceID);
        EXPECT_EQ(found->sourceKey, QStringLiteral("gain"));
        EXPECT_EQ(found->mode, c.mode);
        EXPECT_EQ(found->transfer, c.transfer);
    }
    // The own link only: a parent's link is not inherited here.
    event->removeObjectForKey(TCKey("gainAutomationLink"));
    // The event itself now has no link. The plain lookup therefore finds nothing, while the
    // nearest lookup goes up to the parent and finds this one.
    link(parent, QStringLiteral("gain"), QStringLiteral("auto"));
    EXPECT_FALSE(doc.links().automationLink(*event, QStringLiteral("gain")));
    EXPECT_TRUE(doc.links().nearestAutomationLink(*event, QStringLiteral("gain")));
    EXPECT_FALSE(pool().poolLinkedAutomationID(QStringLiteral("missing"), QStringLiteral("gain")));
}

// Follows links through a deletion: counting those that point into the subtree, clearing them with
// a record of each, and putting them back from the records.
TEST_F(AutomationLinkTest, LinksIntoADeletedSubtreeAreCountedClearedAndRestored)
{
    TesselObjectPtr automation
        = addAutomation(QStringLiteral("auto"), QStringLiteral("Curve"), {QStringLiteral("gain")});
    TesselObjectPtr point = automation->subObjects().front();
    TesselObjectPtr a = addRoot(makeObject(QStringLiteral("a"), QStringLiteral("A")));
    TesselObjectPtr b = addRoot(makeObject(QStringLiteral("b"), QStringLiteral("B")));
    TesselObjectPtr bChild = child(b, QStringLiteral("b1"));
    doc.resetObjectIndex();
    link(a, QStringLiteral("gain"), QStringLiteral("auto"));
    // Aimed at a point inside the automation, not at the automation itself; it must be counted
    // when only "auto" is named.
    link(a, QStringLiteral("pan"), point->uuid());
    link(bChild, QStringLiteral("gain"), QStringLiteral("auto"), QStringLiteral("absolute:start"));
    // Held inside the subtree: leaves and comes back with it.
    link(point, QStringLiteral("gain"), QStringLiteral("auto"));
    // Malformed values are never counted.
    b->setValueForKey(TCValue(QStringLiteral("auto")), TCKey("gainAutomationLink"));
    // A proper link whose source id is then replaced by a number, so just that one field is wrong.
    TCDictionary numericSource = linkValue(QStringLiteral("x"), QStringLiteral("gain"));
    numericSource.insert(TCKey("sourceID"), TCValue(1.0));
    b->setValueForKey(TCValue(numericSource), TCKey("panAutomationLink"));

    // Three links come from outside: gain and pan on "a", and gain on "b1". The unknown id adds
    // nothing.
    EXPECT_EQ(pool().automationLinkCount({QStringLiteral("auto"), QStringLiteral("missing")}), 3);
    EXPECT_EQ(pool().automationLinkCount({QStringLiteral("missing")}), 0);
    // "a" holds links but is the source of none, and the count goes by source.
    EXPECT_EQ(pool().automationLinkCount({QStringLiteral("a")}), 0);

    // Clearing takes the ids of the whole subtree, here "auto" and its point "auto-p"; counting
    // above found the descendants from the root id.
    const QSet<QString> ids = TesselDocument::idsInSubtree(*automation);
    const int refreshesBefore = int(doc.editRevision);
    const QList<ClearedAutomationLink> cleared = pool().clearAutomationLinks(ids);
    ASSERT_EQ(cleared.size(), 3);
    EXPECT_GT(doc.editRevision, refreshesBefore);
    // Each record names the holder and keeps the removed dictionary, which is what the restore
    // needs.
    for (const ClearedAutomationLink &record : cleared) {
        EXPECT_TRUE(record.objectID == u"a" || record.objectID == u"b1") << record.objectID.toStdString();
        EXPECT_EQ(record.dict.value(u"sourceKey").isText(), true);
    }
    EXPECT_FALSE(a->hasValueForKey(u"gainAutomationLink"));
    EXPECT_FALSE(a->hasValueForKey(u"panAutomationLink"));
    EXPECT_FALSE(bChild->hasValueForKey(u"gainAutomationLink"));
    // The point's own link stays, since holder and source are deleted and brought back together.
    EXPECT_TRUE(point->hasValueForKey(u"gainAutomationLink"));
    // The malformed value is not a link to the automation and is left as it was.
    EXPECT_TRUE(b->hasValueForKey(u"gainAutomationLink"));
    EXPECT_EQ(pool().automationLinkCount({QStringLiteral("auto")}), 0);

    // Nothing to clear: nothing happens, not even a refresh.
    const qint64 revision = doc.editRevision;
    EXPECT_TRUE(pool().clearAutomationLinks(ids).isEmpty());
    EXPECT_EQ(doc.editRevision, revision);

    // One holder is gone at restore time: its record is skipped.
    b->removeSubObject(bChild, false);
    doc.resetObjectIndex();
    pool().restoreClearedAutomationLinks(cleared);
    EXPECT_EQ(
        a->valueForKey(u"gainAutomationLink"), TCValue(linkValue(QStringLiteral("auto"), QStringLiteral("gain"))));
    EXPECT_EQ(a->valueForKey(u"panAutomationLink"), TCValue(linkValue(point->uuid(), QStringLiteral("gain"))));
    EXPECT_FALSE(bChild->hasValueForKey(u"gainAutomationLink"));
    // Of the three links cleared, the two on "a" are back and the one on the removed child is not.
    EXPECT_EQ(pool().automationLinkCount({QStringLiteral("auto")}), 2);
}

// A link is dead when its source exists but has no curve for the source key. "auto" has only
// "gain", so links to its "pan" and "cutoff" are dead.
TEST_F(AutomationLinkTest, DeadLinksAreNamedByTheLinkedObjectAndKey)
{
    addAutomation(QStringLiteral("auto"), QStringLiteral("Curve"), {QStringLiteral("gain")});
    TesselObjectPtr named = addRoot(makeObject(QStringLiteral("n"), QStringLiteral("Voice")));
    TesselObjectPtr twin = addRoot(makeObject(QStringLiteral("t"), QStringLiteral("Voice")));
    TesselObjectPtr unnamed = addRoot(makeObject(QStringLiteral("u")));
    link(named, QStringLiteral("pan"), QStringLiteral("auto"), QStringLiteral("pan"));
    // Same name and same key as the link before: the result is a set of labels, so the two make
    // one entry.
    link(twin, QStringLiteral("pan"), QStringLiteral("auto"), QStringLiteral("pan"));
    link(named, QStringLiteral("gain"), QStringLiteral("auto"), QStringLiteral("gain"));
    link(unnamed, QStringLiteral("cutoff"), QStringLiteral("auto"), QStringLiteral("cutoff"));
    // A source key with the "absolute:" prefix is not reported here; the automation does have a
    // gain curve.
    link(unnamed, QStringLiteral("gain"), QStringLiteral("auto"), QStringLiteral("absolute:gain"));
    // The source is not in the document at all, and such a link is not listed as dead.
    link(unnamed, QStringLiteral("pan"), QStringLiteral("gone"), QStringLiteral("pan"));

    EXPECT_EQ(pool().deadAutomationLinks(),
        (QSet<QString>{QStringLiteral("Voice \u00B7 pan"), QStringLiteral("untitled \u00B7 cutoff")}));
}

// Once the index is built, links set on its objects and holders added under them count, and a
// holder that left the tree no longer does.
TEST_F(AutomationLinkTest, DeadLinksFollowHoldersChangedAfterTheIndexWasBuilt)
{
    addAutomation(QStringLiteral("auto"), QStringLiteral("Curve"), {QStringLiteral("gain")});
    TesselObjectPtr voice = addRoot(makeObject(QStringLiteral("v"), QStringLiteral("Voice")));
    TesselObjectPtr quiet = addRoot(makeObject(QStringLiteral("q"), QStringLiteral("Quiet")));
    link(quiet, QStringLiteral("gain"), QStringLiteral("auto"), QStringLiteral("gain"));
    // All links are alive at this point, and this first call is made before the changes below.
    ASSERT_TRUE(pool().deadAutomationLinks().isEmpty());

    link(voice, QStringLiteral("pan"), QStringLiteral("auto"), QStringLiteral("pan"));
    TesselObjectPtr added = makeObject(QStringLiteral("c"), QStringLiteral("Added"));
    // The link is set while the object is still outside the tree, so it must be noticed when the
    // object is added.
    link(added, QStringLiteral("cutoff"), QStringLiteral("auto"), QStringLiteral("cutoff"));
    voice->addSubObject(added, false);
    // The parameter stays "gain" but now asks for a "width" curve that does not exist. The label
    // names the holder's key, so it reads "gain" and not "width".
    link(quiet, QStringLiteral("gain"), QStringLiteral("auto"), QStringLiteral("width"));
    EXPECT_EQ(pool().deadAutomationLinks(),
        (QSet<QString>{QStringLiteral("Voice \u00B7 pan"), QStringLiteral("Added \u00B7 cutoff"),
            QStringLiteral("Quiet \u00B7 gain")}));

    // Both objects stay alive through the local pointers, so their dead links vanish from the
    // result only because they left the tree.
    voice->removeSubObject(added, false);
    std::erase(top(), quiet);
    doc.resetObjectIndex();
    EXPECT_EQ(pool().deadAutomationLinks(), (QSet<QString>{QStringLiteral("Voice \u00B7 pan")}));
}

// The order of precedence is: the selection in the strips, then the selection in the pool, then
// the object of the active strip's active layer. Several events selected at once mean that nothing
// is inspected.
TEST_F(AutomationLinkTest, InspectedObjectFollowsTheThreeCaseRule)
{
    TesselObjectPtr root = addRoot(makeObject(QStringLiteral("root")));
    TesselObjectPtr middle = child(root, QStringLiteral("middle"));
    TesselObjectPtr leaf = child(middle, QStringLiteral("leaf"));
    // Compared by address: the walk must end at the very same object, and a root is its own top
    // level.
    EXPECT_EQ(&DocumentInspector::topLevelRoot(*leaf), root.get());
    EXPECT_EQ(&DocumentInspector::topLevelRoot(*root), root.get());

    Strip strip;
    strip.id = QStringLiteral("s");
    StripLayer layer;
    layer.id = QStringLiteral("l");
    // This id, like the selected ids below, belongs to no object added here; the test is about
    // which id is chosen.
    layer.objectID = QStringLiteral("layerObject");
    strip.layers.append(layer);
    strip.activeLayerID = QStringLiteral("l");
    doc.strips().setStrips({strip});
    doc.strips().setActiveStripID(QStringLiteral("s"));

    DocumentInspector &inspector = doc.inspector();
    EXPECT_EQ(inspector.inspectedID(), QStringLiteral("layerObject"));
    pool().setSelectedTreeNodeIDs({QStringLiteral("poolObject")});
    EXPECT_EQ(inspector.inspectedID(), QStringLiteral("poolObject"));
    doc.strips().setSelection({QStringLiteral("event")});
    EXPECT_EQ(inspector.inspectedID(), QStringLiteral("event"));
    // With two events selected the result is empty, even though the pool selection is still set:
    // there is no fall back to it.
    doc.strips().setSelection({QStringLiteral("event"), QStringLiteral("other")});
    EXPECT_EQ(inspector.inspectedID(), std::nullopt);
    // With both selections and the active strip cleared, no source for an id is left.
    doc.strips().setSelection({});
    pool().setSelectedTreeNodeIDs({});
    doc.strips().setActiveStripID(std::nullopt);
    EXPECT_EQ(inspector.inspectedID(), std::nullopt);
}

} // namespace
