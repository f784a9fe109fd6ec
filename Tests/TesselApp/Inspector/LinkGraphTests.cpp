/*
 * Checks how a parameter link carries a value from its source key to the linked key while a
 * document is edited: through chains, transfer expressions, absolute starts and links inherited by
 * new children. Tests build small object trees, write links through ParameterLinkWriting, change a
 * source with setValueForKey and read the linked key straight back, because propagation has
 * finished when the setter returns. What the user would be told is read from doc.notices().
 * Transfers of one edit share a time budget and a notice, so tests that need a fresh edit call
 * endEdit() between steps.
 */
#include "../Pool/AliasTestSupport.h"
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/ParameterLinkWriting.h"
#include "TesselApp/Links/TransferExpressionEngine.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>

#include <limits>
#include <mutex>

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace AliasTesting;

namespace {

// The link names the object's own uuid as its source and has no transfer, so the source value
// arrives unchanged. With the key "absolute:start" it reads a position that also depends on the
// object's ancestors.
ParameterLink selfLink(const TesselObjectPtr &object, const QString &sourceKey)
{
    return ParameterLink{object->uuid(), sourceKey, std::nullopt, AutomationLinkMode::additive};
}

class LinkGraphTest : public PoolTest
{
protected:
    /// One strip whose active layer shows `objectID`, the sequence a drag edits.
    void showInActiveStrip(const QString &objectID, const QString &containerType = QStringLiteral("Sequence"))
    {
        // The layer's id is used again as activeLayerID, and the strips are stored before one is
        // made active, so each active id names something the document already holds.
        Strip strip;
        strip.id = QStringLiteral("S1");
        StripLayer layer;
        layer.id = QStringLiteral("S1L1");
        layer.containerType = containerType;
        layer.objectID = objectID;
        strip.layers = {layer};
        strip.activeLayerID = layer.id;
        doc.strips().setStrips({strip});
        doc.strips().setActiveStripID(strip.id);
    }
    // Returns whether the link was written. Tests assert it, because after a refused link the
    // value checks that follow would prove nothing.
    bool set(const TesselObjectPtr &object, const QString &key, const ParameterLink &link)
    {
        return ParameterLinkWriting::setParameterLink(doc, *object, key, link);
    }
};

TEST_F(LinkGraphTest, AChainIsResolvedWithinOneNotification)
{
    const TesselObjectPtr event = addRoot(makeObject(QStringLiteral("E")));
    event->setValueForKey(TCValue(1.0), TCKey("a"));
    // Each link is written after its source has a value: b takes 1 from a, then c takes 1 from b.
    ASSERT_TRUE(set(event, QStringLiteral("b"), selfLink(event, QStringLiteral("a"))));
    ASSERT_TRUE(set(event, QStringLiteral("c"), selfLink(event, QStringLiteral("b"))));
    // One write to a has to reach c by way of b: a = 7 gives b = 7, and that change gives c = 7,
    // all before this call returns.
    event->setValueForKey(TCValue(7.0), TCKey("a"));
    EXPECT_EQ(event->valueForKey(u"b"), TCValue(7.0));
    EXPECT_EQ(event->valueForKey(u"c"), TCValue(7.0));
    // Propagation nests one level per link of the chain, so the counter has to be back at 0 once
    // the outermost write is done.
    EXPECT_EQ(doc.links().parameterLinkPropagationDepth, 0);
    // A text target takes the number as text.
    event->setValueForKey(TCValue(QStringLiteral("old")), TCKey("description"));
    // Writing the link applies it at once, with no further edit of a. The target holds text, so
    // 7.0 arrives as "7" and replaces "old".
    ASSERT_TRUE(set(event, QStringLiteral("description"), selfLink(event, QStringLiteral("a"))));
    EXPECT_EQ(event->valueForKey(u"description"), TCValue(QStringLiteral("7")));
}

TEST_F(LinkGraphTest, ALinkNeverStoresANegativeDurationOrANumberThatIsNotFinite)
{
    const TesselObjectPtr event = addRoot(makeObject(QStringLiteral("E"), QStringLiteral("e1")));
    event->setValueForKey(TCValue(2.0), TCKey("duration"));
    event->setValueForKey(TCValue(-12.0), TCKey("volume"));
    event->setValueForKey(TCValue(440.0), TCKey("frequency"));
    // Duration linked to the volume: -12 would be stored; the duration is 0 and the user is told.
    ASSERT_TRUE(set(event, QStringLiteral("duration"), selfLink(event, QStringLiteral("volume"))));
    EXPECT_EQ(event->valueForKey(u"duration"), TCValue(0.0));
    // The notice quotes the value before it was raised to 0, and calls the object by its name e1,
    // not by its id E.
    EXPECT_EQ(doc.notices().functionNotice().value_or(QString()).toStdString(),
        "The link of duration on \u201Ce1\u201D gave -12; a duration is never negative, so it is 0.");
    // A source that gives no finite number leaves the key as it was.
    event->setValueForKey(TCValue(std::numeric_limits<double>::infinity()), TCKey("gain"));
    // The link itself is accepted although its value cannot be used: the setter returns true and
    // only the infinite number is dropped, so 440 stays.
    ASSERT_TRUE(set(event, QStringLiteral("frequency"), selfLink(event, QStringLiteral("gain"))));
    EXPECT_EQ(event->valueForKey(u"frequency"), TCValue(440.0));
    EXPECT_EQ(doc.notices().functionNotice().value_or(QString()).toStdString(),
        "The link of frequency on \u201Ce1\u201D gave inf, which is not a finite number; frequency keeps its value.");
}

/// The expression engine, counting the texts it is asked to run.
class CountingTransfers : public TransferFunctionCache
{
public:
    // Counted before the engine runs, so a text that fails or runs out of time is counted as well.
    // The result is the engine's own, which keeps the links behaving as they do without the
    // counter.
    double evaluate(const QString &expression, double x) override
    {
        note(expression);
        return m_engine.evaluate(expression, x);
    }
    Outcome evaluateWithin(const QString &expression, double x, std::chrono::nanoseconds within) override
    {
        note(expression);
        return m_engine.evaluateWithin(expression, x, within);
    }
    // Gives 0 for a text that was never run, since QHash::value returns a default count for a
    // missing key and does not insert one.
    qsizetype runs(const QString &expression)
    {
        const std::lock_guard guard(m_lock);
        return m_runs.value(expression);
    }
    qsizetype total()
    {
        const std::lock_guard guard(m_lock);
        qsizetype sum = 0;
        // std::as_const makes the loop use const iterators, so reading the counts never detaches
        // the hash.
        for (const qsizetype count : std::as_const(m_runs))
            sum += count;
        return sum;
    }

private:
    // A text seen for the first time is inserted with 0 and then raised to 1. The lock is released
    // on return, before the engine starts, so a long evaluation does not hold up other callers
    // that count or read.
    void note(const QString &expression)
    {
        const std::lock_guard guard(m_lock);
        ++m_runs[expression];
    }
    TransferExpressionEngine m_engine;
    // Guards m_runs, and is held only while counting or reading.
    std::mutex m_lock;
    QHash<QString, qsizetype> m_runs;
};

/// Ends the edit under way: its transfer budget closes when the event loop turns.
void endEdit()
{
    // Without this call, writes that follow one another in a test belong to the same edit and draw
    // on the same budget.
    QCoreApplication::processEvents();
}

TEST_F(LinkGraphTest, TransfersOfOneEditShareOneBudgetAndAFailureIsNamedOnceAndNotTriedAgain)
{
    const auto counting = std::make_shared<CountingTransfers>();
    TransferFunctionCache::setShared(counting);
    // The guard also runs when an ASSERT_ macro returns early, so the counter never stays
    // installed after this test.
    const auto restore = qScopeGuard([] { TransferFunctionCache::setShared(nullptr); });
    // Texts of this run's own, since each thread's engine remembers what ran out before.
    const QString run = QString::number(TransferExpressionEngine::compileCount());
    // The loop keyword is put together at run time, so the text is not turned down for using
    // while, as "for(;;){}" is in the next test, but runs until its time is up. The index i makes
    // each text different, so a failure of one says nothing about the others.
    const auto runaway = [&](int i) { return QStringLiteral("Function('whi'+'le(1){}')() + %1 + %2").arg(i).arg(run); };
    const TesselObjectPtr broken = addRoot(makeObject(QStringLiteral("BROKEN"), QStringLiteral("broken")));
    broken->setValueForKey(TCValue(1.0), TCKey("a"));
    const QString syntaxError = QStringLiteral("x +* 2 + ") + run;
    // The transfer does not compile, yet the link is written. This single attempt is the one the
    // run counts below refer to.
    ASSERT_TRUE(set(broken, QStringLiteral("b"),
        ParameterLink{broken->uuid(), QStringLiteral("a"), syntaxError, AutomationLinkMode::additive}));
    endEdit();
    EXPECT_EQ(counting->runs(syntaxError), 1);
    constexpr int runaways = 300;
    TesselObjectList events;
    // All these links are written within one edit, so only the first few transfers get time here
    // and the others are left untried.
    for (int i = 0; i < runaways; ++i) {
        const TesselObjectPtr event = addRoot(makeObject(QStringLiteral("R%1").arg(i), QStringLiteral("r%1").arg(i)));
        event->setValueForKey(TCValue(1.0), TCKey("a"));
        ASSERT_TRUE(set(event, QStringLiteral("b"), ParameterLink{event->uuid(), QStringLiteral("a"), runaway(i),
                                                        AutomationLinkMode::additive}));
        events.push_back(event);
    }
    endEdit();

    // One edit of every source: one budget for all of them, not 50 ms each one after another.
    QElapsedTimer timer;
    timer.start();
    // No endEdit() between the writes: all 300 sources and the broken one change within a single
    // edit, so the time measured is that of one budget.
    for (const TesselObjectPtr &event : events)
        event->setValueForKey(TCValue(5.0), TCKey("a"));
    broken->setValueForKey(TCValue(5.0), TCKey("a"));
    EXPECT_LT(timer.elapsed(), 3000) << "300 runaways of 50 ms each would take 15 s";
    // The fallback is the same whether a transfer ran out of time now, failed earlier or never got
    // a turn: b takes the new source value 5.
    for (const TesselObjectPtr &event : events)
        EXPECT_EQ(event->valueForKey(u"b"), TCValue(5.0)) << "left at its source value";
    EXPECT_EQ(broken->valueForKey(u"b"), TCValue(5.0));
    EXPECT_EQ(counting->runs(syntaxError), 1) << "a failed transfer is not tried again";
    const QString notice = doc.notices().functionNotice().value_or(QString());
    // One notice has to cover both groups: transfers that were started and stopped, and transfers
    // that never started because the budget was used up.
    EXPECT_TRUE(notice.contains(QStringLiteral("(ran out of time)"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("found no time left for their transfers"))) << notice.toStdString();
    endEdit();

    // The next edit tries those that had no time; none that failed runs again.
    for (const TesselObjectPtr &event : events)
        event->setValueForKey(TCValue(6.0), TCKey("a"));
    endEdit();
    // A runaway that had its turn has failed and stays at 1 run, and one that found no time stays
    // at 0. The sum is therefore the number of transfers that got a turn over all edits so far.
    qsizetype tried = 0;
    for (int i = 0; i < runaways; ++i) {
        EXPECT_LE(counting->runs(runaway(i)), 1) << i;
        tried += counting->runs(runaway(i));
    }
    EXPECT_GE(tried, 2) << "each edit has time for some";
    EXPECT_LT(tried, 20) << "and shares it";
    EXPECT_EQ(events.back()->valueForKey(u"b"), TCValue(6.0));

    // A new transfer is tried at once.
    ASSERT_TRUE(set(events.front(), QStringLiteral("b"),
        ParameterLink{events.front()->uuid(), QStringLiteral("a"), QStringLiteral("x * 2"), AutomationLinkMode::additive}));
    // The source is still 6 from the edit before, so x * 2 gives 12 as soon as the link is
    // written. The failure of the former text does not hold back the new one.
    EXPECT_EQ(events.front()->valueForKey(u"b"), TCValue(12.0));
    endEdit();
    // Cleared first, so an empty notice after the next edit proves that the old failure was not
    // announced again.
    doc.notices().setFunctionNotice(std::nullopt);
    broken->setValueForKey(TCValue(7.0), TCKey("a"));
    EXPECT_EQ(broken->valueForKey(u"b"), TCValue(7.0));
    EXPECT_FALSE(doc.notices().functionNotice()) << "named once, at its failure";
}

TEST_F(LinkGraphTest, AFailedTransferIsNamedWithItsObjectKeyAndReason)
{
    const TesselObjectPtr event = addRoot(makeObject(QStringLiteral("E"), QStringLiteral("e1")));
    // The links below all read this key, so a link that falls back to its source shows 3.
    event->setValueForKey(TCValue(3.0), TCKey("a"));
    ASSERT_TRUE(set(event, QStringLiteral("b"),
        ParameterLink{event->uuid(), QStringLiteral("a"), QStringLiteral("x +* 2"), AutomationLinkMode::additive}));
    EXPECT_EQ(event->valueForKey(u"b"), TCValue(3.0));
    EXPECT_EQ(doc.notices().functionNotice().value_or(QString()).toStdString(),
        "The transfer of b on \u201Ce1\u201D does not compile; the link gives its source value until its transfer or "
        "its source changes.");
    endEdit();
    // The edit before was ended, which keeps b out of the next notice. c and d are linked with no
    // endEdit() between them, so their two failures are gathered into one text.
    ASSERT_TRUE(set(event, QStringLiteral("c"),
        ParameterLink{event->uuid(), QStringLiteral("a"), QStringLiteral("(function(){ throw 1; })()"),
            AutomationLinkMode::additive}));
    // Reported for the keyword it uses and not for running out of time.
    ASSERT_TRUE(set(event, QStringLiteral("d"),
        ParameterLink{event->uuid(), QStringLiteral("a"), QStringLiteral("for(;;){}"), AutomationLinkMode::additive}));
    EXPECT_EQ(doc.notices().functionNotice().value_or(QString()).toStdString(),
        "2 transfers gave their source values: c on \u201Ce1\u201D (stopped with an error), d on \u201Ce1\u201D (uses "
        "for, while or do); each link gives its source value until its transfer or its source changes.");
    endEdit();
    // String.match turns its text argument into a regular expression, so this transfer uses one
    // without writing a literal between slashes.
    ASSERT_TRUE(set(event, QStringLiteral("f"),
        ParameterLink{event->uuid(), QStringLiteral("a"), QStringLiteral("'aaaa!'.match('(a+)+$') ? 1 : x"),
            AutomationLinkMode::additive}));
    EXPECT_EQ(event->valueForKey(u"f"), TCValue(3.0));
    EXPECT_EQ(doc.notices().functionNotice().value_or(QString()).toStdString(),
        "The transfer of f on \u201Ce1\u201D uses a regular expression, which a transfer cannot run; the link gives "
        "its source value until its transfer or its source changes.");
    endEdit();
}

TEST_F(LinkGraphTest, AbsoluteStartReachesOnlyTheSameTopLevelObjectAndDuringADragOnlyTheEditedSequence)
{
    // Two top-level sequences; the first holds two inner sequences.
    const TesselObjectPtr top = addRoot(makeObject(QStringLiteral("TOP")));
    top->setValueForKey(TCValue(1.0), TCKey("start"));
    // IN and ASIDE share the root TOP, so an edit of its start concerns the events under both,
    // until a drag narrows it to one of them.
    const TesselObjectPtr inner = child(top, QStringLiteral("IN"));
    const TesselObjectPtr aside = child(top, QStringLiteral("ASIDE"));
    const TesselObjectPtr edited = child(inner, QStringLiteral("E1"));
    const TesselObjectPtr elsewhere = child(aside, QStringLiteral("E2"));
    const TesselObjectPtr other = addRoot(makeObject(QStringLiteral("OTHER")));
    const TesselObjectPtr far = child(other, QStringLiteral("E3"));
    // The absolute start adds the starts of the ancestors to the event's own: 1 + 0.25 = 1.25
    // below TOP, and 0.25 below OTHER, which was given no start.
    for (const TesselObjectPtr &event : {edited, elsewhere, far}) {
        event->setValueForKey(TCValue(0.25), TCKey("start"));
        ASSERT_TRUE(set(event, QStringLiteral("audioStart"), selfLink(event, QStringLiteral("absolute:start"))));
    }
    EXPECT_DOUBLE_EQ(edited->valueForKey(u"audioStart").realValue(), 1.25);
    EXPECT_DOUBLE_EQ(far->valueForKey(u"audioStart").realValue(), 0.25);

    // No link names TOP as its source. The events read their own absolute start, so the change has
    // to be carried down the tree to them: 2 + 0.25 = 2.25.
    top->setValueForKey(TCValue(2.0), TCKey("start"));
    EXPECT_DOUBLE_EQ(edited->valueForKey(u"audioStart").realValue(), 2.25);
    EXPECT_DOUBLE_EQ(elsewhere->valueForKey(u"audioStart").realValue(), 2.25);
    EXPECT_DOUBLE_EQ(far->valueForKey(u"audioStart").realValue(), 0.25) << "another top-level object";

    // Makes IN the edited sequence, which puts E1 inside it and E2, below ASIDE, outside.
    showInActiveStrip(QStringLiteral("IN"));
    ASSERT_TRUE(doc.gesture().beginForTesting());
    // Starts out empty for this gesture. The write to TOP's start fills it, as the check for a
    // "start" entry shows.
    doc.gesture().gestureAbsoluteSourcePropagationTargets.emplace();
    top->setValueForKey(TCValue(3.0), TCKey("start"));
    EXPECT_DOUBLE_EQ(edited->valueForKey(u"audioStart").realValue(), 3.25);
    // Still the value from before the drag, while E1 has already moved on to 3 + 0.25.
    EXPECT_DOUBLE_EQ(elsewhere->valueForKey(u"audioStart").realValue(), 2.25) << "outside the edited sequence";
    EXPECT_TRUE(doc.gesture().gestureAbsoluteSourcePropagationTargets->contains(QStringLiteral("start")));
    doc.gesture().gestureAbsoluteSourcePropagationTargets.reset();
    ASSERT_TRUE(doc.gesture().endForTesting());
    // With the gesture over, an edit reaches everything below TOP again, so E2 goes from 2.25
    // straight to 4 + 0.25.
    top->setValueForKey(TCValue(4.0), TCKey("start"));
    EXPECT_DOUBLE_EQ(elsewhere->valueForKey(u"audioStart").realValue(), 4.25);
}

TEST_F(LinkGraphTest, NewChildrenInheritLiveSelfLinksAndTakeTheirValues)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S")));
    sequence->setValueForKey(TCValue(2.0), TCKey("start"));
    ASSERT_TRUE(set(sequence, QStringLiteral("audioStart"), selfLink(sequence, QStringLiteral("absolute:start"))));
    const TesselObjectPtr event = makeObject(QStringLiteral("E"));
    event->setValueForKey(TCValue(0.5), TCKey("start"));
    // The child has its own start before it is added, so the inherited link can be worked out at
    // once.
    sequence->addSubObject(event, false);
    // The copied link names E, not S, as its source. It therefore gives the child's own absolute
    // start, 2 + 0.5 = 2.5, where a link still reading S would give 2.
    const std::optional<ParameterLink> stamped = ParameterLink::forObject(*event, QStringLiteral("audioStart"));
    ASSERT_TRUE(stamped);
    EXPECT_EQ(stamped->sourceID, u"E");
    EXPECT_EQ(stamped->sourceKey, u"absolute:start");
    EXPECT_DOUBLE_EQ(event->valueForKey(u"audioStart").realValue(), 2.5);

    // A locked child gets the lock notice instead.
    const TesselObjectPtr locked = makeObject(QStringLiteral("L"), QStringLiteral("held"));
    // Locked before it is added, so the inherited link meets the lock and no audioStartLink is
    // written.
    locked->setValueForKey(TCValue(true), TCKey("locked"));
    sequence->addSubObject(locked, false);
    EXPECT_FALSE(locked->hasValueForKey(u"audioStartLink"));
    EXPECT_EQ(notice(), std::optional<QString>(QStringLiteral("\"held\" is locked.")));
}

TEST_F(LinkGraphTest, ReadinessCountsEveryKeyButStartAndAFoldedDuration)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S")));
    child(sequence, QStringLiteral("E"));
    struct Row
    {
        const char *key;
        bool counts;
    };
    for (const Row &row : {Row{"start", false}, Row{"duration", false}, Row{"volume", true}}) {
        // Read again for each row, so each write is judged alone: start and duration leave the
        // epoch as it is, and volume raises it by exactly 1.
        const qint64 epoch = doc.playback().readinessEditEpoch;
        sequence->setValueForKey(TCValue(1.0), TCKey(QString::fromLatin1(row.key)));
        EXPECT_EQ(doc.playback().readinessEditEpoch, epoch + (row.counts ? 1 : 0)) << row.key;
    }
}

TEST(DeadLinkNoticeTest, NamesTheNewLabelsInOrder)
{
    // The first set holds the labels that were dead before and the second those dead now. A label
    // in both is not new, so there is nothing to tell.
    EXPECT_FALSE(DocumentLinks::deadLinkNotice({QStringLiteral("a · x")}, {QStringLiteral("a · x")}));
    EXPECT_EQ(DocumentLinks::deadLinkNotice({}, {QStringLiteral("curve · pan")}),
        std::optional<QString>(QStringLiteral(
            "A link now reads nothing: curve · pan. Its automation has no values left for the key it reads.")));
    // A QSet has no order of its own, so the labels have to be sorted for the text. Case is
    // ignored, since plain character order would put "B" before "a". Only three labels are named
    // and an ellipsis stands for the other two, while the count still says 5.
    const QSet<QString> five{QStringLiteral("c10 · v"), QStringLiteral("c2 · v"), QStringLiteral("B · v"),
        QStringLiteral("a · v"), QStringLiteral("c1 · v")};
    EXPECT_EQ(DocumentLinks::deadLinkNotice({QStringLiteral("old")}, five),
        std::optional<QString>(QStringLiteral("5 links now read nothing: a · v, B · v, c1 · v, \u2026. Their "
                                              "automations have no values left for the keys they read.")));
}

} // namespace
