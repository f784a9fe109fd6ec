// The document window driven by keys: File menu commands, the save question and the panels
// (scripted). Runs under the Xvfb display of the test fixture (offscreen when started by hand).
#include "DocumentWindowsFixture.h"
#include "ScriptedFilePanels.h"
#include "TesselTestSupport.h"

#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Document/DocumentViewState.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Functions/Views/FunctionMenuBar.h>
#include <TesselApp/Functions/Views/FunctionSheetWindow.h>
#include <TesselApp/Functions/Views/FunctionSheetWindowController.h>
#include <TesselApp/MainWindow/Views/ContentView.h>
#include <TesselApp/MainWindow/Views/ContentViewEffects.h>
#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/MainWindow/Views/DocumentWindows.h>
#include <TesselApp/MainWindow/Views/FileMenuCommands.h>
#include <TesselApp/MainWindow/Views/NoticePill.h>
#include <TesselApp/Playback/DocumentPlayback.h>
#include <TesselApp/Playback/Views/PlaybackMenu.h>
#include <TesselApp/Preferences/FunctionShortcut.h>
#include <TesselApp/Shell/ApplicationPreferences.h>
#include <TesselApp/Shell/ApplicationQuit.h>
#include <TesselApp/Shell/DocumentController.h>
#include <TesselApp/Shell/DocumentWindowRegistry.h>
#include <TesselApp/Shell/FilePanelService.h>
#include <TesselApp/Shell/LastCloseQuit.h>
#include <TesselApp/Shell/OneDocument.h>
#include <TesselApp/Shell/RecentDocuments.h>
#include <TesselApp/Shell/SettlesBeforeDocumentClose.h>
#include <TesselApp/Shell/Views/ApplicationMenus.h>
#include <TesselApp/Shell/Views/DocumentLoadingGate.h>
#include <TesselApp/Shell/Views/KeyCommandFilters.h>
#include <TesselApp/Shell/Views/PreferencesServices.h>
#include <TesselApp/Shell/Views/RecentDocumentsRefreshFilter.h>
#include <TesselApp/Timeline/TimelinePaneModel.h>
#include <TesselApp/Timeline/Views/TimelinePaneView.h>

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCFiles.h>
#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselPlayback/OfflineBackend.h>
#include <TesselPlayback/TesselAudioHost.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <Controls/TesselTooltips.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStatusBar>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>

namespace {

// Makes the bytes of a saved document without touching a file. The objects are named from one up,
// so 3 gives tessel1, tessel2 and tessel3. A snapshot that fails gives an empty array, which shows
// up later as a document that does not open.
QByteArray documentBytes(int objects)
{
    TesselDocument document;
    for (int i = 0; i < objects; ++i) {
        TesselObjectPtr object = TesselObject::make<TesselObject>();
        object->setValueForKey(TCValue(QStringLiteral("tessel%1").arg(i + 1)), TCKey("name"));
        document.model().objects().push_back(object);
    }
    return document.snapshot(std::nullopt).value_or(QByteArray());
}

// Polls the condition while the event loop runs, so timers, queued calls and window system events
// go on meanwhile. A condition that already holds answers at once. Running out of time answers
// false, and some tests rely on that to show that something did not happen.
bool waitUntil(const std::function<bool()> &condition, int milliseconds = 5000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

/// The name of the first object of the file at `path`, as python3's plistlib reads it.
QString savedName(const QString &path)
{
    const TesselTest::ProgramResult read = TesselTest::runPython(
        QStringLiteral("import plistlib, sys\nprint(plistlib.load(open(sys.argv[1], 'rb'))['objects'][0]['name'])\n"),
        {path});
    // A failed read answers a text instead of failing here, so the caller's comparison with the
    // expected name fails and prints the reason.
    return read.succeeded() ? QString::fromUtf8(read.standardOutput).trimmed()
                            : QStringLiteral("unreadable: ") + QString::fromStdString(read.describe());
}

// True under X11, where a window manager can place windows and other programs can list them. On
// the offscreen platform it is false and the tests that need this skip themselves.
bool onDisplay()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

} // namespace

// Drives one document window at a time through the objects the base fixture sets up. Most helpers
// wait with the loop running and answer null, false or an empty frame when the time runs out, so a
// test has to check the answer before it uses it. A window pointer holds until its document
// closes; after each open the window is fetched again with waitForWindow.
class DocumentWindowKeys : public DocumentWindowsFixture
{
protected:
    void SetUp() override { DocumentWindowsFixture::SetUp(); }
    void TearDown() override { DocumentWindowsFixture::TearDown(); }

    // Puts a fresh document in the test's temporary folder and answers its path, ready for open.
    QString write(const QString &name, int objects = 1) { return m_folder.write(name, documentBytes(objects)); }

    /// Opens the document at `path`, places its window at 900x600, then full screen, saves and closes
    /// it; answers the windowed frame it had, empty when a step failed.
    QRect savedInFullScreen(const QString &path)
    {
        one->open(path);
        DocumentWindow *window = waitForWindow(QFileInfo(path).fileName() + QStringLiteral("[*]"));
        if (window == nullptr)
            return {};
        window->resize(900, 600);
        window->move(120, 140);
        TesselDocument &document = window->record()->document();
        // Waits for the window and for the frame recorded in the document's view state, since the
        // record follows the window with a delay. Saving before both agree would write an older
        // frame. For full screen the flag is enough; for the windowed state the size, width and x
        // have to match as well.
        const auto recorded = [&](bool fullScreen) {
            return waitUntil([&] {
                const std::optional<SavedWindowFrame> &saved = document.viewState().windowFrame;
                return window->isFullScreen() == fullScreen && saved && saved->fullScreen == fullScreen
                    && (fullScreen
                        || (window->size() == QSize(900, 600) && saved->width == window->frameGeometry().width()
                            && saved->x == window->frameGeometry().x()));
            });
        };
        if (!recorded(false))
            return {};
        // Taken before full screen, because from then on frameGeometry describes the full-screen
        // window and the windowed frame could no longer be read from it.
        const QRect frame = window->frameGeometry();
        window->showFullScreen();
        if (!recorded(true))
            return {};
        // The edit sets the modified mark, so its absence after the save shows that the save went
        // through.
        edit(window);
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        if (!saveEnded() || window->isWindowModified())
            return {};
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        // A close that does not finish gives an empty frame like the other failures, so callers
        // need just one isEmpty check.
        return waitUntil([&] { return windows->windows().isEmpty(); }) ? frame : QRect();
    }

    /// The one window, once it is shown, active and past its landing view.
    DocumentWindow *waitForWindow(const QString &title)
    {
        DocumentWindow *window = nullptr;
        // While one document replaces another there may be no window, two windows or the outgoing
        // one. The wait therefore asks for exactly one window with the expected title, its content
        // loaded, one document in the controller and no request under way. The title is compared
        // with its "[*]", because Qt's windowTitle answers the text with the placeholder still in
        // it.
        const bool found = waitUntil([&] {
            const QList<DocumentWindow *> all = windows->windows();
            window = all.size() == 1 ? all.first() : nullptr;
            return window != nullptr && window->windowTitle() == title && window->isVisible()
                && window->loadingGate().isHydrated() && controller->documents().size() == 1
                && !one->isRequestRunning();
        });
        if (!found)
            return nullptr;
        // The window's show hook runs on a later turn of the loop.
        QTest::qWait(20);
        // The loop has turned since the window was found, so it may have been replaced. The
        // pointer is compared with the list before anything is called on it.
        if (windows->windows() != QList<DocumentWindow *>{window})
            return nullptr;
        window->activateWindow();
        // Keys sent by the tests go to the active window's shortcuts, so the window has to be
        // active before it is handed out.
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        return window;
    }
    /// Renames the document's first object as one undo step, made at once without a turn of the loop.
    void rename(DocumentWindow *window, const QString &name)
    {
        // The registered step calls rename again with the earlier name, so running it as an undo
        // records the redo by the same path. Renaming tessel1 to "saved" registers a rename to
        // tessel1; undoing that registers one back to "saved". The earlier name is captured by
        // value, because the object's own value is overwritten next.
        TesselObject &object = *window->record()->document().model().objects().front();
        const QString before = object.valueForKey(u"name").text();
        object.setValueForKey(TCValue(name), TCKey("name"));
        TCUndoManager &undo = window->undoManager();
        // The explicit group closes the step here. Left to the event grouping, it would stay open
        // until the loop turns, and a test that changes the document during a save cannot wait for
        // that.
        undo.beginUndoGrouping();
        undo.registerUndo(this, [this, window, before] { rename(window, before); });
        undo.endUndoGrouping();
    }
    /// Once the save the window started has ended.
    bool saveEnded()
    {
        // Tells that no save is running, not that one succeeded: it answers true at once when none
        // was started. Tests look at the modified mark or the file afterwards.
        return waitUntil([&] { return !controller->isSaving(); });
    }
    // Marks the document edited without changing its content, since the registered step does
    // nothing when undone. The ASSERT lines leave this helper alone, not the test that called it,
    // though the failure is still recorded.
    void edit(DocumentWindow *window)
    {
        window->undoManager().registerUndo(this, [] {});
        // The step of this event closes when the loop turns, as it would after a real edit.
        ASSERT_TRUE(waitUntil([&] { return window->undoManager().groupingLevel() == 0; }));
        ASSERT_TRUE(window->isWindowModified());
    }
    // Waits up to five seconds for the save question and answers null when the window has none. A
    // test that expects no question therefore spends the whole wait here.
    QMessageBox *question(DocumentWindow *window)
    {
        QMessageBox *box = nullptr;
        waitUntil([&] {
            box = window->findChild<QMessageBox *>(QStringLiteral("saveChangesQuestion"));
            return box != nullptr && box->isVisible();
        });
        return box;
    }
    /// Opens the File menu with Alt+F and walks to `action` with the arrow keys.
    static QMenu *walkFileMenuTo(DocumentWindow *window, QAction *action)
    {
        // Going through the keyboard checks the menu's mnemonic as well. The popup is taken from
        // the application, so the menu walked is the one that really opened.
        QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
        QMenu *menu = nullptr;
        if (!waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }))
            return nullptr;
        return walkTo(menu, action) ? menu : nullptr;
    }
    static bool walkTo(QMenu *menu, QAction *action)
    {
        // The limit of 30 steps ends the walk for an action the arrow keys do not reach, as the
        // highlight would otherwise go round the menu without end. An action that is already
        // highlighted needs no key.
        for (int i = 0; i < 30 && menu->activeAction() != action; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        return menu->activeAction() == action;
    }
};

TEST_F(DocumentWindowKeys, ShowsTheDocumentItsNoticesAndItsEditedState)
{
    one->open(write(QStringLiteral("Piece.tessel"), 2));
    DocumentWindow *window = waitForWindow(QStringLiteral("Piece.tessel[*]"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->loadingGate().currentWidget(), window->loadingGate().content());
    EXPECT_FALSE(window->isWindowModified());
    ASSERT_TRUE(window->record());
    TesselDocument &document = window->record()->document();
    EXPECT_EQ(window->contentView().document(), &document);
    EXPECT_EQ(int(document.model().objects().size()), 2);
    // The document and the window share one undo manager, which is why an undo made on the
    // window's manager below also settles the document's edited state.
    EXPECT_EQ(document.undoManager.data(), &window->undoManager());
    EXPECT_EQ(document.currentDocumentURL(), window->record()->path());
    EXPECT_TRUE(one->hasLaunched());

    // Undoing the single step returns to the state that was opened, so the modified mark has to go
    // without a save.
    edit(window);
    window->undoManager().undo();
    EXPECT_FALSE(window->isWindowModified());

    // A notice shows as the pill and goes after its four seconds.
    NoticePill &pill = window->contentView().effects().pill();
    document.notices().setFunctionNotice(QStringLiteral("Renumbered 3 objects."));
    EXPECT_EQ(pill.text(), QStringLiteral("Renumbered 3 objects."));
    EXPECT_TRUE(pill.isVisible());
    // This wait is meant to run out: the notice must still stand after 3.5 seconds. The next one
    // allows 3 more, so a notice of four seconds ends inside the span from 3.5 to 6.5.
    EXPECT_FALSE(waitUntil([&] { return !document.notices().functionNotice(); }, 3500));
    EXPECT_TRUE(waitUntil([&] { return !document.notices().functionNotice(); }, 3000));
    // The pill is waited for separately because it may stay visible for a moment after the notice
    // itself is gone.
    EXPECT_TRUE(waitUntil([&] { return !pill.isVisible(); }, 2000));

    // An error message shows in a window-modal alert and is cleared when the alert closes.
    document.notices().setErrorMessage(QStringLiteral("The cache folder could not be written."));
    QMessageBox *box = nullptr;
    // The alert comes up on a later turn of the loop, so it is looked for by object name until it
    // is visible.
    ASSERT_TRUE(waitUntil([&] {
        box = window->findChild<QMessageBox *>(QStringLiteral("errorMessageAlert"));
        return box != nullptr && box->isVisible();
    }));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Something went wrong"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("The cache folder could not be written."));
    QTest::keyClick(box, Qt::Key_Return);
    // Closing the alert has to clear the message in the document too, not just take the box off
    // the screen.
    EXPECT_TRUE(waitUntil([&] { return !document.notices().errorMessage(); }));
}

TEST_F(DocumentWindowKeys, TextFollowsTheFontSizePreferenceAndToolTipsTheirSwitchInPlace)
{
    ApplicationPreferences preferences(makePreferencesServices());
    TesselPreferences &store = ApplicationPreferences::shared();
    one->newDocument();
    DocumentWindow *window = waitForWindow(QStringLiteral("Untitled[*]"));
    ASSERT_NE(window, nullptr);
    // Turns null if the window is destroyed, so the last comparison of the window list fails both
    // for a deleted window and for a replaced one.
    const QPointer<DocumentWindow> same(window);
    // The notice pill is label text of the window.
    QWidget &placeholder = window->contentView().effects().pill();
    tesselTooltip(&placeholder, QStringLiteral("The open document"));
    // The base size of this text is 10 pixels and the adjustment is added to it: 3 gives 13 and -4
    // gives 6. Both are checked straight after the setter, so the change must reach the open
    // window without a turn of the loop.
    EXPECT_EQ(placeholder.font().pixelSize(), 10);

    store.setUiFontSizeAdjustment(3);
    EXPECT_EQ(placeholder.font().pixelSize(), 13);
    store.setUiFontSizeAdjustment(-4);
    EXPECT_EQ(placeholder.font().pixelSize(), 6);

    EXPECT_EQ(placeholder.toolTip(), QStringLiteral("The open document"));
    // Switching tool tips off empties the widget's own text, and switching them on brings the same
    // text back, so it has to be kept somewhere other than in the widget meanwhile.
    store.setShowTooltips(false);
    EXPECT_FALSE(TesselTooltips::isEnabled());
    EXPECT_EQ(placeholder.toolTip(), QString());
    store.setShowTooltips(true);
    EXPECT_EQ(placeholder.toolTip(), QStringLiteral("The open document"));

    EXPECT_EQ(windows->windows(), QList<DocumentWindow *>{same.data()}) << "no window rebuilt";
    // The adjustment lives in the shared store, so it goes back to zero before the test ends.
    store.setUiFontSizeAdjustment(0);
}

TEST_F(DocumentWindowKeys, NewOpenOpenRecentAndClearMenu)
{
    const QString a = write(QStringLiteral("A.tessel"));
    const QString b = write(QStringLiteral("B.tessel"), 3);
    one->newDocument();
    DocumentWindow *window = waitForWindow(QStringLiteral("Untitled[*]"));
    ASSERT_NE(window, nullptr);

    // The answer has to be in place before the key is sent, because the scripted panel replies
    // while the key is being handled.
    panels.openAnswers = {{a}};
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    // Opening replaces the document, so the window is fetched again by its new title and the old
    // pointer is dropped.
    window = waitForWindow(QStringLiteral("A.tessel[*]"));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(panels.openRequests.size(), 1);

    panels.openAnswers = {{b}};
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    window = waitForWindow(QStringLiteral("B.tessel[*]"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->record());
    EXPECT_EQ(int(window->record()->document().model().objects().size()), 3);

    // The untitled document has no path and adds no entry, so the recent list still holds two
    // files afterwards.
    QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
    window = waitForWindow(QStringLiteral("Untitled[*]"));
    ASSERT_NE(window, nullptr);

    // Open Recent lists B, then A; choosing its second entry opens A.
    FileMenuCommands &commands = window->fileCommands();
    QMenu *recent = commands.openRecentMenu();
    // The four entries are the two files, the divider and Clear Menu. They are filled in later
    // than the window, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return recent->actions().size() == 4; }));
    EXPECT_EQ(recent->actions()[0]->text(), QStringLiteral("B.tessel"));
    EXPECT_EQ(recent->actions()[1]->text(), QStringLiteral("A.tessel"));
    EXPECT_TRUE(recent->actions()[2]->isSeparator());
    EXPECT_EQ(recent->actions()[3]->text(), QStringLiteral("Clear Menu"));
    QMenu *file = walkFileMenuTo(window, recent->menuAction());
    ASSERT_NE(file, nullptr);
    // Right opens the submenu of the highlighted item. The File menu stays open beneath it, so the
    // active popup changes from one to the other and the next keys go to the submenu.
    QTest::keyClick(file, Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == recent; }));
    ASSERT_TRUE(walkTo(recent, recent->actions()[1]));
    QTest::keyClick(recent, Qt::Key_Return);
    window = waitForWindow(QStringLiteral("A.tessel[*]"));
    ASSERT_NE(window, nullptr);

    // A opened in place of the untitled document, so the menus are asked of the window that is
    // open now.
    recent = window->fileCommands().openRecentMenu();
    file = walkFileMenuTo(window, recent->menuAction());
    ASSERT_NE(file, nullptr);
    QTest::keyClick(file, Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == recent; }));
    ASSERT_TRUE(walkTo(recent, window->fileCommands().clearMenuAction()));
    QTest::keyClick(recent, Qt::Key_Return);
    // Both lists have to be empty: the one that feeds the menu and the controller's record behind
    // it.
    EXPECT_TRUE(waitUntil([&] { return one->recentDocuments().paths().isEmpty(); }));
    EXPECT_TRUE(controller->recentDocumentPaths().isEmpty());
    ASSERT_EQ(recent->actions().size(), 2) << "only the divider and Clear Menu are left";
    // With nothing left to clear, the item stays in the menu but is disabled.
    EXPECT_FALSE(recent->actions()[1]->isEnabled());
}

TEST_F(DocumentWindowKeys, SaveAsOfAnUntitledDocumentThenSave)
{
    one->newDocument();
    DocumentWindow *window = waitForWindow(QStringLiteral("Untitled[*]"));
    ASSERT_NE(window, nullptr);
    edit(window);

    // The chosen path has no extension, so the save has to add it: "Nocturne" becomes
    // "Nocturne.tessel", and the title and the document's path follow that name.
    const QString chosen = m_folder.filePath(QStringLiteral("Nocturne"));
    panels.saveAnswers = {chosen};
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // The request is checked without a wait, since the panel is asked while the key is handled.
    // The writing that follows goes on in the background and is awaited below.
    ASSERT_EQ(panels.saveRequests.size(), 1);
    EXPECT_EQ(panels.saveRequests[0].proposedName, QStringLiteral("Untitled.tessel"));
    // A document without a path has no folder of its own, so the start folder is the one worked
    // out for no path.
    EXPECT_EQ(panels.saveRequests[0].startFolder, FilePanelService::startFolderFor(std::nullopt));
    EXPECT_EQ(panels.saveRequests[0].nameFilters, QStringList{QStringLiteral("Tessel documents (*.tessel)")});
    ASSERT_TRUE(saveEnded());
    const QString saved = chosen + QStringLiteral(".tessel");
    EXPECT_TRUE(QFileInfo(saved).isFile());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nocturne.tessel[*]"));
    EXPECT_FALSE(window->isWindowModified());
    ASSERT_TRUE(window->record());
    EXPECT_EQ(window->record()->document().currentDocumentURL(), saved);

    edit(window);
    const QDateTime before = QFileInfo(saved).lastModified();
    // Lets the clock of the file system move on, so that rewriting the file shows as a different
    // time of change even when its times are coarse.
    QTest::qWait(20);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    // The count is a running total. It stays at the one request of Save As, which shows that no
    // second panel was asked.
    EXPECT_EQ(panels.saveRequests.size(), 1) << "Save of a titled document asks for nothing";
    ASSERT_TRUE(saveEnded());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_NE(QFileInfo(saved).lastModified(), before);
    EXPECT_EQ(controller->recentDocumentPaths().value(0), saved);
}

TEST_F(DocumentWindowKeys, CloseAsksFirstWhenEditedAndTheLastCloseLeavesNoDocument)
{
    // The spy is set before the first open, and its counts add up over the test: one after A, two
    // after B and three after C.
    QSignalSpy left(one.get(), &OneDocument::noDocumentLeft);
    one->open(write(QStringLiteral("A.tessel")));
    DocumentWindow *window = waitForWindow(QStringLiteral("A.tessel[*]"));
    ASSERT_NE(window, nullptr);
    edit(window);

    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    QMessageBox *box = question(window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Save the changes to \"A.tessel\" before closing?"));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // Escape stands for cancel: the box goes, while the document and its window stay and the edit
    // is kept for the next attempt.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !box || !box->isVisible(); }));
    EXPECT_EQ(controller->documents().size(), 1);
    EXPECT_TRUE(window->isVisible());

    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    box = question(window);
    ASSERT_NE(box, nullptr);
    QAbstractButton *discard = box->button(QMessageBox::Discard);
    ASSERT_NE(discard, nullptr);
    // Space presses the button that has the focus, so Discard is chosen by keyboard whatever the
    // default button is.
    discard->setFocus();
    QTest::keyClick(discard, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return controller->documents().isEmpty(); }));
    EXPECT_TRUE(windows->windows().isEmpty());
    EXPECT_EQ(left.count(), 1);

    // The window system's close goes the same way.
    one->open(write(QStringLiteral("B.tessel")));
    window = waitForWindow(QStringLiteral("B.tessel[*]"));
    ASSERT_NE(window, nullptr);
    edit(window);
    // This takes the path of a close button in the title bar. The edited document holds the close
    // back until the question is answered.
    window->close();
    box = question(window);
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !box || !box->isVisible(); }));
    EXPECT_TRUE(window->isVisible());
    // With its one edit undone the document counts as unchanged, so the second close goes through
    // without a question.
    window->undoManager().undo();
    window->close();
    EXPECT_TRUE(waitUntil([&] { return controller->documents().isEmpty(); }));
    EXPECT_EQ(left.count(), 2);

    // Quit closes the document the same way; the application then ends for want of one.
    one->open(write(QStringLiteral("C.tessel")));
    window = waitForWindow(QStringLiteral("C.tessel[*]"));
    ASSERT_NE(window, nullptr);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return controller->documents().isEmpty(); }));
    EXPECT_EQ(left.count(), 3);
}

TEST_F(DocumentWindowKeys, OpeningBWhileAIsEditedAsksAndCancelKeepsA)
{
    const QString b = write(QStringLiteral("B.tessel"));
    one->open(write(QStringLiteral("A.tessel")));
    DocumentWindow *window = waitForWindow(QStringLiteral("A.tessel[*]"));
    ASSERT_NE(window, nullptr);
    edit(window);

    panels.openAnswers = {{b}};
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    QMessageBox *box = question(window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Save the changes to \"A.tessel\" before closing?"));
    QTest::keyClick(box, Qt::Key_Escape);
    // Waits for the whole open request to end rather than for the box to hide, because a late
    // continuation could still close A or open B.
    EXPECT_TRUE(waitUntil([&] { return !one->isRequestRunning(); }));
    ASSERT_EQ(controller->documents().size(), 1);
    EXPECT_EQ(controller->documents().first()->displayName(), QStringLiteral("A.tessel"));
    // The very same window has to be left, still marked as edited, so A was not closed and opened
    // again.
    EXPECT_EQ(windows->windows(), QList<DocumentWindow *>{window});
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(controller->documentForPath(b), nullptr);
}

TEST_F(DocumentWindowKeys, OpenRecentIsEmptyUntilTheFirstWindowComesUp)
{
    // The entry exists in the controller before any window does, so an empty menu below means that
    // it has not been fetched yet, not that there is nothing to show.
    controller->noteNewRecentDocument(QStringLiteral("/songs/Old.tessel"));
    QMenu menu;
    // Without a window the commands offer just New, Open and Open Recent, since there is no
    // document for the others to act on.
    FileMenuCommands commands(menu, nullptr, *one);
    QStringList titles;
    for (QAction *action : menu.actions())
        titles.append(action->text());
    EXPECT_EQ(
        titles, (QStringList{QStringLiteral("New"), QStringLiteral("Open\u2026"), QStringLiteral("Open Recent")}));
    EXPECT_EQ(commands.newAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(commands.openAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_TRUE(commands.openRecentMenu()->actions().isEmpty());

    // Reports a shown window without having one. That starts the first fetch, which gives
    // Old.tessel, the divider and Clear Menu.
    one->documentWindowShown(nullptr);
    ASSERT_TRUE(waitUntil([&] { return commands.openRecentMenu()->actions().size() == 3; }));
    EXPECT_EQ(commands.openRecentMenu()->actions()[0]->text(), QStringLiteral("Old.tessel"));
    EXPECT_EQ(commands.openRecentMenu()->actions()[2], commands.clearMenuAction());
    EXPECT_TRUE(commands.clearMenuAction()->isEnabled());
}

TEST(RecentDocumentsRefresh, QueuedWhenATopLevelWindowThatIsNoDialogCloses)
{
    // The fetch function counts its own calls, so the number of refreshes can be read directly.
    // Building the list must not fetch, or the first check for zero would fail.
    int fetches = 0;
    RecentDocuments recent([&] { return QStringList{QString::number(++fetches)}; }, [] { return true; });
    // The windows shown here can make the application active, which refreshes the list too; only the
    // filter's refreshes are counted.
    QObject::disconnect(qApp, &QGuiApplication::applicationStateChanged, &recent, nullptr);
    RecentDocumentsRefreshFilter filter(recent);
    QDialog dialog;
    dialog.show();
    dialog.close();
    QWidget window;
    // Declared after its parent, the child is destroyed first, so the parent does not try to
    // delete an object on the stack.
    QWidget child(&window);
    window.show();
    child.close();
    // Runs whatever the dialog and the child may have queued. Without this turn the check for zero
    // would pass just because a refresh had not run yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(fetches, 0) << "dialogs and child widgets do not count";
    window.close();
    // No turn of the loop lies between the close and this check, so a refresh made directly from
    // the close would be counted here.
    EXPECT_EQ(fetches, 0) << "queued for a later turn";
    EXPECT_TRUE(waitUntil([&] { return fetches == 1; }));
}

// The real application on the display: its window is named after the file (as the window system
// sees it) and a screenshot of the screen is kept.
TEST(TesselOnDisplay, OpensTheFileGivenInAWindowNamedAfterIt)
{
    if (!onDisplay() || !TesselTest::hasProgram(QStringLiteral("xwininfo"))
        || !TesselTest::hasProgram(QStringLiteral("import")))
        GTEST_SKIP() << "needs the Xvfb display of the test fixture, xwininfo and import";
    TesselTest::TemporaryFolder home;
    // The application gets a copy in a temporary home, so nothing it writes can reach the fixture
    // file.
    const QString document = home.filePath(QStringLiteral("Nocturne.tessel"));
    ASSERT_TRUE(QFile::copy(TesselTest::fixturePath(QStringLiteral("Documents/Nocturne.tessel")), document));
    QProcess app;
    app.setProcessEnvironment(TesselTest::applicationEnvironment(home, QStringLiteral("xcb")));
    app.start(QStringLiteral(TESSEL_EXECUTABLE), {document});
    ASSERT_TRUE(app.waitForStarted(10000));

    // Kept outside the condition so that a failure can print the last window list that was read.
    TesselTest::ProgramResult tree;
    const bool listed = waitUntil(
        [&] {
            tree = TesselTest::runProgram(
                QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
            // The search includes the quotation marks around the name, so a title that merely
            // contains the file name does not match.
            return tree.succeeded() && tree.standardOutput.contains("\"Nocturne.tessel\"");
        },
        20000);
    EXPECT_TRUE(listed) << tree.describe() << app.readAllStandardError().toStdString();

    const QString artifacts
        = QDir(TesselTest::servicesDirectory()).absoluteFilePath(QStringLiteral("../test-artifacts"));
    QDir().mkpath(artifacts);
    const QString shot = artifacts + QStringLiteral("/document-window.png");
    // A screenshot from an earlier run is removed first, or a failed capture could pass the checks
    // below with the old file.
    QFile::remove(shot);
    const TesselTest::ProgramResult import
        = TesselTest::runProgram(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    EXPECT_TRUE(import.succeeded()) << import.describe();
    QFile png(shot);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // A PNG file starts with the byte 0x89 and the letters PNG. The escape ends before the P,
    // which is no hexadecimal digit.
    EXPECT_TRUE(png.read(8).startsWith("\x89PNG"));

    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    // A process ended by the signal's default action is reported by Qt as a crash, so a normal
    // exit with code 0 shows that the application turns SIGTERM into an ordinary quit.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
}

TEST_F(DocumentWindowKeys, TheFunctionsMenuOpensASheetWhoseRunAddsToThePoolInOneUndoStep)
{
    // The function catalog is drawn once a process: a child draws it with the plug-ins in.
    if (TesselTest::passedOnToChild())
        return;
    // Fills the process-wide function registry before the window builds its menus from it; the
    // last line of the test empties it again.
    TesselPlugins::registerAll();
    one->open(write(QStringLiteral("Tune.tessel"), 1));
    DocumentWindow *window = waitForWindow(QStringLiteral("Tune.tessel[*]"));
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();

    QStringList titles;
    // Hidden menus stay in the action list, so they are left out to compare what a user sees, in
    // the order of the bar.
    for (const QAction *action : window->menuBar()->actions())
        if (action->isVisible())
            titles.append(action->text());
    // View shows once its commands are in it; Functions and Selection sit between View and Players.
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "F&unctions", "&Selection", "&Players", "&Help"}));

    QMenu *functions = window->functionMenus().functionsMenu();
    // The menu is filled when it is about to show. Sending the signal by hand builds the items
    // without opening a popup that would take the keys.
    emit functions->aboutToShow();
    QAction *transpose = nullptr;
    for (QAction *group : functions->actions()) {
        // The doubled ampersand is how Qt writes a plain one in a menu text; a single one would
        // mark a mnemonic.
        if (!group->menu() || group->text() != QStringLiteral("Pitch && Frequency"))
            continue;
        for (QAction *item : group->menu()->actions()) {
            if (item->text() == QStringLiteral("Transpose\u2026"))
                transpose = item;
        }
    }
    ASSERT_TRUE(transpose);
    ASSERT_TRUE(transpose->isEnabled());
    // With no event selected every Selection item is disabled.
    QMenu *selection = window->functionMenus().selectionMenu();
    emit selection->aboutToShow();
    for (QAction *group : selection->actions()) {
        if (!group->menu())
            continue;
        for (QAction *item : group->menu()->actions()) {
            // An expectation, not an assertion, so every item that is wrongly enabled gets
            // reported by name.
            EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
        }
    }

    transpose->trigger();
    ASSERT_EQ(FunctionSheetWindowController::openControllers().size(), 1);
    FunctionSheetWindow *sheet = FunctionSheetWindowController::openControllers().first();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Transpose"));
    // Asks whether the section would show within its sheet, which does not depend on the sheet
    // itself being on the screen yet.
    EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("inputsSection"))->isVisibleTo(sheet));
    sheet->model().setNumber(QStringLiteral("transposeFactor"), 2.0);
    sheet->runButton()->click();
    // The run adds its result next to the source object, so the pool goes from one object to two.
    // It ends on a later turn of the loop, and the sheet closes with it.
    ASSERT_TRUE(waitUntil([&] { return document.model().objects().size() == 2; }));
    EXPECT_TRUE(FunctionSheetWindowController::openControllers().isEmpty());
    // Ctrl+Z and Ctrl+Shift+Z undo and redo the run, the items naming it.
    QAction *undoItem = window->applicationMenus().undoAction();
    QAction *redoItem = window->applicationMenus().redoAction();
    // The item's text is refreshed after the undo manager changes, so it is waited for. Asking for
    // a name that is not empty keeps a bare "&Undo " from passing.
    EXPECT_TRUE(waitUntil([&] {
        return undoItem->isEnabled() && !window->undoManager().undoActionName().isEmpty()
            && undoItem->text() == QStringLiteral("&Undo ") + window->undoManager().undoActionName();
    })) << undoItem->text().toStdString();
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    // One Ctrl+Z takes back the whole run, from two objects to one, which shows that it was
    // recorded as a single step. The redo brings back the second.
    EXPECT_EQ(document.model().objects().size(), 1u);
    EXPECT_TRUE(waitUntil([&] {
        return redoItem->isEnabled()
            && redoItem->text() == QStringLiteral("&Redo ") + window->undoManager().redoActionName();
    })) << redoItem->text().toStdString();
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(int(document.model().objects().size()), 2);
    TesselFunctionRegistry::unregisterAll();
}

TEST_F(DocumentWindowKeys, TheOnePreferencesStoreReachesAllItsServices)
{
    // The values are stored before the preferences object exists, so the checks in the block below
    // show that it reads them when built and passes them on to its services.
    TesselUserDefaults &store = TesselUserDefaults::standard();
    store.setBool(QStringLiteral("pref.showTooltips"), false);
    store.setValue(QStringLiteral("pref.referenceTuningHz"), TCValue(415.0));
    store.setValue(QStringLiteral("pref.functionShortcuts"),
        TCValue(FunctionShortcut::encodeList(
            {FunctionShortcut{QUuid::createUuid(), QStringLiteral("n"), QStringLiteral("Normalize")}})));
    {
        // Lives just for this block. The two checks after it show that values set through the
        // store stay in effect in the services once the object is gone.
        ApplicationPreferences preferences(makePreferencesServices());
        EXPECT_FALSE(TesselTooltips::isEnabled()) << "tool tips stored off";
        EXPECT_DOUBLE_EQ(TesselObject::referenceFrequency(), 415.0);
        const QList<FunctionShortcut> shortcuts = ApplicationPreferences::shared().functionShortcuts();
        // Looks the shortcut up by its key rather than by position, since the list may hold more
        // entries than the one stored. The assertion guards the use of the iterator.
        const auto n
            = std::find_if(shortcuts.begin(), shortcuts.end(), [](const FunctionShortcut &s) { return s.key == u"n"; });
        ASSERT_NE(n, shortcuts.end());
        EXPECT_EQ(n->function, QStringLiteral("Normalise")) << "a legacy name read as today's";
        // The change goes through the setters, so the store and the services move together: tool
        // tips on and the reference at 440, as the checks after the block expect.
        ApplicationPreferences::shared().setShowTooltips(true);
        ApplicationPreferences::shared().setReferenceTuningHz(440);
    }
    EXPECT_TRUE(TesselTooltips::isEnabled());
    EXPECT_DOUBLE_EQ(TesselObject::referenceFrequency(), 440.0);
}

namespace {

// Finds the window frame in the session record of a saved document.
const char *const savedFrameScript = R"PY(
import plistlib, sys
doc = plistlib.load(open(sys.argv[1], 'rb'))
def find(o):
    if isinstance(o, bytes):
        try:
            return find(plistlib.loads(o))
        except Exception:
            return None
    if isinstance(o, dict):
        if 'windowFrame' in o:
            return o['windowFrame']
        o = list(o.values())
    if isinstance(o, list):
        for v in o:
            f = find(v)
            if f is not None:
                return f
    return None
f = find(doc)
print('%g %g %g %g %s' % (f['x'], f['y'], f['width'], f['height'], f['fullScreen']))
)PY";

// Stands in for a window with unfinished edits. It counts how often it is asked and answers what
// the test has set, refusing until agrees is made true.
class Settler : public SettlesBeforeDocumentClose
{
public:
    int asked = 0;
    bool agrees = false;
    // Claims to need settling at every moment, so whether it gets asked depends on the code under
    // test alone.
    bool needsSettling() const override { return true; }
    bool settleBeforeDocumentClose() override
    {
        ++asked;
        return agrees;
    }
};

} // namespace

TEST_F(DocumentWindowKeys, AfterARefusedQuitAtTheLastCloseTheNextLastCloseEndsTheRun)
{
    one->open(write(QStringLiteral("Last.tessel")));
    DocumentWindow *window = waitForWindow(QStringLiteral("Last.tessel[*]"));
    ASSERT_NE(window, nullptr);
    int quits = 0;
    // The function tells whether document windows are still open, which lets the quit be decided
    // when the last document goes.
    LastCloseQuit lastClose(*one, [this] { return !windows->windows().isEmpty(); });
    // The real quit is replaced by a counter, or it would end the test program.
    lastClose.quit = [&quits] { ++quits; };
    // A window that settles before a quit (a graph editor with unsaved edits) refuses.
    Settler settler;
    QWidget editor;
    editor.show();
    // Registered for the quit without a document, so it does not hold up the closing of
    // Last.tessel and is first asked when the application wants to end.
    DocumentWindowRegistry::shared().registerForQuit(&editor, &settler);

    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return windows->windows().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return settler.asked == 1; })) << "no document left: the quit asks";
    EXPECT_TRUE(lastClose.refused());
    EXPECT_EQ(quits, 0) << "the refusal keeps the application running";

    // The user closes the editor, the last window: now the run ends.
    editor.close();
    // Reported by hand, in place of the application's own signal. The settler still refuses at
    // this point, so the quit counted next can come just from the earlier refusal being
    // remembered.
    lastClose.lastWindowClosed();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(settler.asked, 1) << "not asked again";
}

TEST_F(DocumentWindowKeys, TheWindowFrameIsSavedWithTheDocumentAndRestoredWhenItOpens)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs a display that places windows";
    const QString path = write(QStringLiteral("Frame.tessel"));
    one->open(path);
    DocumentWindow *window = waitForWindow(QStringLiteral("Frame.tessel[*]"));
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->minimumWidth(), 640);
    EXPECT_GE(window->minimumHeight(), 420);
    window->resize(900, 600);
    window->move(120, 140);
    TesselDocument &document = window->record()->document();
    // What is saved is the frame a user sees: the window manager's decorations included.
    ASSERT_TRUE(waitUntil([&] {
        // The window manager answers the resize and the move in its own time, and the record
        // follows after that. The frame is read once window and record agree.
        const std::optional<SavedWindowFrame> &saved = document.viewState().windowFrame;
        return window->size() == QSize(900, 600) && saved && saved->width == window->frameGeometry().width()
            && saved->height == window->frameGeometry().height() && saved->x == window->frameGeometry().x();
    }));
    const QRect frame = window->frameGeometry();
    EXPECT_FALSE(window->isWindowModified()) << "recording marks nothing edited";
    // Gives the save something to clear: the modified mark is set here and has to be gone once the
    // save has ended.
    edit(window);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(saveEnded());
    ASSERT_FALSE(window->isWindowModified());

    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(savedFrameScript), path});
    ASSERT_TRUE(python.waitForFinished(20000));
    // The file counts y from the bottom of the screen to the lower edge of the frame, while Qt
    // counts from the top. On a screen 1080 high, a frame at y 100 with height 620 is stored as
    // 1080 - 100 - 620 = 360.
    const double flippedY = window->screen()->geometry().height() - frame.y() - frame.height();
    // Both sides print numbers in the short general form, so a whole value has no decimals on
    // either. Python writes its false value as "False", hence the capital.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
        QStringLiteral("%1 %2 %3 %4 False").arg(frame.x()).arg(flippedY).arg(frame.width()).arg(frame.height()))
        << python.readAllStandardError().toStdString();

    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return windows->windows().isEmpty(); }));
    one->open(path);
    DocumentWindow *reopened = waitForWindow(QStringLiteral("Frame.tessel[*]"));
    ASSERT_NE(reopened, nullptr);
    // The complete outer frame has to come back. Restoring its size to the inner window instead
    // would make the window grow by its decorations each time.
    EXPECT_TRUE(waitUntil([&] { return reopened->frameGeometry() == frame; }))
        << reopened->frameGeometry().x() << "," << reopened->frameGeometry().y() << " "
        << reopened->frameGeometry().width() << "x" << reopened->frameGeometry().height();
}

TEST_F(DocumentWindowKeys, ADocumentSavedInFullScreenReopensFullScreenAndWholeEveryTime)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs a display that places windows";
    const QString path = write(QStringLiteral("Full.tessel"));
    ASSERT_FALSE(savedInFullScreen(path).isEmpty());

    // The file is not saved again between the rounds, so all four start from the same record.
    // Repeating the open gives a late answer of the window manager several chances to show.
    for (int launch = 0; launch < 4; ++launch) {
        SCOPED_TRACE(launch);
        one->open(path);
        DocumentWindow *reopened = waitForWindow(QStringLiteral("Full.tessel[*]"));
        ASSERT_NE(reopened, nullptr);
        const QSize screen = reopened->screen()->geometry().size();
        // The window's size alone is not enough, since its content could lag behind. The bottom of
        // a Qt rectangle is its top plus height minus one, so on a screen 1080 high the content
        // has to reach row 1079.
        const auto whole = [&] {
            return reopened->isFullScreen() && reopened->size() == screen
                && reopened->centralWidget()->geometry().bottom() >= screen.height() - 1;
        };
        EXPECT_TRUE(waitUntil(whole)) << reopened->width() << "x" << reopened->height();
        // The window manager's answers to a windowed frame would come in late: none may shrink it.
        EXPECT_FALSE(waitUntil([&] { return !whole(); }, 600))
            << "shrunk to " << reopened->centralWidget()->width() << "x" << reopened->centralWidget()->height();
        QTest::keyClick(reopened, Qt::Key_W, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return windows->windows().isEmpty(); }));
    }
}

TEST_F(DocumentWindowKeys, LeavingTheFullScreenADocumentReopenedInGivesBackItsSavedWindowedFrame)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs a display that places windows";
    const QString path = write(QStringLiteral("Leave.tessel"));
    // The frame from before full screen, which the file has to carry along with the full-screen
    // mark.
    const QRect frame = savedInFullScreen(path);
    ASSERT_FALSE(frame.isEmpty());

    one->open(path);
    DocumentWindow *reopened = waitForWindow(QStringLiteral("Leave.tessel[*]"));
    ASSERT_NE(reopened, nullptr);
    // Left as a person leaves it: once the window shows full screen.
    ASSERT_TRUE(waitUntil(
        [&] { return reopened->isFullScreen() && reopened->size() == reopened->screen()->geometry().size(); }));
    // Calls the toggle of the key filter directly and asserts that it took effect on this window.
    ASSERT_TRUE(FullScreenKeyFilter::toggle(reopened));
    // State and frame are checked together, because the window can leave full screen some time
    // before it gets its final place.
    EXPECT_TRUE(waitUntil([&] { return !reopened->isFullScreen() && reopened->frameGeometry() == frame; }))
        << reopened->frameGeometry().x() << "," << reopened->frameGeometry().y() << " "
        << reopened->frameGeometry().width() << "x" << reopened->frameGeometry().height();
}

TEST_F(DocumentWindowKeys, ChangesWhileTheWindowSavesKeepItEditedAndTheFileHoldsWhatWasSaved)
{
    // One round of the test: whileSaving runs between the start and the end of the save, then runs
    // after it, and editedAfterThen is the modified mark expected at the end.
    struct Case
    {
        const char *name;
        std::function<void(DocumentWindow *)> whileSaving;
        std::function<void(DocumentWindow *)> then;
        bool editedAfterThen;
    };
    const auto undo = [](DocumentWindow *window) { window->undoManager().undo(); };
    const auto redo = [](DocumentWindow *window) { window->undoManager().redo(); };
    // The save marks the state it wrote, one rename in. The first row goes one step on and comes
    // back to it, and the second goes one back and forward again, so both end unedited. In the
    // third, a change without an undo step is followed by undoing the rename. A plain count would
    // go 1, 2, 1 and look saved, yet the content differs from the file, so the mark must stay.
    const Case cases[] = {
        {"an edit, then its undo", [this](DocumentWindow *window) { rename(window, QStringLiteral("later")); }, undo,
            false},
        {"an undo past the saved state, then its redo", undo, redo, false},
        {"an edit outside undo, then an undo",
            [](DocumentWindow *window) { window->undoManager().updateChangeCount(TCUndoManager::ChangeDone); }, undo,
            true},
    };
    // Each round gets a file of its own, Take1 to Take3, so no round reads what another has
    // written.
    int take = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("Take%1.tessel").arg(++take);
        const QString path = write(name);
        one->open(path);
        DocumentWindow *window = waitForWindow(name + QStringLiteral("[*]"));
        ASSERT_NE(window, nullptr);
        rename(window, QStringLiteral("saved"));
        // The trigger returns while the file is still being written, which leaves room to change
        // the document before the save ends.
        window->saveAction()->trigger();
        ASSERT_TRUE(controller->isSaving());
        c.whileSaving(window);
        // Holds because the changes do not turn the loop. The helper edit would wait for its step
        // to close, and the save could end in that time.
        ASSERT_TRUE(controller->isSaving()) << "the change came while the file was written";
        ASSERT_TRUE(saveEnded());
        // The save ended well, but the document has moved away from the state that was written, so
        // it still counts as edited.
        EXPECT_TRUE(window->isWindowModified());
        // The file has the name from the moment the save began, not the one set or undone while it
        // ran.
        EXPECT_EQ(savedName(path), QStringLiteral("saved"));
        c.then(window);
        EXPECT_EQ(window->isWindowModified(), c.editedAfterThen);
        // Closes without a question, which the third round needs because its document is still
        // edited.
        controller->close(*window->record());
        ASSERT_TRUE(waitUntil([&] { return windows->windows().isEmpty(); }));
    }
}

TEST_F(DocumentWindowKeys, ClosingWhileTheWindowSavesWaitsForTheSaveAndLeavesAWholeFile)
{
    const QString path = write(QStringLiteral("Close.tessel"));
    one->open(path);
    DocumentWindow *window = waitForWindow(QStringLiteral("Close.tessel[*]"));
    ASSERT_NE(window, nullptr);
    rename(window, QStringLiteral("closed by key"));
    window->saveAction()->trigger();
    ASSERT_TRUE(controller->isSaving());
    // Saved by the time the close decides, so nothing is asked.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    // The window and the document have to be gone before the file is read, as the close waits for
    // the running save.
    ASSERT_TRUE(waitUntil([&] { return windows->windows().isEmpty() && controller->documents().isEmpty(); }));
    EXPECT_EQ(savedName(path), QStringLiteral("closed by key"));

    // A close that does not ask ends the save before the document goes.
    one->open(path);
    window = waitForWindow(QStringLiteral("Close.tessel[*]"));
    ASSERT_NE(window, nullptr);
    rename(window, QStringLiteral("closed at once"));
    window->saveAction()->trigger();
    ASSERT_TRUE(controller->isSaving());
    controller->close(*window->record());
    // Checked without a turn of the loop: close itself has to finish the save before it returns,
    // and the file must be complete by then.
    EXPECT_FALSE(controller->isSaving());
    EXPECT_EQ(savedName(path), QStringLiteral("closed at once"));
    // Hidden files are listed too, since a temporary file may have a name that starts with a dot.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")), QStringList())
        << "no temporary file is left";
}

TEST_F(DocumentWindowKeys, ASaveWhoseFolderGoesAlertsWhenItEndsAndKeepsTheWindowEdited)
{
    const QString folder = m_folder.filePath(QStringLiteral("Gone"));
    // The subfolder has to exist before the document is written into it; it is removed again while
    // the save runs.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = m_folder.write(QStringLiteral("Gone/Song.tessel"), documentBytes(1));
    one->open(path);
    DocumentWindow *window = waitForWindow(QStringLiteral("Song.tessel[*]"));
    ASSERT_NE(window, nullptr);
    edit(window);
    // The folder goes while the document's file is written, off the main thread.
    TCSetFileStepObserver([folder](TCFileStep step, const QString &file) {
        // The observer hears of each step of each file, so it acts on this document at the moment
        // its temporary file is about to be made. It holds its own copy of the folder's path,
        // since it is called from another thread.
        if (step == TCFileStep::CreateTemporary && QFileInfo(file).fileName() == QStringLiteral("Song.tessel"))
            QDir(folder).removeRecursively();
    });
    window->saveAction()->trigger();
    EXPECT_EQ(window->findChild<QMessageBox *>(QStringLiteral("documentAlert")), nullptr) << "shown once it ends";
    QMessageBox *box = nullptr;
    const bool alerted = waitUntil([&] {
        box = window->findChild<QMessageBox *>(QStringLiteral("documentAlert"));
        return box != nullptr && box->isVisible();
    });
    // Taken off before the assertion, which may leave the test: the observer is set for the whole
    // process and would act on later saves.
    TCSetFileStepObserver({});
    ASSERT_TRUE(alerted);
    EXPECT_EQ(box->text(), QStringLiteral("The document \"Song.tessel\" could not be saved."));
    EXPECT_FALSE(box->informativeText().isEmpty());
    EXPECT_FALSE(controller->isSaving());
    // A failed save must not count as saved. The edit stays marked, so a later close will still
    // ask about it.
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_FALSE(QFileInfo::exists(path));
    QTest::keyClick(box, Qt::Key_Return);
}

TEST_F(DocumentWindowKeys, ARefusingSettlerKeepsTheDocumentOpenAndTheApplicationRunning)
{
    one->open(write(QStringLiteral("Settle.tessel")));
    DocumentWindow *window = waitForWindow(QStringLiteral("Settle.tessel[*]"));
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    Settler settler;
    QWidget auxiliary;
    auxiliary.show();
    QWidget hidden;
    // The first window is tied to the document together with a settler that can refuse; the second
    // is tied to it without one and has not been shown.
    DocumentWindowRegistry::shared().registerWindow(&auxiliary, document, &settler);
    DocumentWindowRegistry::shared().registerWindow(&hidden, document);
    // A window manager gives the newly shown window the focus; the user's keys go to the document's.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    // Waits for at least one call and then checks for exactly one, so a close that asks twice is
    // noticed.
    EXPECT_TRUE(waitUntil([&] { return settler.asked >= 1; }));
    EXPECT_EQ(settler.asked, 1);
    EXPECT_EQ(windows->windows().size(), 1) << "the refusal cancels the close";
    EXPECT_EQ(question(window), nullptr);

    EXPECT_FALSE(ApplicationQuit::request());
    // The count is checked directly after the request, so the quit has to ask the settler before
    // it returns its answer.
    EXPECT_EQ(settler.asked, 2);
    // Gives a close that was queued in spite of the refusal the time to happen before the windows
    // are counted.
    QTest::qWait(50);
    EXPECT_EQ(windows->windows().size(), 1) << "and the quit";

    // The same key now goes through, and the close takes along the windows registered for the
    // document.
    settler.agrees = true;
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return windows->windows().isEmpty(); }));
    EXPECT_FALSE(auxiliary.isVisible()) << "closed with its document";
    EXPECT_FALSE(hidden.isVisible());
}

/// The windows close before the host they play on goes.
class DocumentWindowPlay : public DocumentWindowKeys
{
protected:
    // The host is installed before the base sets up, so that it is already there when the first
    // window builds its playback menu.
    void SetUp() override
    {
        host = std::make_unique<TesselAudioHost>(std::make_unique<OfflineBackend>(48000, 2));
        PlaybackMenu::install(host.get());
        DocumentWindowKeys::SetUp();
    }
    // Runs in the reverse order of SetUp. The windows go first, then the menu lets go of its plain
    // pointer, and the host is freed last, so nothing is left pointing at a destroyed host.
    void TearDown() override
    {
        DocumentWindowKeys::TearDown();
        PlaybackMenu::install(nullptr);
        host.reset();
    }
    // Owns the host; the playback menu gets a plain pointer and does not keep it alive.
    std::unique_ptr<TesselAudioHost> host;
};

TEST_F(DocumentWindowPlay, PlayStartsAtTheTimelinesCursorLikeSpace)
{
    one->open(write(QStringLiteral("Cursor.tessel")));
    DocumentWindow *window = waitForWindow(QStringLiteral("Cursor.tessel[*]"));
    ASSERT_NE(window, nullptr);
    TesselDocument &document = window->record()->document();
    TimelinePaneModel &timeline = window->timeline().model();
    // Places the cursor through the model, at 480 across the ruler, without a mouse event.
    timeline.rulerDragEnded(QPointF(480, 5));
    const double cursor = timeline.playheadSeconds();
    // The cursor has to be clearly away from zero, or a playback that ignored it and began at the
    // start would pass as well.
    ASSERT_GT(cursor, 1) << "the ruler click places the cursor";

    auto *players = window->findChild<PlaybackMenu *>();
    ASSERT_NE(players, nullptr);
    QAction *play = players->playAction();
    ASSERT_TRUE(play->isEnabled());
    // The document has nothing to play, so the run ends on its first tick; where it began is kept.
    play->trigger();
    // The start time is compared after the run has ended, which works because stopping does not
    // reset it.
    EXPECT_DOUBLE_EQ(document.playback().playbackStartTime, cursor);
    EXPECT_FALSE(document.playback().isPlaying());
}
