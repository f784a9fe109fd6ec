/*
 * Checks the rules for linking one parameter of an object to another: which links are refused and
 * with what notice, what is written when one is accepted, and how clearing and undo behave. Most
 * tests go through the fixture's set, which calls ParameterLinkWriting directly and so records no
 * undo step by itself. An accepted link is stored under the target key plus "Link", the target
 * takes its value at once, and the pair is entered in the dependents graph. The last tests cover
 * reading stored links, the rules on which keys may be targets or sources, and the notice for
 * locked objects.
 */
#include "../Pool/AliasTestSupport.h"
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/ParameterLinkWriting.h"

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace AliasTesting;

namespace {

// Builds a link whose source lies on the given object itself, the form that set accepts. Without a
// transfer the link carries none.
ParameterLink selfLink(
    const TesselObjectPtr &object, const QString &sourceKey, std::optional<QString> transfer = std::nullopt)
{
    return ParameterLink{object->uuid(), sourceKey, std::move(transfer), AutomationLinkMode::additive};
}

// One root event with id "E" and name "tessel3"; the id appears in links and the name in notices.
// Its volume of -6.0 and pan of 0.5 differ, so a value copied by a link can be told from the old
// one.
class ParameterLinkTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        event = addRoot(makeObject(QStringLiteral("E"), QStringLiteral("tessel3")));
        event->setValueForKey(TCValue(-6.0), TCKey("volume"));
        event->setValueForKey(TCValue(0.5), TCKey("pan"));
    }
    // Returns whether the link was accepted; an empty link clears the one stored for the key. The
    // outcome is not asserted here, since many tests expect a refusal.
    bool set(const QString &key, const std::optional<ParameterLink> &link)
    {
        return ParameterLinkWriting::setParameterLink(doc, *event, key, link);
    }
    void clearNotice() { doc.notices().setFunctionNotice(std::nullopt); }

    TesselObjectPtr event;
};

// Each case must fail with its exact message and leave the whole object as it was, not just the
// key concerned.
TEST_F(ParameterLinkTest, RefusalsNameTheKeyAndChangeNothing)
{
    struct Case
    {
        const char *what;
        QString key;
        QString sourceID;
        QString sourceKey;
        // A key to link to pan before the attempt, or empty where the case needs no earlier link.
        QString otherLinkedKey;
        QString message;
    };
    const QList<Case> cases{
        {"another object", "volume", "OTHER", "pitch", {},
            "Can't link \"volume\" \u2014 only a link to another parameter on the SAME object is allowed; link to an "
            "Automation object instead."},
        {"the key itself", "volume", "E", "volume", {}, "Can't link \"volume\" to itself."},
        {"two frequency keys", "pitch", "E", "frequency", {},
            "Can't link \"pitch\" to \"frequency\" \u2014 frequency/pitch/cent/pitchF already share one underlying "
            "value; no link needed between them."},
        {"a second frequency key", "pitch", "E", "volume", "cent",
            "\"pitch\" can't be linked \u2014 frequency/pitch/cent/pitchF share one underlying value; another one is "
            "already linked on this object."},
        {"its own absolute form", "start", "E", "absolute:start", {},
            "Can't link \"start\" \u2014 that would create a cycle."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one event, so links on these two family keys are taken off first.
        // Otherwise the "cent" link made for one case could cause the family refusal in the next.
        for (const QString &key : {QStringLiteral("cent"), QStringLiteral("pitch")})
            ParameterLinkWriting::restoreParameterLink(doc, *event, key, std::nullopt);
        if (!c.otherLinkedKey.isEmpty()) {
            ASSERT_TRUE(set(c.otherLinkedKey, selfLink(event, QStringLiteral("pan"))));
        }
        clearNotice();
        // Held by value and compared as a whole, so a link key or a target value written before
        // the refusal would show up.
        const TCDictionary before = event->dictionary();
        EXPECT_FALSE(set(c.key, ParameterLink{c.sourceID, c.sourceKey, std::nullopt, AutomationLinkMode::additive}));
        EXPECT_EQ(notice(), std::optional<QString>(c.message));
        EXPECT_EQ(event->dictionary(), before);
    }
    // Linking "volume" while "cent" is linked is fine: only family keys exclude each other.
    EXPECT_TRUE(set(QStringLiteral("volume"), selfLink(event, QStringLiteral("pitch"))));
}

// A lock on one key and a lock on the whole object both refuse the link, with different notices:
// the first mentions the key, the second names the object.
TEST_F(ParameterLinkTest, LockedObjectsAndKeysAreRefusedWithTheirNotices)
{
    DocumentPool::storeLockedKeys({QStringLiteral("volume")}, *event);
    EXPECT_FALSE(set(QStringLiteral("volume"), selfLink(event, QStringLiteral("pan"))));
    EXPECT_FALSE(event->hasValueForKey(u"volumeLink"));
    ASSERT_TRUE(notice());
    EXPECT_TRUE(notice()->contains(u"volume")) << notice()->toStdString();

    event->setValueForKey(TCValue(true), TCKey("locked"));
    // The second entry is an empty link: taking a link off a locked object is refused just like
    // setting one.
    for (const std::optional<ParameterLink> &link :
        {std::optional<ParameterLink>(selfLink(event, QStringLiteral("pan"))), std::optional<ParameterLink>()}) {
        clearNotice();
        EXPECT_FALSE(set(QStringLiteral("pitch"), link));
        EXPECT_EQ(notice(), std::optional<QString>(QStringLiteral("\"tessel3\" is locked.")));
    }
}

// The walk behind a source is bounded. A chain too long to follow is refused with the cycle
// message even though it never closes.
TEST_F(ParameterLinkTest, ChainsOf999AreAcceptedAnd1000AreACycle)
{
    // k0 <- k1 <- ... : linking "target" to k0 walks every link behind k0.
    const auto chainKey = [](int i) { return QStringLiteral("k") + QString::number(i); };
    for (int i = 0; i <= 1000; ++i)
        event->setValueForKey(TCValue(double(i)), TCKey(chainKey(i)));
    // Makes 999 links, from k0 <- k1 up to k998 <- k999. Going upwards, each new source has no
    // link of its own yet, so building the chain never comes near the limit.
    for (int i = 0; i < 999; ++i)
        ASSERT_TRUE(set(chainKey(i), selfLink(event, chainKey(i + 1))));
    EXPECT_TRUE(set(QStringLiteral("target"), selfLink(event, chainKey(0)))) << "999 links behind the source";
    // The 1000th link goes on the far end. Its own source, k1000, has nothing behind it, so this
    // is accepted, and the next link to k0 then has 1000 links to walk.
    ASSERT_TRUE(set(chainKey(999), selfLink(event, chainKey(1000))));
    EXPECT_FALSE(set(QStringLiteral("other"), selfLink(event, chainKey(0)))) << "1000 links behind the source";
    EXPECT_EQ(
        notice(), std::optional<QString>(QStringLiteral("Can't link \"other\" \u2014 that would create a cycle.")));
}

// The walk goes from the proposed source through the links behind it and refuses when it arrives
// at the target, however many steps away.
TEST_F(ParameterLinkTest, CycleWalkFollowsBaseKeys)
{
    event->setValueForKey(TCValue(1.0), TCKey("a"));
    ASSERT_TRUE(set(QStringLiteral("b"), selfLink(event, QStringLiteral("a"))));
    ASSERT_TRUE(set(QStringLiteral("c"), selfLink(event, QStringLiteral("b"))));
    EXPECT_FALSE(set(QStringLiteral("a"), selfLink(event, QStringLiteral("c")))) << "A -> B -> C, then A <- C";
    // "pan" <- "volume" exists: "volume" <- "absolute:pan" would ping-pong.
    ASSERT_TRUE(set(QStringLiteral("pan"), selfLink(event, QStringLiteral("volume"))));
    // The prefix "absolute:" is set aside for the walk: the source counts as pan, pan reads
    // volume, and the loop is closed.
    EXPECT_FALSE(set(QStringLiteral("volume"), selfLink(event, QStringLiteral("absolute:pan"))));
    EXPECT_FALSE(event->hasValueForKey(u"volumeLink"));
}

// Setting a link writes the target's value before returning, raises each revision by exactly one
// and leaves the index and the selection alone. Clearing removes the link but not the value it
// wrote.
TEST_F(ParameterLinkTest, SettingWritesTheValueAtOnceAndClearingKeepsIt)
{
    // Builds the index first; without that, finding it built further down would say nothing about
    // whether linking keeps it.
    doc.objectIndex();
    const qint64 revision = pool().poolTreeRevision;
    const qint64 edits = doc.editRevision;
    ASSERT_TRUE(set(QStringLiteral("pan"), selfLink(event, QStringLiteral("volume"), QStringLiteral("x"))));
    EXPECT_EQ(event->valueForKey(u"pan"), TCValue(-6.0)) << "before the call returns";
    EXPECT_EQ(event->valueForKey(u"panLink").value(u"transfer"), TCValue(QStringLiteral("x"))) << "x is kept";
    EXPECT_EQ(pool().poolTreeRevision, revision + 1);
    EXPECT_EQ(doc.editRevision, edits + 1);
    EXPECT_TRUE(doc.isObjectIndexBuilt()) << "a link moves no object";
    EXPECT_TRUE(doc.strips().selection().isEmpty());
    // The link was set outside step and recordingLinkUndo, so there is nothing to undo.
    EXPECT_FALSE(undo.canUndo());

    ASSERT_TRUE(set(QStringLiteral("pan"), selfLink(event, QStringLiteral("volume"), QString())));
    EXPECT_FALSE(event->valueForKey(u"panLink").dictionary().contains(u"transfer")) << "an empty transfer is dropped";
    EXPECT_TRUE(set(QStringLiteral("pan"), std::nullopt));
    EXPECT_FALSE(event->hasValueForKey(u"panLink"));
    // Still -6.0, the value taken from volume, and not the 0.5 that pan held before it was linked.
    EXPECT_EQ(event->valueForKey(u"pan"), TCValue(-6.0));
    EXPECT_TRUE(doc.links().parameterLinkDependents.value({QStringLiteral("E"), QStringLiteral("volume")}).isEmpty())
        << "unhooked; the emptied set stays";
    EXPECT_TRUE(doc.links().parameterLinkDependents.contains({QStringLiteral("E"), QStringLiteral("volume")}));
    const qint64 afterClear = pool().poolTreeRevision;
    EXPECT_TRUE(set(QStringLiteral("never"), std::nullopt)) << "clearing no link still succeeds";
    EXPECT_EQ(pool().poolTreeRevision, afterClear + 1) << "and runs the bookkeeping";
}

// A new link to another object is refused, as the first case above shows, yet one already stored
// must survive being removed and undone. Undo therefore has to put it back without running that
// check.
TEST_F(ParameterLinkTest, AStoredLinkToAnotherObjectComesBackUnchangedOnUndo)
{
    const TesselObjectPtr source = addRoot(makeObject(QStringLiteral("SRC")));
    source->setValueForKey(TCValue(2.0), TCKey("pitch"));
    // Written as a plain value, because set would refuse a source on another object.
    event->setValueForKey(TCValue(linkValue(QStringLiteral("SRC"), QStringLiteral("pitch"))), TCKey("volumeLink"));
    // The direct write did not go through the link code, so the dependents graph is rebuilt from
    // what the objects hold.
    doc.links().rebuildParameterLinkDependencyGraph();
    step([&] {
        doc.links().recordingLinkUndo(QStringLiteral("Unlink volume"), QStringLiteral("volume"), {event},
            [&] { EXPECT_TRUE(set(QStringLiteral("volume"), std::nullopt)); });
    });
    ASSERT_FALSE(event->hasValueForKey(u"volumeLink"));
    // Emptied so that the check after undo would catch a refusal notice raised by the undo itself.
    clearNotice();
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(event->valueForKey(u"volumeLink"), TCValue(linkValue(QStringLiteral("SRC"), QStringLiteral("pitch"))));
    EXPECT_EQ(notice(), std::nullopt);
    // Undo has to restore the graph entry as well as the stored value; with the value alone, the
    // link would exist without being listed under its source.
    EXPECT_TRUE(doc.links()
                    .parameterLinkDependents.value({QStringLiteral("SRC"), QStringLiteral("pitch")})
                    .contains({QStringLiteral("E"), QStringLiteral("volume")}));
}

// First how a stored value is read as a link, then which keys may be link targets or sources.
TEST_F(ParameterLinkTest, ReadingAndKeyRules)
{
    const auto read = [&](const TCValue &stored) {
        event->setValueForKey(stored, TCKey("volumeLink"));
        return ParameterLink::forObject(*event, QStringLiteral("volume"));
    };
    // A bare string is no link, and neither is a dictionary with a sourceID but no sourceKey.
    EXPECT_FALSE(read(TCValue(QStringLiteral("E"))));
    EXPECT_FALSE(read(TCValue(TCDictionary{{TCKey("sourceID"), TCValue(QStringLiteral("E"))}})));
    std::optional<ParameterLink> link = read(TCValue(TCDictionary{{TCKey("sourceID"), TCValue(QString())},
        {TCKey("sourceKey"), TCValue(QStringLiteral("pan"))}, {TCKey("transfer"), TCValue(3)}}));
    ASSERT_TRUE(link) << "an empty id is read as it is";
    EXPECT_EQ(link->sourceID, QString());
    EXPECT_FALSE(link->transfer) << "a number is no transfer";
    event->removeObjectForKey(TCKey("volumeLink"));

    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S")));
    sequence->setValueForKey(TCValue(4.0), TCKey("duration"));
    // The child is what sets this object apart from the plain event: the table expects its
    // duration not to be a target.
    child(sequence, QStringLiteral("S1"));
    event->setValueForKey(TCValue(QStringLiteral("notes")), TCKey("comment"));
    event->setValueForKey(TCValue(true), TCKey("compatible"));
    struct Row
    {
        TesselObjectPtr object;
        QString key;
        bool targetable;
        // Whether the key takes text through a link. In these rows a text target is also
        // targetable; volume is targetable but not for text.
        bool textTarget;
    };
    const QList<Row> rows{
        {sequence, "duration", false, false},
        {event, "compatible", false, false},
        {event, "description", true, true},
        {sequence, "description", true, true},
        {event, "comment", true, true},
        {event, "name", false, false},
        {event, "volume", true, false},
        {event, "type", false, false},
        {event, "volumeLink", false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key.toStdString());
        EXPECT_EQ(ParameterLink::isTargetableKey(row.key, *row.object), row.targetable);
        EXPECT_EQ(ParameterLink::isTextTargetKey(row.key, *row.object), row.textTarget);
    }
    ASSERT_TRUE(set(QStringLiteral("cent"), selfLink(event, QStringLiteral("volume"))));
    // Pitch holds a number and would qualify by that alone, but a linked member of the frequency
    // family shuts out the others as targets. It may still be a source, as checked below.
    event->setValueForKey(TCValue(60.0), TCKey("pitch"));
    EXPECT_FALSE(ParameterLink::isTargetableKey(QStringLiteral("pitch"), *event)) << "cent is linked";
    const QSet<QString> sources = ParameterLink::sourceKeys(*event);
    for (const char *key : {"volume", "pan", "pitch"})
        EXPECT_TRUE(sources.contains(QString::fromLatin1(key))) << key;
    // Text, flags, link entries and the id are not offered as sources, although "comment" can be a
    // target.
    for (const char *key : {"name", "compatible", "centLink", "comment", "id"})
        EXPECT_FALSE(sources.contains(QString::fromLatin1(key))) << key;
}

// Repeating the same notice sends no second signal, and an empty list of objects changes nothing.
TEST_F(ParameterLinkTest, LockedNoticeIsSetOnlyWhenItDiffers)
{
    std::vector<QString> changes;
    QObject::connect(&doc.notices(), &DocumentNotices::functionNoticeChanged,
        [&] { changes.push_back(doc.notices().functionNotice().value_or(QString())); });
    doc.inspector().noticeLocked({event.get()});
    doc.inspector().noticeLocked({event.get()});
    EXPECT_EQ(changes, std::vector<QString>{QStringLiteral("\"tessel3\" is locked.")});
    const TesselObjectPtr b = makeObject(QStringLiteral("B"));
    const TesselObjectPtr c = makeObject(QStringLiteral("C"));
    // With more than one object the notice gives a count in place of a name. It goes by the list
    // passed in: B and C are neither in the pool nor marked as locked.
    doc.inspector().noticeLocked({event.get(), b.get(), c.get()});
    EXPECT_EQ(notice(), std::optional<QString>(QStringLiteral("3 locked objects \u2014 nothing changed.")));
    doc.inspector().noticeLocked({});
    // One change for the single object and one for the three; neither the repeat nor the empty
    // list added another.
    EXPECT_EQ(changes.size(), 2u);
}

} // namespace
