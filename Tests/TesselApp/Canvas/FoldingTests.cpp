/*
 * Checks how the canvas folds selected events into a container, unfolds a container again,
 * publishes a pulse describing the change and lists ghost cards for a container's children. The
 * tests share a fixture whose nine-child container is shown in an active strip, so a canvas call
 * acts on that container unless a test activates another layer. Objects are adjusted directly,
 * then the canvas is called, and the outcome is read back from the object tree, the strips'
 * selection and pulse, the notices and the undo stack. Starts are stored relative to the parent,
 * so many expectations compare a stored start with the absolute time it stands for.
 */
#include "GestureTestSupport.h"

#include "Values/ContainerColours.h"

#include <TesselCore/ObjectModel/Automation.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

using namespace GestureTesting;

namespace {

/// Runs the event loop for about `milliseconds`.
void spin(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // The body runs before the clock is tested, so events are processed at least once even for
    // zero milliseconds. The short sleep keeps the wait from spinning the processor, at the price
    // of a slight overrun.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    } while (clock.elapsed() < milliseconds);
}

/// FOLD with nine children F0..F8 (F3 at 2 s, F7 at 5 s, the others at 0.5 s steps) on an active
/// Volume strip, beside SEQ.
class FoldingTest : public GestureTest
{
public:
    // Index order and time order differ on purpose: F3 and F4 both start at 2 s, and F7 at 5 s
    // comes before F8 at 4 s. Volumes fall by 3 per index, so F4 has -12 and F7 has -21, which
    // lets a test recognise a child by its value.
    void SetUp() override
    {
        GestureTest::SetUp();
        fold = addRoot(make(QStringLiteral("FOLD"), 0, 8));
        for (int i = 0; i < 9; ++i) {
            const double start = i == 3 ? 2.0 : i == 7 ? 5.0 : 0.5 * i;
            const TesselObjectPtr child = adopt(fold, make(QStringLiteral("F%1").arg(i), start, 1));
            put(child, "name", TCValue(QStringLiteral("Child %1").arg(i)));
            put(child, "volume", TCValue(-3.0 * i));
        }
        doc.resetObjectIndex();
        shown = addStrip(QStringLiteral("Volume"), QStringLiteral("FOLD"));
        activate(shown);
    }

    // Searches the direct children alone and returns null for an id that is absent or sits deeper.
    // The list is read anew at each call, so the result is the object now in the tree, even after
    // undo or redo.
    TesselObjectPtr child(const QString &id) const
    {
        for (const TesselObjectPtr &candidate : fold->subObjects())
            if (candidate->uuid() == id)
                return candidate;
        return nullptr;
    }
    // An invalid variant means that no pulse is showing, which is kept apart from a pulse with
    // default contents.
    std::optional<FoldPulse> pulse() const
    {
        const QVariant value = doc.strips().foldPulse();
        if (!value.isValid())
            return std::nullopt;
        return value.value<FoldPulse>();
    }
    // Gives the stored start, relative to the parent, not the absolute time.
    static double startOf(const TesselObjectPtr &object) { return object->valueForKey(u"start").realValue(); }

    TesselObjectPtr fold;
    // The strip and layer pair that `activate` takes whole and `canvas().layer` takes as two
    // arguments.
    std::pair<QString, QString> shown;
};

TEST_F(FoldingTest, FoldMakesOneContainerAtTheFirstIndexWithRelativeStarts)
{
    // Both numbers must be read before the fold: the new container is expected to take this number
    // for its name, and the revision must have grown past this one.
    const qint64 number = doc.pool().nextTesselNumber().value_or(-1);
    const qint64 revision = doc.pool().structureRevision();
    // F7 and F3 go in as a set, so the order written here carries no meaning; the container must
    // still hold F3 first. The unknown id must be ignored without spoiling the fold.
    canvas().foldSelection({QStringLiteral("F7"), QStringLiteral("F3"), QStringLiteral("NOT A CHILD")});

    // Two children leave and one container arrives: 9 - 2 + 1 = 8. The container takes index 3,
    // the place of F3, and starts at 2 s, so F3 is stored at 2 - 2 = 0 and F7 at 5 - 2 = 3.
    ASSERT_EQ(fold->subObjectsCount(), 8U);
    const TesselObjectPtr container = fold->subObjects()[3];
    ASSERT_EQ(container->subObjectsCount(), 2U);
    EXPECT_EQ(AliasTesting::idsOf(container->subObjects()), (QStringList{QStringLiteral("F3"), QStringLiteral("F7")}));
    EXPECT_DOUBLE_EQ(startOf(container), 2.0);
    EXPECT_DOUBLE_EQ(startOf(container->subObjects()[0]), 0.0);
    EXPECT_DOUBLE_EQ(startOf(container->subObjects()[1]), 3.0);
    EXPECT_DOUBLE_EQ(container->subObjects()[1]->absoluteStart(), 5.0) << "absolute times stay";
    EXPECT_EQ(container->valueForKey(u"name"), TCValue(QStringLiteral("tessel%1").arg(number)));
    EXPECT_EQ(doc.strips().selection(), QSet<QString>{container->uuid()});
    EXPECT_GT(doc.pool().structureRevision(), revision);

    const std::optional<FoldPulse> made = pulse();
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->convergent);
    EXPECT_EQ(made->appearingIDs, QSet<QString>{container->uuid()});
    ASSERT_EQ(made->leaves.size(), 2);
    EXPECT_DOUBLE_EQ(made->leaves[0].time, 2.0) << "leaves taken before the fold";
    EXPECT_DOUBLE_EQ(made->leaves[1].time, 5.0);
    EXPECT_DOUBLE_EQ(made->leaves[1].value, -21.0);
    EXPECT_FALSE(made->leaves[0].isFolded);
    EXPECT_DOUBLE_EQ(made->hub.time, 2.0);
    EXPECT_DOUBLE_EQ(made->hub.duration, container->valueForKey(u"duration").realValue());
    EXPECT_TRUE(made->hub.isFolded);
    EXPECT_TRUE(repeatedIDs().isEmpty());
}

TEST_F(FoldingTest, FoldInsideAnAliasSequenceIsNamedJelly)
{
    const std::shared_ptr<AliasSequence> world = AliasTesting::make<AliasSequence>(QStringLiteral("WORLD"));
    put(world, "name", TCValue("jelly4"));
    world->addSubObject(AliasTesting::makeAlias(QStringLiteral("A1"), QStringLiteral("F1")), false);
    world->addSubObject(AliasTesting::makeAlias(QStringLiteral("A2"), QStringLiteral("F2")), false);
    addRoot(world);
    // Runs once the sequence named jelly4 is in the tree, so that its number is counted and the
    // next name is jelly5.
    doc.pool().establishNumberedNames();
    activate(addStrip(QStringLiteral("Volume"), QStringLiteral("WORLD")));

    canvas().foldSelection({QStringLiteral("A1"), QStringLiteral("A2")});
    ASSERT_EQ(world->subObjectsCount(), 1U);
    const TesselObjectPtr container = world->subObjects().front();
    // Inside an alias sequence the new container must itself be an alias sequence, not a plain
    // one.
    EXPECT_TRUE(dynamic_cast<const AliasSequence *>(container.get()));
    EXPECT_EQ(container->valueForKey(u"name"), TCValue(QStringLiteral("jelly5")));
    EXPECT_TRUE(repeatedIDs().isEmpty());
}

TEST_F(FoldingTest, RefusedFoldsChangeNothing)
{
    const std::shared_ptr<Automation> curve = AliasTesting::make<Automation>(QStringLiteral("CURVE"));
    adopt(curve, make(QStringLiteral("P1"), 0, 1));
    adopt(curve, make(QStringLiteral("P2"), 1, 1));
    addRoot(curve);
    const auto curveLayer = addStrip(QStringLiteral("Automation"), QStringLiteral("CURVE"));
    put(child(QStringLiteral("F1")), "locked", TCValue(true));

    struct Case
    {
        const char *name;
        std::pair<QString, QString> layer;
        QSet<QString> ids;
        std::optional<QString> notice;
    };
    // Three grounds for refusal: fewer than two ids, a locked event among them, and an automation
    // parent. The lock is the one that tells the user; the others are silent.
    const Case cases[] = {
        {"one id", shown, {QStringLiteral("F2")}, std::nullopt},
        {"one of two locked", shown, {QStringLiteral("F1"), QStringLiteral("F2")},
            QStringLiteral("\"Child 1\" is locked.")},
        {"automation", curveLayer, {QStringLiteral("P1"), QStringLiteral("P2")}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the notice of the case before. Without this the automation case, which expects
        // none, would still see the one about the locked child.
        doc.notices().setFunctionNotice(std::nullopt);
        activate(c.layer);
        const qint64 revision = doc.pool().structureRevision();
        canvas().foldSelection(c.ids);
        EXPECT_EQ(fold->subObjectsCount(), 9U);
        EXPECT_EQ(curve->subObjectsCount(), 2U);
        EXPECT_EQ(doc.pool().structureRevision(), revision);
        EXPECT_FALSE(pulse());
        EXPECT_EQ(notice(), c.notice);
    }
}

TEST_F(FoldingTest, UnfoldPutsOneLevelBackAndEmptiesTheLayersShowingTheContainer)
{
    // F4 (at 2 s, volume -12) holds G1 at +0.5 and a container G2 at +1 with H1 inside.
    const TesselObjectPtr container = child(QStringLiteral("F4"));
    // Children get the container's start and volume added when it dissolves: G1 goes to 2 + 0.5 =
    // 2.5 s and -12 - 1 = -13, G2 to 2 + 1 = 3 s. H1 keeps 0.25, since its parent G2 survives.
    put(container, "start", TCValue(2.0));
    put(container, "locked", TCValue(false));
    const TesselObjectPtr g1 = adopt(container, make(QStringLiteral("G1"), 0.5, 1));
    put(g1, "volume", TCValue(-1.0));
    const TesselObjectPtr g2 = adopt(container, make(QStringLiteral("G2"), 1, 2));
    adopt(g2, make(QStringLiteral("H1"), 0.25, 1));
    // A second layer shows F4 itself, so that dissolving F4 leaves a layer with nothing to show.
    const auto containerLayer = addStrip(QStringLiteral("Volume"), QStringLiteral("F4"));
    doc.resetObjectIndex();
    doc.strips().setSelection({QStringLiteral("F4"), QStringLiteral("F0")});

    // The gesture brackets the unfold so that the tree change and the emptied layer are undone
    // together, in one step.
    canvas().beginGesture();
    canvas().unfoldSelection({QStringLiteral("F4"), QStringLiteral("F0")});
    canvas().endGesture(QStringLiteral("Unfold"));
    settle();

    // G1 and G2 take the slot F4 had, between F3 and F5. The order goes by index, not time: G2 at
    // 3 s stands before F5 at 2.5 s.
    const QStringList expectedOrder{QStringLiteral("F0"), QStringLiteral("F1"), QStringLiteral("F2"),
        QStringLiteral("F3"), QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("F5"), QStringLiteral("F6"),
        QStringLiteral("F7"), QStringLiteral("F8")};
    EXPECT_EQ(AliasTesting::idsOf(fold->subObjects()), expectedOrder) << "F0 has no children: ignored";
    EXPECT_DOUBLE_EQ(startOf(g1), 2.5);
    EXPECT_DOUBLE_EQ(startOf(g2), 3.0);
    EXPECT_DOUBLE_EQ(g1->valueForKey(u"volume").realValue(), -13.0) << "the container's volume added";
    EXPECT_EQ(g2->subObjectsCount(), 1U) << "a nested container arrives folded";
    EXPECT_DOUBLE_EQ(startOf(g2->subObjects().front()), 0.25);
    // The freed children replace the whole selection, so F0 drops out although it was left
    // untouched.
    EXPECT_EQ(doc.strips().selection(), (QSet<QString>{QStringLiteral("G1"), QStringLiteral("G2")}));
    EXPECT_FALSE(canvas().layer(containerLayer.first, containerLayer.second)->objectID);

    const std::optional<FoldPulse> made = pulse();
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->convergent);
    EXPECT_DOUBLE_EQ(made->hub.time, 2.0) << "the hub taken before it dissolved";
    EXPECT_TRUE(made->hub.isFolded);
    EXPECT_EQ(made->leaves.size(), 2);
    EXPECT_EQ(made->appearingIDs, (QSet<QString>{QStringLiteral("G1"), QStringLiteral("G2")}));
    EXPECT_TRUE(repeatedIDs().isEmpty());

    ASSERT_TRUE(undo.undo());
    settle();
    EXPECT_FALSE(undo.canUndo()) << "the layer's return is part of the one step";
    EXPECT_EQ(fold->subObjectsCount(), 9U);
    EXPECT_EQ(child(QStringLiteral("F4"))->subObjectsCount(), 2U);
    EXPECT_EQ(canvas().layer(containerLayer.first, containerLayer.second)->objectID, QStringLiteral("F4"));
    EXPECT_EQ(doc.strips().selection(), (QSet<QString>{QStringLiteral("F4"), QStringLiteral("F0")}));
    EXPECT_TRUE(repeatedIDs().isEmpty());
    ASSERT_TRUE(undo.redo());
    settle();
    // The redo rebuilds the children from the saved form, which keeps them in time order.
    QStringList redone = AliasTesting::idsOf(fold->subObjects());
    QStringList expectedSet = expectedOrder;
    // Both lists are sorted because time order moves some children, for example F5 at 2.5 s ahead
    // of G2 at 3 s. The comparison is thus about which ids are present, not their places.
    redone.sort();
    expectedSet.sort();
    EXPECT_EQ(redone, expectedSet);
    ASSERT_TRUE(child(QStringLiteral("G2")));
    EXPECT_EQ(child(QStringLiteral("G2"))->subObjectsCount(), 1U);
    EXPECT_FALSE(canvas().layer(containerLayer.first, containerLayer.second)->objectID);
    EXPECT_TRUE(repeatedIDs().isEmpty());
}

TEST_F(FoldingTest, LockedContainersStayFolded)
{
    const TesselObjectPtr container = child(QStringLiteral("F4"));
    // F4 needs a child here, as an event without children is ignored anyway and would show nothing
    // about the lock.
    adopt(container, make(QStringLiteral("G1"), 0.5, 1));
    put(container, "locked", TCValue(true));
    canvas().unfoldSelection({QStringLiteral("F4")});
    EXPECT_EQ(fold->subObjectsCount(), 9U);
    EXPECT_EQ(container->subObjectsCount(), 1U);
    EXPECT_EQ(notice(), QStringLiteral("\"Child 4\" is locked."));
    EXPECT_FALSE(pulse());
}

TEST_F(FoldingTest, AnEarlierPulseTimerLeavesALaterPulse)
{
    // Sleeping keeps timers from firing, so each processEvents sees exactly the deadlines passed.
    canvas().foldSelection({QStringLiteral("F0"), QStringLiteral("F1")});
    const std::optional<FoldPulse> first = pulse();
    ASSERT_TRUE(first);
    // The second fold comes about 250 ms after the first. After 200 ms more, the first pulse is
    // about 450 ms old and the second about 200 ms, so one pass of the event loop can find the
    // first timer due and the second still pending.
    QThread::msleep(250);
    canvas().foldSelection({QStringLiteral("F5"), QStringLiteral("F6")});
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    const std::optional<FoldPulse> second = pulse();
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, first->id);
    QThread::msleep(200);
    QCoreApplication::processEvents();
    ASSERT_LT(sinceSecond.elapsed(), 390) << "the machine was too slow to tell the timers apart";
    ASSERT_TRUE(pulse()) << "the first timer has run and left the second pulse";
    EXPECT_EQ(pulse()->id, second->id);
    // Brings the second pulse to about 460 ms. The loop has to run here, since a plain sleep would
    // not let its timer fire.
    spin(260);
    EXPECT_FALSE(pulse()) << "the second pulse's own timer clears it";
}

TEST_F(FoldingTest, AnchorFillIsTheTintElseTheMutedFill)
{
    const TesselObjectPtr tinted = child(QStringLiteral("F1"));
    put(tinted, "colour", TCValue(QStringLiteral("FF0000")));
    // Tinted and muted at once, so the red expected below proves that the tint wins over the muted
    // fill.
    put(tinted, "muted", TCValue(true));
    const TesselObjectPtr muted = child(QStringLiteral("F2"));
    put(muted, "muted", TCValue(true));
    const TesselObjectPtr bare = child(QStringLiteral("F3"));
    // A missing start and a volume that is no number must both read as 0 in the anchor, rather
    // than make it fail.
    bare->dictionary().remove(u"start");
    put(bare, "volume", TCValue(QStringLiteral("loud")));

    EXPECT_EQ(canvas().foldPulseAnchor(tinted).fill, QColor(Qt::red));
    EXPECT_EQ(canvas().foldPulseAnchor(muted).fill, ContainerColours::mutedFill());
    const FoldPulseAnchor plain = canvas().foldPulseAnchor(bare);
    EXPECT_FALSE(plain.fill);
    EXPECT_EQ(plain.time, 0.0);
    EXPECT_EQ(plain.value, 0.0);
    EXPECT_EQ(plain.duration, 1.0);
}

// MARK: Ghost children

TEST_F(FoldingTest, GhostChildrenLieWhereAnUnfoldWouldPutThem)
{
    // F4 at 2 s, volume -12: G1 at +0.5 (volume -1), G2 at +1 (volume -2) holding H1 at +0.25
    // (volume -4), an alias AG of F8 and an alias sequence AS with aliases of F7 and of nothing.
    const TesselObjectPtr container = child(QStringLiteral("F4"));
    put(container, "start", TCValue(2.0));
    put(adopt(container, make(QStringLiteral("G1"), 0.5, 1)), "volume", TCValue(-1.0));
    const TesselObjectPtr g2 = adopt(container, make(QStringLiteral("G2"), 1, 2));
    put(g2, "volume", TCValue(-2.0));
    put(adopt(g2, make(QStringLiteral("H1"), 0.25, 1)), "volume", TCValue(-4.0));
    adopt(container, AliasTesting::makeAlias(QStringLiteral("AG"), QStringLiteral("F8")));
    const std::shared_ptr<AliasSequence> mirrors = AliasTesting::make<AliasSequence>(QStringLiteral("AS"));
    mirrors->addSubObject(AliasTesting::makeAlias(QStringLiteral("AS1"), QStringLiteral("F7")), false);
    mirrors->addSubObject(AliasTesting::makeAlias(QStringLiteral("AS2"), QStringLiteral("GONE")), false);
    adopt(container, mirrors);
    adopt(child(QStringLiteral("F5")), make(QStringLiteral("DEEP"), 0, 1));
    doc.resetObjectIndex();

    struct Expected
    {
        QString id;
        double start;
        double value;
    };
    struct Case
    {
        const char *name;
        QString event;
        bool recursive;
        QList<Expected> cards;
    };
    // Plain children add up along the path: H1 lies at 2 + 1 + 0.25 = 3.25 s with -12 - 2 - 4 =
    // -18. Aliases take the target's own place instead, without F4's offset: AG shows F8's 4 s and
    // -24, AS1 shows F7's 5 s and -21. The recursive form replaces a container's card with those
    // of its children, so G2 and AS vanish from the list. G2 as the event gives nothing, because
    // it is not a direct child of the container shown.
    const Case cases[] = {
        {"flat", QStringLiteral("F4"), false,
            {{QStringLiteral("G1"), 2.5, -13}, {QStringLiteral("G2"), 3.0, -14}, {QStringLiteral("AG"), 4.0, -24},
                {QStringLiteral("AS"), 5.0, 0}}},
        {"recursive", QStringLiteral("F4"), true,
            {{QStringLiteral("G1"), 2.5, -13}, {QStringLiteral("H1"), 3.25, -18}, {QStringLiteral("AG"), 4.0, -24},
                {QStringLiteral("AS1"), 5.0, -21}, {QStringLiteral("AS2"), 0, 0}}},
        {"no children", QStringLiteral("F1"), true, {}},
        {"not a direct child", QStringLiteral("G2"), true, {}},
        {"unknown", QStringLiteral("NOTHING"), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ContainerEvents cards = canvas().ghostChildEvents(c.event, c.recursive);
        // Stops the test on a size mismatch, since the loop indexes both lists by the same
        // counter.
        ASSERT_EQ(cards.size(), c.cards.size());
        for (qsizetype i = 0; i < cards.size(); ++i) {
            SCOPED_TRACE(qPrintable(c.cards[i].id));
            EXPECT_EQ(cards[i].id, c.cards[i].id);
            EXPECT_DOUBLE_EQ(cards[i].start, c.cards[i].start);
            EXPECT_DOUBLE_EQ(cards[i].value, c.cards[i].value);
        }
    }

    // The indices below follow the card order of the cases above: 1 is G2 and 2 is AG in the flat
    // list, 3 is AS1 and 4 is AS2 in the recursive one.
    const ContainerEvents flat = canvas().ghostChildEvents(QStringLiteral("F4"), false);
    EXPECT_TRUE(flat[1].isFolded) << "the sub-container's own card";
    EXPECT_TRUE(flat[2].isAlias);
    const ContainerEvents deep = canvas().ghostChildEvents(QStringLiteral("F4"), true);
    EXPECT_TRUE(deep[3].isAlias);
    EXPECT_FALSE(deep[4].isAlias) << "a missing target leaves the alias's own card";
}

} // namespace
