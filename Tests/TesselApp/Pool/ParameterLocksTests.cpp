/*
 * Exercises the parameter locks that objects store under "lockedKeys", through the pool's edits,
 * its inspector toggle, its alias lookups and its badge and notice texts. The tests write the raw
 * stored value with storeRaw, past the pool, then call the pool and read the dictionary back
 * through stored or storedList, so the saved form itself is compared. The fixture's sequence,
 * events and alias are reused by the rows of a table, so the loops rewrite the locks they depend
 * on before a row runs. Frequency, pitch, pitchF and cent act as one family: locking one replaces
 * another that is stored, and unlocking one removes whichever is there.
 */
#include "AliasTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using AliasTesting::makeAlias;
using PoolTesting::PoolTest;

/// A sequence "Seq" holding three events (the third without any name value) and an alias sequence whose
/// alias points at the first event.
class ParameterLocks : public PoolTest
{
protected:
    void SetUp() override
    {
        // An override replaces the base set-up, so it has to be called by hand, and first: what it
        // prepares must be there before addRoot and child are used.
        PoolTest::SetUp();
        sequence = addRoot(DocumentTesting::makeObject(QStringLiteral("SEQ"), QStringLiteral("Seq")));
        e1 = child(sequence, QStringLiteral("E1"), QStringLiteral("one"));
        e2 = child(sequence, QStringLiteral("E2"), QStringLiteral("two"));
        e3 = child(sequence, QStringLiteral("E3"));
        // The notice test depends on E3 having no name value at all: its text then falls back to
        // "Object".
        e3->removeObjectForKey(TCKey("name"));
        jelly = AliasTesting::make<AliasSequence>(QStringLiteral("JELLY"));
        alias = makeAlias(QStringLiteral("A1"), QStringLiteral("E1"));
        // This is the alias's own name. The notice about a locked alias quotes it, and not "one",
        // the name of the event it points at.
        alias->setValueForKey(TCValue(QStringLiteral("mirror")), TCKey("name"));
        jelly->addSubObject(alias, false);
        addRoot(jelly);
    }

    // Writes past the pool, so nothing tidies the list, applies the family rule or registers undo;
    // that is how a test can start from a malformed value such as a plain text. No value takes the
    // key out, which is a different state from storing an empty array.
    static void storeRaw(const TesselObjectPtr &object, const std::optional<TCValue> &locks)
    {
        if (locks)
            object->setValueForKey(*locks, TCKey("lockedKeys"));
        else
            object->removeObjectForKey(TCKey("lockedKeys"));
    }
    // Keeps the order of the list, because the expectations compare positions and not just
    // membership.
    static TCValue keys(const QStringList &list)
    {
        TCArray array;
        for (const QString &key : list)
            array.append(TCValue(key));
        return TCValue(array);
    }
    /// The stored value itself, so that an empty array is told apart from no value.
    static std::optional<TCValue> stored(const TesselObjectPtr &object)
    {
        // Returned by value: the pointer leads into the dictionary and would not outlast an edit
        // of the key, while the undo test compares with a value taken before several edits.
        if (const TCValue *value = object->dictionary().find(u"lockedKeys"))
            return *value;
        return std::nullopt;
    }
    // No value stays apart from an empty list here too. An entry that is not a text appears as a
    // marker, so it makes a comparison fail instead of dropping out unseen.
    static std::optional<QStringList> storedList(const TesselObjectPtr &object)
    {
        const std::optional<TCValue> value = stored(object);
        if (!value)
            return std::nullopt;
        QStringList list;
        for (const TCValue &entry : value->array())
            list.append(entry.isText() ? entry.text() : QStringLiteral("<not text>"));
        return list;
    }

    TesselObjectPtr sequence, e1, e2, e3;
    std::shared_ptr<AliasSequence> jelly;
    std::shared_ptr<Alias> alias;
};

// Rows don't build on each other, as E1 is rewritten before each edit. The edit takes out the
// key's family and unusable entries, then a lock appends its key at the end. Locking pitch on
// [frequency, duration] drops frequency, keeps duration and appends pitch: [duration, pitch].
TEST_F(ParameterLocks, LockEditsRewriteTheStoredListByFamily)
{
    struct Case
    {
        const char *what;
        std::optional<TCValue> before;
        bool lock;
        QString key;
        // No value means the key must be gone from the dictionary, not that an empty array is
        // stored.
        std::optional<QStringList> after;
    };
    const QList<Case> cases{
        {"locking a family member replaces the other", keys({"frequency", "duration"}), true, "pitch",
            QStringList{"duration", "pitch"}},
        {"unlocking any member removes the family and the emptied value", keys({"pitch"}), false, "cent", std::nullopt},
        {"relocking moves the key to the end", keys({"start", "duration"}), true, "start",
            QStringList{"duration", "start"}},
        {"unlocking an unlocked key stores no empty array", std::nullopt, false, "volume", std::nullopt},
        {"unlocking one key keeps the others in order", keys({"volume", "pitchF", "pan"}), false, "frequency",
            QStringList{"volume", "pan"}},
        {"a value that is not an array counts as no locks", TCValue(QStringLiteral("pitch")), true, "volume",
            QStringList{"volume"}},
        {"entries that are not non-empty strings are dropped",
            TCValue(TCArray{TCValue(QString()), TCValue(3), TCValue(QStringLiteral("volume"))}), true, "pan",
            QStringList{"volume", "pan"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        storeRaw(e1, c.before);
        pool().setParameterLocked(c.lock, c.key, {QStringLiteral("E1")});
        EXPECT_EQ(storedList(e1), c.after);
        // The undo name carries the key as it was passed, not the member that was stored:
        // unlocking cent on [pitch] reads "Unlock cent". The row that unlocks volume on an object
        // without locks also finds its own name here, so an edit of a known object registers even
        // when the stored value stays the same.
        EXPECT_EQ(undo.undoActionName(), (c.lock ? QStringLiteral("Lock ") : QStringLiteral("Unlock ")) + c.key);
    }

    // The stored form on its own: first occurrences in order, never an empty array.
    DocumentPool::storeLockedKeys({"volume", "pan", "volume", "pan", "start"}, *e2);
    EXPECT_EQ(storedList(e2), (QStringList{"volume", "pan", "start"}));
    DocumentPool::storeLockedKeys({}, *e2);
    EXPECT_FALSE(stored(e2).has_value());
}

// The strips' event selection decides first, and the pool's tree selection counts just when no
// event is selected. An unknown event does not reopen the way to the pool selection: with GONE
// selected and E2 in the pool, nothing is locked.
TEST_F(ParameterLocks, TheToggleActsOnTheInspectedObjectOrTheSelectedEvents)
{
    struct Case
    {
        const char *what;
        QSet<QString> selectedEvents;
        QSet<QString> selectedPoolObjects;
        QStringList locked;
    };
    const QList<Case> cases{
        {"no event selected: the inspected pool object", {}, {"E2"}, {"E2"}},
        {"one event selected: that event, not the pool selection", {"E3"}, {"E2"}, {"E3"}},
        {"two events selected: both", {"E1", "E3"}, {"E2"}, {"E1", "E3"}},
        {"three, one of them unknown", {"E1", "E2", "GONE"}, {}, {"E1", "E2"}},
        {"nothing inspected", {}, {}, {}},
        {"the one selected id is unknown", {"GONE"}, {"E2"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Locks from the row before have to go, since a target that already owns the key would
        // turn the toggle into an unlock.
        for (const TesselObjectPtr &event : {e1, e2, e3})
            storeRaw(event, std::nullopt);
        undo.removeAllActions();
        doc.strips().setSelection(c.selectedEvents);
        pool().setSelectedTreeNodeIDs(c.selectedPoolObjects);

        pool().toggleInspectorParameterLock(QStringLiteral("volume"));
        QStringList locked;
        // Every event started without a value, so a lock shows as exactly [volume]. Asking the
        // events in a fixed order gives a list that can be compared, which the selection, a set,
        // could not.
        for (const TesselObjectPtr &event : {e1, e2, e3})
            if (storedList(event) == QStringList{"volume"})
                locked.append(event->uuid());
        EXPECT_EQ(locked, c.locked);
        EXPECT_EQ(undo.canUndo(), !c.locked.isEmpty());
    }
}

// The toggle unlocks when both targets store a family member themselves, and otherwise locks both.
// If a target has no lock of its own but the sequence above locks the family, the whole toggle is
// refused, even for the other target. With E1 at [pitch, pan] and E3 at [cent], both own one, so
// E1 keeps [pan] and E3 loses its value.
TEST_F(ParameterLocks, TheToggleUnlocksOnlyWhenEveryTargetOwnsTheFamily)
{
    struct Case
    {
        const char *what;
        std::optional<TCValue> e1Locks, e3Locks, sequenceLocks;
        std::optional<QStringList> e1After, e3After;
        std::optional<QString> notice;
    };
    // The notice names the toggled key, although the sequence stores cent in one row and pitch in
    // another.
    const QString above = QStringLiteral("frequency is locked on a sequence above \u2014 unlock it there.");
    const QList<Case> cases{
        {"each owns a member: unlocked on both", keys({"pitch", "pan"}), keys({"cent"}), std::nullopt,
            QStringList{"pan"}, std::nullopt, std::nullopt},
        {"a mixed selection is locked everywhere", keys({"pitch"}), std::nullopt, std::nullopt,
            QStringList{"frequency"}, QStringList{"frequency"}, std::nullopt},
        {"locked only on the sequence: the notice, nothing changes", std::nullopt, std::nullopt, keys({"cent"}),
            std::nullopt, std::nullopt, above},
        {"own lock on one, the sequence's on the other: still the notice", keys({"pitchF"}), std::nullopt,
            keys({"pitch"}), QStringList{"pitchF"}, std::nullopt, above},
        {"the sequence locks another key: locked", std::nullopt, std::nullopt, keys({"volume"}),
            QStringList{"frequency"}, QStringList{"frequency"}, std::nullopt},
    };
    doc.strips().setSelection({QStringLiteral("E1"), QStringLiteral("E3")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        storeRaw(e1, c.e1Locks);
        storeRaw(e3, c.e3Locks);
        storeRaw(sequence, c.sequenceLocks);
        // A notice left from an earlier row would be read as this row's answer where none is
        // expected.
        doc.notices().setFunctionNotice(std::nullopt);
        undo.removeAllActions();

        pool().toggleInspectorParameterLock(QStringLiteral("frequency"));
        EXPECT_EQ(storedList(e1), c.e1After);
        EXPECT_EQ(storedList(e3), c.e3After);
        EXPECT_EQ(notice(), c.notice);
        EXPECT_EQ(undo.canUndo(), !c.notice.has_value()) << "a refused toggle leaves no undo step";
        EXPECT_EQ(stored(sequence), c.sequenceLocks) << "the sequence's own locks are never touched";
    }
}

// One call edits E1 and E2 and passes over the unknown id. Locking frequency takes pitch out of
// the middle of E1's list and appends at the end, so the old order cannot be worked out from the
// new list: undo has to put the earlier value back.
TEST_F(ParameterLocks, UndoAndRedoPutEachListBackExactlyUnderOneName)
{
    storeRaw(e1, keys({"duration", "pitch", "pan"}));
    storeRaw(e2, keys({"start"}));
    const std::optional<TCValue> e1Before = stored(e1);

    std::vector<std::string> steps;
    pool().refreshProbe = [&steps](const char *step) { steps.emplace_back(step); };
    pool().setParameterLocked(
        true, QStringLiteral("frequency"), {QStringLiteral("E1"), QStringLiteral("GONE"), QStringLiteral("E2")});
    // Taken off before the undo rounds, so the record holds the steps of this one edit.
    pool().refreshProbe = nullptr;
    // Gives the position of the first such step, or the size of the record if it never ran. That
    // is why the last comparison, against the size, matters: it proves structureRevision ran, and
    // the chain then proves the same of the two before it.
    const auto at = [&steps](const char *step) { return std::find(steps.begin(), steps.end(), step) - steps.begin(); };
    EXPECT_LT(at("dropCaches"), at("editRevision")) << "tree refresh, then value refresh";
    EXPECT_LT(at("editRevision"), at("structureRevision")) << "value refresh, then structure refresh";
    EXPECT_LT(at("structureRevision"), qsizetype(steps.size()));

    const std::optional<QStringList> e1Locked = QStringList{"duration", "pan", "frequency"};
    const std::optional<QStringList> e2Locked = QStringList{"start", "frequency"};
    // The second round undoes what the first redo registered, so a redo that failed to set up its
    // own undo would show.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(storedList(e1), e1Locked);
        EXPECT_EQ(storedList(e2), e2Locked);
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Lock frequency"));
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(stored(e1), e1Before);
        EXPECT_EQ(storedList(e2), (QStringList{"start"}));
        EXPECT_EQ(undo.redoActionName(), QStringLiteral("Lock frequency"));
        ASSERT_TRUE(undo.redo());
    }

    // An object gone since the edit is skipped; the others still come back.
    sequence->removeSubObject(e2, false);
    // E2 was taken out directly on the sequence, so an index built earlier could still answer for
    // its id.
    doc.resetObjectIndex();
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(stored(e1), e1Before);
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(storedList(e1), e1Locked);

    // An edit over unknown ids only changes nothing and registers nothing.
    undo.removeAllActions();
    pool().setParameterLocked(true, QStringLiteral("volume"), {QStringLiteral("GONE")});
    EXPECT_FALSE(undo.canUndo());
}

// Edits and badges look at different things. The lookup through aliases follows the alias to E1,
// and the alias sequence to its alias, and reports the whole family: E1 stores frequency, yet cent
// and pitch are contained. The inspector's badge shows none on the alias and own on E1.
TEST_F(ParameterLocks, LocksOnAliasTargetsStopEditsButShowNoBadge)
{
    storeRaw(e1, keys({"frequency"}));
    const TesselObjectList among{alias, e2, jelly};

    EXPECT_TRUE(pool().lockedKeysThroughAliases(alias).contains(QStringLiteral("cent")));
    EXPECT_TRUE(pool().lockedKeysThroughAliases(jelly).contains(QStringLiteral("pitch")));
    EXPECT_FALSE(pool().lockedKeysThroughAliases(e2).contains(QStringLiteral("cent")));

    // The filter returns the objects that may be edited and, as a side effect, posts a notice
    // about the others. A1 and JELLY are held back here, which makes the count of 2; a single
    // blocked object is named instead, as the pitchF call shows.
    EXPECT_EQ(
        AliasTesting::idsOf(pool().objectsWithUnlockedParameter(QStringLiteral("cent"), among)), QStringList{"E2"});
    EXPECT_EQ(notice(), QStringLiteral("cent is locked on 2 objects."));
    EXPECT_EQ(AliasTesting::idsOf(pool().objectsWithUnlockedParameter(QStringLiteral("volume"), among)),
        (QStringList{"A1", "E2", "JELLY"}));
    EXPECT_EQ(AliasTesting::idsOf(pool().objectsWithUnlockedParameter(QStringLiteral("pitchF"), {alias, e2})),
        QStringList{"E2"});
    EXPECT_EQ(notice(), QStringLiteral("pitchF is locked on \"mirror\"."));

    doc.notices().setFunctionNotice(std::nullopt);
    EXPECT_TRUE(pool().objectsWithUnlockedParameter(QStringLiteral("cent"), {}).empty());
    EXPECT_FALSE(notice().has_value()) << "no objects, no notice";

    EXPECT_EQ(DocumentPool::inspectorLockState(QStringLiteral("cent"), *alias), InspectorRow::none);
    EXPECT_EQ(DocumentPool::inspectorLockState(QStringLiteral("cent"), *e1), InspectorRow::own);
}

// An own lock wins over one from the sequence: with pitch stored on both, the state is own. Keys
// match by family, so cent finds a stored pitch, and a stored text instead of an array counts as
// no lock.
TEST_F(ParameterLocks, TheRowBadgeAndTheNoticeText)
{
    struct Badge
    {
        std::optional<TCValue> own, parent;
        QString key;
        InspectorRow::LockState state;
    };
    const QList<Badge> badges{
        {keys({"pitch"}), std::nullopt, "cent", InspectorRow::own},
        {keys({"pitch"}), keys({"pitch"}), "pitch", InspectorRow::own},
        {std::nullopt, keys({"cent"}), "frequency", InspectorRow::inherited},
        {keys({"volume"}), keys({"pitch"}), "pitchF", InspectorRow::inherited},
        {keys({"volume"}), std::nullopt, "pitch", InspectorRow::none},
        {TCValue(QStringLiteral("pitch")), std::nullopt, "pitch", InspectorRow::none},
    };
    for (const Badge &b : badges) {
        SCOPED_TRACE(b.key.toStdString());
        storeRaw(e1, b.own);
        storeRaw(sequence, b.parent);
        EXPECT_EQ(DocumentPool::inspectorLockState(b.key, *e1), b.state);
    }

    // Counts the change signals, since the text alone cannot tell an equal notice published again
    // from one left standing.
    int published = 0;
    QObject::connect(&doc.notices(), &DocumentNotices::functionNoticeChanged, [&published] { ++published; });
    struct Notice
    {
        std::vector<const TesselObject *> objects;
        std::optional<QString> text;
    };
    const QList<Notice> notices{
        {{e1.get()}, "start is locked on \"one\"."},
        {{e3.get()}, "start is locked on \"Object\"."},
        {{e1.get(), e2.get(), e3.get()}, "start is locked on 3 objects."},
        {{}, "start is locked on 3 objects."},
    };
    for (const Notice &n : notices) {
        doc.pool().noticeLockedParameter(QStringLiteral("start"), n.objects);
        EXPECT_EQ(notice(), n.text);
    }
    // Four calls but three signals: the call with no objects publishes nothing, so the text of the
    // row before stays in place.
    EXPECT_EQ(published, 3);
    doc.pool().noticeLockedParameter(QStringLiteral("start"), {e1.get(), e2.get(), e3.get()});
    EXPECT_EQ(published, 3) << "an equal notice is not published again";
}

// The clearing reaches the given object and the events below it, and removes a malformed value as
// readily as a list. Whole-object locks live under "locked", a key of their own, and so survive.
// Undo and refreshes are left to the caller.
TEST_F(ParameterLocks, ClearingLocksOfACopyLeavesTheWholeObjectLock)
{
    storeRaw(sequence, keys({"start"}));
    storeRaw(e1, keys({"volume", "pitch"}));
    storeRaw(e3, TCValue(QStringLiteral("not an array")));
    sequence->setValueForKey(TCValue(true), TCKey("locked"));
    e2->setValueForKey(TCValue(true), TCKey("locked"));
    // Emptied, and the revision noted, after the raw set-up, so the checks below measure the
    // clearing alone.
    undo.removeAllActions();
    const qint64 revision = pool().structureRevision();

    DocumentPool::clearParameterLocks(*sequence);
    for (const TesselObjectPtr &object : {sequence, e1, e2, e3})
        EXPECT_FALSE(stored(object).has_value()) << object->uuid().toStdString();
    EXPECT_TRUE(sequence->valueForKey(u"locked").boolValue());
    EXPECT_TRUE(e2->valueForKey(u"locked").boolValue());
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(pool().structureRevision(), revision) << "the copying edit refreshes, not this";
}

} // namespace
