/*
 * Exercises how a document pool reads tessel numbers from names, picks the next free one and keeps
 * each number with one holder. Establishing records which objects and numbered names exist; a
 * later reconcile compares the tree with those records and renames only newcomers, changed names
 * and new unnamed events. Tests therefore establish first and edit afterwards, and an object added
 * before that step counts as known. A reconcile leaves no undo step, while the explicit
 * renumbering and applied renames do. The session value nextTesselNumber is the counter shared by
 * the claims.
 */
#include "PoolTestSupport.h"

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QScopeGuard>

#include <chrono>
#include <cmath>
#include <limits>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

using NumberingTest = PoolTest;

// The largest qint64, 2^63 - 1, as a number in a name: it can be read, but no number can follow
// it.
const QString maxName = QStringLiteral("tessel9223372036854775807");

// The limit is on the value and not on the count of digits: thirty zeros before a 7 still read as
// 7, while 9223372036854775808, one past the largest qint64, gives no number. Leading zeros
// vanish, so tessel007 and tessel7 are two names for one number and collide.
TEST(TesselNumber, ReadsOnlyExactPrefixAndASCIIDigitsWithin64Bits)
{
    struct Case
    {
        std::optional<QString> name;
        std::optional<qint64> number;
    };
    const Case cases[] = {
        {QStringLiteral("tessel7"), 7},
        {QStringLiteral("tessel007"), 7},
        {QStringLiteral("tessel0"), 0},
        {std::nullopt, std::nullopt},
        {QStringLiteral("tessel"), std::nullopt},
        {QStringLiteral("tessel 7"), std::nullopt},
        {QStringLiteral("Tessel7"), std::nullopt},
        {QStringLiteral("tessel7a"), std::nullopt},
        {QStringLiteral("tessel-7"), std::nullopt},
        {QStringLiteral("tessel+7"), std::nullopt},
        {QStringLiteral("tessel\u0667"), std::nullopt}, // Arabic-Indic seven
        {QStringLiteral("tessel9999999999999999999"), std::nullopt},
        {maxName, std::numeric_limits<qint64>::max()},
        {QStringLiteral("tessel9223372036854775808"), std::nullopt},
        {QStringLiteral("tessel") + QString(30, u'0') + u'7', 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DocumentPool::tesselNumber(c.name), c.number)
            << c.name.value_or(QStringLiteral("<none>")).toStdString();
}

// Spaces, tabs, no-break and em spaces around the name are ignored, but a line feed is not, so
// "untitled\n" is a name someone holds and keeps. The comparison minds case, and the type decides
// too: an envelope is not an unnamed event even without a name.
TEST(TesselNumber, UnnamedEventsArePlainEventsWithBlankOrUntitledNames)
{
    // The cases below hold bare pointers, so these two owners have to live until the loop is over.
    const TesselObjectPtr event = makeObject(QStringLiteral("E"));
    const auto envelope = TesselObject::make<Envelope>();
    struct Case
    {
        const TesselObject *object;
        std::optional<QString> name;
        bool unnamed;
    };
    const Case cases[] = {
        {event.get(), std::nullopt, true},
        {event.get(), QString(), true},
        {event.get(), QStringLiteral(" \t\u00a0\u2003"), true},
        {event.get(), QStringLiteral("untitled"), true},
        {event.get(), QStringLiteral(" \u00a0untitled\t "), true},
        {event.get(), QStringLiteral("untitled\n"), false},
        {event.get(), QStringLiteral("\n"), false},
        {event.get(), QStringLiteral("Untitled"), false},
        {event.get(), QStringLiteral("untitled 2"), false},
        {envelope.get(), QStringLiteral("untitled"), false},
        {envelope.get(), std::nullopt, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DocumentPool::isUnnamedEvent(*c.object, c.name), c.unnamed)
            << c.object->type().toStdString() << " " << c.name.value_or(QStringLiteral("<none>")).toStdString();
}

// This reading is looser than tesselNumber: one sign is allowed, so tessel+30 raises the highest
// number to 30 although it owns no number itself. Negative values do not take the result below 0,
// which is also the answer for an empty document. Digits that overflow are skipped and not
// clamped: beside 99999999999999999999, tessel12 still gives 12.
TEST_F(NumberingTest, HighestNumberAllowsOneSignAndSkipsOverflow)
{
    struct Case
    {
        QStringList names;
        QString prefix;
        qint64 highest;
    };
    const Case cases[] = {
        {{}, QStringLiteral("tessel"), 0},
        {{"tessel+30", "tessel4"}, QStringLiteral("tessel"), 30},
        {{"tessel-30"}, QStringLiteral("tessel"), 0},
        {{"tessel+-3", "tessel++3", "tessel+", "tessel 9"}, QStringLiteral("tessel"), 0},
        {{"tessel99999999999999999999", "tessel12"}, QStringLiteral("tessel"), 12},
        {{"tessel-9223372036854775808"}, QStringLiteral("tessel"), 0},
        {{"jelly11", "tessel40"}, QStringLiteral("jelly"), 11},
    };
    for (const Case &c : cases) {
        // A document per case, as names left from an earlier case would raise the highest number.
        TesselDocument document;
        for (const QString &name : c.names)
            document.model().objects().push_back(makeObject(name, name));
        EXPECT_EQ(document.pool().highestExistingNumber(c.prefix), c.highest) << c.names.join(u',').toStdString();
    }
}

// The next number is the larger of the counter and the highest name plus one: counter 5 with
// tessel40 gives 41, counter 5 with only "violin" gives 5. A counter of another kind, such as the
// text "90", is ignored, so tessel2 leads to 3. In an empty pool the claims start again at 1, even
// with a counter of 50.
TEST_F(NumberingTest, NextNumberAndClaimFollowCounterAndNames)
{
    struct Case
    {
        const char *what;
        QStringList names;
        TCValue counter;
        qint64 claimed;
    };
    const Case cases[] = {
        {"empty pool", {}, TCValue(50), 1},
        {"counter 5 with tessel40", {"tessel40"}, TCValue(5), 41},
        {"counter 5 without numbered names", {"violin"}, TCValue(5), 5},
        {"tessel+30", {"tessel+30"}, TCValue(3), 31},
        {"counter absent", {"violin"}, TCValue(), 1},
        {"counter not a number", {"tessel2"}, TCValue("90"), 3},
    };
    for (const Case &c : cases) {
        TesselDocument document;
        for (const QString &name : c.names)
            document.model().objects().push_back(makeObject(name, name));
        document.model().setSessionValueForKey(c.counter, TCKey("nextTesselNumber"));
        if (!c.names.isEmpty()) {
            // Asking for the next number does not use it up: the claim that follows has to return
            // the same one.
            EXPECT_EQ(document.pool().nextTesselNumber(), c.claimed) << c.what;
        }
        EXPECT_EQ(document.pool().claimTesselNumber(), c.claimed) << c.what;
        const TCValue stored = document.model().sessionValueForKey(u"nextTesselNumber");
        // The claim writes the counter back as an integer one past the number it gave, also where
        // the counter was absent or a text before.
        EXPECT_TRUE(stored.isInteger()) << c.what;
        EXPECT_EQ(stored.integerValue(), c.claimed + 1) << c.what;
    }
}

// A real counter counts by its whole part if that fits: 20.9 gives 20, while 3.7 becomes 3 and
// loses to tessel7, whose successor is 8. Infinities, NaN, negative values and those beyond qint64
// are passed over in favour of the names. So is the largest qint64 itself, since it would leave no
// room for a further claim. 9e18 lies below the limit of about 9.22e18 and is used.
TEST_F(NumberingTest, ACounterThatIsNoUsableNumberIsRebuiltFromTheNames)
{
    struct Case
    {
        const char *what;
        TCValue counter;
        qint64 claimed;
    };
    const qint64 largest = std::numeric_limits<qint64>::max();
    const Case cases[] = {
        {"1e300", TCValue(1e300), 8},
        {"9.3e18, past the largest number", TCValue(9.3e18), 8},
        {"the largest number itself", TCValue(largest), 8},
        {"+inf", TCValue(std::numeric_limits<double>::infinity()), 8},
        {"-inf", TCValue(-std::numeric_limits<double>::infinity()), 8},
        {"NaN", TCValue(std::nan("")), 8},
        {"negative", TCValue(-40), 8},
        {"negative real", TCValue(-4e18), 8},
        {"fractional, below the names", TCValue(3.7), 8},
        {"fractional, above the names", TCValue(20.9), 20},
        {"a large usable counter", TCValue(9e18), 9000000000000000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TesselDocument document;
        document.model().objects().push_back(makeObject(QStringLiteral("A"), QStringLiteral("tessel7")));
        document.model().setSessionValueForKey(c.counter, TCKey("nextTesselNumber"));
        EXPECT_EQ(document.pool().nextTesselNumber(), c.claimed);
        EXPECT_EQ(document.pool().claimTesselNumber(), c.claimed);
        // Every later claim still names an event.
        EXPECT_EQ(document.pool().claimTesselNumber(), c.claimed + 1);
    }

    // Opening a file forgets such a counter, so that no save carries it on.
    for (const double bad : {std::nan(""), 1e300}) {
        const QByteArray bytes = TCPropertyList::writeXML(TCValue(TCDictionary{{"nextTesselNumber", TCValue(bad)},
            {"objects", TCValue(TCArray{TCValue(TCDictionary{{"type", "TesselObject"}, {"name", "tessel3"}})})}}));
        const std::unique_ptr<TesselDocument> opened = TesselDocument::fromData(bytes);
        ASSERT_TRUE(opened);
        // The bad value has to be gone from the model itself, not just passed over when read; the
        // next number then comes from tessel3 alone.
        EXPECT_TRUE(opened->model().sessionValueForKey(u"nextTesselNumber").isNull()) << bad;
        EXPECT_EQ(opened->pool().nextTesselNumber(), 4);
    }
}

// With the largest number taken, highest plus one would overflow, so both the question and the
// claim answer with no number. The failed claim must leave the counter at 7, and the renumbering
// must give up with a notice before it changes a name or records an undo step, although two
// objects share the number.
TEST_F(NumberingTest, NoNumberLeftFailsInAnOrderlyWay)
{
    const TesselObjectPtr top1 = addRoot(makeObject(QStringLiteral("A"), maxName));
    const TesselObjectPtr top2 = addRoot(makeObject(QStringLiteral("B"), maxName));
    doc.model().setSessionValueForKey(TCValue(7), TCKey("nextTesselNumber"));
    EXPECT_EQ(pool().nextTesselNumber(), std::nullopt);
    EXPECT_EQ(pool().claimTesselNumber(), std::nullopt);
    EXPECT_EQ(doc.model().sessionValueForKey(u"nextTesselNumber"), TCValue(7));
    EXPECT_EQ(doc.strips().nextObjectName(QStringLiteral("tessel")), maxName);

    pool().renumberDuplicateNames();
    EXPECT_EQ(notice(), QStringLiteral("No free tessel number is left in this document."));
    EXPECT_EQ(nameOf(top2), maxName);
    EXPECT_FALSE(undo.canUndo());

    // The reconcile leaves what it cannot number as it is.
    pool().establishNumberedNames();
    // Added after the names were established, this child is a newcomer and would get a number if
    // one were left. It keeps "untitled" instead of receiving an empty or repeated name.
    child(top1, QStringLiteral("NEW"));
    EXPECT_TRUE(pool().reconcileNumberedNames().isEmpty());
    EXPECT_EQ(nameOf(doc.objectIndex().value(QStringLiteral("NEW"))), QStringLiteral("untitled"));

    // The largest number itself can still be handed out once.
    TesselDocument almost;
    almost.model().objects().push_back(makeObject(QStringLiteral("C"), QStringLiteral("tessel9223372036854775806")));
    EXPECT_EQ(almost.pool().claimTesselNumber(), std::numeric_limits<qint64>::max());
    // One past the largest number cannot be stored, so the counter stays at the limit after this
    // claim instead of wrapping to a negative value.
    EXPECT_EQ(
        almost.model().sessionValueForKey(u"nextTesselNumber").integerValue(), std::numeric_limits<qint64>::max());
}

// Number 2 has three holders (tessel002 among them) and number 3 has two, one of them nested, so 2
// + 1 = 3 repeats. All seven objects are recorded by id, but only five by name: "untitled" and the
// signed tessel+3 carry no number of their own.
TEST_F(NumberingTest, EstablishCountsEveryHolderAfterTheFirst)
{
    // Names repeat here, so the count of roots so far goes into the id to keep the ids apart, as
    // in tessel2#0 and tessel2#2.
    for (const char *name : {"tessel2", "tessel002", "tessel2", "tessel3", "untitled", "tessel+3"})
        addRoot(
            makeObject(QString::fromLatin1(name) + u'#' + QString::number(top().size()), QString::fromLatin1(name)));
    child(top().front(), QStringLiteral("deep"), QStringLiteral("tessel3"));
    EXPECT_EQ(pool().establishNumberedNames(), 3);
    EXPECT_EQ(pool().knownObjectIDs.size(), 7);
    EXPECT_EQ(pool().knownNumberedNames.size(), 5);
    EXPECT_EQ(pool().knownNumberedNames.value(QStringLiteral("deep")), QStringLiteral("tessel3"));
}

// MARK: Reconcile

TEST_F(NumberingTest, ReconcileNumbersNewcomersAndNewUnnamedEvents)
{
    struct Added
    {
        const char *id;
        std::optional<QString> name; ///< none: no "name" value at all
        bool envelope = false;
    };
    struct Case
    {
        const char *what;
        std::vector<Added> added;
        QList<NameChange> renames;
        qint64 counter;
    };
    // Known before each case: K1 "tessel1" and K9 "tessel9" (a stored duplicate pair K5/K5b keeps its names).
    const Case cases[] = {
        {"two newcomers sharing a free number",
            {{"N1", QStringLiteral("tessel12")}, {"N2", QStringLiteral("tessel12")}}, {{"N2", "tessel12", "tessel13"}},
            14},
        {"newcomer on a taken number", {{"N1", QStringLiteral("tessel09")}}, {{"N1", "tessel09", "tessel10"}}, 11},
        {"three unnamed events", {{"U1", std::nullopt}, {"U2", QString()}, {"U3", QStringLiteral("untitled")}},
            {{"U1", "", "tessel10"}, {"U2", "", "tessel11"}, {"U3", "untitled", "tessel12"}}, 13},
        {"blanks around untitled",
            {{"U1", QStringLiteral(" \u00a0untitled "), false}, {"U2", QStringLiteral("untitled\n")}},
            {{"U1", " \u00a0untitled ", "tessel10"}}, 11},
        {"envelope named untitled", {{"ENV", QStringLiteral("untitled"), true}}, {}, 3},
        {"conflicts come before unnamed ones", {{"U1", std::nullopt}, {"N1", QStringLiteral("tessel1")}},
            {{"N1", "tessel1", "tessel10"}, {"U1", "", "tessel11"}}, 12},
    };
    for (const Case &c : cases) {
        TesselDocument document;
        TCUndoManager manager;
        document.undoManager = &manager;
        document.model().objects().push_back(makeObject(QStringLiteral("K1"), QStringLiteral("tessel1")));
        document.model().objects().push_back(makeObject(QStringLiteral("K9"), QStringLiteral("tessel9")));
        document.model().objects().push_back(makeObject(QStringLiteral("K5"), QStringLiteral("tessel5")));
        document.model().objects().push_back(makeObject(QStringLiteral("K5b"), QStringLiteral("tessel5")));
        document.model().setSessionValueForKey(TCValue(3), TCKey("nextTesselNumber"));
        // Taken before the additions, so that only they are newcomers. The one repeat is K5b,
        // which stands because it was there when the records were made.
        EXPECT_EQ(document.pool().establishNumberedNames(), 1);
        for (const Added &a : c.added) {
            TesselObjectPtr object;
            if (a.envelope)
                object = TesselObject::make<Envelope>();
            else
                object = TesselObject::make<TesselObject>();
            // The id is set by hand because the expected renames name their objects by it.
            object->adoptIdentity(QString::fromLatin1(a.id));
            // An absent name and an empty one are different inputs, as for U1 and U2, so the key
            // is taken out here and not set to an empty text. Both are reported with an empty old
            // name.
            if (a.name)
                object->setValueForKey(TCValue(*a.name), TCKey("name"));
            else
                object->removeObjectForKey(TCKey("name"));
            document.model().objects().push_back(object);
        }
        EXPECT_EQ(document.pool().reconcileNumberedNames(), c.renames) << c.what;
        for (const NameChange &r : c.renames)
            EXPECT_EQ(document.objectIndex().value(r.id)->valueForKey(u"name").text(), r.to) << c.what;
        // The records of the four known objects must still match their names, K5 and K5b sharing
        // tessel5 included.
        for (const char *kept : {"K1", "K9", "K5", "K5b"})
            EXPECT_EQ(document.pool().knownNumberedNames.value(QString::fromLatin1(kept)),
                document.objectIndex().value(QString::fromLatin1(kept))->valueForKey(u"name").text())
                << c.what;
        EXPECT_EQ(document.model().sessionValueForKey(u"nextTesselNumber").integerValue(), c.counter) << c.what;
        // The undo manager is attached, so an empty stack shows that the numbering records no step
        // the user would have to undo.
        EXPECT_FALSE(manager.canUndo()) << c.what;
        EXPECT_FALSE(document.notices().functionNotice()) << c.what;
        // A second run finds nothing to do.
        EXPECT_TRUE(document.pool().reconcileNumberedNames().isEmpty()) << c.what;
    }
}

// A tree large enough to be read on several threads is reconciled as one walk in tree order would:
// the conflicts first, then the unnamed events, each in the order the tree holds them.
TEST_F(NumberingTest, ALargeTreeIsReconciledInTreeOrder)
{
    // Event En holds number n + 1, so E6 has tessel7 and E11 has tessel12, the two names taken
    // over further down.
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("sequence")));
    constexpr int count = 12000;
    std::vector<TesselObjectPtr> events;
    for (int e = 0; e < count; ++e)
        events.push_back(child(sequence, QStringLiteral("E%1").arg(e), QStringLiteral("tessel%1").arg(e + 1)));
    EXPECT_EQ(pool().establishNumberedNames(), 0);
    // Puts an event straight into the list at a given place and links its parent by hand. An
    // insertion shifts what lies behind it, which is why the calls go from the back of the tree to
    // the front.
    const auto unnamedAt = [&](std::size_t place, const QString &id) {
        const TesselObjectPtr event = makeObject(id, QString());
        event->removeObjectForKey(TCKey("name"));
        sequence->mutableSubObjects().insert(sequence->mutableSubObjects().begin() + std::ptrdiff_t(place), event);
        event->setSuperObject(sequence);
    };
    // Latest in the tree first, so that the places above stand.
    events[11000]->setValueForKey(TCValue(QStringLiteral("tessel7")), TCKey("name"));
    unnamedAt(9000, QStringLiteral("U3"));
    // 20000 is free, so this event and N at the end of the tree compete for it. E6000 comes first
    // in tree order and keeps it, and the claims then begin at 20001.
    events[6000]->setValueForKey(TCValue(QStringLiteral("tessel20000")), TCKey("name"));
    events[5000]->setValueForKey(TCValue(QStringLiteral("tessel12")), TCKey("name"));
    unnamedAt(10, QStringLiteral("U1"));
    unnamedAt(11, QStringLiteral("U2"));
    addRoot(makeObject(QStringLiteral("N"), QStringLiteral("tessel20000")));
    sequence->update();
    // The inserts went past the object index, so it is reset before the reconcile runs.
    doc.resetObjectIndex();

    // The holders as recorded keep their numbers, a free number is its newcomer's, and the claims
    // begin above the highest name.
    const QList<NameChange> expected{{"E5000", "tessel12", "tessel20001"}, {"E11000", "tessel7", "tessel20002"},
        {"N", "tessel20000", "tessel20003"}, {"U1", "", "tessel20004"}, {"U2", "", "tessel20005"},
        {"U3", "", "tessel20006"}};
    EXPECT_EQ(pool().reconcileNumberedNames(), expected);
    EXPECT_EQ(nameOf(events[11]), QStringLiteral("tessel12"));
    EXPECT_EQ(nameOf(events[6000]), QStringLiteral("tessel20000"));
    EXPECT_EQ(doc.model().sessionValueForKey(u"nextTesselNumber").integerValue(), 20007);
    EXPECT_EQ(pool().knownNumberedNames.value(QStringLiteral("U3")), QStringLiteral("tessel20006"));
    EXPECT_TRUE(pool().reconcileNumberedNames().isEmpty());
}

// A reconcile with many objects to look at goes on over several turns, a share of each (none here, so
// each turn takes one slice): it finds what one in a single turn would, an edit meanwhile included.
TEST_F(NumberingTest, ALargeReconcileGoesOnOverTurns)
{
    // The share is a setting of the class and outlives this document, so the guard puts the former
    // value back even when an assertion leaves the test early. With no time to spend, a turn ends
    // after one slice, which makes the split independent of the machine's speed.
    const std::chrono::nanoseconds share = DocumentPool::setReconcileTurnShare(std::chrono::nanoseconds(0));
    const auto restore = qScopeGuard([share] { DocumentPool::setReconcileTurnShare(share); });
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("sequence")));
    constexpr int count = 20000;
    TesselObjectList events;
    for (int e = 0; e < count; ++e)
        events.push_back(child(sequence, QStringLiteral("E%1").arg(e), QStringLiteral("tessel%1").arg(e + 1)));
    pool().establishNumberedNames();
    // The turns until no reconcile waits.
    const auto turns = [&] {
        int taken = 0;
        // The cap ends the loop if a reconcile keeps asking for another turn, so that the test
        // fails instead of hanging.
        while (pool().numberedNameReconcilePending && taken < 1000) {
            QCoreApplication::processEvents();
            ++taken;
        }
        return taken;
    };
    const auto unnamed = [](const QString &id) {
        const TesselObjectPtr event = makeObject(id, QString());
        event->removeObjectForKey(TCKey("name"));
        return event;
    };

    // Every event's values, no name among them: the records stand, found so a slice at a time.
    turns();
    const int walks = pool().numberedNameTreeWalkCount;
    for (const TesselObjectPtr &event : events)
        event->setValueForKey(TCValue(0.5), TCKey("duration"));
    TesselObjectList changed = events;
    changed.push_back(sequence);
    pool().treeRefreshKeepingObjectIndex(changed);
    // Two turns or more show that the work was split, and the unchanged walk count shows that the
    // changed objects were checked without walking the whole tree.
    EXPECT_GE(turns(), 2);
    EXPECT_EQ(pool().numberedNameTreeWalkCount, walks);

    // A walk of the whole tree, and an edit after its first turn: the walk begins again with it.
    sequence->addSubObject(unnamed(QStringLiteral("U1")), false);
    pool().treeRefresh();
    QCoreApplication::processEvents();
    // The reconcile must still be under way here, or the edit below would come after it and not
    // during it.
    ASSERT_TRUE(pool().numberedNameReconcilePending);
    const TesselObjectPtr first = unnamed(QStringLiteral("U0"));
    sequence->mutableSubObjects().insert(sequence->mutableSubObjects().begin(), first);
    first->setSuperObject(sequence);
    // E5 leaves tessel6 for tessel7, which E6 holds by the records. The conflict is settled first
    // with 20001; then U0 at the front gets 20002 and U1 at the back 20003. U1 was added first, so
    // it is the tree order that decides and not the order of the edits.
    events[5]->setValueForKey(TCValue(QStringLiteral("tessel7")), TCKey("name"));
    sequence->update();
    pool().treeRefresh();
    EXPECT_GE(turns(), 2);
    EXPECT_EQ(pool().numberedNameTreeWalkCount, walks + 3) << "begun, begun again, and once more after the renames";
    EXPECT_EQ(nameOf(events[6]), QStringLiteral("tessel7"));
    EXPECT_EQ(nameOf(events[5]), QStringLiteral("tessel20001"));
    EXPECT_EQ(nameOf(first), QStringLiteral("tessel20002"));
    EXPECT_EQ(nameOf(sequence->subObjects().back()), QStringLiteral("tessel20003"));
    EXPECT_EQ(pool().knownNumberedNames.value(QStringLiteral("U1")), QStringLiteral("tessel20003"));
    EXPECT_TRUE(pool().reconcileNumberedNames().isEmpty());
}

TEST_F(NumberingTest, OpenedFilesKeepTheirUntitledEvents)
{
    TesselDocumentModel model;
    model.objects().push_back(makeObject(QStringLiteral("U"), QStringLiteral("untitled")));
    model.objects().push_back(makeObject(QStringLiteral("D1"), QStringLiteral("tessel4")));
    model.objects().push_back(makeObject(QStringLiteral("D2"), QStringLiteral("tessel4")));
    const QByteArray bytes = model.dataRepresentation();
    ASSERT_FALSE(bytes.isEmpty());
    const std::unique_ptr<TesselDocument> opened = TesselDocument::fromData(bytes);
    ASSERT_TRUE(opened);
    // The open has already recorded its objects, so neither the untitled event nor the repeated
    // tessel4 is new to the reconcile. Files thus open with the names they were saved with.
    EXPECT_TRUE(opened->pool().reconcileNumberedNames().isEmpty());
    EXPECT_EQ(opened->model().objects()[0]->valueForKey(u"name").text(), QStringLiteral("untitled"));
    EXPECT_EQ(opened->model().objects()[2]->valueForKey(u"name").text(), QStringLiteral("tessel4"));
}

TEST_F(NumberingTest, ANameSetWithoutTheCheckIsRenumberedAndTheHolderKeepsIt)
{
    const TesselObjectPtr holder = addRoot(makeObject(QStringLiteral("A"), QStringLiteral("tessel3")));
    const TesselObjectPtr other = addRoot(makeObject(QStringLiteral("B"), QStringLiteral("tessel5")));
    pool().establishNumberedNames();
    // A refused rename says why and offers the next free number, here 6, as 5 is the highest. The
    // offer claims nothing.
    EXPECT_FALSE(pool().canRename(*other, QStringLiteral("tessel3")));
    EXPECT_EQ(notice(),
        QStringLiteral("\"tessel3\" is already the name of another object — every tessel number is used once in a "
                       "document. The next free one is tessel6."));
    // Cleared so that the check after the three allowed renames can tell whether one of them
    // raised a notice. tessel003 is allowed for A because A itself holds number 3.
    doc.notices().setFunctionNotice(std::nullopt);
    EXPECT_TRUE(pool().canRename(*holder, QStringLiteral("tessel003")));
    EXPECT_TRUE(pool().canRename(*other, QStringLiteral("tessel4")));
    EXPECT_TRUE(pool().canRename(*other, QStringLiteral("violin")));
    EXPECT_FALSE(notice());

    // Setting the value directly goes past canRename, which leaves the conflict to the reconcile.
    // The records show A as the holder, so B has to move; its tessel5 is gone by now, the highest
    // name is 3, and B gets 4.
    other->setValueForKey(TCValue(QStringLiteral("tessel3")), TCKey("name"));
    pool().scheduleNumberedNameReconcile();
    turn();
    EXPECT_EQ(nameOf(holder), QStringLiteral("tessel3"));
    EXPECT_EQ(nameOf(other), QStringLiteral("tessel4"));
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(NumberingTest, AResultArrivingWithATakenNumberGetsAFreshOneOnTheNextTurn)
{
    const TesselObjectPtr holder = addRoot(makeObject(QStringLiteral("A"), QStringLiteral("tessel1")));
    pool().establishNumberedNames();
    const TesselObjectPtr result = makeObject(QStringLiteral("R"), QStringLiteral("tessel1"));
    step([&] { pool().addGeneratedResult(result, QStringLiteral("Add"), false); });
    // The addition only queues the reconcile, so the taken number is still there until the event
    // loop has had its turn.
    EXPECT_EQ(nameOf(result), QStringLiteral("tessel1"));
    turn();
    EXPECT_EQ(nameOf(holder), QStringLiteral("tessel1"));
    EXPECT_EQ(nameOf(result), QStringLiteral("tessel2"));
    // The tree node carries a name as well and has to follow the rename.
    EXPECT_EQ(pool().treeNode(QStringLiteral("R"))->name, QStringLiteral("tessel2"));
    // The only step is the addition.
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(NumberingTest, EditsWithinOneTurnShareOneReconcile)
{
    addRoot(makeObject(QStringLiteral("A"), QStringLiteral("tessel1")));
    pool().establishNumberedNames();
    for (int i = 0; i < 10; ++i)
        pool().treeRefresh();
    EXPECT_TRUE(pool().numberedNameReconcilePending);
    turn();
    // The ten refreshes found a run already waiting and queued no further one.
    EXPECT_EQ(pool().numberedNameReconcileRunCount, 1);
    EXPECT_FALSE(pool().numberedNameReconcilePending);

    // One that renames asks for one more run, which finds nothing.
    const TesselObjectPtr added = addRoot(makeObject(QStringLiteral("B")));
    for (int i = 0; i < 10; ++i)
        pool().treeRefresh();
    turn();
    // One run before, one that names B, and one more that its rename asks for. That last run
    // changes nothing and so asks for no other, which ends the chain.
    EXPECT_EQ(pool().numberedNameReconcileRunCount, 3);
    EXPECT_EQ(nameOf(added), QStringLiteral("tessel2"));
    turn();
    EXPECT_EQ(pool().numberedNameReconcileRunCount, 3);

    // The queued run is dropped with its document.
    auto gone = std::make_unique<TesselDocument>();
    gone->pool().scheduleNumberedNameReconcile();
    gone.reset();
    // The turn comes after the document is destroyed: a queued run that still fired would reach
    // into freed memory.
    turn();
}

// MARK: Renames and renumbering

TEST_F(NumberingTest, ApplyRenamesSkipsUnknownIDsAndUndoesUnderTheSameName)
{
    const TesselObjectPtr a = addRoot(makeObject(QStringLiteral("A"), QStringLiteral("tessel1")));
    step([&] {
        // The first list gives the new names by id, the second those an undo goes back to. The
        // unknown id is passed over without stopping the rename of A.
        pool().applyRenames(
            {{QStringLiteral("ghost"), QStringLiteral("x")}, {QStringLiteral("A"), QStringLiteral("tessel7")}},
            {{QStringLiteral("A"), QStringLiteral("tessel1")}}, QStringLiteral("Rename"));
    });
    EXPECT_EQ(nameOf(a), QStringLiteral("tessel7"));
    // The records change along with the name, so a later reconcile does not take tessel7 for a new
    // name on A.
    EXPECT_EQ(pool().knownNumberedNames.value(QStringLiteral("A")), QStringLiteral("tessel7"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Rename"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(nameOf(a), QStringLiteral("tessel1"));
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Rename"));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(nameOf(a), QStringLiteral("tessel7"));
}

// The first holder in the document keeps its name and the others are numbered from the highest
// name up: three times tessel2 becomes 2, 3 and 4. A single rename is spelled out in the notice,
// several are only counted. tessel+1 does not collide with tessel1, so that case ends with a
// notice and no undo step.
TEST_F(NumberingTest, RenumberingGivesEveryNumberOneOwnerInOneStep)
{
    struct Case
    {
        const char *what;
        QStringList names;
        QStringList renamed;
        std::optional<QString> notice;
        bool undoable;
    };
    const Case cases[] = {
        {"three tessel2", {"tessel2", "tessel2", "tessel2"}, {"tessel2", "tessel3", "tessel4"},
            QStringLiteral("Renamed 2 objects to give every tessel number one owner."), true},
        {"one rename", {"tessel7", "tessel007"}, {"tessel7", "tessel8"},
            QStringLiteral("Renamed 1 object: tessel007 → tessel8."), true},
        {"no duplicates", {"tessel1", "tessel+1", "violin"}, {"tessel1", "tessel+1", "violin"},
            QStringLiteral("No duplicate tessel numbers in this document."), false},
        {"many duplicates", QStringList(20, QStringLiteral("tessel5")),
            [] {
                QStringList names;
                for (int i = 5; i < 25; ++i)
                    names << QStringLiteral("tessel%1").arg(i);
                return names;
            }(),
            QStringLiteral("Renamed 19 objects to give every tessel number one owner."), true},
    };
    for (const Case &c : cases) {
        TesselDocument document;
        TCUndoManager manager;
        // Grouping by event is turned off because the test opens and closes the undo group itself,
        // without a turn of the event loop between the steps.
        manager.setGroupsByEvent(false);
        document.undoManager = &manager;
        for (const QString &name : c.names)
            document.model().objects().push_back(
                makeObject(QStringLiteral("id") + QString::number(document.model().objects().size()), name));
        document.pool().establishNumberedNames();
        document.resetObjectIndex();
        const auto names = [&] {
            QStringList all;
            for (const TesselObjectPtr &o : document.model().objects())
                all << o->valueForKey(u"name").text();
            return all;
        };
        manager.beginUndoGrouping();
        document.pool().renumberDuplicateNames();
        manager.endUndoGrouping();
        EXPECT_EQ(names(), c.renamed) << c.what;
        EXPECT_EQ(document.notices().functionNotice(), c.notice) << c.what;
        EXPECT_EQ(manager.canUndo(), c.undoable) << c.what;
        if (!c.undoable)
            continue;
        EXPECT_EQ(manager.undoActionName(), QStringLiteral("Renumber Duplicate Names")) << c.what;
        const TCValue counter = document.model().sessionValueForKey(u"nextTesselNumber");
        ASSERT_TRUE(manager.undo()) << c.what;
        EXPECT_EQ(names(), c.names) << c.what;
        // Undo brings back the names but not the counter, so numbers once given out are not
        // claimed again: after 2, 3, 4 is undone, the counter still stands past 4.
        EXPECT_EQ(document.model().sessionValueForKey(u"nextTesselNumber"), counter) << c.what;
        ASSERT_TRUE(manager.redo()) << c.what;
        EXPECT_EQ(names(), c.renamed) << c.what;
        // The names the renumbering gave are known: the next reconcile leaves them.
        EXPECT_TRUE(document.pool().reconcileNumberedNames().isEmpty()) << c.what;
    }
}

} // namespace
