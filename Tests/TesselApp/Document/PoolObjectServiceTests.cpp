/*
 * Exercises what a document does for the objects in its pool: creating them by name with selection
 * and undo, noticing when the files they link to vanish or return, and recomputing pitches for a
 * new reference frequency. Tests put objects straight into the model's list, often resetting the
 * object index after it, and then read the effects back through the pool's counters, the
 * inspector, the playback state and the undo manager. Undo groups close and watch timers fire only
 * while the event loop runs, so tests turn it by hand. The reference frequency is shared by all
 * objects, so the fixture puts it back after each test.
 */
#include "DocumentTestSupport.h"

#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <cmath>
#include <functional>

using namespace DocumentTesting;

namespace {

/// Runs the event loop until `done` holds or `milliseconds` pass; answers whether it held.
bool spinUntil(const std::function<bool()> &done, int milliseconds)
{
    // The condition is tested before the clock, so one that already holds returns at once, and one
    // that comes true during the last slice of events still counts even if the limit has just
    // passed.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        // Handles what is pending for up to 20 ms and returns early when nothing is, so the loop
        // polls instead of sleeping until an event arrives.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class PoolObjectServiceTest : public DocumentTest
{
protected:
    void TearDown() override
    {
        // The reference is static and outlives the document. Left at the 442 of the retuning test,
        // it would shift the pitches derived in whichever test runs next.
        TesselObject::setReferenceFrequency(440);
        DocumentTest::TearDown();
    }
    DocumentPool &pool() { return document.pool(); }
    // An id that is not in the index gives a null pointer, which is how the undo check sees that
    // an object is gone.
    TesselObjectPtr objectWithID(const QString &id) { return document.objectIndex().value(id); }

    TesselDocument document;
    // The document only borrows this manager through a raw pointer, so tests that lend it set
    // undoManager back to nullptr at their end. Being declared last, it is destroyed before the
    // document.
    TCUndoManager undo;
};

TEST_F(PoolObjectServiceTest, NewObjectsAreNamedSelectedAndUndoable)
{
    document.undoManager = &undo;
    const struct
    {
        bool automation;
        QString prefix;
        QString type;
        QString actionName;
    } cases[] = {
        {false, QStringLiteral("tessel"), QStringLiteral("TesselObject"), QStringLiteral("New Sequence")},
        {true, QStringLiteral("auto"), QStringLiteral("Automation"), QStringLiteral("New Automation")},
    };
    for (const auto &c : cases) {
        // Both cases share one document and one undo manager, so objects, index and undo history
        // are emptied before each.
        document.model().objects().clear();
        document.resetObjectIndex();
        undo.removeAllActions();
        if (c.automation) {
            // With auto7 already there, the next names must be auto8 and auto9. Numbering from the
            // count of objects, which is 1 here, would give other names.
            TesselObjectPtr existing = makeObject(QStringLiteral("old"), QStringLiteral("auto7"));
            document.model().objects().push_back(existing);
        }
        // The counters keep growing from one case to the next, so the checks below compare with
        // these starting values and not with fixed numbers.
        const std::size_t before = document.model().objects().size();
        const qint64 treeRevision = pool().poolTreeRevision;
        const qint64 structureRevision = pool().structureRevision();
        const qint64 epoch = document.playback().readinessEditEpoch;

        const QString first = document.createEmptyPoolObject(c.automation);
        QCoreApplication::processEvents(); // ends the undo group of the first creation
        const QString second = document.createEmptyPoolObject(c.automation);
        QCoreApplication::processEvents();

        ASSERT_EQ(document.model().objects().size(), before + 2) << qPrintable(c.prefix);
        const TesselObjectPtr firstObject = objectWithID(first);
        const TesselObjectPtr secondObject = objectWithID(second);
        ASSERT_TRUE(firstObject && secondObject);
        // New objects go to the end of the top level list, so the second one is last.
        EXPECT_EQ(document.model().objects().back(), secondObject);
        EXPECT_EQ(secondObject->type(), c.type);
        const QString firstName = firstObject->valueForKey(u"name").text();
        const QString secondName = secondObject->valueForKey(u"name").text();
        EXPECT_TRUE(firstName.startsWith(c.prefix) && secondName.startsWith(c.prefix));
        EXPECT_NE(firstName, secondName);
        if (c.automation) {
            EXPECT_EQ(firstName, u"auto8");
            EXPECT_EQ(secondName, u"auto9");
        }
        // The second creation replaces the selection and does not add to it, so the first object
        // is no longer selected.
        EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>{second});
        // Each creation raises the two pool revisions exactly once. The playback epoch is held
        // only to a lower bound, so it may rise more often than that.
        EXPECT_EQ(pool().poolTreeRevision, treeRevision + 2);
        EXPECT_EQ(pool().structureRevision(), structureRevision + 2);
        EXPECT_GE(document.playback().readinessEditEpoch, epoch + 2);

        EXPECT_EQ(undo.undoActionName(), c.actionName);
        // The event loop ran between the two creations, so they sit in separate undo groups and
        // one undo takes back one object. In the automation case the list goes from 3 objects to
        // 2, with auto7 and auto8 left.
        ASSERT_TRUE(undo.undo());
        ASSERT_EQ(document.model().objects().size(), before + 1) << "undo removes only the last one";
        EXPECT_EQ(document.model().objects().back()->uuid(), first);
        EXPECT_FALSE(objectWithID(second));
        ASSERT_TRUE(undo.redo());
        EXPECT_TRUE(objectWithID(second));
    }
    document.undoManager = nullptr;
}

TEST_F(PoolObjectServiceTest, ANewObjectRefreshesThePoolThenSelectsThenRegistersItsUndo)
{
    document.undoManager = &undo;
    QStringList steps;
    // The pool calls the probe with the name of each refresh step, so one list records the refresh
    // and the selection signal in the order they really happen.
    pool().refreshProbe = [&steps](const char *step) { steps.append(QString::fromLatin1(step)); };
    // The handler looks at the undo manager at the moment the selection changes. A plain
    // "selection" entry therefore proves that no undo was registered by then, and the canUndo
    // check at the end proves that it came afterwards.
    QObject::connect(&pool(), &DocumentPool::selectedTreeNodeIDsChanged, &pool(), [&steps, this] {
        steps.append(undo.canUndo() ? QStringLiteral("selection after undo") : QStringLiteral("selection"));
    });
    document.createEmptyPoolObject(false);
    EXPECT_EQ(steps,
        (QStringList{"dropCaches", "poolTreeRevision", "structureRevision", "readinessEditEpoch", "playbackPreparation",
            "selection"}));
    EXPECT_TRUE(undo.canUndo());
    // The probe holds a reference to the local list while the pool lives on in the fixture, so it
    // is dropped before the list goes away.
    pool().refreshProbe = nullptr;
    document.undoManager = nullptr;
}

TEST_F(PoolObjectServiceTest, TheWatchFollowsLinkedFilesOnDisk)
{
    const QString path = m_folder.filePath(QStringLiteral("take.wav"));
    const QString moved = m_folder.filePath(QStringLiteral("take-moved.wav"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    TesselObjectPtr audio = makeObject(QStringLiteral("AF"), QStringLiteral("take"));
    audio->setValueForKey(TCValue(path), TCKey("filePath"));
    TesselObjectPtr gone = makeObject(QStringLiteral("GF"), QStringLiteral("gone"));
    gone->setValueForKey(TCValue(m_folder.filePath(QStringLiteral("never.wav"))), TCKey("filePath"));
    // An empty path means no linked file, so this object must not show up among the missing ones.
    TesselObjectPtr unlinked = makeObject(QStringLiteral("UF"));
    unlinked->setValueForKey(TCValue(QString()), TCKey("filePath"));
    document.model().objects() = {audio, gone, unlinked};
    document.resetObjectIndex();

    document.startWatchingLinkedFiles();
    QTimer *watch = pool().missingFileWatch;
    ASSERT_NE(watch, nullptr);
    // Counts the timers the document owns directly. This would reveal a second timer even if the
    // pool's pointer still named the first.
    const auto timers = [this] { return document.findChildren<QTimer *>(Qt::FindDirectChildrenOnly).size(); };
    const qsizetype timerCount = timers();
    document.startWatchingLinkedFiles();
    EXPECT_EQ(pool().missingFileWatch, watch) << "a second call starts no second timer";
    EXPECT_EQ(timers(), timerCount);
    EXPECT_EQ(watch->interval(), 2000);
    // No events have run since the watch started, so this set was filled without waiting for the
    // first tick.
    EXPECT_EQ(pool().lastMissingLinkedPaths, QSet<QString>{m_folder.filePath(QStringLiteral("never.wav"))});

    const auto audioMarkedMissing = [this] {
        // Only the roots are searched, which is enough because AF sits at the top level. A missing
        // node also answers false.
        for (const TesselNode &node : pool().roots())
            if (node.id == u"AF")
                return node.isMissingLinkedFile;
        return false;
    };
    // No change on disk: the ticks change nothing.
    const qint64 structureRevision = pool().structureRevision();
    // Longer than the 2000 ms interval, so at least one tick falls inside the wait.
    spin(2300);
    EXPECT_EQ(pool().structureRevision(), structureRevision);
    EXPECT_FALSE(audioMarkedMissing());

    // The object keeps its old path and only the disk changes, so nothing but the watch can notice
    // it. The 3000 ms limit leaves room for one full interval and some delay.
    ASSERT_TRUE(QFile::rename(path, moved));
    EXPECT_TRUE(spinUntil([this, &path] { return pool().lastMissingLinkedPaths.contains(path); }, 3000));
    // The tick that finds the file gone refreshes the tree once, and that refresh also brings the
    // missing mark to the node.
    EXPECT_EQ(pool().structureRevision(), structureRevision + 1);
    EXPECT_TRUE(audioMarkedMissing());

    ASSERT_TRUE(QFile::rename(moved, path));
    EXPECT_TRUE(spinUntil([this, &path] { return !pool().lastMissingLinkedPaths.contains(path); }, 3000));
    EXPECT_FALSE(audioMarkedMissing());
}

TEST_F(PoolObjectServiceTest, OneMissingPathHeldByTwoObjectsCountsOnce)
{
    const QString missing = m_folder.filePath(QStringLiteral("lost.wav"));
    TesselObjectPtr sequence = makeObject(QStringLiteral("S"));
    for (const char *id : {"A", "B"}) {
        TesselObjectPtr holder = makeObject(QString::fromLatin1(id));
        holder->setValueForKey(TCValue(missing), TCKey("filePath"));
        sequence->addSubObject(holder, false);
    }
    TesselObjectPtr notText = makeObject(QStringLiteral("N"));
    // A number under filePath is not a path, so it must be passed over and not turned into the
    // text "3".
    notText->setValueForKey(TCValue(3), TCKey("filePath"));
    document.model().objects() = {sequence, notText};
    document.resetObjectIndex();
    EXPECT_EQ(document.inspector().missingLinkedPaths(), QSet<QString>{missing});
    const qint64 structureRevision = pool().structureRevision();
    // The first check finds a set that differs from the last recorded one and refreshes; the
    // second finds the same set and does nothing. Merely asking for the missing paths above
    // recorded nothing, or the first check would see no change either.
    document.inspector().checkLinkedFiles();
    document.inspector().checkLinkedFiles();
    EXPECT_EQ(pool().structureRevision(), structureRevision + 1) << "one refresh for one change";
}

// The paths are read again only when the tree changed, while the disk is looked at each time.
TEST_F(PoolObjectServiceTest, LinkedPathsFollowEditsDeepInALargeSequenceAndTheDisk)
{
    const QString lost = m_folder.filePath(QStringLiteral("lost.wav"));
    const QString other = m_folder.filePath(QStringLiteral("other.wav"));
    TesselObjectPtr sequence = makeObject(QStringLiteral("S"));
    TesselObjectList events;
    for (int i = 0; i < 5000; ++i) {
        events.push_back(makeObject(QStringLiteral("e%1").arg(i)));
        sequence->addSubObject(events.back(), false);
    }
    document.model().objects() = {sequence};
    document.resetObjectIndex();
    EXPECT_TRUE(document.inspector().missingLinkedPaths().isEmpty());

    // The index is not reset after this edit, so the remembered paths must notice by themselves
    // that an object far below the top has changed.
    events[4321]->setValueForKey(TCValue(lost), TCKey("filePath"));
    EXPECT_EQ(document.inspector().missingLinkedPaths(), QSet<QString>{lost}) << "an edit deep in the tree";

    QFile made(lost);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    EXPECT_TRUE(document.inspector().missingLinkedPaths().isEmpty()) << "the file came, nothing was edited";
    ASSERT_TRUE(QFile::remove(lost));
    EXPECT_EQ(document.inspector().missingLinkedPaths(), QSet<QString>{lost}) << "the file went again";

    TesselObjectPtr replacement = makeObject(QStringLiteral("R"));
    replacement->setValueForKey(TCValue(other), TCKey("filePath"));
    // The old sequence leaves the model altogether, so its lost.wav must drop out of the answer
    // along with it.
    document.model().objects() = {replacement};
    document.resetObjectIndex();
    EXPECT_EQ(document.inspector().missingLinkedPaths(), QSet<QString>{other}) << "another object at the top";
}

TEST_F(PoolObjectServiceTest, RetuningCountsObjectsWithAPositiveFrequency)
{
    document.undoManager = &undo;
    TesselObjectPtr sequence = makeObject(QStringLiteral("S"));
    const struct
    {
        const char *id;
        std::optional<double> frequency;
    } events[] = {{"e1", 440.0}, {"e2", 220.0}, {"e3", std::nullopt}, {"e4", 0.0}, {"e5", -5.0}};
    for (const auto &e : events) {
        TesselObjectPtr event = makeObject(QString::fromLatin1(e.id));
        // Written straight into the dictionary and not through setValueForKey, so that pitch keys
        // found later come from the retuning itself.
        if (e.frequency)
            event->dictionary().insert(TCKey("frequency"), TCValue(*e.frequency));
        sequence->addSubObject(event, false);
    }
    // A sequence without a frequency of its own holding a deeper event: still visited.
    TesselObjectPtr inner = makeObject(QStringLiteral("inner"));
    TesselObjectPtr deep = makeObject(QStringLiteral("deep"));
    deep->dictionary().insert(TCKey("frequency"), TCValue(880));
    inner->addSubObject(deep, false);
    sequence->addSubObject(inner, false);
    document.model().objects() = {sequence};
    document.resetObjectIndex();

    TesselObject::setReferenceFrequency(442);
    const qint64 tick = document.editTicker().tick();
    const qint64 revision = document.editRevision;
    // The three are e1 with 440, e2 with 220 and the nested one with 880. Objects with no
    // frequency, zero or a negative one are skipped, as the pitch formula takes a logarithm.
    EXPECT_EQ(document.retunePitchesToCurrentReference(), 3);
    // The whole pass counts as one edit, however many objects it touches.
    EXPECT_EQ(document.editTicker().tick(), tick + 1);
    EXPECT_EQ(document.editRevision, revision + 1);
    const TesselObject &e1 = *sequence->subObjects()[0];
    EXPECT_EQ(e1.valueForKey(u"frequency").realValue(), 440.0);
    // The frequency stays and the pitch moves: at the reference itself the pitch is 69, and 440
    // against 442 gives 69 - 0.0785, about 68.92.
    EXPECT_NEAR(e1.valueForKey(u"pitchF").realValue(), 69 + 12 * std::log2(440.0 / 442.0), 1e-9);
    EXPECT_TRUE(deep->hasValueForKey(u"pitch"));
    EXPECT_FALSE(sequence->subObjects()[2]->hasValueForKey(u"pitch"));
    // Gives an open undo group the chance to close, so that one registered by the retuning would
    // show in the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(undo.canUndo()) << "retuning registers no undo";

    TesselDocument silent;
    silent.model().objects() = {makeObject(QStringLiteral("x"))};
    // With nothing to retune, neither the tick nor the revision moves, so the document does not
    // count as edited.
    EXPECT_EQ(silent.retunePitchesToCurrentReference(), 0);
    EXPECT_EQ(silent.editTicker().tick(), 0);
    EXPECT_EQ(silent.editRevision, 0);
    document.undoManager = nullptr;
}

} // namespace
