/*
 * Tests three services of the application: the event clipboard, the publishing of the Csound log,
 * and the menu items that run saved functions. The clipboard works at once, while the other two
 * put work off to a later turn of the event loop. Their tests therefore check the state before and
 * after the loop has turned, and also close the document while calls are still waiting. Fake
 * libraries note what they are asked to load, so a run can be seen without a real graph or script.
 */
#include "DocumentTestSupport.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselEventClipboard.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Functions/SavedFunctionActions.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Strips/DocumentStrips.h"

using namespace DocumentTesting;

namespace {

/// Counts the emissions of one signal for as long as the sender lives.
template <class Sender, class Signal> std::shared_ptr<int> countEmissions(Sender *sender, Signal signal)
{
    // The connection holds its own share of the counter. Later emissions thus stay valid after the
    // test has dropped its pointer, as happens on each pass of the loop over menu items below.
    auto count = std::make_shared<int>(0);
    QObject::connect(sender, signal, sender, [count] { ++*count; });
    return count;
}

// MARK: Event clipboard

TEST(EventClipboard, StoresIndependentCopiesAndReplaces)
{
    // A clipboard of its own, since the shared one used below may hold what something else has
    // stored.
    EXPECT_TRUE(TesselEventClipboard().isEmpty());

    TesselObjectPtr first = makeObject(QStringLiteral("E1"), QStringLiteral("one"));
    TesselObjectPtr child = makeObject(QStringLiteral("E1a"), QStringLiteral("inner"));
    first->addSubObject(child, false);
    TesselObjectPtr second = makeObject(QStringLiteral("E2"), QStringLiteral("two"));
    TesselEventClipboard &clipboard = TesselEventClipboard::shared();
    // Three entries go in and two are kept: the null one is skipped and the order of the others
    // stays.
    clipboard.store({first, nullptr, second});

    ASSERT_EQ(clipboard.objects().size(), 2u);
    // The originals are changed after storing, one at the top level and one nested, so a copy that
    // still shared either of them would show the change.
    first->setValueForKey(TCValue(QStringLiteral("renamed")), TCKey("name"));
    child->setValueForKey(TCValue(3.0), TCKey("start"));
    // A reference into the clipboard's list, read only before the next store replaces that list.
    const TesselObjectPtr &storedFirst = clipboard.objects()[0];
    EXPECT_EQ(storedFirst->valueForKey(u"name").text(), u"one");
    EXPECT_EQ(clipboard.objects()[1]->valueForKey(u"name").text(), u"two");
    // Copies get new ids on every level, down to the child E1a, so they can stand beside the
    // originals in one document.
    EXPECT_NE(storedFirst->uuid(), u"E1");
    EXPECT_NE(clipboard.objects()[1]->uuid(), u"E2");
    ASSERT_EQ(storedFirst->subObjectsCount(), 1u);
    EXPECT_NE(storedFirst->subObjects().front()->uuid(), u"E1a");
    EXPECT_NE(storedFirst->subObjects().front()->valueForKey(u"start").realValue(), 3.0);

    // Storing replaces the content instead of adding to it: one object remains, not three.
    clipboard.store({second});
    ASSERT_EQ(clipboard.objects().size(), 1u);
    EXPECT_EQ(clipboard.objects()[0]->valueForKey(u"name").text(), u"two");
    // Storing nothing empties the clipboard, which also leaves the shared one empty when this test
    // ends.
    clipboard.store({});
    EXPECT_TRUE(clipboard.isEmpty());
}

// MARK: Csound log

class CsoundLogTest : public DocumentTest
{
protected:
    DocumentCsound &csound() { return document->csound(); }
    PlaybackLogs &logs() { return *document->playback().logs(); }
    // Held by pointer so that a test can close the document while calls are waiting. csound() and
    // logs() go through it and must not be used after that.
    std::unique_ptr<TesselDocument> document = std::make_unique<TesselDocument>();
};

TEST_F(CsoundLogTest, BurstsWithinAQuarterSecondArePublishedTogether)
{
    const std::shared_ptr<int> changes = countEmissions(&logs(), &PlaybackLogs::csoundLogChanged);
    QElapsedTimer sinceBurst;
    // Started before the first text arrives, so the measured time is never shorter than the age of
    // the burst.
    sinceBurst.start();
    // The pieces break lines at odd places. Joined they read a, b, c, d, e and partial: b is
    // completed by the line end that opens the second piece, and partial has none, so five lines
    // are ready.
    csound().collectCsoundLog(QStringLiteral("a\nb"));
    csound().collectCsoundLog(QStringLiteral("\nc\n"));
    csound().collectCsoundLog(QStringLiteral("d\ne\npartial"));
    EXPECT_TRUE(csound().csoundLogPublishScheduled);
    spin(120);
    // About time itself: told only when this thread looked before the quarter second was up.
    const bool published = !logs().csoundLog().isEmpty();
    // The log was read before the clock. A time under 250 ms therefore proves that the reading was
    // earlier still, and a machine that was held up skips the check instead of failing it.
    if (sinceBurst.elapsed() < 250) {
        EXPECT_FALSE(published) << "nothing before the quarter second";
    }
    EXPECT_TRUE(TesselTest::waitUntil([&] { return !logs().csoundLog().isEmpty(); }));
    EXPECT_EQ(logs().csoundLog(), (QStringList{"a", "b", "c", "d", "e"}));
    // Three pieces of text, one signal.
    EXPECT_EQ(*changes, 1);
    EXPECT_FALSE(csound().csoundLogPublishScheduled);
    // Empty although "partial" is still held back: an unfinished line is not counted among the
    // lines waiting to be published.
    EXPECT_TRUE(csound().unpublishedCsoundLog.isEmpty());

    // Stopping publishes the unfinished line at once, on the next turn of the event loop.
    csound().flushCsoundLog();
    // Still five lines: the flush has only queued the publishing, and the log changes when the
    // loop turns.
    EXPECT_EQ(logs().csoundLog().size(), 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(logs().csoundLog().last(), u"partial");
    EXPECT_EQ(*changes, 2);
}

TEST_F(CsoundLogTest, APublishingWithNothingPendingOnlyClearsTheFlag)
{
    const std::shared_ptr<int> changes = countEmissions(&logs(), &PlaybackLogs::csoundLogChanged);
    // Set by hand to stand for a publishing that comes due when no lines are waiting. It must
    // clear the flag, or the next burst would look as if it were already scheduled.
    csound().csoundLogPublishScheduled = true;
    csound().publishCsoundLog();
    EXPECT_FALSE(csound().csoundLogPublishScheduled);
    EXPECT_EQ(*changes, 0);
    // Text without a line end schedules nothing.
    csound().collectCsoundLog(QStringLiteral("no end yet"));
    EXPECT_FALSE(csound().csoundLogPublishScheduled);
}

TEST_F(CsoundLogTest, ACallQueuedForAClosedDocumentDoesNothing)
{
    csound().collectCsoundLog(QStringLiteral("line\n"));
    csound().flushCsoundLog();
    // Makes sure that something is waiting; without it the test could pass with no call to outlive
    // the document.
    ASSERT_TRUE(csound().csoundLogPublishScheduled);
    document.reset();
    // Longer than the quarter second, so the delayed publishing would come due as well as the
    // queued one. There is nothing to compare: the test passes if it gets through this.
    spin(400); // would run both calls on freed memory
    SUCCEED();
}

// MARK: Saved-function menu actions

class FakeGraphs : public FunctionGraphLibrary
{
public:
    QList<SavedFunctionGraph> selectionScopedEntries() const override
    {
        return {{QStringLiteral("G1"), QStringLiteral("Graph One"), {}},
            {QStringLiteral("G2"), QStringLiteral("Graph Two"), {}}};
    }
    // Joined with an entry's id to form the path to load, so G2 is asked for as
    // /graphs/G2.tesselgraph. No such folder is needed, since load() reads nothing.
    std::optional<QString> directoryURL() const override { return QStringLiteral("/graphs"); }
    std::shared_ptr<TesselFunctionGraph> load(const QString &path) const override
    {
        loaded.append(path);
        // A null graph ends the run with a notice, which is enough to show that the run took
        // place.
        return nullptr;
    }
    mutable QStringList loaded;
};

class FakeScripts : public CustomScriptLibrary
{
public:
    QList<CustomScript> entries() const override
    {
        CustomScript plain{QStringLiteral("S1"), QStringLiteral("Plain"), QStringLiteral("return 1"), {}, {}};
        // The one parameter is what sets this script apart: choosing it opens a sheet, while the
        // plain script runs directly.
        CustomScript sheet{QStringLiteral("S2"), QStringLiteral("With Sheet"), QStringLiteral("return p"),
            QList<TesselParameter>{TesselParameter::parameterWithKey(
                QStringLiteral("p"), QStringLiteral("p"), TesselParameterKind::Number, TCValue(0.0))},
            {}};
        return {plain, sheet};
    }
    std::optional<CustomScript> load(const QString &id) const override
    {
        loaded.append(id);
        return std::nullopt;
    }
    mutable QStringList loaded;
};

class SavedFunctionActionTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The libraries are shared by the whole process, so the fakes go in before a test builds
        // its menus and come out again in TearDown.
        FunctionGraphLibrary::setShared(graphs);
        CustomScriptLibrary::setShared(scripts);
    }
    void TearDown() override
    {
        FunctionGraphLibrary::setShared(nullptr);
        CustomScriptLibrary::setShared(nullptr);
        DocumentTest::TearDown();
    }
    SavedFunctionMenus menus() { return SavedFunctionActions::menus(*document, remembered); }
    /// What the runs asked the libraries for: graph files, then script ids.
    QStringList runs() const { return graphs->loaded + scripts->loaded; }

    // Owned here and by the shared setting together, so a test can still read what was loaded
    // after it has taken the fake out.
    const std::shared_ptr<FakeGraphs> graphs = std::make_shared<FakeGraphs>();
    const std::shared_ptr<FakeScripts> scripts = std::make_shared<FakeScripts>();

    std::unique_ptr<TesselDocument> document = std::make_unique<TesselDocument>();
    // No test adds objects with these ids; the selection is compared purely as a set of ids.
    const QSet<QString> remembered{QStringLiteral("e1"), QStringLiteral("e2")};
};

TEST_F(SavedFunctionActionTest, ItemsFollowTheLibrariesInOrder)
{
    const SavedFunctionMenus items = menus();
    ASSERT_EQ(items.functionGraphs.size(), 2);
    EXPECT_EQ(items.functionGraphs[0].title, u"Graph One");
    EXPECT_EQ(items.functionGraphs[1].title, u"Graph Two");
    ASSERT_EQ(items.customScripts.size(), 2);
    EXPECT_EQ(items.customScripts[0].title, u"Plain");
    EXPECT_EQ(items.customScripts[1].title, u"With Sheet");

    FunctionGraphLibrary::setShared(nullptr);
    CustomScriptLibrary::setShared(nullptr);
    // The menus are built anew, as items was made from the fakes. With null set, the application's
    // own libraries answer again.
    EXPECT_TRUE(menus().functionGraphs.isEmpty()) << "the application's libraries are empty";
    EXPECT_TRUE(menus().customScripts.isEmpty());
}

TEST_F(SavedFunctionActionTest, ChoosingRestoresTheRememberedSelectionThenRuns)
{
    const SavedFunctionMenus items = menus();
    const struct
    {
        const char *name;
        const SavedFunctionMenuItem &item;
        QString asked;
        QString notice;
    } cases[] = {
        {"graph", items.functionGraphs[1], QStringLiteral("/graphs/G2.tesselgraph"),
            QStringLiteral("Could not load that function graph.")},
        {"script without parameters", items.customScripts[0], QStringLiteral("S1"),
            QStringLiteral("Could not load that custom script.")},
    };
    for (const auto &c : cases) {
        graphs->loaded.clear();
        scripts->loaded.clear();
        // A different selection first, so that the restoring can be seen.
        document->strips().setSelection({QStringLiteral("other")});
        c.item.choose();
        EXPECT_EQ(document->strips().selection(), remembered) << c.name;
        EXPECT_TRUE(runs().isEmpty()) << c.name << ": the run starts on a later turn";
        QCoreApplication::processEvents();
        // runs() joins the requests to both libraries, so a single entry also shows that the other
        // library was not asked.
        EXPECT_EQ(runs(), QStringList{c.asked}) << c.name << ": the shared library, asked once";
        EXPECT_EQ(document->notices().functionNotice(), c.notice) << c.name;

        // Chosen again on the same selection: no selection change is published.
        const std::shared_ptr<int> selectionChanges
            = countEmissions(&document->strips(), &DocumentStrips::selectionChanged);
        // The selection is already the remembered one, so no signal may come, but the function
        // must run again: two requests in all.
        c.item.choose();
        QCoreApplication::processEvents();
        EXPECT_EQ(*selectionChanges, 0) << c.name;
        EXPECT_EQ(runs().size(), 2) << c.name;
    }
}

TEST_F(SavedFunctionActionTest, AScriptWithParametersOpensItsSheetInsteadOfRunning)
{
    // The menus are a temporary that is gone before the loop turns, so the queued work must not
    // rely on them.
    menus().customScripts[1].choose();
    QCoreApplication::processEvents();
    EXPECT_EQ(document->notices().customScriptSheetTarget(), QVariant(QStringLiteral("S2")));
    EXPECT_EQ(document->strips().selection(), remembered);
    EXPECT_TRUE(runs().isEmpty());
}

TEST_F(SavedFunctionActionTest, ItemsOfAClosedDocumentDoNothing)
{
    const SavedFunctionMenus items = menus();
    items.functionGraphs[0].choose();
    document.reset(); // the queued run goes with its document
    QCoreApplication::processEvents();
    // The items outlive their document, so this is the other order: first closed, then chosen.
    // Each item has to notice by itself that the document is gone.
    for (const SavedFunctionMenuItem &item : items.functionGraphs + items.customScripts)
        item.choose();
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace
