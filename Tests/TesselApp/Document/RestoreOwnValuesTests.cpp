/*
 * Checks how TesselDocument::restoreOwnValues puts a saved dictionary form back onto a live
 * object. The object keeps its id, its type and its children, takes the saved values, and loses
 * most values that the form lacks. Tests build a live object, take or write a form, change the
 * object or the reference frequency, restore, and compare. The harder cases are values tied to
 * others: a duration that depends on children, a resize that scales them, and pitch keys that are
 * derived from one another.
 */
#include "DocumentTestSupport.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/TCNotificationCenter.h>

using namespace DocumentTesting;

namespace {

TesselObjectPtr child(const QString &id, double start, double duration)
{
    TesselObjectPtr object = makeObject(id);
    object->setValueForKey(TCValue(start), TCKey("start"));
    object->setValueForKey(TCValue(duration), TCKey("duration"));
    return object;
}

/// The same entries, last first.
TCDictionary reversed(const TCDictionary &form)
{
    TCDictionary out;
    // The index is signed, so it can reach -1 and end the loop; an empty form starts there and
    // gives an empty result.
    for (qsizetype i = form.size() - 1; i >= 0; --i)
        out.insert(form.keyAt(i), form.valueAt(i));
    return out;
}

class RestoreOwnValuesTest : public DocumentTest
{
protected:
    void TearDown() override
    {
        // The pitch test moves the shared reference to 415, which would otherwise change the
        // pitches derived in later tests.
        TesselObject::setReferenceFrequency(440);
        DocumentTest::TearDown();
    }
};

TEST_F(RestoreOwnValuesTest, OwnValuesComeBackWhileIdentityKindAndChildrenStay)
{
    auto live = TesselObject::make<Automation>();
    live->adoptIdentity(QStringLiteral("LIVE"));
    live->setValueForKey(TCValue(QStringLiteral("before")), TCKey("name"));
    live->setValueForKey(TCValue(0.5), TCKey("level"));
    TesselObjectPtr point = child(QStringLiteral("P1"), 0, 1);
    live->addSubObject(point, false);
    // Taken before the edits below, so it holds the name "before" and level 0.5 but has no
    // userParameter.
    TCDictionary snapshot = live->xmlDictionary();

    live->setValueForKey(TCValue(QStringLiteral("after")), TCKey("name"));
    live->setValueForKey(TCValue(9.0), TCKey("userParameter"));
    live->setValueForKey(TCValue(5.0), TCKey("volumeOffset"));
    snapshot.insert(TCKey("volumeOffset"), TCValue(3.0));
    // The id, type and children in the form are made to disagree with the live object, so a
    // restore that copied every entry would fail the checks below.
    snapshot.insert(TCKey("id"), TCValue(QStringLiteral("OTHER")));
    snapshot.insert(TCKey("type"), TCValue(QStringLiteral("TesselObject")));
    snapshot.insert(TCKey("subObjects"), TCValue(TCArray{TCValue(child(QStringLiteral("X"), 5, 5)->xmlDictionary())}));
    const TCValue typeBefore = live->valueForKey(u"type");

    QStringList notified;
    TCObserverToken token = TCNotificationCenter::defaultCenter().addObserver(TesselObjectDidChangeValueNotification,
        live.get(), [&notified](const TCNotification &n) { notified.append(n.userInfo().value(u"key").text()); });
    TesselDocument::restoreOwnValues(*live, snapshot);
    // Ends the observation, so the list holds only what the restore itself announced.
    token.reset();

    EXPECT_EQ(live->valueForKey(u"name").text(), u"before");
    EXPECT_FALSE(live->hasValueForKey(u"userParameter"));
    EXPECT_EQ(live->valueForKey(u"level").realValue(), 0.5);
    EXPECT_EQ(live->valueForKey(u"volumeOffset").realValue(), 3.0) << "removed, then written again";
    EXPECT_EQ(live->uuid(), u"LIVE");
    EXPECT_EQ(live->valueForKey(u"type"), typeBefore);
    EXPECT_EQ(live->type(), u"Automation");
    ASSERT_EQ(live->subObjectsCount(), 1u);
    // The very same child object must still be there, not a copy of it, and X from the form must
    // not have been added.
    EXPECT_EQ(live->subObjects().front(), point);
    // The restore removed this key, so observers hear of removals as well as of changed values.
    EXPECT_TRUE(notified.contains(u"userParameter"));
    EXPECT_TRUE(notified.contains(u"name"));
}

TEST_F(RestoreOwnValuesTest, MissingKeysAreRemovedUnlessEveryNewObjectHasThem)
{
    const struct
    {
        const char *name;
        TCDictionary snapshot;
    } cases[] = {
        {"empty snapshot", TCDictionary{}},
        {"snapshot without a name", TCDictionary{{TCKey("pan"), TCValue(0.25)}}},
    };
    for (const auto &c : cases) {
        TesselObjectPtr live = makeObject(QStringLiteral("L"), QStringLiteral("current"));
        live->setValueForKey(TCValue(1.5), TCKey("start"));
        live->setValueForKey(TCValue(-6), TCKey("volume"));
        live->setValueForKey(TCValue(QStringLiteral("x")), TCKey("comment"));
        // Setting a frequency also derives pitch, cent and pitchF, so the restore has to remove
        // those along with it.
        live->setValueForKey(TCValue(440.0), TCKey("frequency"));
        TesselDocument::restoreOwnValues(*live, c.snapshot);
        // Neither form has a name, start or volume, yet all three keep their current values, while
        // comment and the pitch keys go.
        EXPECT_EQ(live->valueForKey(u"name").text(), u"current") << c.name;
        EXPECT_EQ(live->valueForKey(u"start").realValue(), 1.5) << c.name;
        EXPECT_EQ(live->valueForKey(u"volume").realValue(), -6) << c.name;
        EXPECT_EQ(live->uuid(), u"L") << c.name;
        for (const char *gone : {"comment", "frequency", "pitch", "cent", "pitchF"})
            EXPECT_FALSE(live->hasValueForKey(QLatin1StringView(gone))) << c.name << " " << gone;
        // Only the second form has pan, so the key must be absent in the first case and present in
        // the second.
        EXPECT_EQ(live->hasValueForKey(u"pan"), c.snapshot.contains(u"pan")) << c.name;
    }
}

TEST_F(RestoreOwnValuesTest, DurationFollowsTheChildrenOfASequenceAndTheSnapshotOfALeaf)
{
    TesselObjectPtr sequence = makeObject(QStringLiteral("S"));
    sequence->addSubObject(child(QStringLiteral("c1"), 0, 1), true);
    sequence->addSubObject(child(QStringLiteral("c2"), 1, 2), true);
    TCDictionary snapshot{{TCKey("duration"), TCValue(10.0)}};
    TesselDocument::restoreOwnValues(*sequence, snapshot);
    // The children span 0 to 1 and 1 to 3, so the sequence stays at 3 and the saved 10 is ignored.
    // The leaf below has no children to follow and takes the 10.
    EXPECT_EQ(sequence->valueForKey(u"duration").realValue(), 3.0);

    TesselObjectPtr leaf = child(QStringLiteral("leaf"), 0, 1);
    TesselDocument::restoreOwnValues(*leaf, snapshot);
    EXPECT_EQ(leaf->valueForKey(u"duration").realValue(), 10.0);
}

TEST_F(RestoreOwnValuesTest, UndoingAResizeDoesNotScaleTheRestoredChildrenAgain)
{
    TesselObjectPtr sequence = makeObject(QStringLiteral("S"));
    // With this flag set, a new duration stretches the children: going from 2 to 4 doubles them,
    // so c2 moves from start 1 to 2.
    sequence->setValueForKey(TCValue(true), TCKey("resizingX"));
    sequence->addSubObject(child(QStringLiteral("c1"), 0, 1), true);
    sequence->addSubObject(child(QStringLiteral("c2"), 1, 1), true);
    ASSERT_EQ(sequence->valueForKey(u"duration").realValue(), 2.0);
    const TCDictionary snapshot = sequence->xmlDictionary();

    sequence->setValueForKey(TCValue(4.0), TCKey("duration"));
    ASSERT_EQ(sequence->subObjects()[1]->valueForKey(u"start").realValue(), 2.0) << "the resize scaled the children";

    // The undo step: children first, then the sequence's own values.
    ASSERT_TRUE(sequence->restoreChildrenInPlaceFromXMLDictionary(snapshot));
    // The duration has to come back without the scaling that the flag turns on. Scaling from 4 to
    // 2 here would halve the children just restored and leave c2 at start 0.5 instead of 1.
    TesselDocument::restoreOwnValues(*sequence, snapshot);

    const TesselObjectList &children = sequence->subObjects();
    ASSERT_EQ(children.size(), 2u);
    for (const TesselObjectPtr &c : children) {
        const double expectedStart = c->uuid() == u"c1" ? 0.0 : 1.0;
        EXPECT_EQ(c->valueForKey(u"start").realValue(), expectedStart) << qPrintable(c->uuid());
        EXPECT_EQ(c->valueForKey(u"duration").realValue(), 1.0) << qPrintable(c->uuid());
    }
    EXPECT_EQ(sequence->valueForKey(u"duration").realValue(), 2.0);
}

TEST_F(RestoreOwnValuesTest, PitchKeysComeBackAsSavedWhateverTheirOrder)
{
    TesselObjectPtr saved = makeObject(QStringLiteral("G"));
    saved->setValueForKey(TCValue(2.0), TCKey("duration"));
    saved->setValueForKey(TCValue(440.0), TCKey("frequency"));
    saved->setValueForKey(TCValue(660.0), TCKey("frequencyB"));
    const TCDictionary snapshot = saved->xmlDictionary();
    const QStringList pitchKeys{QStringLiteral("frequency"), QStringLiteral("pitch"), QStringLiteral("cent"),
        QStringLiteral("pitchF"), QStringLiteral("frequencyB"), QStringLiteral("pitchRange"),
        QStringLiteral("glissDir"), QStringLiteral("pitchSlope")};
    // Only duration and the two frequencies were set, so the other keys were derived. Without this
    // check, a key missing from both sides could compare equal below and prove nothing.
    for (const QString &key : pitchKeys)
        ASSERT_TRUE(snapshot.contains(key)) << qPrintable(key);

    // The reference moved since the snapshot: a coupled setter would derive other pitch values.
    TesselObject::setReferenceFrequency(415);
    const struct
    {
        const char *name;
        TCDictionary form;
    } orders[] = {{"saved order", snapshot}, {"reversed order", reversed(snapshot)}};
    // If writing one key changed the others, the last one written would win and the result would
    // depend on the order. Both orders must therefore end in the same saved values.
    for (const auto &order : orders) {
        TesselObjectPtr live = makeObject(QStringLiteral("G"));
        live->setValueForKey(TCValue(2.0), TCKey("duration"));
        // The live object starts with a different frequency and range, so the saved values have to
        // replace stale ones and not just fill gaps.
        live->setValueForKey(TCValue(300.0), TCKey("frequency"));
        live->setValueForKey(TCValue(2.0), TCKey("pitchRange"));
        TesselDocument::restoreOwnValues(*live, order.form);
        for (const QString &key : pitchKeys)
            EXPECT_EQ(live->valueForKey(key), snapshot.value(key)) << order.name << " " << qPrintable(key);
    }
}

} // namespace
