// The document window's content: columns and their toggles, the notation pane, the toolbar, the
// effects layer and the File and View menus. Runs under the Xvfb display of the test fixture.
#include "DocumentWindowsFixture.h"
#include "ScriptedFilePanels.h"
#include "TesselTestSupport.h"
#include "WindowShortcuts.h"

#include <QtWidgets/QPushButton>
#include <TesselApp/Csound/DocumentCsound.h>
#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Document/DocumentObjectData.h>
#include <TesselApp/Document/DocumentViewState.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Document/TesselObjectDataCache.h>
#include <TesselApp/MainWindow/Views/ContentView.h>
#include <TesselApp/MainWindow/Views/ContentViewEffects.h>
#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/MainWindow/Views/DocumentWindows.h>
#include <TesselApp/MainWindow/Views/FileMenuCommands.h>
#include <TesselApp/MainWindow/Views/NotationPreviewResizeHandle.h>
#include <TesselApp/MainWindow/Views/NoticePill.h>
#include <TesselApp/MainWindow/Views/ViewMenuCommands.h>
#include <TesselApp/MainWindow/Views/WindowMinimumWidthProbe.h>
#include <TesselApp/Playback/Views/LogWindowController.h>
#include <TesselApp/Pool/DocumentPool.h>
#include <TesselApp/Shell/DocumentController.h>
#include <TesselApp/Shell/OneDocument.h>
#include <TesselApp/Shell/Views/ApplicationHooks.h>
#include <TesselApp/Shell/Views/DocumentLoadingGate.h>
#include <TesselApp/Shell/Views/KeyCommandFilters.h>
#include <TesselApp/Strips/DocumentStrips.h>

#include <TesselCore/TesselUserDefaults.h>

#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>
#include <Windows/ShowInFileManager.h>

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <Menus/MenuMnemonics.h>

#include <gtest/gtest.h>

namespace {

// Runs the event loop while it polls the condition, so posted events, timers and deferred
// deletions go on meanwhile. It returns true as soon as the condition holds, at once if it already
// does, and false when the time runs out. The caller has to check the result.
bool waitUntil(const std::function<bool()> &condition, int milliseconds = 5000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

/// Counts the layout requests and resizes the panes receive.
class LayoutRequests : public QObject
{
public:
    // Grows from the moment the filter is installed. The test that uses it sets it back to 0 once
    // the first layout has settled.
    int count = 0;

protected:
    // Watches without interfering: false lets the event go on to the pane, so counting does not
    // change the layout being measured.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Both kinds are counted because a disturbed pane can show it either way: as a request to
        // lay out again, or as a new size handed down by its splitter.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
            ++count;
        return false;
    }
};

// Prints the two column flags as a saved document holds them. The search goes depth first through
// dictionaries and lists, and a bytes value is tried as a property list nested in the outer one.
// Bytes that do not parse count as not found. A missing key prints None, so a flag that was never
// written is told apart from one saved as False.
const char *const sessionScript = R"PY(
import plistlib, sys
def find(o, key):
    if isinstance(o, bytes):
        try:
            return find(plistlib.loads(o), key)
        except Exception:
            return None
    if isinstance(o, dict):
        if key in o:
            return o[key]
        o = list(o.values())
    if isinstance(o, list):
        for v in o:
            f = find(v, key)
            if f is not None:
                return f
    return None
doc = plistlib.load(open(sys.argv[1], 'rb'))
print(find(doc, 'showPool'), find(doc, 'showInspector'))
)PY";

} // namespace

// Builds the nesting the probe expects, an outer splitter with the pool and an inner one with
// timeline and inspector, and reads the widths back. A shown column counts with its 1-point
// divider, a hidden or collapsed one as 0, and a widget without usable panes gives no answer.
TEST(WindowMinimumWidthProbe, ShownWidthsOnRealSplitters)
{
    QWidget root;
    auto *outer = new QSplitter(&root);
    outer->setHandleWidth(1);
    auto *pool = new QWidget;
    auto *inner = new QSplitter;
    inner->setHandleWidth(1);
    auto *timeline = new QWidget;
    auto *inspector = new QWidget;
    outer->addWidget(pool);
    outer->addWidget(inner);
    inner->addWidget(timeline);
    inner->addWidget(inspector);
    root.resize(800, 300);
    // The root has no layout, so resizing it does not reach the splitter, which needs its own
    // size.
    outer->resize(800, 300);
    // The sizes plus the divider fill the splitter exactly: 180 + 1 + 619 = 800, and inside it 400
    // + 1 + 218 = 619. QSplitter then has nothing to share out, and the numbers below are exact.
    outer->setSizes({180, 619});
    inner->setSizes({400, 218});

    // The result is optional, so it is asserted before the fields are read.
    std::optional<WindowMinimumWidth::Shown> shown = WindowMinimumWidthProbe::shownWidths(&root);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pool, 181) << "180 and the 1-point divider";
    EXPECT_EQ(shown->inspector, 219);
    EXPECT_EQ(shown->split, 800);

    // Hidden here and collapsed to size 0 below are two different states of a splitter's pane, and
    // both have to come out as 0, without the divider.
    inspector->hide();
    EXPECT_EQ(WindowMinimumWidthProbe::shownWidths(&root)->inspector, 0) << "a hidden inspector";
    outer->setSizes({0, 800});
    EXPECT_EQ(WindowMinimumWidthProbe::shownWidths(&root)->pool, 0) << "a collapsed pool";

    QSplitter single;
    single.addWidget(new QWidget);
    single.resize(300, 100);
    shown = WindowMinimumWidthProbe::shownWidths(&single);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pool, 0) << "a single pane gives no pool";
    EXPECT_EQ(shown->inspector, 0);
    EXPECT_EQ(shown->split, 300);

    // Two ways to have nothing to measure: a widget with no splitter in it, and a splitter with no
    // panes. Both give an empty optional rather than zeros.
    QWidget plain;
    EXPECT_FALSE(WindowMinimumWidthProbe::shownWidths(&plain));
    QSplitter empty;
    EXPECT_FALSE(WindowMinimumWidthProbe::shownWidths(&empty));
}

// An empty context gives the commands no document to ask. The menus still have to be complete,
// with their titles and shortcuts, and the commands that act on a document disabled.
TEST(MainWindowMenus, WithoutADocumentOnlyTheDocumentCommandsAreOff)
{
    QWidget owner;
    QMenu view;
    ViewMenuCommands commands(view, DocumentMenuContext{});
    // The menu is never popped up here. Emitting the signal by hand takes the place of opening it,
    // so whatever is refreshed at that moment is done before the items are read.
    view.aboutToShow();
    QStringList titles;
    for (QAction *action : view.actions()) {
        if (action->isSeparator())
            continue;
        titles.append(action->text());
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    // The list is compared as a whole, so a new, renamed or moved item fails here. With no
    // document the column items take their Show form, and the ampersands mark the mnemonics.
    EXPECT_EQ(titles,
        QStringList({"Show &Inspector Column", "Show &Pool Column", "Show &Notation Preview", "Add Strip",
            "Duplicate Strip", "Set All Strips to Same Height", "Set Strips to Default Height", "Player Log\u2026",
            "Shell Output\u2026", "Csound Log\u2026", "Script Console\u2026", "Reveal in Pool",
            "Show Connections\u2026"}));
    EXPECT_EQ(commands.toggleInspectorAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    EXPECT_EQ(commands.togglePoolAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    EXPECT_EQ(commands.toggleNotationAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+L")));
    EXPECT_EQ(commands.addStripAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    EXPECT_EQ(commands.duplicateStripAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+D")));

    // The standard defaults are shared by the whole process. They are redirected before the
    // document objects exist, so that these do not work on the user's own settings.
    TesselUserDefaults::redirectStandardToSuite(TesselTest::TemporaryFolder().filePath(QStringLiteral("d.plist")));
    DocumentWindows windows;
    DocumentController controller(windows);
    OneDocument one(controller);
    QMenu file;
    FileMenuCommands fileCommands(file, nullptr, one);
    fileCommands.addDocumentCommands(DocumentMenuContext{});
    QStringList fileTitles;
    // Separators are kept as dashes, so the comparison covers the grouping of the menu as well as
    // its order.
    for (QAction *action : file.actions())
        fileTitles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(fileTitles,
        QStringList({"New", "Open\u2026", "Open Recent", "-", "Add Audio File\u2026",
            "Add Audio File, Ready to Play\u2026", "Add Video File\u2026", "-", "Add MIDI File\u2026",
            "Add MusicXML File\u2026", "Add Sequence File\u2026", "-", "Add FFT File\u2026", "Add Text File\u2026",
            "Add Data File\u2026", "-", "Export Csound\u2026"}));
    for (QAction *action : fileCommands.documentActions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    EXPECT_TRUE(fileCommands.newAction()->isEnabled());
    EXPECT_TRUE(fileCommands.openAction()->isEnabled());
    EXPECT_TRUE(fileCommands.openRecentMenu()->actions().isEmpty()) << "empty before the first window";
    EXPECT_EQ(fileCommands.documentAction(QStringLiteral("addAudioFileAction"))->shortcut(),
        QKeySequence(QStringLiteral("Ctrl+Alt+Shift+O")));
    EXPECT_EQ(fileCommands.documentAction(QStringLiteral("addAudioFileReadyToPlayAction"))->shortcut(),
        QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    // Without a path the name falls back to score.sco. With one, the last suffix alone is
    // replaced: Etude.old.tessel becomes Etude.old.sco, not Etude.sco.
    EXPECT_EQ(FileMenuCommands::proposedScoreName(std::nullopt), QStringLiteral("score.sco"));
    EXPECT_EQ(FileMenuCommands::proposedScoreName(QStringLiteral("/music/Etude.tessel")), QStringLiteral("Etude.sco"));
    EXPECT_EQ(FileMenuCommands::proposedScoreName(QStringLiteral("/music/Etude.old.tessel")),
        QStringLiteral("Etude.old.sco"));
    // Ends the redirection for the tests that follow. The checks above are EXPECTs, which do not
    // return early, so this line is reached after a failed one too.
    TesselUserDefaults::setStandard(nullptr);
}

// Drives the same commands with a real document. The menu is never opened and aboutToShow never
// emitted, so the enabled states and titles have to be up to date right after each change to the
// document.
TEST(MainWindowMenus, TheViewItemsFollowTheDocumentsStripsAndSelection)
{
    TesselDocument document;
    bool pool = true;
    // Members left unset stay empty, and a toggle without its binding is disabled. The inspector
    // item shows this below, while the bound pool item works.
    DocumentMenuContext context;
    context.document = [&document] { return &document; };
    // A pair of getter and setter over a local flag: the item's title comes from the first, and
    // triggering the item goes through the second.
    context.showPool = DocumentMenuContext::Visibility{[&pool] { return pool; }, [&pool](bool shown) { pool = shown; }};
    QMenu view;
    ViewMenuCommands commands(view, context);
    // Reads the four actions anew at each call, in the order duplicate, equal heights, default
    // heights, reveal in pool. The expected rows below use the same order.
    const auto enabled = [&] {
        return std::vector<bool>{commands.duplicateStripAction()->isEnabled(),
            commands.equalHeightsAction()->isEnabled(), commands.defaultHeightsAction()->isEnabled(),
            commands.revealInPoolAction()->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false})) << "no strips";
    EXPECT_TRUE(commands.addStripAction()->isEnabled());
    EXPECT_EQ(commands.togglePoolAction()->text(), QStringLiteral("Hide &Pool Column"));
    EXPECT_FALSE(commands.toggleInspectorAction()->isEnabled()) << "no inspector binding";

    commands.addStripAction()->trigger();
    // Cleared explicitly, so the next row does not depend on whether adding a strip also makes it
    // the active one.
    document.strips().setActiveStripID(std::nullopt);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, false})) << "one strip, none active";
    // With a second strip there are heights to make equal, and with an active one there is
    // something to duplicate. Reveal in Pool stays off, as nothing has been selected.
    const QString second = document.strips().addStrip();
    document.strips().setActiveStripID(second);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false})) << "two strips, one active";
    commands.duplicateStripAction()->trigger();
    EXPECT_EQ(document.strips().strips().size(), 3);

    commands.logActions()[1]->trigger();
    EXPECT_EQ(document.notices().logWindowTab(), LogTab::Shell) << "the second log item is the shell's";
    // Triggering calls the context's setter, which turns the local flag false, and the title then
    // has to offer the opposite action.
    commands.togglePoolAction()->trigger();
    EXPECT_FALSE(pool);
    EXPECT_EQ(commands.togglePoolAction()->text(), QStringLiteral("Show &Pool Column"));
}

// Adds the plugins' functions to the window fixture and puts back the process-wide state that
// these tests change. The helpers open a window ready for key presses and make an audio file to
// import.
class DocumentWindowContent : public DocumentWindowsFixture
{
protected:
    void SetUp() override
    {
        DocumentWindowsFixture::SetUp();
        TesselPlugins::registerAll();
    }
    // The function registry, the hooks and the notice duration outlive a test, so a value left
    // behind would change the tests after it. The base fixture is taken down last, the reverse of
    // SetUp, so the hooks are already empty by then.
    void TearDown() override
    {
        TesselFunctionRegistry::unregisterAll();
        ApplicationHooks::shared() = ApplicationHooks();
        ContentViewEffects::noticeDuration() = std::chrono::milliseconds(4000);
        DocumentWindowsFixture::TearDown();
    }

    // Opens an untitled document for an empty path, otherwise the file at the path. It gives null
    // when no window appears or it does not become active, so callers assert the result first.
    // Activation matters because the tests press shortcuts, which Qt delivers to the active
    // window.
    DocumentWindow *openWindow(const QString &path = {})
    {
        path.isEmpty() ? one->newDocument() : one->open(path);
        DocumentWindow *window = shownWindow();
        if (!window)
            return nullptr;
        // Gives the new window a few turns of the event loop before it asks for activation.
        QTest::qWait(20);
        window->activateWindow();
        return QTest::qWaitForWindowActive(window) ? window : nullptr;
    }
    // Has sox write half a second of a 440 Hz sine, mono at 44100 Hz, into the test's folder. The
    // function returns a value, so a failure can be recorded with EXPECT but not asserted: the
    // path comes back even if sox did not run, and the import then fails as well.
    QString tone(const QString &name)
    {
        const QString path = m_folder.filePath(name);
        const TesselTest::ProgramResult sox = TesselTest::runProgram(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                QStringLiteral("1"), path, QStringLiteral("synth"), QStringLiteral("0.5"), QStringLiteral("sine"),
                QStringLiteral("440")});
        EXPECT_TRUE(sox.succeeded()) << sox.describe();
        return path;
    }
};

// Follows one piece of state along its routes: key, toolbar button and splitter drag all end in
// the document's view state, the save writes that to the file, and a reopened window reads it
// back.
TEST_F(DocumentWindowContent, KeysToolbarAndMenuToggleTheColumnsAndTheSessionKeepsThem)
{
    DocumentWindow *window = openWindow();
    ASSERT_NE(window, nullptr);
    ContentView &content = window->contentView();
    // This reference comes from the window's record, so it is used only up to the Ctrl+W below.
    // After that the reopened window is asked instead.
    TesselDocument &document = window->record()->document();
    ASSERT_TRUE(content.poolPane().isVisible());
    ASSERT_TRUE(content.inspectorPane().isVisible());
    EXPECT_GE(content.timelinePane().minimumWidth(), 470);
    EXPECT_GE(content.timelinePane().minimumHeight(), ContentView::timelineMinimumHeight);
    EXPECT_FALSE(content.notationSlot().isVisible());

    // The toolbar: its order, its tips, and that it cannot be moved or offered as a menu.
    QToolBar &bar = window->toolbar();
    EXPECT_FALSE(bar.isMovable());
    EXPECT_FALSE(bar.isFloatable());
    // QMainWindow builds its context menu for toolbars and docks with this call. Null means there
    // is no menu by which the bar could be switched off.
    EXPECT_EQ(window->createPopupMenu(), nullptr);
    QStringList order;
    for (QAction *action : bar.actions())
        order.append(action->objectName());
    // The two ends of the bar are pinned and the middle left open: buttons may be added there
    // without touching this test, but not before the first three or after the last two.
    EXPECT_EQ(order.mid(0, 3), QStringList({"togglePoolAction", "addStripAction", "addAudioReadyToolbarAction"}));
    EXPECT_EQ(order.mid(order.size() - 2), QStringList({"toggleInspectorAction", "toggleNotationAction"}));
    QWidget *poolButton = bar.widgetForAction(window->viewCommands().togglePoolAction());
    EXPECT_EQ(poolButton->toolTip(), QStringLiteral("Show or hide the Pool column (Ctrl+Shift+P)"));
    EXPECT_EQ(poolButton->accessibleName(), QStringLiteral("Pool column"));
    EXPECT_EQ(bar.widgetForAction(window->viewCommands().toggleNotationAction())->toolTip(),
        QStringLiteral("Toggle Notation Preview (Ctrl+Shift+L)"));

    // The pool is switched off by key and on again by its button. Pane, view state and menu title
    // are checked separately, since one of them could lag behind the others.
    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(content.poolPane().isVisible());
    EXPECT_FALSE(document.viewState().showPool);
    EXPECT_EQ(window->viewCommands().togglePoolAction()->text(), QStringLiteral("Show &Pool Column"));
    QTest::mouseClick(poolButton, Qt::LeftButton);
    EXPECT_TRUE(content.poolPane().isVisible());
    EXPECT_TRUE(document.viewState().showPool);
    QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(content.inspectorPane().isVisible());
    EXPECT_FALSE(document.viewState().showInspector);

    // Dragging the pool column shut counts as hiding it.
    content.columns().setSizes({0, content.columns().width()});
    // QSplitter emits this signal when a handle is dragged, not from setSizes, so the test emits
    // it for the drag: handle 1 moved to position 0.
    emit content.columns().splitterMoved(0, 1);
    EXPECT_FALSE(document.viewState().showPool);

    const QString path = m_folder.filePath(QStringLiteral("Columns.tessel"));
    // The document has no file yet, so saving asks for one, and the scripted panel answers with
    // this path.
    panels.saveAnswers = {path};
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    // The file can exist before the window counts as saved, so both are awaited before the script
    // reads it.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path) && !window->isWindowModified(); }));
    const TesselTest::ProgramResult python = TesselTest::runPython(QString::fromLatin1(sessionScript), {path});
    ASSERT_TRUE(python.succeeded()) << python.describe();
    // Pool first, inspector second, as the script prints them. A key missing from the file would
    // give None here and fail.
    EXPECT_EQ(python.standardOutput.trimmed(), QByteArray("False False"));

    // Reopened, the window keeps both columns hidden.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    // The old window has to be gone first, so that the one openWindow returns can only be the
    // reopened one.
    ASSERT_TRUE(waitUntil([&] { return windows->windows().isEmpty(); }));
    DocumentWindow *reopened = openWindow(path);
    ASSERT_NE(reopened, nullptr);
    EXPECT_FALSE(reopened->contentView().poolPane().isVisible());
    EXPECT_FALSE(reopened->contentView().inspectorPane().isVisible());
}

// Brings the window down to its minimum width first, so there is no spare room and the whole 428
// points have to come from widening: 420 for the pane and 8 more beside it. The second half drags
// the pane's edge.
TEST_F(DocumentWindowContent, TheNotationPaneOpensAt420AndWidensTheWindowBy428)
{
    DocumentWindow *window = openWindow();
    ASSERT_NE(window, nullptr);
    ContentView &content = window->contentView();
    // A window at its minimum, the columns at theirs, with room to its right on the screen.
    window->showNormal();
    const QRect area = window->screen()->availableGeometry();
    // The screen's top left corner leaves the most room to the right, which is where the window is
    // to grow.
    window->move(area.topLeft());
    // The 2000 is more than there is: QSplitter fits the sizes to its own width, so it just stands
    // for the rest beside a column at its minimum.
    content.columns().setSizes({int(ContentView::poolMinimum), 2000});
    content.detail().setSizes({2000, int(ContentView::inspectorMinimum)});
    // As setSizes does not emit this signal, it is sent by hand to report the new column width as
    // a drag would.
    emit content.columns().splitterMoved(int(ContentView::poolMinimum), 1);
    QTest::qWait(30);
    WindowMinimumWidthProbe &probe = content.minimumWidthProbe();
    QWidget *place = window->centralWidget();
    // Takes away just what the central widget has beyond the minimum, which keeps any width the
    // window has besides it. With a window of 1310, a central widget of 1300 and a minimum of 900,
    // it becomes 1310 - 400 = 910.
    window->resize(window->width() - (place->width() - probe.minimumWidth()), 600);
    // Resizing may take several turns of the event loop. The minimum is asked anew at each poll,
    // as it can change while the columns settle.
    ASSERT_TRUE(waitUntil([&] { return place->width() == probe.minimumWidth(); }))
        << place->width() << " for " << probe.minimumWidth();
    QTest::qWait(30);
    const int before = window->width();
    // Widening by the full 428 needs that much room on the screen, so a smaller display cannot
    // show the result and the test is skipped rather than failed.
    if (before + 428 > area.width())
        GTEST_SKIP() << "the screen is too narrow";

    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(content.notationSlot().isVisible());
    EXPECT_EQ(content.notationSlot().width(), 420);
    EXPECT_TRUE(content.previewHandle().isVisible());
    EXPECT_EQ(content.besidesWidth(), 428);
    // The pane has its width as soon as the key is handled, but the window's new size may come
    // later, so it is awaited.
    EXPECT_TRUE(waitUntil([&] { return window->width() == before + 428; })) << before << " -> " << window->width();
    TesselDocument &document = window->record()->document();
    EXPECT_TRUE(document.viewState().showNotationPreview);

    // The offset counts from where the drag began, and left is negative and widens the pane: 420 +
    // 100 = 520. The end of the drag is reported too, so the next drag starts from 520.
    content.notationDragChanged(-100);
    content.notationDragEnded(-100);
    EXPECT_EQ(document.viewState().notationPreviewWidth, 520);
    // From 520 a drag of 300 to the right would leave 220, which is under the limit of 280. The
    // pane closes during the drag, without waiting for its end.
    content.notationDragChanged(300);
    EXPECT_FALSE(content.notationSlot().isVisible()) << "below 280 it closes";
    EXPECT_FALSE(document.viewState().showNotationPreview);
    EXPECT_EQ(content.notationPreviewWidth(), 420) << "and opens at 420 next time";
}

// Covers the two cases where a window cannot simply grow to the right: little room on that side of
// the screen, and full screen, where its size has to stay.
TEST_F(DocumentWindowContent, TheWidenedWindowStaysOnItsScreenAndAFullScreenOneKeepsItsSize)
{
    DocumentWindow *window = openWindow();
    ASSERT_NE(window, nullptr);
    ContentView &content = window->contentView();
    WindowMinimumWidthProbe &probe = content.minimumWidthProbe();
    window->showNormal();
    const QRect area = window->screen()->availableGeometry();
    // Just 40 points above the minimum, so the pane's 428 do not fit and the window has to widen
    // by about 388.
    window->resize(probe.minimumWidth() + 40, 600);
    // Near the right edge: widening moves the window left, never past the screen's left edge.
    window->move(area.right() - window->frameGeometry().width() - 10, area.top());
    // The move may be applied later, so the starting position is awaited. Otherwise the check
    // after widening could pass on an old position.
    ASSERT_TRUE(waitUntil([&] { return window->frameGeometry().right() < area.right(); }));
    QTest::qWait(30);
    if (probe.minimumWidth() + 428 > area.width())
        GTEST_SKIP() << "the screen is too narrow";
    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    // With the pane open its room is part of the minimum, so reaching it shows that the widening
    // took place. The position is checked after that.
    ASSERT_TRUE(waitUntil([&] { return window->centralWidget()->width() >= probe.minimumWidth(); }));
    EXPECT_TRUE(waitUntil([&] { return window->frameGeometry().right() <= area.right(); }))
        << window->frameGeometry().right() << " > " << area.right();
    EXPECT_GE(window->frameGeometry().left(), area.left());
    // Closes the pane again, so that the same key opens it in full screen, the case tested next.
    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);

    window->showFullScreen();
    // Some displays and window managers do not grant full screen. There is then nothing to test,
    // so this skips.
    if (!waitUntil([&] { return window->isFullScreen(); }))
        GTEST_SKIP() << "no full screen on this display";
    QTest::qWait(50);
    // Taken after the pause, so it is the settled full-screen size and not one from the change.
    const QSize full = window->size();
    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::qWait(50);
    EXPECT_EQ(window->size(), full) << "never resized in full screen";
    EXPECT_EQ(content.minimumWidth(), probe.minimumWidth()) << "though the minimum is set";
}

// Two actions sharing one key would make it ambiguous in Qt and trigger neither of them, so the
// window's shortcuts are compared with one another and with those of the key filters.
TEST_F(DocumentWindowContent, EveryKeyOfTheWindowIsItsOwnAndNoneNeedsSuper)
{
    DocumentWindow *window = openWindow();
    ASSERT_NE(window, nullptr);
    // The filters' sequences are handed in beside the window, so that a menu shortcut equal to one
    // of them counts as a clash too.
    TesselTest::expectDistinctKeysWithoutSuper(*window,
        {CancelKeyFilter::sequence(), FullScreenKeyFilter::sequence(), PrivateComponentsKeyFilter::sequence()});
    // A multimap from key to item text, as one key can have several entries. The item is therefore
    // searched by the end of its text, and the key read from the entry found.
    const std::multimap<QString, QString> keys = TesselTest::windowShortcuts(*window);
    const auto csoundPatch = std::find_if(keys.begin(), keys.end(),
        [](const auto &entry) { return entry.second.endsWith(QStringLiteral("Csound Patch\u2026")); });
    ASSERT_NE(csoundPatch, keys.end());
    EXPECT_EQ(csoundPatch->first, QStringLiteral("Ctrl+Alt+C"));
}

// Runs imports from the menu and by key into the document, with scripted answers in place of a
// person at the file panel. The plain import gives an object and no strip, the ready-to-play one a
// strip as well.
TEST_F(DocumentWindowContent, FileMenuImportersReachThePool)
{
    DocumentWindow *window = openWindow();
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    const QString wav = tone(QStringLiteral("tone.wav"));
    FileMenuCommands &file = window->fileCommands();
    // A new document has no Csound strip, so the export is the one command expected to be off.
    for (QAction *action : file.documentActions())
        EXPECT_EQ(action->isEnabled(), action->objectName() != u"exportCsoundAction") << action->text().toStdString();

    // A list of lists: the outer one holds an answer per panel opened, the inner one the files
    // chosen in it.
    panels.openAnswers = {{wav}};
    file.documentAction(QStringLiteral("addAudioFileAction"))->trigger();
    // The import finishes on a later turn, so the object is awaited. Only then does the check for
    // no strips mean something.
    ASSERT_TRUE(waitUntil([&] { return document.model().objects().size() == 1; }));
    EXPECT_EQ(panels.openRequests.last().nameFilters.size(), 1);
    EXPECT_TRUE(panels.openRequests.last().nameFilters.first().contains(u"*.wav"));
    EXPECT_TRUE(document.strips().strips().isEmpty());

    panels.openAnswers = {{wav}};
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return document.strips().strips().size() == 1; })) << "ready to play: with a strip";

    // A cancelled panel does nothing.
    const size_t objects = document.model().objects().size();
    // No answer has been queued for this panel, so it returns as if cancelled.
    file.documentAction(QStringLiteral("addDataFileAction"))->trigger();
    QTest::qWait(30);
    // The request is recorded even for a cancelled panel, so its options can still be read:
    // several files, and no filter on their names.
    EXPECT_TRUE(panels.openRequests.last().allowsMultipleFiles);
    EXPECT_TRUE(panels.openRequests.last().nameFilters.isEmpty());
    EXPECT_EQ(document.model().objects().size(), objects);
}

// Checks when the export is available and which panel it asks. The document has no playable events
// throughout, so the first run ends in a notice and writes no score.
TEST_F(DocumentWindowContent, ExportCsoundNeedsACsoundStripAndTakesThePanelsChoice)
{
    DocumentWindow *window = openWindow();
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    QAction *exportCsound = window->fileCommands().documentAction(QStringLiteral("exportCsoundAction"));
    EXPECT_FALSE(exportCsound->isEnabled());
    document.strips().addStrip();
    // The list is a copy. Changing the player kind in it does nothing to the document until the
    // whole list is set back.
    QList<Strip> strips = document.strips().strips();
    strips.first().playerKind = QStringLiteral("csound");
    document.strips().setStrips(strips);
    EXPECT_TRUE(exportCsound->isEnabled());

    // Without events the export says so: the chosen .csd reached it.
    const QString csd = m_folder.filePath(QStringLiteral("piece.csd"));
    panels.saveAnswers = {csd};
    // The document was never saved, so the proposed name below is score.sco, the fallback for a
    // missing path.
    exportCsound->trigger();
    ASSERT_EQ(panels.saveRequests.size(), 1);
    EXPECT_EQ(panels.saveRequests.last().proposedName, QStringLiteral("score.sco"));
    EXPECT_EQ(panels.saveRequests.last().nameFilters, QStringList({"Csound score (*.sco)", "Csound document (*.csd)"}));
    EXPECT_EQ(document.notices().functionNotice(),
        QStringLiteral("Export Csound: no audible Csound-player strips with playable events"));

    // A filled panel hook answers instead of the save panel; cancelling exports nothing.
    document.notices().setFunctionNotice(std::nullopt);
    QStringList proposed;
    // An empty optional means cancelled. The function holds references to locals of this test, and
    // TearDown empties the hooks before it closes down the windows.
    ApplicationHooks::shared().csoundExportPanel = [&](const QString &name, QWidget *, const QString &) {
        proposed.append(name);
        return std::optional<CsoundExportChoice>();
    };
    exportCsound->trigger();
    EXPECT_EQ(proposed, QStringList{"score.sco"});
    // Still the one request from the first export: the hook was asked instead of the save panel,
    // not in addition to it.
    EXPECT_EQ(panels.saveRequests.size(), 1);
    EXPECT_FALSE(document.notices().functionNotice());
}

// Opens the three output sheets one after another with real mouse clicks and ties each to its flag
// in the notices: up while the sheet is up, down once it is closed.
TEST_F(DocumentWindowContent, ThePlayersMenuOpensItsThreeSheetsAndTheyStayUntilClosed)
{
    DocumentWindow *window = openWindow();
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    QMenuBar *bar = window->menuBar();
    QAction *players = nullptr;
    // Compared without the mnemonic marker, so the menu is found whichever letter is underlined.
    for (QAction *action : bar->actions())
        if (MenuMnemonics::plain(action->text()) == u"Players")
            players = action;
    ASSERT_NE(players, nullptr);
    const struct
    {
        const char *item;
        const char *title;
        // A pointer to the getter of the row's flag, so one loop can read three different flags.
        // It is called further down with the .* operator.
        const bool &(DocumentNotices::*flag)() const;
    } table[] = {
        {"Output Setup\u2026", "Output Setup", &DocumentNotices::showOutputSetupSheet},
        {"Bounce to Disk\u2026", "Bounce to Disk", &DocumentNotices::showBounceSheet},
        {"Render Video to File\u2026", "Render Video to File", &DocumentNotices::showVideoRenderSheet},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.title);
        // Pressed as a person does: the menu title, then the item.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(players).center());
        QMenu *menu = players->menu();
        // The geometry of the items is needed for the click, so the menu has to be on screen
        // before they are looked up.
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        QAction *item = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == QString::fromUtf8(row.item))
                item = action;
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QDialog *sheet = nullptr;
        // Searches the window's dialogs anew at every call and starts from null, so the pointer
        // never comes from an earlier search whose dialog may be deleted by now.
        const auto shown = [&] {
            sheet = nullptr;
            for (QDialog *dialog : window->findChildren<QDialog *>())
                if (dialog->isVisible() && dialog->windowTitle() == QString::fromUtf8(row.title))
                    sheet = dialog;
            return sheet != nullptr;
        };
        ASSERT_TRUE(waitUntil(shown));
        // Sheets that close by themselves right after opening would pass a single look, so the
        // test waits and searches once more.
        QTest::qWait(100);
        ASSERT_TRUE(shown()) << "the sheet stays up";
        EXPECT_TRUE((document.notices().*row.flag)());
        sheet->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        // Closing has to lower the flag as well. The next row then starts with no sheet and a flag
        // that its own opening must raise.
        EXPECT_TRUE(waitUntil([&] { return !shown(); }));
        EXPECT_FALSE((document.notices().*row.flag)());
    }
}

// Shows a content view by itself, without a document window around it, so that what happens in
// these tests comes from the document's fields and the view's effects.
class ContentEffects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Redirected before the view is made, so that it already works with the test's own
        // defaults.
        m_defaults = TesselUserDefaults::redirectStandardToSuite(m_folder.filePath(QStringLiteral("defaults.plist")));
        content = std::make_unique<ContentView>(document, nullptr, nullptr, nullptr);
        content->resize(1300, 700);
        content->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(content.get()));
    }
    // Tears down in order: the view goes while the document still exists, then the objects it left
    // for later deletion, and the defaults last.
    void TearDown() override
    {
        ApplicationHooks::shared() = ApplicationHooks();
        ContentViewEffects::noticeDuration() = std::chrono::milliseconds(4000);
        content.reset();
        // Deletions asked for with deleteLater wait for an event loop. No loop is running here, so
        // they are carried out explicitly and do not reach into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TesselUserDefaults::setStandard(nullptr);
    }
    ContentViewEffects &effects() { return content->effects(); }

    TesselTest::TemporaryFolder m_folder;
    std::shared_ptr<TesselUserDefaults> m_defaults;
    TesselDocument document;
    // Declared after the document it is built on. Members are destroyed in reverse order, so the
    // view goes first even without the reset in TearDown.
    std::unique_ptr<ContentView> content;
};

// Each field of the document is both the request for an alert and the sign that it is still open.
// The test goes both ways: setting a field opens its box, answering the box empties the field, and
// emptying the field removes the box.
TEST_F(ContentEffects, EachAlertFieldShowsOneAlertAndIsClearedWhenItCloses)
{
    DocumentNotices &notices = document.notices();
    notices.setErrorMessage(QStringLiteral("The disk is full."));
    notices.setErrorMessage(QStringLiteral("The disk is full."));
    QMessageBox *error = effects().alert(QStringLiteral("errorMessage"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(effects().alertsOpened(), 1) << "the same text twice gives one alert";
    EXPECT_EQ(error->text(), QStringLiteral("Something went wrong"));
    EXPECT_EQ(error->informativeText(), QStringLiteral("The disk is full."));
    EXPECT_EQ(error->windowModality(), Qt::WindowModal);
    // Escape works in a QMessageBox through its escape button. The role shows that it counts as a
    // refusal.
    EXPECT_EQ(error->buttonRole(error->escapeButton()), QMessageBox::RejectRole);
    QTest::keyClick(error, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !notices.errorMessage(); })) << "whatever closed it";

    // The title goes in before the message, so it is already there when the message brings up the
    // box.
    document.csound().setCsoundHeaderAlertTitle(QStringLiteral("Header mismatch"));
    document.csound().setCsoundHeaderAlert(QStringLiteral("sr differs"));
    QMessageBox *header = effects().alert(QStringLiteral("csoundHeaderAlert"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), QStringLiteral("Header mismatch"));
    QTest::keyClick(header, Qt::Key_Return);
    // This field is a QVariant, so an invalid value means empty, where the error message uses an
    // empty optional.
    EXPECT_TRUE(waitUntil([&] { return !document.csound().csoundHeaderAlert().isValid(); }));

    // The third value is the sequence's name, which the alert's text quotes. Declining the offer
    // below has to clear the field just as accepting it would end the question.
    notices.setPendingSeq2AutoOffer(QVariant::fromValue(Seq2AutoOffer{"o1", "x", "Melody", "s", "l"}));
    QMessageBox *offer = effects().alert(QStringLiteral("pendingSeq2AutoOffer"));
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->text(), QStringLiteral("Convert to Automation?"));
    EXPECT_EQ(offer->informativeText(),
        QStringLiteral("\"Melody\" is a plain sequence, not yet an Automation sequence. Convert a copy of it (forced "
                       "legato, default linear progressions) and load that instead?"));
    offer->escapeButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !notices.pendingSeq2AutoOffer().isValid(); }));

    // The document settling a field takes its alert away.
    notices.setErrorMessage(QStringLiteral("Once more."));
    // A QPointer turns null when its object is deleted, so the wait below sees the box really go
    // and not merely hide.
    const QPointer<QMessageBox> again = effects().alert(QStringLiteral("errorMessage"));
    ASSERT_TRUE(again);
    notices.setErrorMessage(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !again; }));

    // A message arriving after its box was answered, before that box is deleted on a later turn, shows
    // in a box of its own (it was written into the closed one and never seen).
    notices.setErrorMessage(QStringLiteral("First."));
    effects().alert(QStringLiteral("errorMessage"))->escapeButton()->click();
    // The field is empty straight after the click, while no turn of the event loop has run that
    // could delete the box. The second message is set in exactly this gap.
    ASSERT_FALSE(notices.errorMessage());
    notices.setErrorMessage(QStringLiteral("Second."));
    // Asked for again instead of reusing the earlier pointer, since the new message has to be in a
    // new box.
    QMessageBox *second = effects().alert(QStringLiteral("errorMessage"));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->informativeText(), QStringLiteral("Second."));
}

TEST_F(ContentEffects, TheMissingCsoundFileAlertNamesTheKindAndIsDismissedOnce)
{
    // The flag picks the kind: false names the patch file, true the p-field matrix, and the last
    // sentence changes with it.
    EXPECT_EQ(ContentViewEffects::missingFileMessage(false, QStringLiteral("/p/a.orc")),
        QStringLiteral("The document's patch file is not at \"/p/a.orc\", nor where it was beside the document. "
                       "Csound can't play without it."));
    EXPECT_EQ(ContentViewEffects::missingFileMessage(true, QStringLiteral("/p/m.tesselpfields")),
        QStringLiteral("The document's p-field matrix file is not at \"/p/m.tesselpfields\", nor where it was beside "
                       "the document. Csound strips can't pick their instruments without it."));
    // A slash at the end of the path is ignored, so the folder's own name is still found. Without
    // a folder the title just ends after the fixed words.
    EXPECT_EQ(ContentViewEffects::staleCacheTitle(QStringLiteral("/home/a/Piece.tesselcache/")),
        QStringLiteral("Unused files in Piece.tesselcache"));
    EXPECT_EQ(ContentViewEffects::staleCacheTitle(std::nullopt), QStringLiteral("Unused files in "));

    using MissingFile = CsoundDocumentPatch::MissingFile;
    document.csound().setCsoundMissingFile(
        MissingFile{MissingFile::Kind::matrix, QStringLiteral("/p/m.tesselpfields")});
    QMessageBox *missing = effects().alert(QStringLiteral("csoundMissingFile"));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->informativeText().contains(u"p-field matrix file"));
    QList<QString> buttons;
    for (QAbstractButton *button : missing->buttons())
        buttons.append(button->text());
    EXPECT_TRUE(buttons.contains(QStringLiteral("Locate\u2026")));
    EXPECT_EQ(missing->escapeButton()->text(), QStringLiteral("Not Now"));
    // Not Now is an answer as well: the field is emptied, so nothing is left to ask again for the
    // same missing file.
    missing->escapeButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !document.csound().csoundMissingFile(); }));
}

TEST_F(ContentEffects, TheUnusedCacheFilesAlertShowsThemInTheFileManagerAndLeavesThem)
{
    QStringList shown;
    // Takes the place of the system's file manager for the whole process. It records the paths and
    // returns true, so no real window opens.
    setShowInFileManagerHandler([&](const QStringList &paths) {
        shown = paths;
        return true;
    });
    const QString folder = m_folder.filePath(QStringLiteral("Piece.tesselcache"));
    // The report names one file of 2048 bytes. Neither the folder nor the file is created, as the
    // alert works from the report.
    StaleCacheReport report{QUuid::createUuid(), folder, {{QStringLiteral("a.bin"), 2048}}};
    document.notices().setStaleCacheReport(QVariant::fromValue(report));
    QMessageBox *alert = effects().alert(QStringLiteral("staleCacheReport"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Unused files in Piece.tesselcache"));
    EXPECT_EQ(alert->informativeText(), TesselObjectDataCache::staleFilesMessage(report.files));
    QStringList buttons;
    QAbstractButton *reveal = nullptr;
    for (QAbstractButton *button : alert->buttons()) {
        buttons.append(button->text());
        if (button->text() == u"Show in File Manager")
            reveal = button;
        if (button->text() == u"Move to Trash") {
            EXPECT_EQ(alert->buttonRole(button), QMessageBox::DestructiveRole);
        }
    }
    // QMessageBox orders its buttons by the platform's style, so they are sorted before comparing.
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"Move to Trash", "OK", "Show in File Manager"}));
    // Escape leads to OK and not to the destructive button, so dismissing the alert does not
    // choose the trash.
    EXPECT_EQ(alert->escapeButton()->text(), QStringLiteral("OK"));
    ASSERT_NE(reveal, nullptr);
    reveal->click();
    // The report holds bare file names, so the folder has to be put in front before the file
    // manager gets them.
    EXPECT_EQ(shown, QStringList{folder + QStringLiteral("/a.bin")});
    EXPECT_TRUE(waitUntil([&] { return !document.notices().staleCacheReport().isValid(); }));
    // The handler is process-wide and refers to a local list of this test, so it is removed before
    // that list goes.
    setShowInFileManagerHandler({});
}

// Follows the pill through its life: shown with the text, replaced by a newer one, gone after its
// time or on a click. Meanwhile the filter counts whether the panes beneath were disturbed.
TEST_F(ContentEffects, TheNoticePillFollowsTheTextAndItsOwnTimeAndNeverRelaysThePanes)
{
    // Shortened before the first notice is set, so that the timers below run for 300 ms. TearDown
    // puts the usual value back.
    ContentViewEffects::noticeDuration() = std::chrono::milliseconds(300);
    LayoutRequests layouts;
    // The casts give the list one element type, as two of the widgets are splitters and the other
    // three plain widgets.
    for (QWidget *pane : {static_cast<QWidget *>(&content->columns()), static_cast<QWidget *>(&content->detail()),
             &content->poolPane(), &content->timelinePane(), &content->inspectorPane()})
        pane->installEventFilter(&layouts);
    // The columns' first layout settles over a few turns (nested panes post their requests in turn).
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    // What came before belongs to showing the view. From here on a single event is a failure.
    layouts.count = 0;

    NoticePill &pill = effects().pill();
    DocumentNotices &notices = document.notices();
    notices.setFunctionNotice(QStringLiteral("Renumbered 3 objects."));
    EXPECT_TRUE(pill.isVisible());
    EXPECT_EQ(pill.text(), QStringLiteral("Renumbered 3 objects."));
    // Waits out the slide with 50 ms to spare, as the pill reaches its resting place only when the
    // animation ends.
    QTest::qWait(NoticePill::animationMilliseconds + 50);
    EXPECT_EQ(pill.pos(), pill.restingPosition());
    EXPECT_EQ(pill.y(), NoticePill::topInset);
    // A new text before the first one's time is up keeps its own full time.
    QTest::qWait(100);
    notices.setFunctionNotice(QStringLiteral("Second."));
    // By the check below at least 50 + 100 + 150 = 300 ms have passed since the first text, so its
    // time is up, but only about 150 of the second text's 300.
    QTest::qWait(150);
    EXPECT_EQ(notices.functionNotice(), QStringLiteral("Second.")) << "the first text's timer leaves it";
    EXPECT_TRUE(waitUntil([&] { return !notices.functionNotice(); }, 1000));
    EXPECT_TRUE(waitUntil([&] { return !pill.isVisible(); }, 1000));

    notices.setFunctionNotice(QStringLiteral("Click me."));
    QTest::qWait(NoticePill::animationMilliseconds + 50);
    QTest::mouseClick(&pill, Qt::LeftButton);
    EXPECT_FALSE(notices.functionNotice()) << "a click clears it at once";

    notices.setErrorMessage(QStringLiteral("An alert too."));
    // Lets posted requests be delivered. Without this the count could be read before they arrive.
    QCoreApplication::processEvents();
    EXPECT_EQ(layouts.count, 0) << "notices and alerts never lay the panes out again";
}

// Changes the notice 300 times without returning to the event loop. The pill takes the first text
// at once and the last one on a later turn, and the texts between are never laid out.
TEST_F(ContentEffects, ANoticeChangedHundredsOfTimesInOnePassIsLaidOutOnceThereAndShowsTheLastAfter)
{
    // An edit whose 300 transfers each fail names each in the notice, in the edit's own pass.
    NoticePill &pill = effects().pill();
    DocumentNotices &notices = document.notices();
    const auto text = [](int failed) { return QString::number(failed) + QStringLiteral(" transfers failed."); };
    QStringList shownInThePass;
    QEventLoop pass;
    // A zero timer runs the changes inside one event of a running loop, so no other event is
    // handled between them. The call to quit takes effect after the function returns.
    QTimer::singleShot(0, &pass, [&] {
        for (int failed = 1; failed <= 300; ++failed) {
            notices.setFunctionNotice(text(failed));
            // Looks at the pill after every change but keeps each distinct text once. A pill that
            // followed along would leave 300 entries here.
            if (!shownInThePass.contains(pill.text()))
                shownInThePass << pill.text();
        }
        pass.quit();
    });
    pass.exec();
    EXPECT_EQ(shownInThePass, QStringList{text(1)}) << "the first shows at once; the rest wait for the next turn";
    EXPECT_TRUE(waitUntil([&] { return pill.text() == text(300); }));
    EXPECT_TRUE(pill.isVisible());
    // The field itself was never behind: it holds the last text, and only the display was put off.
    EXPECT_EQ(notices.functionNotice(), text(300));
}

// Checks the painted pixels, then the size, which is the text's own plus the padding on both
// sides.
TEST_F(ContentEffects, ThePillsOutlineIsFaintAgainstItsFill)
{
    document.notices().setFunctionNotice(QStringLiteral("Probe"));
    // Grabbed after the animation, so that its passing states do not affect the colours.
    QTest::qWait(NoticePill::animationMilliseconds + 50);
    NoticePill &pill = effects().pill();
    const QImage image = pill.grab().toImage();
    // The top row at half the width lies on the straight part of the edge, away from the ends. The
    // fill is taken at half the height, further in.
    const QColor border = image.pixelColor(image.width() / 2, 0);
    const QColor fill = image.pixelColor(NoticePill::paddingX / 2 + image.height() / 2, image.height() / 2);
    EXPECT_NE(border, fill) << "a line along the edge";
    // Lightness runs from 0 to 255, so the outline has to stay within half that range of the fill,
    // while the check above asks that it differ at all.
    EXPECT_LT(std::abs(border.lightness() - fill.lightness()), 128) << "at 0.3 opacity, not a solid line";
    EXPECT_EQ(pill.size(), pill.sizeHint());
    const QSize text = pill.fontMetrics().size(Qt::TextSingleLine, QStringLiteral("Probe"));
    EXPECT_EQ(pill.size(), text + QSize(2 * NoticePill::paddingX, 2 * NoticePill::paddingY));
}

// Separates two kinds of fields. A target is a request, emptied as soon as it is taken up, while
// the log tab and the sheet flags are states that stay until something changes them.
TEST_F(ContentEffects, TargetFieldsOpenTheirWindowsAndAreClearedAndTheSheetFlagsStay)
{
    QStringList opened;
    // Empty again afterwards: the hook is process-wide and empty means the document's own editor.
    const auto restore = qScopeGuard([] { ApplicationHooks::shared().editFFT = {}; });
    ApplicationHooks::shared().editFFT = [&](TesselDocument &, const QString &id) {
        opened.append(id);
        EXPECT_FALSE(document.notices().fftEditorTarget().isValid()) << "cleared before the editor opens";
    };
    // Setting the target and opening the editor are two steps: the field is empty again when the
    // setter returns, and the function is called on a later turn. The same target can therefore be
    // requested again.
    document.notices().setFftEditorTarget(QStringLiteral("fft-1"));
    EXPECT_FALSE(document.notices().fftEditorTarget().isValid());
    EXPECT_TRUE(opened.isEmpty()) << "the editor opens on a later turn";
    EXPECT_TRUE(waitUntil([&] { return opened == QStringList{"fft-1"}; }));

    document.notices().setLogWindowTab(LogTab::Csound);
    // Looks up the controller without making one, so finding it proves that setting the tab
    // created it.
    LogWindowController *log = LogWindowController::existing(document);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(document.notices().logWindowTab(), LogTab::Csound) << "the tab stays for the window";

    // The output sheets belong to the window: the content view leaves their flags up.
    document.notices().setShowBounceSheet(true);
    document.notices().setShowOutputSetupSheet(true);
    document.notices().setShowVideoRenderSheet(true);
    // Time for a later turn to lower the flags, if the content view did handle them.
    QTest::qWait(50);
    EXPECT_TRUE(document.notices().showBounceSheet());
    EXPECT_TRUE(document.notices().showOutputSetupSheet());
    EXPECT_TRUE(document.notices().showVideoRenderSheet());
    document.notices().setShowBounceSheet(false);
    document.notices().setShowOutputSetupSheet(false);
    document.notices().setShowVideoRenderSheet(false);
    // The selection filter is up while its flag is; closing it clears the flag.
    document.notices().setIsShowingSelectionFilter(true);
    SelectionFilterSheet *sheet = effects().selectionFilter();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Raising a flag that is already up must not stack a second sheet, so the same object has to
    // come back.
    document.notices().setIsShowingSelectionFilter(true);
    EXPECT_EQ(effects().selectionFilter(), sheet) << "one sheet at a time";
    sheet->cancelButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !document.notices().isShowingSelectionFilter(); }));
}
