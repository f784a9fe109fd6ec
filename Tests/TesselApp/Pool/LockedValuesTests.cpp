/*
 * Checks that locked values survive an edit, and that the results of a function keep the values
 * locked on their sources. It starts with the equality that decides whether a stored value has
 * changed. The next tests take a snapshot of the locked keys, edit the object and restore,
 * expecting writes just where something differs. The last group hands the pool copies stamped with
 * the ids of their sources, and checks the values, the count returned and the notice. The order
 * matters throughout: a snapshot has to be taken before the edit it is meant to reverse.
 */
#include "PoolTestSupport.h"

#include "TesselApp/Document/StoredValueEquality.h"

#include <TesselCore/TCNotificationCenter.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using PoolTesting::PoolTest;
using Values = QList<std::pair<QString, std::optional<TCValue>>>;

/// Writes each value as it is (the pitch keys without deriving each other), none removing the key.
void write(TesselObject &object, const Values &values)
{
    // A none in the list removes the key, so one list can describe both values and absences,
    // before an edit as well as in it.
    for (const auto &[key, value] : values)
        if (value)
            object.restoreValueForKey(*value, TCKey(key));
        else
            object.removeObjectForKey(TCKey(key));
}

// Looks in the object's own dictionary, so an absent key comes back as nullopt and cannot be
// mistaken for some default value.
std::optional<TCValue> stored(const TesselObject &object, const QString &key)
{
    if (const TCValue *value = object.dictionary().find(key))
        return *value;
    return std::nullopt;
}

// Builds the array of key names that the tests store under "lockedKeys".
TCValue lockList(const QStringList &keys)
{
    TCArray array;
    for (const QString &key : keys)
        array.append(TCValue(key));
    return TCValue(array);
}

// The four pitch keys in agreement: 440 Hz is note 69 with 0 cents. Raising the pitch to 72 gives
// 440 * 2^(3/12), about 523.2511 Hz, which the function tests check.
const Values &a4()
{
    static const Values values{
        {"frequency", TCValue(440.0)}, {"pitch", TCValue(69)}, {"pitchF", TCValue(69.0)}, {"cent", TCValue(0)}};
    return values;
}

TEST(StoredValueEquality, NumbersByValueContainersDeeplyAbsentOnlyWithAbsent)
{
    const TCValue one(1);
    const TCValue oneReal(1.0);
    struct Case
    {
        const char *what;
        // None stands for a key that is not stored, which differs from 0 and from an empty text.
        std::optional<TCValue> a, b;
        bool same;
    };
    const QList<Case> cases{
        {"integer 1 and real 1.0", one, oneReal, true},
        {"1 and 1.5", one, TCValue(1.5), false},
        {"a number and its text", one, TCValue(QStringLiteral("1")), false},
        {"equal texts", TCValue(QStringLiteral("a")), TCValue(QStringLiteral("a")), true},
        {"arrays with equal numbers of two kinds", TCValue(TCArray{one, TCValue(QStringLiteral("x"))}),
            TCValue(TCArray{oneReal, TCValue(QStringLiteral("x"))}), true},
        {"arrays of another order", TCValue(TCArray{one, TCValue(2)}), TCValue(TCArray{TCValue(2), one}), false},
        {"dictionaries compare by member", TCValue(TCDictionary{{TCKey("k"), TCValue(TCArray{one})}}),
            TCValue(TCDictionary{{TCKey("k"), TCValue(TCArray{oneReal})}}), true},
        {"dictionaries with another member", TCValue(TCDictionary{{TCKey("k"), one}}),
            TCValue(TCDictionary{{TCKey("j"), one}}), false},
        {"absent and absent", std::nullopt, std::nullopt, true},
        {"absent and 0", std::nullopt, TCValue(0), false},
        {"absent and an empty text", TCValue(QString()), std::nullopt, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sameStoredValue(c.a, c.b), c.same) << c.what;
        // The comparison has to give the same answer in both directions, including where one side
        // is absent.
        EXPECT_EQ(sameStoredValue(c.b, c.a), c.same) << c.what << " (swapped)";
    }
}

TEST(LockedValues, TheSnapshotIsWrittenBackWhereTheEditChangedIt)
{
    struct Case
    {
        const char *what;
        Values before;
        // Naming a single pitch key is enough to lock the four of them, as the cent and pitchF
        // cases show.
        QSet<QString> locked;
        Values edit;
        // What the first restore returns: true when it had to write or remove something.
        bool written;
        // Lists the keys to look at afterwards, where none means the key must be absent.
        Values after;
    };
    // In the first case cent is locked and the edit moves frequency from 440 to 466.16. The
    // restore must write 440 back although frequency itself was not named. In the last case volume
    // goes from -6 to 0 and back to -6, while the unlocked pan keeps its 0.5.
    const QList<Case> cases{
        {"a cent lock keeps the whole family", a4(), {"cent"}, {{"frequency", TCValue(466.16)}}, true, a4()},
        {"every pitch key changed", a4(), {"pitch"},
            {{"frequency", TCValue(880.0)}, {"pitch", TCValue(81)}, {"pitchF", TCValue(81.0)}, {"cent", TCValue(12)}},
            true, a4()},
        {"pitch keys the edit added are removed again",
            {{"frequency", std::nullopt}, {"pitch", std::nullopt}, {"pitchF", std::nullopt}, {"cent", std::nullopt}},
            {"pitchF"}, a4(), true,
            {{"frequency", std::nullopt}, {"pitch", std::nullopt}, {"pitchF", std::nullopt}, {"cent", std::nullopt}}},
        {"a locked key the edit added is removed", {{"colour", std::nullopt}}, {"colour"},
            {{"colour", TCValue(QStringLiteral("FF0000"))}}, true, {{"colour", std::nullopt}}},
        {"a locked key the edit removed comes back", {{"start", TCValue(2.5)}}, {"start"}, {{"start", std::nullopt}},
            true, {{"start", TCValue(2.5)}}},
        {"unchanged values write nothing", {{"volume", TCValue(-6.0)}}, {"volume"}, {}, false,
            {{"volume", TCValue(-6.0)}}},
        {"integer 1 and real 1.0 are no change", {{"volume", TCValue(1)}}, {"volume"}, {{"volume", TCValue(1.0)}},
            false, {{"volume", TCValue(1.0)}}},
        {"an array is compared deeply", {{"tags", TCValue(TCArray{TCValue(QStringLiteral("a"))})}}, {"tags"},
            {{"tags", TCValue(TCArray{TCValue(QStringLiteral("b"))})}}, true,
            {{"tags", TCValue(TCArray{TCValue(QStringLiteral("a"))})}}},
        {"keys that are not locked keep the edit", {{"volume", TCValue(-6.0)}, {"pan", TCValue(0.0)}}, {"volume"},
            {{"volume", TCValue(0.0)}, {"pan", TCValue(0.5)}}, true,
            {{"volume", TCValue(-6.0)}, {"pan", TCValue(0.5)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new object per case, so that keys written by one case cannot be found by the next.
        const TesselObjectPtr object = DocumentTesting::makeObject(QStringLiteral("E"));
        write(*object, c.before);
        // Has to come before the edit, because it also records which locked keys were absent;
        // those are removed again on restore.
        const LockedValueSnapshot snapshot = DocumentPool::snapshotLockedValues(c.locked, object);
        write(*object, c.edit);
        EXPECT_EQ(DocumentPool::restoreLockedValues(snapshot), c.written);
        for (const auto &[key, value] : c.after)
            EXPECT_EQ(stored(*object, key), value) << key.toStdString();
        // After the first restore the object agrees with the snapshot, so the same snapshot can be
        // applied again without effect.
        EXPECT_FALSE(DocumentPool::restoreLockedValues(snapshot)) << "a second restore finds nothing to write";
    }
}

TEST(LockedValues, ACentSnapshotHoldsTheFamilyAndRewritesOnlyWhatChanged)
{
    const TesselObjectPtr object = DocumentTesting::makeObject(QStringLiteral("E"));
    write(*object, a4());
    const LockedValueSnapshot snapshot = DocumentPool::snapshotLockedValues({QStringLiteral("cent")}, object);
    QStringList keys = snapshot.values.keys();
    // Sorted so that the comparison does not depend on the order in which the container gives its
    // keys.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"cent", "frequency", "pitch", "pitchF"}));

    write(*object, {{"frequency", TCValue(466.16)}});
    QStringList written;
    // Observes this one object, and is registered after the edit so that the edit's own change is
    // not counted. The token is held until the test ends.
    const TCObserverToken token
        = TCNotificationCenter::defaultCenter().addObserver(TesselObjectDidChangeValueNotification, object.get(),
            [&written](const TCNotification &) { written.append(QStringLiteral("change")); });
    ASSERT_TRUE(DocumentPool::restoreLockedValues(snapshot));
    // Pitch, pitchF and cent still match the snapshot. Writing them back as well would send
    // further notifications.
    EXPECT_EQ(written.size(), 1) << "only the changed frequency is written, the rest is left alone";
}

/// A sequence "Seq" of three named events, and a function result made of their copies.
class LockedFunctionResults : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        sequence = addRoot(DocumentTesting::makeObject(QStringLiteral("SEQ"), QStringLiteral("Seq")));
        for (const char *name : {"first", "second", "third"}) {
            // The id uses the number of children so far plus one, giving C1, C2 and C3, since the
            // event is appended at the end of the loop body.
            const TesselObjectPtr event
                = child(sequence, QStringLiteral("C%1").arg(children.size() + 1), QString::fromLatin1(name));
            write(*event, a4());
            event->setValueForKey(TCValue(-6.0), TCKey("volume"));
            children.push_back(event);
        }
        doc.resetObjectIndex();
        // Maps uuid to object for the sequence as well as its events, so that a stamped source id
        // can be looked up for the result and for its copies.
        for (const TesselObjectPtr &object : {sequence, children[0], children[1], children[2]})
            originals.insert(object->uuid(), object);
    }

    /// A result sequence whose children are copies of the events, each with pitch 72 and volume 0.
    TesselObjectPtr transposedCopies(bool stamped)
    {
        // Neither the result nor its copies get a "lockedKeys" entry, so a value that is kept must
        // owe it to a lock on the sources.
        const TesselObjectPtr result = DocumentTesting::makeObject(QStringLiteral("R"));
        if (stamped)
            result->setValueForKey(TCValue(QStringLiteral("SEQ")), TCKey(TesselObjectSourceIDKey));
        for (const TesselObjectPtr &event : children) {
            const TesselObjectPtr copy = DocumentTesting::makeObject(QStringLiteral("R_") + event->uuid());
            write(*copy, a4());
            // Goes through the ordinary setter, which brings the other pitch keys along: frequency
            // becomes about 523.25, as the checks on the unlocked copies expect.
            copy->setValueForKey(TCValue(72), TCKey("pitch"));
            copy->setValueForKey(TCValue(0.0), TCKey("volume"));
            if (stamped)
                copy->setValueForKey(TCValue(event->uuid()), TCKey(TesselObjectSourceIDKey));
            result->addSubObject(copy, false);
        }
        return result;
    }
    static double number(const TesselObjectPtr &object, const char *key)
    {
        return object->valueForKey(QString::fromLatin1(key)).realValue();
    }

    TesselObjectPtr sequence;
    // In the same order as the copies in a result, so one index pairs an event with its copy.
    TesselObjectList children;
    QHash<QString, TesselObjectPtr> originals;
};

TEST_F(LockedFunctionResults, LockedValuesOfTheSourcesAreKeptInTheCopies)
{
    struct Case
    {
        const char *what;
        QStringList sequenceLocks;
        // Needs one entry per event, empty ones included, because the loop reads it by the event's
        // index.
        QList<QStringList> childLocks;
        bool wholeResult;
        // Counts objects, not keys: an object with two locked keys adds one.
        int kept;
        std::optional<QString> notice;
        QList<bool> keptPitch, keptVolume;
    };
    // In the second case C1 locks pitch, C2 volume, and C3 cent and start. The notice names the
    // four keys once each in alphabetical order and counts 3 objects, and the third copy gets
    // pitch 69 back through its cent lock. In the last case the locked keys were not touched by
    // the function, so nothing is kept and the earlier notice stays.
    const QList<Case> cases{
        {"one child locks pitch", {}, {{"pitch"}, {}, {}}, true, 1,
            "Transpose: pitch is locked on \"first\" and was kept.", {true, false, false}, {false, false, false}},
        {"three children, three keys", {}, {{"pitch"}, {"volume"}, {"cent", "start"}}, true, 3,
            "Transpose: locked values (cent, pitch, start, volume) kept on 3 objects.", {true, false, true},
            {false, true, false}},
        {"a lock on the parent sequence", {"volume"}, {{}, {}, {}}, false, 3,
            "Transpose: locked values (volume) kept on 3 objects.", {false, false, false}, {true, true, true}},
        {"the parent's keys are named with the child's", {"volume"}, {{"frequency"}, {}, {}}, false, 3,
            "Transpose: locked values (frequency, volume) kept on 3 objects.", {true, false, false},
            {true, true, true}},
        {"locks the result leaves alone keep nothing", {}, {{"start"}, {"duration"}, {}}, true, 0, "earlier",
            {false, false, false}, {false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The sequence and its events are shared by the cases, so a case without locks has to
        // remove those left by the case before.
        if (c.sequenceLocks.isEmpty())
            sequence->removeObjectForKey(TCKey("lockedKeys"));
        else
            sequence->setValueForKey(lockList(c.sequenceLocks), TCKey("lockedKeys"));
        for (std::size_t i = 0; i < children.size(); ++i)
            if (c.childLocks[qsizetype(i)].isEmpty())
                children[i]->removeObjectForKey(TCKey("lockedKeys"));
            else
                children[i]->setValueForKey(lockList(c.childLocks[qsizetype(i)]), TCKey("lockedKeys"));
        // A known text set beforehand shows that a run which keeps nothing leaves the notice
        // alone.
        doc.notices().setFunctionNotice(QStringLiteral("earlier"));

        // Either the new pool object, or the copies that replace the sequence's children in place.
        const TesselObjectPtr result = transposedCopies(true);
        // With the children alone, the parent's lock must still be found, since the result
        // sequence is not among the objects passed in.
        const TesselObjectList results = c.wholeResult ? TesselObjectList{result} : result->subObjects();
        EXPECT_EQ(pool().restoreLockedValues(results, originals, QStringLiteral("Transpose")), c.kept);
        EXPECT_EQ(notice(), c.notice);
        for (std::size_t i = 0; i < children.size(); ++i) {
            SCOPED_TRACE(i);
            const TesselObjectPtr &copy = result->subObjects()[i];
            EXPECT_NEAR(number(copy, "pitch"), c.keptPitch[qsizetype(i)] ? 69 : 72, 1e-9);
            // Frequency has to agree with pitch in both outcomes: 440 with 69 when kept,
            // 523.2511306 with 72 when not.
            EXPECT_NEAR(number(copy, "frequency"), c.keptPitch[qsizetype(i)] ? 440 : 523.2511306, 1e-6);
            EXPECT_NEAR(number(copy, "volume"), c.keptVolume[qsizetype(i)] ? -6 : 0, 1e-9);
        }
        EXPECT_NEAR(number(children[0], "pitch"), 69, 1e-9) << "the sources stay as they were";
    }
}

TEST_F(LockedFunctionResults, CopiesWithoutAKnownSourceKeepWhatTheFunctionMade)
{
    // Both locks are in force, so a copy matched to its source by mistake would show up as pitch
    // 69 or volume -6.
    children[0]->setValueForKey(lockList({"pitch"}), TCKey("lockedKeys"));
    sequence->setValueForKey(lockList({"volume"}), TCKey("lockedKeys"));
    doc.notices().setFunctionNotice(std::nullopt);

    const TesselObjectPtr unstamped = transposedCopies(false);
    EXPECT_EQ(pool().restoreLockedValues({unstamped}, originals, QStringLiteral("Transpose")), 0);

    const TesselObjectPtr strangers = transposedCopies(true);
    // These copies do carry source ids, but the map of originals is empty, so the ids lead
    // nowhere.
    EXPECT_EQ(pool().restoreLockedValues(strangers->subObjects(), {}, QStringLiteral("Transpose")), 0);
    // Replaces the id of the first copy with a number. The full map is passed this time, so the
    // type of the id is what makes the lookup fail.
    strangers->subObjects()[0]->setValueForKey(TCValue(7), TCKey(TesselObjectSourceIDKey));
    EXPECT_EQ(pool().restoreLockedValues({strangers->subObjects()[0]}, originals, QStringLiteral("Transpose")), 0)
        << "a source id that is not text names no source";

    EXPECT_FALSE(notice().has_value());
    for (const TesselObjectPtr &result : {unstamped, strangers})
        for (const TesselObjectPtr &copy : result->subObjects()) {
            EXPECT_NEAR(number(copy, "pitch"), 72, 1e-9);
            EXPECT_NEAR(number(copy, "volume"), 0, 1e-9);
        }
}

} // namespace
