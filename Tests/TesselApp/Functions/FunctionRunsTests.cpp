/*
 * Drives function runs on a small scene document and checks what they leave behind: values, ids,
 * order, selection, notices, undo steps, object index and links. A test typically arranges objects
 * and a selection, starts a run through FunctionRuns, waits for its future and then reads the
 * document. With empty inputs the function works on the selection, and results that match their
 * events are spliced into the sequence under the same ids; with an object as source, or when the
 * selection no longer fits at the end, the result becomes a new pool object. HeldTranspose and
 * Scripted are steered through static fields, so these must be set before the run that reads them,
 * and HeldTranspose released before its run is awaited. The tests at the end use
 * TesselAppFunctionContext without a document, for its entries in the shared DocumentLoadProgress
 * and its save panel.
 */
#include "../Canvas/EventContextMenuTestSupport.h"
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Functions/CustomScriptFunction.h"
#include "TesselApp/Functions/FunctionGraphLibrary.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Functions/FunctionSheetModel.h"
#include "TesselApp/Functions/TesselAppFunctionContext.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Links/ParameterLinkWriting.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include "ScriptedFilePanels.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Automation/Seq2Auto.h>
#include <TesselPlugins/Conventions/Transpose.h>
#include <TesselPlugins/Reductions/Join.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

using namespace EventMenuTesting;

// The ids of the three events that are the scene sequence's direct children, in the sequence's
// order. Tests compare childIDs() with this order, so a result that took the right id but the
// wrong place still fails.
const QString E1 = QStringLiteral("E1");
const QString E2 = QStringLiteral("E2");
const QString E3 = QStringLiteral("E3");

/// Transposes like Transpose, but only once the test lets it go on.
class HeldTranspose : public Transpose
{
    TESSEL_FUNCTION(HeldTranspose)

public:
    void perform() override
    {
        // Polls once a millisecond and blocks the thread that performs the run, not the test's
        // thread. A test that awaits such a run without first setting the flag waits until the
        // timeout.
        while (!released.load())
            QThread::msleep(1);
        Transpose::perform();
    }
    // Static because the run makes its own instance from the registered class, so the test has no
    // object to call. Atomic because the test's thread writes it while the performing thread reads
    // it.
    static inline std::atomic<bool> released{false};
};

/// Reports and outputs what the test asks of it.
class Scripted : public Function
{
    TESSEL_FUNCTION(Scripted)

public:
    // None sets no output at all, which differs from Empty, where an output object exists but
    // nothing is added to it. InputWithoutGrandchildren keeps the input's children and takes away
    // only what lies beneath them.
    enum class Output { None, Empty, ThreeNewEvents, InputWithoutGrandchildren };
    void perform() override
    {
        // Reports go out before the output is chosen, so errors and notices reach the host with
        // every kind of output, None included.
        const std::shared_ptr<TesselFunctionContext> host = context();
        for (const QString &error : errors)
            host->reportError(error);
        for (const QString &notice : notices)
            host->reportNotice(notice);
        if (gives == Output::None)
            return;
        if (gives == Output::InputWithoutGrandchildren) {
            setOutputToInputForPurpose(QStringLiteral("source"));
            // Only the children's own children go. The children stay in the output, so a selection
            // run still has one result for each event.
            for (const TesselObjectPtr &child : Function::output()->subObjects())
                child->mutableSubObjects().clear();
            return;
        }
        TesselObjectPtr result = outputObjectOfType(QStringLiteral("TesselObject"));
        if (gives == Output::ThreeNewEvents) {
            // Emptied first, so that the output holds exactly the three events made here, whatever
            // the new object started with.
            result->mutableSubObjects().clear();
            for (int i = 0; i < 3; ++i) {
                TesselObjectPtr event = TesselObject::make();
                // The starts are 6, 7 and 8, each event lasting 0.5. The events are made from
                // scratch and not copied from the input, so they have no source event whose id
                // they could take.
                event->setValueForKey(TCValue(6.0 + i), TCKey("start"));
                event->setValueForKey(TCValue(0.5), TCKey("duration"));
                result->addSubObject(event, false);
            }
        }
    }
    // These three outlive a test, so each test that runs Scripted assigns all of them first. A
    // value left from an earlier case would otherwise be reported again.
    static inline QStringList errors;
    static inline QStringList notices;
    static inline Output gives = Output::None;
};

/// The menu scene with frequencies on the three events, Transpose registered and the pool
/// sequence named "Tune".
class FunctionRunTest : public DocumentTesting::DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Transpose>());
        TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<HeldTranspose>());
        // The flag is static and TearDown leaves it true, so without this reset a later test's
        // HeldTranspose would run straight through and the edits meant to fall in the middle of a
        // run would come after it or race with it.
        HeldTranspose::released = false;
        put(scene.sequence, "name", TCValue(QStringLiteral("Tune")));
        // All three events share one frequency, so a factor of 2 gives 880 for a transposed event
        // and 440 for an untouched one, and a test can tell from the value alone whether a run
        // reached an event.
        for (const char *id : {"E1", "E2", "E3"})
            put(scene.object(QString::fromLatin1(id)), "frequency", TCValue(440.0));
    }
    void TearDown() override
    {
        // Releases first, so that a run still waiting, for example after a failed assertion, can
        // leave its loop before the registry and the document are taken down.
        HeldTranspose::released = true;
        // The registry is shared by the tests, and some of them add classes of their own, such as
        // Scripted, Join or Seq2Auto. Dropping all of them leaves the next test with just what its
        // SetUp registers.
        TesselFunctionRegistry::unregisterAll();
        FunctionGraphLibrary::setShared(nullptr);
        DocumentTest::TearDown();
    }

    FunctionRuns &runs() { return scene.doc->functions(); }
    std::optional<QString> notice() { return scene.doc->notices().functionNotice(); }
    // A fatal assertion here returns from this helper only, not from the calling test. After a
    // timeout the test goes on and its own expectations fail too, so the first failure listed is
    // the one to read.
    static void await(const QFuture<void> &run)
    {
        ASSERT_TRUE(TesselTest::waitUntil([&] { return run.isFinished(); }));
    }
    // Looks the event up by id on every call, so after a run it reads the object that holds the id
    // now and not the one replaced. The id must exist, as the result is dereferenced unchecked.
    double frequency(const QString &id) { return scene.object(id)->valueForKey(u"frequency").realValue(); }
    // Reads the tree itself and not the object index, so it can serve as the reference when the
    // index is under test.
    QStringList childIDs()
    {
        QStringList ids;
        for (const TesselObjectPtr &child : scene.sequence->subObjects())
            ids.append(child->uuid());
        return ids;
    }
    static TCDictionary factor(double value) { return TCDictionary{{TCKey("transposeFactor"), TCValue(value)}}; }

    MenuScene scene;
};

// The basic splice. E1 is left out of the selection as the control: it keeps 440 while E2 and E3
// go to 880, and the single undo must bring back both at once.
TEST_F(FunctionRunTest, ASelectionRunKeepsTheIdsAndOneUndoRestoresTheValues)
{
    scene.doc->strips().setSelection({E2, E3});
    // The empty inputs leave the function's source unbound by the caller, which makes the run take
    // the selected events.
    await(runs().runFunction(QStringLiteral("Transpose"), factor(2), {}));
    EXPECT_EQ(childIDs(), (QStringList{E1, E2, E3})) << "the results took the ids of their events";
    EXPECT_DOUBLE_EQ(frequency(E1), 440);
    EXPECT_DOUBLE_EQ(frequency(E2), 880);
    EXPECT_DOUBLE_EQ(frequency(E3), 880);
    EXPECT_EQ(scene.doc->strips().selection(), (QSet<QString>{E2, E3}));
    EXPECT_TRUE(scene.repeatedIDs().isEmpty());
    EXPECT_FALSE(notice());
    // The _sourceID key ties a result to the event it was made from. It is needed only until the
    // ids are handed over, so no child may still carry it once the run is done.
    for (const TesselObjectPtr &child : scene.sequence->subObjects())
        EXPECT_FALSE(child->allKeys().contains(u"_sourceID"));

    MenuScene::settle();
    EXPECT_EQ(scene.undo.undoActionName(), u"Transpose");
    ASSERT_TRUE(scene.undo.undo());
    EXPECT_DOUBLE_EQ(frequency(E2), 440);
    EXPECT_DOUBLE_EQ(frequency(E3), 440);
    // Nothing in the fixture's set-up may count as undoable for this to hold: after one undo the
    // stack is empty, so the run registered exactly one step.
    EXPECT_FALSE(scene.undo.canUndo()) << "one step";
}

// A selection that stands has its objects looked up and the sequence's snapshot made ahead of its
// inspector edit; the results of a run that take the events' ids are what the next edit reaches.
TEST_F(FunctionRunTest, AStandingSelectionIsPreparedAheadAndFollowsTheResults)
{
    DocumentInspector &inspector = scene.doc->inspector();
    for (const char *id : {"E1", "E2", "E3"})
        put(scene.object(QString::fromLatin1(id)), "volume", TCValue(-20.0));
    // Reads the values from the sequence's children and not through the inspector, so an edit that
    // went to replaced objects shows up as an unchanged list.
    const auto live = [&](const char *key) {
        QList<double> values;
        for (const TesselObjectPtr &child : scene.sequence->subObjects())
            values.append(child->valueForKey(QString::fromLatin1(key)).realValue());
        return values;
    };
    scene.doc->strips().setSelection({E2, E3});
    // Both conditions are needed. The object lookup and the snapshot are made separately, and a
    // snapshot entry can exist before the snapshot inside it does.
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        return !inspector.isPreparingSelectionEdit() && scene.doc->gesture().preparedSnapshot
            && scene.doc->gesture().preparedSnapshot->snapshot;
    }));
    inspector.setParameterForSelection(QStringLiteral("volume"), QStringLiteral("-6"));
    EXPECT_EQ(live("volume"), (QList<double>{-20, -6, -6}));
    EXPECT_FALSE(scene.doc->gesture().preparedSnapshot) << "the edit took the snapshot made ahead";
    EXPECT_EQ(scene.undo.undoActionName(), QStringLiteral("Edit volume (2 events)"));
    MenuScene::settle();
    ASSERT_TRUE(scene.undo.undo());
    EXPECT_EQ(live("volume"), (QList<double>{-20, -20, -20}));
    ASSERT_TRUE(scene.undo.redo());
    EXPECT_EQ(live("volume"), (QList<double>{-20, -6, -6}));

    ASSERT_TRUE(TesselTest::waitUntil([&] { return !inspector.isPreparingSelectionEdit(); }));
    // Holding this pointer keeps the old event alive, so its address can't be used again for the
    // result. That makes the pointer comparison after the run a real test of replacement.
    const TesselObjectPtr before = scene.sequence->subObjects()[1];
    await(runs().runFunction(QStringLiteral("Transpose"), factor(2), {}));
    ASSERT_NE(scene.sequence->subObjects()[1], before) << "a result stands in the event's place";
    EXPECT_EQ(scene.doc->strips().selection(), (QSet<QString>{E2, E3}));
    MenuScene::settle();
    inspector.setParameterForSelection(QStringLiteral("volume"), QStringLiteral("-1"));
    EXPECT_EQ(live("volume"), (QList<double>{-20, -1, -1})) << "the results are the objects edited";
    // The frequencies must still be the run's. Had the edit written back the events from before
    // the run, the volumes could be right while these fell to 440.
    EXPECT_EQ(live("frequency"), (QList<double>{440, 880, 880}));
    EXPECT_EQ(scene.undo.undoActionName(), QStringLiteral("Edit volume (2 events)"));
}

// Results come back where their events stood, wherever the selected events are in the sequence.
TEST_F(FunctionRunTest, ASpliceKeepsTheOrderOfTheSequence)
{
    // The first event alone, two neighbours, two with a gap between them, and the middle one
    // alone. The runs build on one another, so E1 is doubled three times; only the order is
    // compared, not the frequencies.
    const QList<QSet<QString>> selections{{E1}, {E1, E2}, {E1, E3}, {E2}};
    for (const QSet<QString> &selected : selections) {
        scene.doc->strips().setSelection(selected);
        await(runs().runFunction(QStringLiteral("Transpose"), factor(2), {}));
        EXPECT_EQ(childIDs(), (QStringList{E1, E2, E3}))
            << QStringList(selected.begin(), selected.end()).join(u' ').toStdString();
    }
}

// The results are indexed as they stand in their events' places: the object index finds them, the
// link graph holds their links, and the sequence's self links reach them as any added child.
TEST_F(FunctionRunTest, ResultsTakenInAreIndexedWithTheirLinks)
{
    const TesselObjectPtr &sequence = scene.sequence;
    put(sequence, "volume", TCValue(-6.0));
    put(sequence, "pan", TCValue(0.5));
    const auto link = [](const QString &sourceID, const QString &sourceKey) {
        return ParameterLink{sourceID, sourceKey, std::nullopt, AutomationLinkMode::additive};
    };
    // The sequence's pan reads the sequence's own volume. Such a self link passes to children as
    // they are added, so a result gains a panLink that its event never had. That trace separates
    // the added results from E1.
    ASSERT_TRUE(ParameterLinkWriting::setParameterLink(
        *scene.doc, *sequence, QStringLiteral("pan"), link(sequence->uuid(), QStringLiteral("volume"))));
    // A link from E2 to itself. Its result has the same id, so the link must point at the result
    // after the run, with the link graph still listing volume as dependent on frequency.
    ASSERT_TRUE(ParameterLinkWriting::setParameterLink(
        *scene.doc, *scene.object(E2), QStringLiteral("volume"), link(E2, QStringLiteral("frequency"))));
    scene.doc->strips().setSelection({E2, E3});
    await(runs().runFunction(QStringLiteral("Transpose"), factor(2), {}));

    ASSERT_EQ(childIDs(), (QStringList{E1, E2, E3}));
    const TesselDocument::ObjectIndex &index = scene.doc->objectIndex();
    // The index must answer with the same object as the lookup by id for the results and for the
    // untouched E1.
    for (const QString &id : {E1, E2, E3})
        EXPECT_EQ(index.value(id), scene.object(id)) << id.toStdString();
    // The map goes from a source's id and key to the parameters that read it. E2's volume reads
    // E2's frequency, so the set under E2 and frequency must contain E2 and volume.
    const auto &dependents = scene.doc->links().parameterLinkDependents;
    EXPECT_TRUE(dependents.value({E2, QStringLiteral("frequency")}).contains({E2, QStringLiteral("volume")}));
    for (const QString &id : {E2, E3}) {
        EXPECT_TRUE(scene.object(id)->hasValueForKey(u"panLink")) << id.toStdString();
        EXPECT_TRUE(dependents.value({id, QStringLiteral("volume")}).contains({id, QStringLiteral("pan")}))
            << id.toStdString();
    }
    EXPECT_FALSE(scene.object(E1)->hasValueForKey(u"panLink")) << "only the results were added";
    EXPECT_TRUE(scene.repeatedIDs().isEmpty());

    MenuScene::settle();
    ASSERT_TRUE(scene.undo.undo());
    EXPECT_DOUBLE_EQ(frequency(E2), 440);
    // The self link came with the results, so undoing the run has to take it away again and not
    // just put the frequencies back.
    EXPECT_FALSE(scene.object(E3)->hasValueForKey(u"panLink"));
    EXPECT_FALSE(scene.undo.canUndo()) << "one step";
}

TEST_F(FunctionRunTest, AnAutomationMadeByARunPlaysItsCurveAtOnce)
{
    // Seq2Auto makes the automation on the run's worker; linked in this session, its curve must
    // reach playback as it does once the document is opened again.
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Seq2Auto>());
    // E2 sits at 0 dB between two lower values, so the curve must fall after it. An envelope that
    // only repeated E2's own volume would stay at 0.
    const double volumes[] = {-30, 0, -12};
    for (int i = 0; i < 3; ++i)
        put(scene.object(QStringLiteral("E%1").arg(i + 1)), "volume", TCValue(volumes[i]));
    const qsizetype before = scene.doc->model().objects().size();
    // Naming the sequence as source runs the function on the whole object, so its result goes to
    // the pool and the sequence keeps its events.
    await(runs().runFunction(QStringLiteral("Seq2Auto"), {}, {{"source", FunctionInputChoice::object("SEQ")}}));
    // The notice is printed on failure because it holds the function's own reason when no object
    // was added.
    ASSERT_EQ(scene.doc->model().objects().size(), before + 1) << notice().value_or(QString()).toStdString();
    const auto automation = std::dynamic_pointer_cast<Automation>(scene.doc->model().objects().back());
    ASSERT_NE(automation, nullptr);

    // E2 spans 2…3 s, where the curve falls from E2's 0 dB towards E3's -12 dB.
    const TesselObjectPtr event = scene.object(E2);
    // The replacing mode lets the curve stand in for the event's own volume, so the envelope below
    // shows the automation's values alone.
    ASSERT_TRUE(scene.doc->links().setAutomationLink(*event, QStringLiteral("volume"),
        ParameterLink{automation->uuid(), QStringLiteral("volume"), std::nullopt, AutomationLinkMode::replacing},
        false));
    const std::optional<QList<double>> envelope
        = scene.doc->playback().parameterEnvelope(*event, QStringLiteral("volume"), 1, 0, 4);
    ASSERT_TRUE(envelope.has_value());
    // A flat 0 dB would also pass this first check; the last value decides. The curve runs from 0
    // dB at 2 s to -12 dB at 4 s, so near the event's end at 3 s an even fall would give about -6,
    // well under the bound of -1.
    EXPECT_DOUBLE_EQ(envelope->front(), 0);
    EXPECT_LT(envelope->back(), -1) << "the curve, not the flat base";
}

// Results without links that take their events' ids over the events' index entries: the index
// answers each id with the object standing in the sequence after the run, its undo and its redo.
TEST_F(FunctionRunTest, ResultsInTheirEventsPlacesKeepTheIndexRightThroughUndoAndRedo)
{
    // Builds the index before the run, so that there are entries for the results to take over.
    // Built only afterwards, it would be right by construction and the test would prove nothing.
    scene.doc->objectIndex();
    scene.doc->strips().setSelection({E1, E3});
    await(runs().runFunction(QStringLiteral("Transpose"), factor(2), {}));
    ASSERT_EQ(childIDs(), (QStringList{E1, E2, E3}));
    ASSERT_DOUBLE_EQ(frequency(E3), 880);
    EXPECT_EQ(scene.doc->strips().selection(), (QSet<QString>{E1, E3}));
    // Compares object identity, not just ids. An entry that still pointed at a replaced event
    // would have the right id and yet fail here.
    const auto indexFindsTheTree = [&](const char *when) {
        for (const TesselObjectPtr &child : scene.sequence->subObjects()) {
            EXPECT_EQ(scene.doc->objectIndex().value(child->uuid()), child) << when << child->uuid().toStdString();
            EXPECT_TRUE(scene.doc->isIndexed(*child)) << when;
        }
    };
    // Asked before the lambda runs, because calling objectIndex() builds an index that is not
    // there and would hide that the run had dropped it.
    ASSERT_TRUE(scene.doc->isObjectIndexBuilt()) << "kept through the take-in";
    indexFindsTheTree("after the run");
    MenuScene::settle();
    ASSERT_TRUE(scene.undo.undo());
    EXPECT_DOUBLE_EQ(frequency(E3), 440);
    indexFindsTheTree("after its undo");
    ASSERT_TRUE(scene.undo.redo());
    EXPECT_DOUBLE_EQ(frequency(E3), 880);
    indexFindsTheTree("after its redo");
    EXPECT_TRUE(scene.repeatedIDs().isEmpty());
}

// A run over a selection too large for one thread's walk: every result stands in its event's
// place and in the index, the sequence's duration follows the results, and the undo and the redo
// put each value and each entry back.
TEST_F(FunctionRunTest, ALargeRunsResultsKeepTheIndexValuesAndDurationThroughUndoAndRedo)
{
    // Leaves after the scene's events, in the order of their starts: each result takes its place.
    QSet<QString> all;
    for (int i = 0; i < 6000; ++i) {
        const TesselObjectPtr event = TesselObject::make<TesselObject>();
        put(event, "start", TCValue(5.0 + i * 0.01));
        // The long event stands in the middle on purpose. Event 4321 starts at 48.21 and ends at
        // 148.21, while the last one starts at 64.99 and ends at 65. The sequence's duration
        // therefore can't be taken from the last child; all of the results have to be looked at.
        put(event, "duration", TCValue(i == 4321 ? 100.0 : 0.01));
        // Each event has a frequency of its own, so two results that changed places would be
        // noticed even if every id were right.
        put(event, "frequency", TCValue(100.0 + i));
        scene.sequence->addSubObject(event, false);
        all.insert(event->uuid());
    }
    scene.sequence->updateDuration();
    scene.doc->objectIndex();
    // The scene's own three events stay out of the selection, so they form an untouched stretch in
    // front of the 6000 results.
    scene.doc->strips().setSelection(all);
    const QStringList ids = childIDs();
    const double duration = scene.sequence->valueForKey(u"duration").realValue();
    const auto holds = [&](double factor, const char *when) {
        ASSERT_EQ(childIDs(), ids) << when;
        const TesselObjectList &children = scene.sequence->subObjects();
        // Starts at 3 to pass over E1, E2 and E3. Child 10 is the event made with i = 7, so it
        // holds 107 before the run and 214 after it with a factor of 2. The fatal assertions stop
        // at the first mismatch and so avoid thousands of failure lines.
        for (std::size_t i = 3; i < children.size(); ++i) {
            ASSERT_DOUBLE_EQ(children[i]->valueForKey(u"frequency").realValue(), (100.0 + double(i - 3)) * factor)
                << when << " at " << i;
            ASSERT_EQ(scene.doc->objectIndex().value(children[i]->uuid()), children[i]) << when << " at " << i;
        }
        // Transposing changes no lengths, so the duration must be the same after the run, the undo
        // and the redo.
        EXPECT_DOUBLE_EQ(scene.sequence->valueForKey(u"duration").realValue(), duration) << when;
        EXPECT_TRUE(scene.repeatedIDs().isEmpty()) << when;
    };
    await(runs().runFunction(QStringLiteral("Transpose"), factor(2), {}));
    ASSERT_TRUE(scene.doc->isObjectIndexBuilt()) << "kept through the take-in";
    holds(2, "after the run");
    MenuScene::settle();
    ASSERT_TRUE(scene.undo.undo());
    holds(1, "after its undo");
    ASSERT_TRUE(scene.undo.redo());
    holds(2, "after its redo");
}

// The results of a large run that hold an automation link are listed as its holders, in the
// sequence's order, as one list of them made one result after another would hold them.
TEST_F(FunctionRunTest, ALargeRunsResultsThatHoldAutomationLinksAreListedAsHoldersInOrder)
{
    QSet<QString> all;
    QStringList linking;
    for (int i = 0; i < 6000; ++i) {
        const TesselObjectPtr event = TesselObject::make<TesselObject>();
        put(event, "start", TCValue(5.0 + i * 0.01));
        put(event, "duration", TCValue(0.01));
        put(event, "frequency", TCValue(100.0 + i));
        // Picks seven events, at 13, 1010, 2007, 3004, 4001, 4998 and 5995. They lie far apart, so
        // if the results are handled in parts the holders come from different parts and their
        // order has to survive the joining.
        if (i % 997 == 13) {
            event->setValueForKey(
                TCValue(DocumentTesting::linkValue(E2, QStringLiteral("frequency"))), TCKey("frequencyAutomationLink"));
            linking << event->uuid();
        }
        scene.sequence->addSubObject(event, false);
        all.insert(event->uuid());
    }
    scene.sequence->updateDuration();
    scene.doc->objectIndex();
    scene.doc->strips().setSelection(all);
    await(runs().runFunction(QStringLiteral("Transpose"), factor(2), {}));
    ASSERT_TRUE(scene.doc->isObjectIndexBuilt()) << "kept through the take-in";
    QStringList listed;
    for (const std::shared_ptr<const TesselObject> &holder : scene.doc->cachedAutomationLinkHolders())
        if (scene.doc->isIndexed(*holder) && all.contains(holder->uuid()))
            listed << holder->uuid();
    // Joined into one string so that a difference in order, number or id shows in a single
    // readable message.
    EXPECT_EQ(listed.join(u' ').toStdString(), linking.join(u' ').toStdString());
    // Checks that each holder is also the right result. The event made with i = 13 stands at child
    // 16 and had 113, so its result has 226; half of that is 100 plus 16 less 3.
    for (const QString &id : std::as_const(linking))
        EXPECT_DOUBLE_EQ(scene.object(id)->valueForKey(u"frequency").realValue() / 2,
            100.0 + double(childIDs().indexOf(id) - 3))
            << id.toStdString();
}

// The events a large run's results replaced, and the function's copies of them, are let go of
// once the take-in's turn is over, a slice per turn: none is kept for ever by the hold that spreads them.
TEST_F(FunctionRunTest, TheEventsALargeRunReplacedAreFreed)
{
    QSet<QString> all;
    // Weak pointers watch the events without keeping them alive. A strong pointer anywhere in this
    // test would make the count below never reach zero.
    std::vector<std::weak_ptr<TesselObject>> replaced;
    for (int i = 0; i < 6000; ++i) {
        const TesselObjectPtr event = TesselObject::make<TesselObject>();
        put(event, "start", TCValue(5.0 + i * 0.01));
        put(event, "duration", TCValue(0.01));
        put(event, "frequency", TCValue(100.0 + i));
        scene.sequence->addSubObject(event, false);
        all.insert(event->uuid());
        replaced.push_back(event);
    }
    scene.sequence->updateDuration();
    scene.doc->objectIndex();
    scene.doc->strips().setSelection(all);
    await(runs().runFunction(QStringLiteral("Transpose"), factor(2), {}));
    // The last event was made with i = 5999 and had 6099, so this shows that the run reached the
    // end of the selection before the test looks at what was freed.
    ASSERT_DOUBLE_EQ(scene.sequence->subObjects().back()->valueForKey(u"frequency").realValue(), 2 * 6099.0);
    const auto alive = [&] {
        return std::count_if(replaced.begin(), replaced.end(), [](const auto &event) { return !event.expired(); });
    };
    // Each poll settles the scene again, since the release is spread over turns of the event loop
    // and a single settle might free only a slice. The run's undo step is still there during the
    // wait, so that step must not own the replaced events either.
    EXPECT_TRUE(TesselTest::waitUntil([&] {
        MenuScene::settle();
        return alive() == 0;
    }, 20000)) << alive() << " of the replaced events are still held";
}

// A large selection is copied for the run a slice at a time, the window answering in between; an
// edit between two slices starts the copying over, so the run reads what the composer left.
TEST_F(FunctionRunTest, ALargeSelectionIsCopiedOverSeveralTurnsAndAnEditStartsItOver)
{
    // The scene's events are included so that E1, which is edited below, belongs to the events
    // being copied.
    QSet<QString> all{E1, E2, E3};
    for (int i = 0; i < 20000; ++i) {
        const TesselObjectPtr event = TesselObject::make<TesselObject>();
        put(event, "start", TCValue(5.0 + i * 0.01));
        put(event, "duration", TCValue(0.01));
        put(event, "frequency", TCValue(440.0));
        scene.sequence->addSubObject(event, false);
        all.insert(event->uuid());
    }
    // The events were added straight to the sequence, so the index is dropped and has to be built
    // again with them in it.
    scene.doc->resetObjectIndex();
    scene.doc->strips().setSelection(all);
    const QStringList before = childIDs();

    const QFuture<void> run = runs().runFunction(QStringLiteral("Transpose"), factor(2), {});
    // The edit comes right after the run is started, while the large selection is still being
    // copied. E1 would end at 880 if the copy with 440 were used; 600 is possible only if 300 was
    // read.
    put(scene.object(E1), "frequency", TCValue(300.0));
    // Tells the document of the edit. This is what the copying can notice between two slices.
    scene.doc->noteEdit();
    await(run);
    EXPECT_DOUBLE_EQ(frequency(E1), 600) << "the copy made before the edit was made again";
    EXPECT_DOUBLE_EQ(frequency(E3), 880);
    // The last child shows that the copying, once started over, still went through to the end of
    // the selection.
    EXPECT_DOUBLE_EQ(scene.sequence->subObjects().back()->valueForKey(u"frequency").realValue(), 880);
    EXPECT_EQ(childIDs(), before);
    EXPECT_TRUE(scene.repeatedIDs().isEmpty());
    MenuScene::settle();
    EXPECT_EQ(scene.undo.undoActionName(), u"Transpose");
}

// The composer's "Double" from the editor: its sheet offers factor 2, the run doubles the selected
// frequencies in place under one undo step, and the console reaches the script log.
TEST_F(FunctionRunTest, ACustomScriptDoublesTheSelectionInPlace)
{
    TesselTest::TemporaryFolder folder;
    // The library writes into a temporary folder, so the test neither reads nor changes scripts
    // stored elsewhere, and the script is gone with the folder.
    auto library = std::make_shared<CustomScriptLibrary>(folder.filePath(QStringLiteral("CustomFunctions")));
    CustomScript script;
    script.name = QStringLiteral("Double");
    // The script changes its input in place and returns nothing, so the changed input serves as
    // the result. It also logs the number of children it was given, which shows how much of the
    // sequence reached it.
    script.source = QStringLiteral("function run(input, params) { for (const e of input.children) "
                                   "e.frequency *= params.factor; console.log(input.children.length); }");
    script.parameters = {TesselParameter::parameterWithKey(
        QStringLiteral("factor"), QStringLiteral("factor"), TesselParameterKind::Number, TCValue(2.0))};
    const std::optional<QString> id = library->save(script);
    ASSERT_TRUE(id);
    // The sheet and the run get only the script's id and look the script up in the shared library,
    // so the library must be in place before either is used.
    CustomScriptLibrary::setShared(library);

    FunctionSheetModel sheet(*scene.doc, FunctionSheetModel::forCustomScript(*id, false));
    sheet.open(nullptr);
    EXPECT_EQ(sheet.functionName(), QStringLiteral("Double"));
    EXPECT_TRUE(sheet.showsParameters());
    EXPECT_EQ(sheet.paramValues().value(u"factor"), TCValue(2.0)) << "the sheet starts at the default";

    scene.doc->strips().setSelection({E2, E3});
    await(runs().runCustomScript(*id, TCDictionary{{TCKey("factor"), TCValue(2.0)}}, {}));
    // Unset as soon as the run is over and before the checks, so that the shared pointer does not
    // keep a library on a deleted folder for later tests.
    CustomScriptLibrary::setShared(nullptr);
    EXPECT_EQ(childIDs(), (QStringList{E1, E2, E3}));
    EXPECT_DOUBLE_EQ(frequency(E1), 440);
    EXPECT_DOUBLE_EQ(frequency(E2), 880);
    EXPECT_DOUBLE_EQ(frequency(E3), 880);
    // The count of 2 is E2 and E3: the script saw only the selected events. The bracketed name
    // tells which script wrote the line.
    EXPECT_EQ(scene.doc->playback().scriptLog(), QStringList{"[Double] 2"});
    MenuScene::settle();
    ASSERT_TRUE(scene.undo.undo());
    EXPECT_DOUBLE_EQ(frequency(E2), 440);
    EXPECT_DOUBLE_EQ(frequency(E3), 440);
}

// Results that change their lengths and stand for every child of the sequence give it the length
// they end at; its undo and redo put each length back.
TEST_F(FunctionRunTest, ResultsThatAreEveryChildGiveTheSequenceTheirLength)
{
    // Takes away what E1 holds, so that all three selected events are leaves and nothing nested is
    // left to affect the lengths.
    scene.object(E1)->mutableSubObjects().clear();
    // The children were cleared on the object itself, so the index would still list them.
    scene.doc->resetObjectIndex();
    CustomScript script;
    script.name = QStringLiteral("Stretch");
    script.source = QStringLiteral("function run(input, params) { for (const e of input.children) e.duration *= 3; }");
    scene.doc->strips().setSelection({E1, E2, E3});
    MenuScene::settle();
    // The numbers follow from E3, which starts at 4. With a length of 1 the sequence ends at 5;
    // the script triples the lengths but leaves the starts alone, so it then ends at 4 + 3 = 7.
    const auto holds = [&](double length, double each, const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(childIDs(), (QStringList{E1, E2, E3}));
        for (const TesselObjectPtr &child : scene.sequence->subObjects())
            EXPECT_DOUBLE_EQ(child->valueForKey(u"duration").realValue(), each);
        EXPECT_DOUBLE_EQ(scene.sequence->valueForKey(u"duration").realValue(), length);
    };
    holds(5, 1, "before the run");
    await(runs().runCustomScript(script, {}, {}));
    holds(7, 3, "after the run");
    MenuScene::settle();
    ASSERT_TRUE(scene.undo.undo());
    holds(5, 1, "after its undo");
    ASSERT_TRUE(scene.undo.redo());
    holds(7, 3, "after its redo");
}

// Running on a named object never splices. The result is a copy that joins the end of the pool
// with a name derived from the source, becomes the selection there and leaves the source as it
// was.
TEST_F(FunctionRunTest, AnObjectRunAddsANamedSelectedResultLastInThePool)
{
    const qsizetype before = scene.doc->model().objects().size();
    await(runs().runFunction(QStringLiteral("Transpose"), factor(2), {{"source", FunctionInputChoice::object("SEQ")}}));
    ASSERT_EQ(scene.doc->model().objects().size(), before + 1);
    const TesselObjectPtr added = scene.doc->model().objects().back();
    EXPECT_EQ(added->valueForKey(u"name").text(), u"Tune_transp");
    EXPECT_NE(added->uuid(), u"SEQ");
    EXPECT_EQ(notice(), QStringLiteral("\"Tune_transp\" added to the pool."));
    EXPECT_EQ(scene.doc->pool().selectedTreeNodeIDs(), QSet<QString>{added->uuid()});
    EXPECT_DOUBLE_EQ(frequency(E2), 440) << "the pool object itself is untouched";
    EXPECT_TRUE(scene.repeatedIDs().isEmpty()) << "the copy's ids are fresh";
    // Looks through the nested objects too, since the stamp is put on the copied events and not
    // just on the top object.
    for (const QString &key : added->allKeysRecursively())
        EXPECT_NE(key, u"_sourceID");
}

// The saved document, read by Python's plistlib: no stamp is saved, every id is there once, the
// splice's events kept their ids and the object run's result is the last top-level object.
const char *const savedRunScript = R"PY(
import plistlib, sys
for path in sys.argv[1:]:
    doc = plistlib.load(open(path, 'rb'))
    ids, stamped = [], 0
    def walk(o):
        global stamped
        ids.append(o.get('id'))
        stamped += '_sourceID' in o
        for c in o.get('subObjects', []):
            walk(c)
    for o in doc['objects']:
        walk(o)
    assert stamped == 0, (path, stamped)
    assert len(ids) == len(set(ids)), (path, sorted(ids))
    seq = [o for o in doc['objects'] if o['id'] == 'SEQ'][0]
    print(path.split('/')[-1], ' '.join('%s=%g' % (e['id'], e['frequency']) for e in seq['subObjects']),
          doc['objects'][-1]['name'])
)PY";

// Reads the saved bytes with a parser independent of the application, so a mistake made both in
// writing and in reading back can't cancel out.
TEST_F(FunctionRunTest, SavedDocumentsAfterASpliceAndAnObjectRunReadInPython)
{
    TesselTest::TemporaryFolder folder;
    const auto save = [&](const char *name) {
        // Not a fatal assertion, because those can't be used in a lambda that returns a value. An
        // absent snapshot is written as an empty file, which the Python script then fails to
        // parse.
        const std::optional<QByteArray> bytes = scene.doc->snapshot(std::nullopt);
        EXPECT_TRUE(bytes);
        return folder.write(QString::fromLatin1(name), bytes.value_or(QByteArray()));
    };
    scene.doc->strips().setSelection({E2, E3});
    await(runs().runFunction(QStringLiteral("Transpose"), factor(2), {}));
    const QString spliced = save("spliced.tessel");
    // The second run uses a factor of 3 on the sequence as the first run left it. The sequence
    // must still be saved with 440, 880 and 880; only the new last object holds tripled values.
    await(runs().runFunction(QStringLiteral("Transpose"), factor(3), {{"source", FunctionInputChoice::object("SEQ")}}));
    const QString added = save("added.tessel");
    const TesselTest::ProgramResult read = TesselTest::runPython(QString::fromLatin1(savedRunScript), {spliced, added});
    // A failed assert in the script ends Python with an error status, so the checks for stamps and
    // repeated ids are reported here with the program's own output.
    ASSERT_TRUE(read.succeeded()) << read.describe();
    EXPECT_EQ(QString::fromUtf8(read.standardOutput).split(u'\n', Qt::SkipEmptyParts),
        (QStringList{"spliced.tessel E1=440 E2=880 E3=880 Tune", "added.tessel E1=440 E2=880 E3=880 Tune_transp"}));
}

// A locked key keeps its value in the result; the notice names it, after the object run's own
// notice, or instead of the notice the splice found.
TEST_F(FunctionRunTest, LockedValuesAreKeptAndNamedInTheNotice)
{
    const QString locked = QStringLiteral("Transpose: frequency is locked on \"low\" and was kept.");
    const struct
    {
        const char *name;
        FunctionInputs inputs;
        QString notice;
    } cases[] = {
        {"splice", {}, locked},
        {"new object", {{"source", FunctionInputChoice::object("SEQ")}},
            QStringLiteral("\"Tune_transp\" added to the pool. ") + locked},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a scene of its own, so the lock, the notice and the added pool object of
        // one case can't reach the next. The registered functions are shared, so Transpose is
        // still found.
        MenuScene fresh;
        put(fresh.sequence, "name", TCValue(QStringLiteral("Tune")));
        for (const char *id : {"E1", "E2", "E3"})
            put(fresh.object(QString::fromLatin1(id)), "frequency", TCValue(440.0));
        // The notice quotes the locked event by its name, so E2 needs one for the expected text.
        put(fresh.object(E2), "name", TCValue(QStringLiteral("low")));
        put(fresh.object(E2), "lockedKeys", TCValue(TCArray{TCValue(QStringLiteral("frequency"))}));
        fresh.doc->strips().setSelection({E2, E3});
        // A notice from before the run must not survive it, nor be joined to the new one.
        fresh.doc->notices().setFunctionNotice(QStringLiteral("earlier"));
        await(fresh.doc->functions().runFunction(QStringLiteral("Transpose"), factor(2), c.inputs));
        EXPECT_EQ(fresh.doc->notices().functionNotice(), c.notice);
        // The last pool object serves both cases: after the splice it is the sequence itself, and
        // after the object run it is the new copy. In either one child 1 comes from the locked E2
        // and child 2 from E3.
        const TesselObjectPtr result = fresh.doc->model().objects().back();
        ASSERT_EQ(result->subObjects().size(), 3u);
        EXPECT_DOUBLE_EQ(result->subObjects()[1]->valueForKey(u"frequency").realValue(), 440) << "locked";
        EXPECT_DOUBLE_EQ(result->subObjects()[2]->valueForKey(u"frequency").realValue(), 880);
    }
}

// What the gathering saw may change while the function performs: a key locked then keeps its value
// in the splice, and the results still take the events' ids, in their places.
TEST_F(FunctionRunTest, ALockSetWhileTheRunPerformsKeepsItsValue)
{
    put(scene.object(E2), "name", TCValue(QStringLiteral("low")));
    scene.doc->strips().setSelection({E2, E3});
    const QFuture<void> run = runs().runFunction(QStringLiteral("HeldTranspose"), factor(2), {});
    // Set after the run has started and while its function is held, so the function still computes
    // 880 for E2. The value can stay at 440 only if the lock is looked at again when the results
    // are taken in.
    put(scene.object(E2), "lockedKeys", TCValue(TCArray{TCValue(QStringLiteral("frequency"))}));
    HeldTranspose::released = true;
    await(run);
    EXPECT_EQ(notice(), QStringLiteral("HeldTranspose: frequency is locked on \"low\" and was kept."));
    EXPECT_DOUBLE_EQ(frequency(E2), 440) << "locked";
    EXPECT_DOUBLE_EQ(frequency(E3), 880);
    EXPECT_EQ(childIDs(), (QStringList{E1, E2, E3}));
    EXPECT_TRUE(scene.repeatedIDs().isEmpty());
}

// The take-in's undo snapshot is made while the function performs. An edit of the sequence before
// the take-in (here of an event the run does not touch) makes it again: the undo puts back what the
// take-in met, not what the gathering saw, and the redo the run's results.
TEST_F(FunctionRunTest, AnEditWhileTheRunPerformsIsKeptByItsUndo)
{
    // The second pass starts from what the first left. That works because each pass ends with an
    // undo that puts the frequencies back to 440 and empties the undo stack.
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited while performing" : "nothing edited");
        scene.doc->strips().setSelection({E2, E3});
        MenuScene::settle();
        // The pass before left this true, and without the reset the second run would not wait for
        // the edit.
        HeldTranspose::released = false;
        const QFuture<void> run = runs().runFunction(QStringLiteral("HeldTranspose"), factor(2), {});
        // Lets pending work run while the function is still held, which is when the snapshot is
        // made.
        MenuScene::settle();
        ASSERT_TRUE(scene.doc->gesture().preparedSnapshot && scene.doc->gesture().preparedSnapshot->snapshot)
            << "made while the function performs";
        // Written straight to the object, so it makes no undo step of its own. The check at the
        // end that nothing is left to undo relies on that.
        if (edited)
            scene.object(E1)->setValueForKey(TCValue(300.0), TCKey("frequency"));
        HeldTranspose::released = true;
        await(run);
        EXPECT_FALSE(scene.doc->gesture().preparedSnapshot);
        const double e1 = edited ? 300 : 440;
        EXPECT_DOUBLE_EQ(frequency(E1), e1);
        EXPECT_DOUBLE_EQ(frequency(E2), 880);

        MenuScene::settle();
        ASSERT_TRUE(scene.undo.undo());
        // This is where an outdated snapshot would show: it was made when E1 had 440, so the undo
        // would lose the 300 set since.
        EXPECT_DOUBLE_EQ(frequency(E1), e1) << "the edit stands";
        EXPECT_DOUBLE_EQ(frequency(E2), 440);
        EXPECT_DOUBLE_EQ(frequency(E3), 440);
        EXPECT_EQ(childIDs(), (QStringList{E1, E2, E3}));
        ASSERT_TRUE(scene.undo.redo());
        EXPECT_DOUBLE_EQ(frequency(E1), e1);
        EXPECT_DOUBLE_EQ(frequency(E2), 880);
        EXPECT_DOUBLE_EQ(frequency(E3), 880);
        EXPECT_TRUE(scene.repeatedIDs().isEmpty());
        // Undone once more so that the next pass begins with the original values.
        ASSERT_TRUE(scene.undo.undo());
        EXPECT_FALSE(scene.undo.canUndo()) << "one step";
    }
}

// A leaf that gains a child while the run performs is read again at the take-in: its result
// stands in its place without the child, which leaves the index; the undo brings both back.
TEST_F(FunctionRunTest, AnEventThatGainsAChildWhileTheRunPerformsLeavesTheIndexRight)
{
    const QString E2a = QStringLiteral("E2a");
    scene.doc->objectIndex();
    scene.doc->strips().setSelection({E2, E3});
    MenuScene::settle();
    const QFuture<void> run = runs().runFunction(QStringLiteral("HeldTranspose"), factor(2), {});
    MenuScene::settle();
    // Added after the function's input was copied, so the result for E2 can't contain this child,
    // though the event it replaces does.
    scene.object(E2)->addSubObject(make(E2a, 0, 0.5), false);
    ASSERT_TRUE(scene.object(E2a)) << "the index, built at the take-in, holds it";
    HeldTranspose::released = true;
    await(run);
    const auto holds = [&](double e2, bool withChild, const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(childIDs(), (QStringList{E1, E2, E3}));
        EXPECT_DOUBLE_EQ(frequency(E2), e2);
        EXPECT_DOUBLE_EQ(frequency(E3), e2);
        EXPECT_EQ(scene.object(E2)->subObjects().size(), withChild ? 1U : 0U);
        // Looked up by id, so a leftover index entry for the removed child would be found here
        // even though the tree no longer has it.
        EXPECT_EQ(bool(scene.object(E2a)), withChild) << "the index follows the tree";
        for (const TesselObjectPtr &child : scene.sequence->subObjects())
            EXPECT_EQ(scene.object(child->uuid()), child);
        EXPECT_TRUE(scene.repeatedIDs().isEmpty());
    };
    holds(880, false, "after the run");
    MenuScene::settle();
    ASSERT_TRUE(scene.undo.undo());
    holds(440, true, "after its undo");
    ASSERT_TRUE(scene.undo.redo());
    holds(880, false, "after its redo");
}

// What a run reported and what it gave back decide what is taken in and what the notice says.
TEST_F(FunctionRunTest, ReportsAndOutputsDecideWhatIsTakenIn)
{
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Scripted>());
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Join>());
    using Output = Scripted::Output;
    const FunctionInputs object{{"source", FunctionInputChoice::object("SEQ")}};
    // The rows fix the order of precedence. The first error wins, otherwise the first notice, and
    // only when neither was reported does the text about absent output appear. An error does not
    // discard a result: the first row still adds one object.
    const struct
    {
        const char *name;
        const char *function;
        FunctionInputs inputs;
        QStringList errors, notices;
        Output output;
        // How many objects the pool gains: one when an object run gave an output, even an empty
        // one, and none otherwise.
        qsizetype added;
        std::optional<QString> notice;
    } cases[] = {
        {"two errors and a result", "Scripted", object, {"first fault", "second fault"}, {}, Output::Empty, 1,
            "first fault"},
        {"notices only", "Scripted", object, {}, {"heads up", "later"}, Output::Empty, 1, "heads up"},
        {"no output", "Scripted", object, {}, {}, Output::None, 0, "Scripted produced no output."},
        {"no output but a notice", "Scripted", object, {}, {"nothing to do"}, Output::None, 0, "nothing to do"},
        {"a selection run without children", "Scripted", {}, {}, {}, Output::Empty, 0, "Scripted produced no output."},
        {"join of one event", "Join", {}, {}, {}, Output::None, 0,
            "Join: fewer than two events, so nothing was joined"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MenuScene fresh;
        Scripted::errors = c.errors;
        Scripted::notices = c.notices;
        Scripted::gives = c.output;
        // Join gets a single event so that it meets its own lower limit of two. The comparison is
        // between a character pointer and a QString, so it compares the text and not addresses.
        fresh.doc->strips().setSelection({c.function == QStringLiteral("Join") ? QSet<QString>{E2} : QSet{E2, E3}});
        const qsizetype before = fresh.doc->model().objects().size();
        await(fresh.doc->functions().runFunction(QString::fromLatin1(c.function), {}, c.inputs));
        EXPECT_EQ(fresh.doc->notices().functionNotice(), c.notice);
        EXPECT_EQ(fresh.doc->model().objects().size(), before + c.added);
        QStringList ids;
        for (const TesselObjectPtr &child : fresh.sequence->subObjects())
            ids.append(child->uuid());
        EXPECT_EQ(ids, (QStringList{E1, E2, E3})) << "the events stay";
    }

    // New events from scratch take the targets' place after the host's other children.
    Scripted::errors = {};
    Scripted::notices = {};
    Scripted::gives = Output::ThreeNewEvents;
    // Two of the three events are selected and three new ones come back, so the sequence ends with
    // 3 - 2 + 3 = 4 children. E3, which was not selected, moves to the front.
    scene.doc->strips().setSelection({E1, E2});
    await(runs().runFunction(QStringLiteral("Scripted"), {}, {}));
    const QStringList ids = childIDs();
    ASSERT_EQ(ids.size(), 4);
    EXPECT_EQ(ids[0], E3);
    // Skips E3 at index 0. Collecting the rest in a set also shows that the three new ids differ
    // from one another.
    const QSet<QString> made(ids.begin() + 1, ids.end());
    EXPECT_EQ(made.size(), 3);
    EXPECT_FALSE(made.contains(E1) || made.contains(E2)) << "nothing to adopt: fresh ids";
    // The selection moves to the new events, since the ids it held before are no longer in the
    // sequence.
    EXPECT_EQ(scene.doc->strips().selection(), made);
    EXPECT_TRUE(scene.repeatedIDs().isEmpty());
}

// A splice that takes the last values of a curve away names the link left reading nothing, after
// what the function said.
TEST_F(FunctionRunTest, ASpliceThatEmptiesACurveNamesTheDeadLink)
{
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Scripted>());
    TesselObjectPtr point = make(QStringLiteral("E2p"), 0, 0.5);
    // The link below reads this cutoff. The value sits one level under E2, exactly the level that
    // the scripted output removes.
    point->setValueForKey(TCValue(0.5), TCKey("cutoff"));
    scene.object(E2)->addSubObject(point, false);
    TesselObjectPtr voice = make(QStringLiteral("VOICE"), 0, 1);
    voice->setValueForKey(TCValue(QStringLiteral("Voice")), TCKey("name"));
    voice->setValueForKey(
        TCValue(DocumentTesting::linkValue(E2, QStringLiteral("cutoff"))), TCKey("cutoffAutomationLink"));
    scene.doc->model().objects().push_back(voice);
    // The child and the pool object were added without going through the document, so the index
    // must be built again before the links are examined.
    scene.doc->resetObjectIndex();
    // Shows that the link is alive before the run, so the dead link in the notice can only come
    // from the splice.
    ASSERT_TRUE(scene.doc->pool().deadAutomationLinks().isEmpty());

    Scripted::errors = {};
    Scripted::notices = {QStringLiteral("Done.")};
    Scripted::gives = Scripted::Output::InputWithoutGrandchildren;
    scene.doc->strips().setSelection({E2});
    await(runs().runFunction(QStringLiteral("Scripted"), {}, {}));
    EXPECT_EQ(notice(),
        QStringLiteral("Done. A link now reads nothing: Voice \u00B7 cutoff. Its automation has no values left for "
                       "the key it reads."));
    EXPECT_EQ(childIDs(), (QStringList{E1, E2, E3})) << "the result stays where its event stood";
    EXPECT_TRUE(scene.object(E2)->subObjects().empty());
}

// A script's log reaches the document whatever it gave back; an object of its own goes to the pool
// even from a selection run.
TEST_F(FunctionRunTest, CustomScriptsLogAndMayReturnAnObjectOfTheirOwn)
{
    CustomScript script;
    script.id = QStringLiteral("S");
    script.name = QStringLiteral("Stamp");
    bool returnsObject = false;
    // Stands in for evaluating a script, so the test decides what a run logs and returns. It
    // captures a local variable by reference and is held outside the test, so it must be taken out
    // again before the test returns, and no run may still be using it by then.
    CustomScriptFunction::performer() = [&returnsObject](CustomScriptFunction &fn) {
        fn.console->lines.append(QStringLiteral("hello"));
        if (!returnsObject)
            return;
        TesselObjectPtr made = TesselObject::make();
        made->setValueForKey(TCValue(QStringLiteral("made")), TCKey("name"));
        fn.setOutputObject(made);
        // This flag marks the output as an object of the script's own and not the changed input.
        // It is what sends the result to the pool although the run was started from a selection.
        fn.returnedNewObject = true;
    };
    scene.doc->strips().setSelection({E2, E3});
    const qsizetype before = scene.doc->model().objects().size();
    await(runs().runCustomScript(script, {}, {}));
    // The first run gave no output and its notice says so, yet its log line has arrived: the log
    // does not depend on a result.
    EXPECT_EQ(scene.doc->playback().scriptLog(), QStringList{"hello"});
    EXPECT_EQ(notice(), QStringLiteral("Stamp produced no output."));
    EXPECT_EQ(scene.doc->model().objects().size(), before);

    // Changed only after the first run has finished, so the performer never reads it while it is
    // being written.
    returnsObject = true;
    await(runs().runCustomScript(script, {}, {}));
    CustomScriptFunction::performer() = nullptr;
    // The log gathers lines from run to run; a new run does not clear it.
    EXPECT_EQ(scene.doc->playback().scriptLog(), (QStringList{"hello", "hello"}));
    ASSERT_EQ(scene.doc->model().objects().size(), before + 1);
    EXPECT_NE(scene.doc->model().objects().back(), scene.sequence);
    EXPECT_EQ(childIDs(), (QStringList{E1, E2, E3}));
    EXPECT_DOUBLE_EQ(frequency(E2), 440) << "the selected events stay untouched";
}

// A run that can't bind its source must still finish its future, leave the reason in the notice
// and change neither the pool nor the undo stack.
TEST_F(FunctionRunTest, InputsThatCannotBeBoundStopTheRunWithTheReason)
{
    struct Case
    {
        const char *name;
        FunctionInputs inputs;
        std::function<void(MenuScene &)> arrange;
        QString notice;
    };
    // Three ways to have no source: an id the document does not have, a selection with no sequence
    // behind it, and a selection whose only id is not in the sequence. The last is treated like an
    // empty selection and not like an unknown object.
    const Case cases[] = {
        {"unknown object", {{"source", FunctionInputChoice::object("GONE")}}, [](MenuScene &) {},
            QStringLiteral("Transpose: no \"source\" (TesselObject) is available to bind.")},
        {"no edited sequence", {},
            [](MenuScene &s) {
                // The strips are read, changed and set again as a whole. With the first layer's
                // object id gone no sequence is being edited, though E2 is still named in the
                // selection.
                QList<Strip> strips = s.doc->strips().strips();
                strips[0].layers[0].objectID.reset();
                s.doc->strips().setStrips(strips);
                s.doc->strips().setSelection({E2});
            },
            QStringLiteral("Transpose: no sequence loaded for \"source\".")},
        {"nothing selected", {{"source", FunctionInputChoice::selection()}},
            [](MenuScene &s) { s.doc->strips().setSelection({QStringLiteral("elsewhere")}); },
            QStringLiteral("Transpose: select the events to run it on.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenuScene fresh;
        c.arrange(fresh);
        const qsizetype before = fresh.doc->model().objects().size();
        const QFuture<void> run = fresh.doc->functions().runFunction(QStringLiteral("Transpose"), factor(2), c.inputs);
        await(run);
        EXPECT_EQ(fresh.doc->notices().functionNotice(), c.notice);
        EXPECT_EQ(fresh.doc->model().objects().size(), before);
        EXPECT_FALSE(fresh.undo.canUndo());
    }
}

TEST_F(FunctionRunTest, AnUnknownNameChangesNothingAndClearsTheNotice)
{
    // Set beforehand so that an empty notice afterwards means it was cleared and not just never
    // written. An unknown function name gives no notice of its own.
    scene.doc->notices().setFunctionNotice(QStringLiteral("earlier"));
    scene.doc->strips().setSelection({E2});
    await(runs().runFunction(QStringLiteral("NoSuchFunction"), {}, {}));
    EXPECT_FALSE(notice());
    EXPECT_DOUBLE_EQ(frequency(E2), 440);
}

// Both runs want the same two places, and only one can have them. The one that finishes second
// finds other objects where its events stood and must go to the pool with ids of its own.
TEST_F(FunctionRunTest, TwoRunsOnOneSelectionKeepEveryIdUnique)
{
    scene.doc->strips().setSelection({E2, E3});
    // Both bind the same events before either performs.
    const QFuture<void> first = runs().runFunction(QStringLiteral("HeldTranspose"), factor(2), {});
    const QFuture<void> second = runs().runFunction(QStringLiteral("HeldTranspose"), factor(3), {});
    HeldTranspose::released = true;
    await(first);
    await(second);
    EXPECT_TRUE(scene.repeatedIDs().isEmpty()) << scene.repeatedIDs().join(u',').toStdString();
    EXPECT_EQ(childIDs(), (QStringList{E1, E2, E3}));
    const TesselObjectPtr added = scene.doc->model().objects().back();
    ASSERT_NE(added, scene.sequence) << "the run that finished second went to the pool";
    ASSERT_EQ(added->subObjects().size(), 2u);
    // Whichever finished first spliced; each result was made from the untouched events.
    const QSet<double> results{frequency(E2), added->subObjects()[0]->valueForKey(u"frequency").realValue()};
    EXPECT_EQ(results, (QSet<double>{880, 1320}));
    // Equal values mean that both places were filled by the same run and not by one each.
    EXPECT_EQ(frequency(E2), frequency(E3));
    EXPECT_EQ(notice(),
        QStringLiteral("HeldTranspose: the selection changed while it ran, so the result was added to the pool."));
}

// The sequence shown when the run ends is not the one its events came from. The result may go into
// neither, so the pool takes it.
TEST_F(FunctionRunTest, ALayerSwitchDuringPerformSendsTheResultToThePool)
{
    const TesselObjectPtr other = make(QStringLiteral("OTHER"), 0, 5);
    scene.doc->model().objects().push_back(other);
    scene.doc->resetObjectIndex();
    scene.doc->strips().setSelection({E2});
    const QFuture<void> run = runs().runFunction(QStringLiteral("HeldTranspose"), factor(2), {});
    QList<Strip> strips = scene.doc->strips().strips();
    // Points the strip's first layer at the other sequence while the function is still held, so
    // the switch is certain to come before the take-in.
    strips[0].layers[0].objectID = QStringLiteral("OTHER");
    scene.doc->strips().setStrips(strips);
    HeldTranspose::released = true;
    await(run);
    EXPECT_DOUBLE_EQ(frequency(E2), 440) << "the old sequence is untouched";
    EXPECT_TRUE(other->subObjects().empty()) << "the shown one too";
    EXPECT_TRUE(scene.repeatedIDs().isEmpty());
    // The new pool object holds one child, the result for the single selected event.
    EXPECT_EQ(scene.doc->model().objects().back()->subObjects().size(), 1u);
    EXPECT_EQ(notice(),
        QStringLiteral("HeldTranspose: the selection changed while it ran, so the result was added to the pool."));
}

TEST_F(FunctionRunTest, AClosedDocumentDropsItsRunAfterPerform)
{
    // A scene of its own on the heap, so that the document can be destroyed in the middle of the
    // run while the fixture's scene lives on.
    auto closing = std::make_unique<MenuScene>();
    closing->doc->strips().setSelection({E2});
    const QFuture<void> run = closing->doc->functions().runFunction(QStringLiteral("HeldTranspose"), factor(2), {});
    closing.reset();
    // Released only after the document is gone, so the function finishes with nothing to deliver
    // to. The future must still finish and the work must not touch the destroyed document.
    HeldTranspose::released = true;
    EXPECT_TRUE(TesselTest::waitUntil([&] { return run.isFinished(); }));
    // The progress entries are shared by the whole application and outlive the document, so a
    // dropped run has to remove its own.
    EXPECT_TRUE(DocumentLoadProgress::shared().entries().isEmpty());
}

class UnnamedGraphs : public FunctionGraphLibrary
{
public:
    QList<SavedFunctionGraph> selectionScopedEntries() const override { return {}; }
    std::optional<QString> directoryURL() const override { return QStringLiteral("/g"); }
    std::shared_ptr<TesselFunctionGraph> load(const QString &path) const override
    {
        return path == u"/g/empty.tesselgraph" ? std::make_shared<TesselFunctionGraph>() : nullptr;
    }
};

// Passes the library straight to the run, so the shared one stays unset. The two runs separate a
// graph that can't be loaded from one that loads and then fails by itself: only the second names
// the function in its notice.
TEST_F(FunctionRunTest, SavedGraphRunsNameThemselvesOrSayTheyCouldNotLoad)
{
    scene.doc->strips().setSelection({E2});
    const auto graphs = std::make_shared<UnnamedGraphs>();
    await(runs().runFunctionGraph(QStringLiteral("missing"), {}, {}, graphs));
    EXPECT_EQ(notice(), QStringLiteral("Could not load that function graph."));
    await(runs().runFunctionGraph(QStringLiteral("empty"), {}, {}, graphs));
    ASSERT_TRUE(notice());
    EXPECT_TRUE(notice()->startsWith(u"GraphFunction: "))
        << "the graph ran and its own error is shown: " << notice()->toStdString();
}

// The two pickers follow different rules. Common keys must be on every selected event, and some
// are left out even then, as gainOffset is; present keys need only be on one of the events asked
// about.
TEST_F(FunctionRunTest, KeyPickersOfferTheCommonAndThePresentKeys)
{
    put(scene.object(E2), "panLink", TCValue(1.0));
    put(scene.object(E3), "panLink", TCValue(1.0));
    put(scene.object(E2), "gainOffset", TCValue(1.0));
    put(scene.object(E3), "gainOffset", TCValue(1.0));
    put(scene.object(E2), "samplesPerWindow", TCValue(4.0));
    put(scene.object(E2), "only", TCValue(1.0));
    scene.doc->strips().setSelection({E2, E3});
    const QStringList common = runs().commonEventKeys();
    EXPECT_TRUE(common.contains(u"panLink"));
    EXPECT_TRUE(common.contains(u"frequency"));
    EXPECT_FALSE(common.contains(u"gainOffset"));
    EXPECT_FALSE(common.contains(u"only")) << "E3 lacks it";
    EXPECT_FALSE(common.contains(u"id"));
    EXPECT_TRUE(std::is_sorted(common.begin(), common.end()));

    // An id that no object has is passed over and does not empty the list. With both flags set,
    // panLink and samplesPerWindow are left out; with both clear, samplesPerWindow is offered.
    const QStringList present = runs().availableParameterKeys({E2, QStringLiteral("GONE")}, true, true);
    EXPECT_FALSE(present.contains(u"panLink"));
    EXPECT_FALSE(present.contains(u"samplesPerWindow"));
    EXPECT_FALSE(present.contains(u"start")) << "non-removable";
    EXPECT_TRUE(present.contains(u"only"));
    EXPECT_TRUE(runs().availableParameterKeys({E2}, false, false).contains(u"samplesPerWindow"));

    EXPECT_TRUE(runs().canRunOnSelection());
    scene.doc->strips().setSelection({});
    EXPECT_FALSE(runs().canRunOnSelection());
    // Running a function at all does not need a selection, since an object can be chosen as its
    // source; only running on the selection does.
    EXPECT_TRUE(runs().canRunFunction());
}

// MARK: The application context

class AppContextTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Finishes whatever a test left open, for instance after a failed assertion. The entries
        // are shared, and the checks for an empty list would otherwise fail in a later test.
        for (const DocumentLoadProgress::Entry &entry : DocumentLoadProgress::shared().entries())
            DocumentLoadProgress::shared().finish(entry.id);
        // The service holds a pointer to a panel object that lives on a test's stack, so it must
        // be cleared once that test's body is over.
        FilePanelService::install(nullptr);
    }
    // Gives a default entry when the context has no progress or its entry is gone. A check against
    // an empty or zero value can therefore pass without an entry, which is why the first test
    // asserts the id before reading.
    static DocumentLoadProgress::Entry entry(const TesselAppFunctionContext &context)
    {
        for (const DocumentLoadProgress::Entry &each : DocumentLoadProgress::shared().entries())
            if (context.progressID() && each.id == *context.progressID())
                return each;
        return {};
    }
};

// Goes through one entry's whole life. The first report opens it with default texts, counts run
// from 0 to 1000, an empty text keeps the one shown, and the entry closes only when it is not
// held.
TEST_F(AppContextTest, ProgressOpensThrottlesAndKeepsItsText)
{
    TesselAppFunctionContext context;
    context.reportProgress(0, QString());
    ASSERT_TRUE(context.progressID());
    EXPECT_EQ(entry(context).fileName, u"Function");
    EXPECT_EQ(entry(context).message, u"Working\u2026");
    EXPECT_EQ(entry(context).completed, 0);
    EXPECT_EQ(entry(context).total, 1000);

    context.reportProgress(0.2, QStringLiteral("Reading"));
    EXPECT_EQ(entry(context).completed, 200) << "a new task passes the throttle";
    // About time itself: past the 50 ms throttle, then two reports within it, unless this thread
    // was held up between them.
    QThread::msleep(60);
    QElapsedTimer between;
    between.start();
    context.reportProgress(0.501, QString());
    context.reportProgress(0.502, QString());
    // The check is made only if both reports really fell within 50 ms. On a busy machine the
    // second could pass the throttle rightly and show 502.
    if (between.elapsed() < 50) {
        EXPECT_EQ(entry(context).completed, 501) << "within 50 ms the second changes nothing";
    }
    EXPECT_EQ(entry(context).message, u"Reading");
    context.reportProgress(1.0, QString());
    EXPECT_EQ(entry(context).completed, 1000) << "1000 goes at once";

    // Neither value can be turned into a whole number of units, so the count stays at the 1000
    // reached before while the message still changes.
    for (double odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        context.reportProgress(odd, QStringLiteral("Odd"));
        EXPECT_EQ(entry(context).message, u"Odd") << "the text passes, no count";
        EXPECT_EQ(entry(context).completed, 1000);
    }
    // The conversion multiplies by 1000 and does not limit the range: 1.5 gives 1500 and -0.1
    // gives -100. For 0.0005 the product is 0.5, which rounds to 1.
    EXPECT_EQ(TesselAppFunctionContext::completedUnits(1.5), 1500);
    EXPECT_EQ(TesselAppFunctionContext::completedUnits(-0.1), -100);
    EXPECT_EQ(TesselAppFunctionContext::completedUnits(0.0005), 1) << "halves away from zero";

    // With the hold set, endProgress leaves the entry in place, so the same entry can go on to
    // show the adding of the result after the function is done.
    context.holdsProgressUntilFinished = true;
    context.endProgress();
    EXPECT_TRUE(context.progressID()) << "held";
    context.continueProgress(QStringLiteral("Adding the result\u2026"));
    // A total of 0 means that no amount is known, so the bar turns into a spinner for this last
    // stretch.
    EXPECT_EQ(entry(context).total, 0);
    context.holdsProgressUntilFinished = false;
    context.endProgress();
    EXPECT_FALSE(context.progressID());
    EXPECT_TRUE(DocumentLoadProgress::shared().entries().isEmpty());
}

// What an indeterminate task looks like depends on what came before. With no count yet the total
// is 0; after a report of 0.4 the 400 units stay and only the text changes, so a bar never falls
// back to a spinner.
TEST_F(AppContextTest, AnIndeterminateTaskFirstShowsASpinnerAndLaterKeepsTheBar)
{
    TesselAppFunctionContext first;
    first.reportIndeterminateTask(QStringLiteral("Scanning"));
    EXPECT_EQ(entry(first).message, u"Scanning");
    EXPECT_EQ(entry(first).total, 0);
    TesselAppFunctionContext second;
    second.reportProgress(0.4, QString());
    second.reportIndeterminateTask(QStringLiteral("Scanning"));
    EXPECT_EQ(entry(second).message, u"Scanning");
    EXPECT_EQ(entry(second).completed, 400);
    // This context never reported anything. Continuing or ending its progress must not open an
    // entry.
    TesselAppFunctionContext idle;
    idle.continueProgress(QStringLiteral("x"));
    idle.endProgress();
    EXPECT_FALSE(idle.progressID());
}

TEST_F(AppContextTest, TheSavePanelProposesTheSuggestedName)
{
    ScriptedPanels panels;
    FilePanelService::install(&panels);
    // The answers are used in the order of the requests, and an absent one stands for a panel the
    // user dismissed.
    panels.saveAnswers = {QStringLiteral("/tmp/out.wav"), std::nullopt, std::nullopt};
    TesselAppFunctionContext context;
    context.suggestedName = QStringLiteral("take 3");
    EXPECT_EQ(context.requestOutputFileOfType(QStringLiteral("wav")), QStringLiteral("/tmp/out.wav"));
    // Declining comes back as an empty string and not as an error, so a function has to check for
    // that before it writes.
    EXPECT_EQ(context.requestOutputFileOfType(QString()), QString()) << "declined";
    context.suggestedName = QString();
    context.requestOutputFileOfType(QStringLiteral("wav"));
    ASSERT_EQ(panels.saveRequests.size(), 3);
    // The type is used twice, as the extension of the proposed name and as the filter. Without a
    // type the name stays bare and there is no filter; without a suggested name nothing is
    // proposed, not even ".wav".
    EXPECT_EQ(panels.saveRequests[0].proposedName, u"take 3.wav");
    EXPECT_EQ(panels.saveRequests[0].nameFilters, QStringList{"*.wav"});
    EXPECT_EQ(panels.saveRequests[1].proposedName, u"take 3");
    EXPECT_TRUE(panels.saveRequests[1].nameFilters.isEmpty());
    EXPECT_TRUE(panels.saveRequests[2].proposedName.isEmpty());
    // A purpose that was never bound to an input has an offset of zero.
    EXPECT_EQ(context.timelineOffsetForInputPurpose(QStringLiteral("none")), 0.0);
}

} // namespace
