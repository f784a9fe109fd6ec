/*
 * Drives the undo manager with short scripts of edits, compares the resulting history with a
 * table, and checks handler order, reentrancy, signals and refused calls in separate tests. A
 * scripted edit changes a list of tags and registers its inverse; undo or redo runs that inverse,
 * which registers the next one. After a script the history is walked to its newest end, back to
 * its oldest and forward again, so a lost or misordered step shows as a wrong state. Groups by
 * event close when the event loop turns.
 */
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

/// A list of tagged entries edited the way documents edit: every edit registers its inverse, and the
/// inverse is itself an edit, so undoing registers the redo.
class Document
{
public:
    explicit Document(TCUndoManager &undo)
        : m_undo(undo)
    { }

    // Changes the list first and registers the inverse afterwards. Called from an undo handler it
    // does the same, and the manager files that registration as the redo, so one pair of methods
    // serves both directions.
    void insert(const QString &tag, qsizetype index)
    {
        // An index equal to the size appends and is allowed. A larger one means the handlers ran
        // in the wrong order, such as an insert at 2 with one entry left, and is noted as an
        // error.
        if (index > m_entries.size()) {
            m_errors << QStringLiteral("insert %1 at %2 of %3").arg(tag).arg(index).arg(m_entries.size());
            return;
        }
        m_entries.insert(index, tag);
        m_undo.registerUndo(targetOf(tag), [this, tag] { remove(tag); });
    }

    // Finds the entry by its tag and takes the first match, so a tag may stand in the list only
    // once for the undo to hit the right entry.
    void remove(const QString &tag)
    {
        const qsizetype index = m_entries.indexOf(tag);
        if (index < 0) {
            m_errors << QStringLiteral("remove missing %1").arg(tag);
            return;
        }
        m_entries.removeAt(index);
        // Keeps the index from before the removal so that the entry returns to its old place:
        // taking a2 out of "a1 a2 a3" stores 1, and inserting at 1 gives the same list again.
        m_undo.registerUndo(targetOf(tag), [this, tag, index] { insert(tag, index); });
    }

    void append(const QString &tag) { insert(tag, m_entries.size()); }
    QString state() const { return m_entries.join(u' '); }
    const QStringList &errors() const { return m_errors; }

    /// Entries tagged "a…" and "b…" belong to two different targets.
    const void *targetOf(const QString &tag) const { return tag.startsWith(u'a') ? &m_targetA : &m_targetB; }
    const void *targetA() const { return &m_targetA; }
    const void *targetB() const { return &m_targetB; }

private:
    TCUndoManager &m_undo;
    QStringList m_entries;
    QStringList m_errors;
    // Only the addresses of these two are used, as identities for the targets. Their values are
    // not read.
    char m_targetA = 0;
    char m_targetB = 0;
};

struct Scenario
{
    const char *name;
    /// Space-separated steps: aN/bN append an entry of target A/B, ( and ) open and close a group,
    /// n:Name sets the action name ('_' for a space), U/R undo/redo (U-/R- expect a refusal), E turns
    /// the event loop, D/N disable/enable registration, L:k sets the levels, XA/XB remove a target's
    /// actions, X* removes all, C marks clean, O counts an edit made outside undo, G0/G1 set group by event,
    /// M takes a mark of the current state and CM makes the marked state the clean one.
    const char *script;
    const char *state;
    const char *undoName;
    const char *redoName;
    // Changes since the clean state, less the steps undone. It goes negative when undoing passes
    // the clean state: a1 E C U gives -1.
    int changeCount;
    // Not simply a count other than zero. In a1 E C U a2 E the count goes 1, 0, -1, 0, yet the
    // clean state lay on the step that a2 replaced, so the document stays edited.
    bool edited;
    /// States after each successful redo from the final state, '|'-separated ("-" when none).
    const char *redoChain;
    /// Then the states after each successful undo from there ("-" when none).
    const char *undoChain;
};

// In LevelsDropTheOldestSteps three steps are made with a limit of 2, so the count is 3, but the
// step that added a1 is gone. Undoing gives "a1 a2" and then "a1", and the empty document is out
// of reach. A chain that ends in '|' does reach it.
const Scenario scenarios[] = {
    {"OneEventIsOneStep", "a1 a2 E a3 E", "a1 a2 a3", "", "", 2, true, "-", "a1 a2|"},
    {"UndoClosesThePendingImplicitGroup", "a1 a2 U", "", "", "", 0, false, "a1 a2", ""},
    {"NestedGroupsAreOneStep", "( a1 ( a2 a3 ) a4 ) E a5 E", "a1 a2 a3 a4 a5", "", "", 2, true, "-", "a1 a2 a3 a4|"},
    {"ExplicitGroupInsideTheEventGroup", "a1 ( a2 a3 ) a4 E a5 E", "a1 a2 a3 a4 a5", "", "", 2, true, "-",
        "a1 a2 a3 a4|"},
    {"ImplicitGroupWaitsForNestedGroupAcrossTurns", "a1 ( a2 E a3 ) E a4 E", "a1 a2 a3 a4", "", "", 2, true, "-",
        "a1 a2 a3|"},
    {"ExplicitTopGroupSpansTurns", "( a1 E a2 ) E a3 E", "a1 a2 a3", "", "", 2, true, "-", "a1 a2|"},
    {"ActionNamesOfSteps", "a1 n:Add_One E a2 n:Add_Two E", "a1 a2", "Add Two", "", 2, true, "-", "a1|"},
    {"ActionNameInNestedGroupNamesTheTopGroup", "( a1 ( a2 n:Inner ) ) E", "a1 a2", "Inner", "", 1, true, "-", ""},
    {"ActionNameAfterCloseNamesTheNewestStep", "G0 ( a1 ) n:Later", "a1", "Later", "", 1, true, "-", ""},
    {"UndoneStepNamesTheRedo", "a1 n:First E a2 n:Second E U", "a1", "First", "Second", 1, true, "a1 a2", "a1|"},
    {"RedoKeepsTheName", "a1 n:First E U R", "a1", "First", "", 1, true, "-", ""},
    {"NewEditClearsTheRedoStack", "a1 E a2 E U a3 E", "a1 a3", "", "", 2, true, "-", "a1|"},
    {"RedoKeepsTheRemainingRedoSteps", "a1 E a2 E U U R", "a1", "", "", 1, true, "a1 a2", "a1|"},
    {"UndoWithNothingToUndo", "U- R-", "", "", "", 0, false, "-", "-"},
    {"RefusedWhileAnExplicitGroupIsOpen", "a1 E ( a2 U- R- ) U", "a1", "", "", 1, true, "a1 a2", "a1|"},
    {"RefusedWhileNestedInTheEventGroup", "a1 ( a2 U- ) U", "", "", "", 0, false, "a1 a2", ""},
    {"EmptyGroupsAreDropped", "( ) ( ( ) ) a1 E ( ( ) ) E", "a1", "", "", 1, true, "-", ""},
    {"EmptyGroupsAreNotEdits", "( ( ) ) E", "", "", "", 0, false, "-", "-"},
    {"LevelsDropTheOldestSteps", "L:2 a1 E a2 E a3 E", "a1 a2 a3", "", "", 3, true, "-", "a1 a2|a1"},
    {"LoweringTheLevelsTrims", "a1 E a2 E a3 E L:1", "a1 a2 a3", "", "", 3, true, "-", "a1 a2"},
    {"LevelsApplyToTheRedoStack", "a1 E a2 E a3 E U U U L:1", "", "", "", 0, false, "a1", ""},
    {"DisabledRegistrationIsNotRecorded", "D a1 N a2 E", "a1 a2", "", "", 1, true, "-", "a1"},
    {"DisableNests", "D D a1 N a2 N a3 E", "a1 a2 a3", "", "", 1, true, "-", "a1 a2"},
    {"UndoWhileDisabledLeavesNoRedo", "a1 E D U N", "", "", "", 0, false, "-", "-"},
    {"RemovalByTarget", "a1 E b2 E a3 E XA", "a1 b2 a3", "", "", 3, true, "-", "a1 a3"},
    {"RemovalByTargetInsideAGroup", "a1 b2 a3 E XB", "a1 b2 a3", "", "", 1, true, "-", "b2"},
    {"RemovalByTargetOnTheRedoStack", "a1 E b2 E U XB", "a1", "", "", 1, true, "-", ""},
    {"RemovalOfAllActions", "a1 E b2 E U X*", "a1", "", "", 1, true, "-", "-"},
    {"CleanAfterUndoAndRedo", "a1 E a2 E C U R", "a1 a2", "", "", 0, false, "-", "a1|"},
    {"UndoPastCleanIsEdited", "a1 E C U", "", "", "", -1, true, "a1", ""},
    {"NewEditAfterUndoPastCleanStaysEdited", "a1 E C U a2 E", "a2", "", "", 0, true, "-", ""},
    {"EditOutsideUndoCannotBeUndone", "a1 E C O U", "", "", "", 0, true, "a1", ""},
    {"MarkCleanClearsAnOutsideEdit", "O C", "", "", "", 0, false, "-", "-"},
    {"RemovingAStepBetweenHereAndCleanStaysEdited", "b1 E C a2 E XA U", "a2", "", "", 0, true, "b1 a2", "a2"},
    {"RemovingAStepBeyondCleanKeepsIt", "a1 E C b2 E XA U", "a1", "", "", 0, false, "a1 b2", "a1"},
    {"CleanAtAMarkKeepsLaterStepsEditedAndUndoComesBack", "a1 E M a2 E CM U", "a1", "", "", 0, false, "a1 a2", "a1|"},
    {"CleanAtAMarkUndonePastComesBackByRedo", "a1 E M U CM R", "a1", "", "", 0, false, "-", ""},
    {"AnEditOutsideUndoAfterAMarkLeavesItOutOfReach", "a1 E M O CM U", "", "", "", 0, true, "a1", ""},
    {"ANewStepAfterUndoingPastAMarkLeavesItOutOfReach", "a1 E M U a2 E CM", "a2", "", "", 0, true, "-", ""},
    {"RemovingAStepAfterAMarkLeavesItOutOfReach", "b1 E M a2 E XA CM", "b1 a2", "", "", 1, true, "-", "a2"},
    {"MarkingCleanLeavesAMarkWhereItWas", "a1 E M a2 E C U CM", "a1", "", "", 0, false, "a1 a2", "a1|"},
    {"WithoutGroupByEventEachRegistrationIsAStep", "G0 a1 a2", "a1 a2", "", "", 2, true, "-", "a1|"},
    {"WithoutGroupByEventGroupsStillGroup", "G0 ( a1 a2 ) ( a3 )", "a1 a2 a3", "", "", 2, true, "-", "a1 a2|"},
};

void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.script;
}

class UndoScenario : public testing::TestWithParam<Scenario>
{ };

// Runs the steps in order and stops at the first one that goes wrong, leaving the reason in
// failure. The caller must pass failure empty, because the check after each step looks at nothing
// else.
bool runScript(const char *script, TCUndoManager &undo, Document &document, std::string &failure)
{
    const QStringList steps = QString::fromUtf8(script).split(u' ', Qt::SkipEmptyParts);
    std::shared_ptr<const TCUndoManager::StateMark> mark;
    for (const QString &step : steps) {
        if (step.startsWith(u'a') || step.startsWith(u'b')) {
            document.append(step);
        } else if (step == u"(") {
            undo.beginUndoGrouping();
        } else if (step == u")") {
            if (!undo.endUndoGrouping())
                failure = "endUndoGrouping refused";
        } else if (step.startsWith(u"n:")) {
            undo.setActionName(step.mid(2).replace(u'_', u' '));
        } else if (step == u"U" || step == u"U-") {
            // One comparison covers both forms: U must be answered with true and U- with false.
            if (undo.undo() != (step == u"U"))
                failure = "undo() answered wrongly at " + step.toStdString();
        } else if (step == u"R" || step == u"R-") {
            if (undo.redo() != (step == u"R"))
                failure = "redo() answered wrongly at " + step.toStdString();
        } else if (step == u"E") {
            // Closes the group of the current event, unless an explicit group is still open inside
            // it. In a1 ( a2 E a3 ) E the first turn closes nothing and the three entries become
            // one step.
            QCoreApplication::processEvents();
        } else if (step == u"D") {
            undo.disableUndoRegistration();
        } else if (step == u"N") {
            undo.enableUndoRegistration();
        } else if (step.startsWith(u"L:")) {
            undo.setLevelsOfUndo(step.mid(2).toInt());
        } else if (step == u"XA") {
            undo.removeAllActionsWithTarget(document.targetA());
        } else if (step == u"XB") {
            undo.removeAllActionsWithTarget(document.targetB());
        } else if (step == u"X*") {
            undo.removeAllActions();
        } else if (step == u"C") {
            undo.markClean();
        } else if (step == u"M") {
            mark = undo.markCurrentState();
        } else if (step == u"CM") {
            if (mark)
                undo.markClean(*mark);
            else
                failure = "CM without a mark";
        } else if (step == u"O") {
            undo.updateChangeCount(TCUndoManager::ChangeDone);
        } else if (step == u"G0" || step == u"G1") {
            undo.setGroupsByEvent(step == u"G1");
        } else {
            failure = "unknown step " + step.toStdString();
        }
        if (!failure.empty())
            return false;
    }
    return true;
}

// Walks the history one way through the member function passed in, noting the state after each
// success. The first refusal ends the walk.
QString chain(TCUndoManager &undo, Document &document, bool (TCUndoManager::*perform)())
{
    QStringList states;
    for (int guard = 0; guard < 100 && (undo.*perform)(); ++guard)
        states << document.state();
    // An empty list of states and a list holding one empty state are different results: no step
    // gives "-", while one step back to the empty document gives "".
    return states.isEmpty() ? QStringLiteral("-") : states.join(u'|');
}

TEST_P(UndoScenario, EndsInTheExpectedHistory)
{
    const Scenario &scenario = GetParam();
    TCUndoManager undo;
    Document document(undo);
    std::string failure;
    ASSERT_TRUE(runScript(scenario.script, undo, document, failure)) << failure;

    EXPECT_EQ(document.state(), QString::fromUtf8(scenario.state));
    EXPECT_EQ(undo.undoActionName(), QString::fromUtf8(scenario.undoName));
    EXPECT_EQ(undo.redoActionName(), QString::fromUtf8(scenario.redoName));
    EXPECT_EQ(undo.changeCount(), scenario.changeCount);
    EXPECT_EQ(undo.isEdited(), scenario.edited);

    // Redo goes first so that the undo chain starts at the newest step. For a1 E a2 E U U R the
    // script ends at "a1", redo gives "a1 a2", and undoing from there gives "a1" and the empty
    // state, written "a1|".
    const QString redoChain = chain(undo, document, &TCUndoManager::redo);
    EXPECT_EQ(redoChain, QString::fromUtf8(scenario.redoChain));
    const QString top = document.state();
    EXPECT_EQ(chain(undo, document, &TCUndoManager::undo), QString::fromUtf8(scenario.undoChain));
    EXPECT_FALSE(undo.canUndo());
    // Every step undone must redo to exactly where the undoing began.
    chain(undo, document, &TCUndoManager::redo);
    EXPECT_EQ(document.state(), top);
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.groupingLevel(), 0);
    // An inverse run out of order can still end in the right state, so the errors noted by the
    // document are checked as well.
    EXPECT_TRUE(document.errors().isEmpty()) << document.errors().join(u"; ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(TCUndoManager, UndoScenario, testing::ValuesIn(scenarios),
    [](const testing::TestParamInfo<Scenario> &info) { return std::string(info.param.name); });

/// Handlers that log their runs and register a logging inverse.
struct Log
{
    QStringList entries;
    // Registers a handler that logs its name and then registers itself with the tilde added or
    // taken off: "1" registers "~1" when undone, and "~1" registers "1" when redone. The handler
    // refers to this log and the manager, so both must outlive its run.
    void registerLogged(TCUndoManager &undo, const void *target, const QString &name)
    {
        undo.registerUndo(target, [this, &undo, target, name] {
            entries << name;
            registerLogged(undo, target, name.startsWith(u'~') ? name.mid(1) : u'~' + name);
        });
    }
    QString take() { return std::exchange(entries, {}).join(u' '); }
};

TEST(TCUndoManager, UndoRunsAGroupInReverseAndRedoInOrder)
{
    TCUndoManager undo;
    Log log;
    const int target = 0;
    undo.beginUndoGrouping();
    log.registerLogged(undo, &target, QStringLiteral("1"));
    undo.beginUndoGrouping();
    log.registerLogged(undo, &target, QStringLiteral("2"));
    log.registerLogged(undo, &target, QStringLiteral("3"));
    undo.endUndoGrouping();
    log.registerLogged(undo, &target, QStringLiteral("4"));
    undo.endUndoGrouping();

    // Undo runs 4 3 2 1 and the inverses are registered in that order, so redo, which also runs
    // backwards, gives ~1 ~2 ~3 ~4. The nested group keeps its place between 1 and 4.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(log.take(), QStringLiteral("4 3 2 1"));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(log.take(), QStringLiteral("~1 ~2 ~3 ~4"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(log.take(), QStringLiteral("4 3 2 1"));
}

TEST(TCUndoManager, GroupsByEventAcrossEventLoopTurns)
{
    TCUndoManager undo;
    Log log;
    const int target = 0;
    QEventLoop loop;
    // Two registrations in one timer callback, one in a later one, then the loop idles and quits.
    QTimer::singleShot(0, &loop, [&] {
        // Both registrations fall into the same turn: the first opens the event's group and the
        // second joins it, so the level is 1.
        log.registerLogged(undo, &target, QStringLiteral("1"));
        log.registerLogged(undo, &target, QStringLiteral("2"));
        EXPECT_EQ(undo.groupingLevel(), 1);
    });
    // By now the loop has turned, so the group of the first callback must be closed before 3 opens
    // a new one. The undo checks below depend on it: 3 is one step, 2 and 1 another.
    QTimer::singleShot(100, &loop, [&] {
        EXPECT_EQ(undo.groupingLevel(), 0);
        log.registerLogged(undo, &target, QStringLiteral("3"));
    });
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.groupingLevel(), 0);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(log.take(), QStringLiteral("3"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(log.take(), QStringLiteral("2 1"));
    EXPECT_FALSE(undo.canUndo());
}

TEST(TCUndoManager, HandlerRemovingATargetSkipsItsPendingActions)
{
    TCUndoManager undo;
    QStringList ran;
    const int kept = 0, dying = 0;
    auto owned = std::make_shared<int>(7);
    std::weak_ptr<int> watch = owned;
    undo.beginUndoGrouping();
    undo.registerUndo(&kept, [&] { ran << "kept"; });
    // The captured copy of owned keeps the int alive for as long as the manager keeps this
    // handler, so the weak pointer tells when the handler itself is destroyed.
    undo.registerUndo(&dying, [&, owned] { ran << "dying"; });
    undo.registerUndo(&kept, [&] {
        ran << "remover";
        undo.removeAllActionsWithTarget(&dying);
    });
    undo.endUndoGrouping();
    owned.reset();

    // Handlers run last to first: the remover drops the action of dying before its turn comes,
    // then kept runs.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(ran.join(u' '), QStringLiteral("remover kept"));
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(undo.isEdited()) << "a step only partly undone is not the clean state";
}

TEST(TCUndoManager, HandlerRemovingAllActionsStopsTheRun)
{
    TCUndoManager undo;
    QStringList ran;
    const int target = 0;
    undo.beginUndoGrouping();
    undo.registerUndo(&target, [&] { ran << "first"; });
    undo.registerUndo(&target, [&] {
        ran << "clear";
        // This registration would become the redo. It is made first so that removeAllActions has
        // to clear the group being collected as well as the actions still to run.
        undo.registerUndo(&target, [] {});
        undo.removeAllActions();
    });
    undo.endUndoGrouping();
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(ran.join(u' '), QStringLiteral("clear"));
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_FALSE(undo.isUndoing());
}

TEST(TCUndoManager, HandlersReenteringTheManager)
{
    TCUndoManager undo;
    const int target = 0;
    bool nestedUndo = true, strayEnd = true;
    int level = -1;
    undo.registerUndo(&target, [&] {
        nestedUndo = undo.undo();
        // Level 1 is the group the manager holds open to collect the redo actions. It is not the
        // handler's to close, which is why the stray end is refused.
        level = undo.groupingLevel();
        strayEnd = undo.endUndoGrouping();
        undo.beginUndoGrouping(); // left open: the manager closes it
        undo.registerUndo(&target, [] {});
        undo.setActionName(QStringLiteral("Again"));
    });
    undo.setActionName(QStringLiteral("Edit"));
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE(nestedUndo);
    EXPECT_EQ(level, 1);
    EXPECT_FALSE(strayEnd);
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Again"));
    EXPECT_TRUE(undo.canRedo());
}

// Handlers run last to first, so the deleting one comes before the one that sets secondRan. After
// it undo must return without touching the manager's members or running the rest.
TEST(TCUndoManager, HandlerDeletingTheManager)
{
    auto *undo = new TCUndoManager;
    const int target = 0;
    bool secondRan = false;
    undo->beginUndoGrouping();
    undo->registerUndo(&target, [&] { secondRan = true; });
    undo->registerUndo(&target, [&] { delete undo; });
    undo->endUndoGrouping();
    EXPECT_TRUE(undo->undo());
    EXPECT_FALSE(secondRan);
}

/// Owns nothing but calls back into the manager when destroyed, as a document going away does.
struct CallsBackWhenDestroyed
{
    TCUndoManager *undo;
    // Runs while the manager is dropping the handler that held the last reference, so this call
    // enters the manager in the middle of its own removal.
    ~CallsBackWhenDestroyed() { undo->removeAllActionsWithTarget(this); }
};

TEST(TCUndoManager, HandlerCapturesMayCallBackWhenDestroyed)
{
    TCUndoManager undo;
    const int target = 0;
    for (int i = 0; i < 3; ++i) {
        auto guard = std::make_shared<CallsBackWhenDestroyed>(CallsBackWhenDestroyed{&undo});
        undo.registerUndo(&target, [guard] {});
        // Registered under the guard's own address and holding it too. Removing the actions of
        // target drops one of the two references and the guard lives on; the later removal of
        // everything drops the last.
        undo.registerUndo(guard.get(), [guard] {});
        QCoreApplication::processEvents();
    }
    undo.removeAllActionsWithTarget(&target);
    EXPECT_TRUE(undo.canUndo());
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
}

TEST(TCUndoManager, SignalsAroundUndoRedoAndGroups)
{
    TCUndoManager undo;
    QStringList events;
    QObject::connect(&undo, &TCUndoManager::willUndoChange, [&] { events << "willUndo"; });
    QObject::connect(&undo, &TCUndoManager::didUndoChange, [&] { events << "didUndo"; });
    QObject::connect(&undo, &TCUndoManager::willRedoChange, [&] { events << "willRedo"; });
    QObject::connect(&undo, &TCUndoManager::didRedoChange, [&] { events << "didRedo"; });
    QObject::connect(&undo, &TCUndoManager::didOpenUndoGroup, [&] { events << "open"; });
    QObject::connect(&undo, &TCUndoManager::didCloseUndoGroup, [&] { events << "close"; });
    QObject::connect(
        &undo, &TCUndoManager::editedChanged, [&](bool edited) { events << (edited ? "edited" : "clean"); });
    int checkpoints = 0;
    QObject::connect(&undo, &TCUndoManager::checkpoint, [&] { ++checkpoints; });

    Log log;
    const int target = 0;
    log.registerLogged(undo, &target, QStringLiteral("1"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(undo.undo());
    ASSERT_TRUE(undo.redo());
    // The order is fixed too: edited comes at the registration, before the group closes. Undo
    // opens and closes a group to collect the redo, then reports clean, and didUndo comes last.
    EXPECT_EQ(events.join(u' '),
        QStringLiteral("open edited close willUndo open close clean didUndo willRedo open close edited didRedo"));
    EXPECT_GE(checkpoints, 5);
}

TEST(TCUndoManager, RefusedRegistrationsAndStrayCalls)
{
    TCUndoManager undo;
    const int target = 0;
    EXPECT_FALSE(undo.registerUndo(&target, {}));
    EXPECT_FALSE(undo.endUndoGrouping());
    undo.enableUndoRegistration(); // unbalanced: ignored, registration stays enabled
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    // One disable is matched by one enable, even after the ignored enable above: had that been
    // counted, this disable would leave registration on.
    undo.disableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    EXPECT_FALSE(undo.registerUndo(&target, [] {}));
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.registerUndo(&target, [] {}));
    // The implicit group of the event is not the caller's to close.
    EXPECT_FALSE(undo.endUndoGrouping());
    EXPECT_EQ(undo.groupingLevel(), 1);
    EXPECT_TRUE(undo.canUndo());
}

} // namespace
