// The application's own windows, menus and key commands, under the Xvfb display of the fixture.
#include "TesselTestSupport.h"

#include <TesselApp/Csound/DocumentCsound.h>
#include <TesselApp/Document/DocumentLoadProgress.h>
#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/MainWindow/Views/DocumentWindows.h>
#include <TesselApp/Playback/DocumentPlayback.h>
#include <TesselApp/Playback/PlaybackLogs.h>
#include <TesselApp/Playback/Views/LogWindowController.h>
#include <TesselApp/Plugins/ContainerViewPluginLoader.h>
#include <TesselApp/Plugins/PrivateComponents.h>
#include <TesselApp/Shell/DocumentController.h>
#include <TesselApp/Shell/DocumentWindowRegistry.h>
#include <TesselApp/Shell/FilePanelService.h>
#include <TesselApp/Shell/Views/ApplicationHooks.h>
#include <TesselApp/Shell/Views/ApplicationMenus.h>
#include <TesselApp/Shell/Views/DocumentLoadingGate.h>
#include <TesselApp/Shell/Views/EventSounds.h>
#include <TesselApp/Shell/Views/FileDialogPanelService.h>
#include <TesselApp/Shell/Views/FileMenuTidy.h>
#include <TesselApp/Shell/Views/KeyCommandFilters.h>
#include <TesselApp/Shell/Views/LoadProgressBar.h>
#include <TesselApp/Shell/Views/LoadProgressWindowController.h>
#include <TesselApp/Shell/Views/MediaPreviewWindowController.h>
#include <TesselApp/Shell/Views/PreferencesWindowController.h>
#include <TesselApp/Shell/Views/SecondaryWindows.h>
#include <TesselApp/Shell/Views/UserDefaultsKitSettings.h>
#include <TesselApp/Strips/ContainerTypes.h>

#include <TesselCore/TCNotificationCenter.h>
#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselUserDefaults.h>

#include <Logs/LogTabButton.h>
#include <Logs/LogWindowView.h>
#include <Windows/TesselKitSettings.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidgetAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Flattens a menu so that one string list checks its order, its texts and its separators together.
// An action without text gives an empty string, which is how untitled submenus and widget actions
// show up.
QStringList titles(const QMenu &menu)
{
    QStringList result;
    for (const QAction *action : menu.actions())
        result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

// Without this check a recorded Ctrl+. would begin with the Control key itself, and tests that
// read the first press would see the wrong key.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
}

/// Records the keys that reach it.
class KeyRecorder : public QWidget
{
public:
    // Key and auto-repeat flag of each press, in order of arrival. Tests clear it before the keys
    // they want to look at.
    QList<std::pair<int, bool>> presses;
    // Counts releases of Escape alone, so a release that arrives as another key leaves it
    // unchanged. It is not reset between cases; callers compare it with an earlier value.
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // QTest presses the modifier keys first.
        if (!isModifierKey(event->key()))
            presses.append({event->key(), event->isAutoRepeat()});
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++releases;
    }
};

} // namespace

// Gives each test its own defaults file and puts the process-wide state back afterwards. Hooks,
// secondary windows, alerts and the standard defaults belong to the whole process, so whatever one
// test leaves there would be met by the next.
class ApplicationShellWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Redirected before anything else runs, so what a test stores in the standard defaults
        // lands in the temporary folder.
        m_defaults = TesselUserDefaults::redirectStandardToSuite(m_folder.filePath(QStringLiteral("defaults.plist")));
        TesselKitSettings::install(std::make_shared<UserDefaultsKitSettings>());
    }
    void TearDown() override
    {
        // Windows go first, while the hooks and the redirected defaults they were opened with are
        // still in place.
        SecondaryWindows::closeAll();
        // The one preferences window keeps its first content for the process: built here from a stand-in.
        delete PreferencesWindowController::shared().window();
        // Assigning a fresh object drops every hook at once. Many of them capture locals of the
        // test body by reference, and those locals are already gone when this runs.
        ApplicationHooks::shared() = ApplicationHooks();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget))
                box->close();
        // No event loop runs between tests, so deletions queued by deleteLater are delivered by
        // hand, before the settings and defaults are taken away below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TesselKitSettings::install(nullptr);
        TesselUserDefaults::setStandard(nullptr);
    }

    // Declared before the defaults: members are destroyed in reverse order, so the folder outlives
    // this fixture's hold on the store that lies in it.
    TesselTest::TemporaryFolder m_folder;
    std::shared_ptr<TesselUserDefaults> m_defaults;
};

// Graph editors may be open several at a time, each with a numbered object name, while another
// identifier brings back the window it already has. The hook stands in for the real contents and
// logs each request.
TEST_F(ApplicationShellWindows, GraphEditorsAreAGroupOtherIdentifiersKeepOneWindow)
{
    QStringList asked;
    ApplicationHooks::shared().windowContents = [&asked](const QString &identifier) -> QWidget * {
        asked.append(identifier);
        // This one identifier gets no content, which drives the path where an open ends without a
        // window.
        if (identifier == u"functionReference")
            return nullptr;
        return new QLabel(identifier);
    };
    QWidget *first = SecondaryWindows::open(QStringLiteral("functionGraphEditor"));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    // The pointer over the first window, where the window manager's own placement takes the place of
    // a cascade asked for too late.
    QCursor::setPos(first->frameGeometry().center());
    QTest::qWait(50);
    QWidget *second = SecondaryWindows::open(QStringLiteral("functionGraphEditor"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->objectName(), QStringLiteral("functionGraphEditor"));
    // Only the object name carries the number that tells the windows of a group apart; the title
    // stays the plain one.
    EXPECT_EQ(second->objectName(), QStringLiteral("functionGraphEditor-2"));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Function Graph Editor"));
    // The window manager applies positions in its own time, hence the wait. With the first window
    // at 100,100 the second has to reach 122,122.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->pos() == first->pos() + QPoint(22, 22); }, 3000))
        << "cascaded from the first";

    QWidget *patch = SecondaryWindows::open(QStringLiteral("csoundPatchEditor"));
    ASSERT_NE(patch, nullptr);
    // The second open must return the same pointer, and the list below must still hold one window.
    EXPECT_EQ(SecondaryWindows::open(QStringLiteral("csoundPatchEditor")), patch);
    EXPECT_EQ(SecondaryWindows::windows(QStringLiteral("csoundPatchEditor")).size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return patch->size() == QSize(760, 860); }, 3000))
        << "first size, nothing stored yet under \"CsoundPatchWindow2\"";

    EXPECT_EQ(SecondaryWindows::open(QStringLiteral("functionReference")), nullptr) << "no content: nothing opens";
    EXPECT_EQ(SecondaryWindows::open(QStringLiteral("noSuchWindow")), nullptr);
    // Six opens leave four entries. The repeated patch editor reuses its window without asking,
    // and the unknown identifier is turned away before the hook is reached.
    EXPECT_EQ(
        asked, QStringList({"functionGraphEditor", "functionGraphEditor", "csoundPatchEditor", "functionReference"}))
        << "contents are asked once per window made";

    // Closing the document scenes takes the patch editor but leaves both graph editors open. The
    // queued deletions are delivered before the windows are counted.
    SecondaryWindows::closeDocumentScenes();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(SecondaryWindows::windows(QStringLiteral("csoundPatchEditor")).isEmpty());
    EXPECT_EQ(SecondaryWindows::windows(QStringLiteral("functionGraphEditor")).size(), 2);
}

TEST_F(ApplicationShellWindows, PreferencesWindowBuildsItsContentOnceAndAnnouncesEveryShow)
{
    int built = 0;
    // Counts how often the content is asked for, to tell a window that is kept from one that is
    // rebuilt on a later show.
    ApplicationHooks::shared().settingsContent = [&built] {
        ++built;
        return new QLabel(QStringLiteral("settings"));
    };
    int announced = 0;
    const TCObserverToken token = TCNotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(PreferencesWindowController::willShowName),
        [&announced](const TCNotification &) { ++announced; });
    PreferencesWindowController &preferences = PreferencesWindowController::shared();
    preferences.show();
    QWidget *window = preferences.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(window->minimumSize(), QSize(620, 380));
    EXPECT_EQ(window->maximumSize(), QSize(900, 800));
    EXPECT_EQ(window->size(), QSize(680, 440));
    // Closing does not end the window: the next show finds the same object, so the content is
    // built once while the notification goes out twice.
    window->close();
    preferences.show();
    EXPECT_EQ(preferences.window(), window);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(announced, 2);
    window->close();
}

// Follows the menus through one undo and redo cycle, then through the Help items with and without
// a hook behind them. The steps build on each other: the redo needs the undo before it.
TEST_F(ApplicationShellWindows, EditAndHelpMenus)
{
    QMainWindow window;
    TCUndoManager undo;
    // With grouping by event off, the group opened and closed by hand below is the whole undo
    // step.
    undo.setGroupsByEvent(false);
    auto *menus = new ApplicationMenus(*window.menuBar(), undo);
    // A menu added between the constructor and addHelpMenu lands between Edit and Help, so the
    // Help menu has to be added after all the others to come last.
    window.menuBar()->addMenu(QStringLiteral("Functions"));
    menus->addHelpMenu();
    QStringList bar;
    // View is in the menu bar from the start but hidden, so only the visible actions are compared.
    for (QAction *action : window.menuBar()->actions())
        if (action->isVisible())
            bar.append(action->text());
    EXPECT_EQ(bar, QStringList({"&Edit", "Functions", "&Help"})) << "View stays hidden while it is empty";
    menus->viewMenu()->addAction(QStringLiteral("Show Pool"));
    EXPECT_TRUE(menus->viewMenu()->menuAction()->isVisible());

    // The triggers further down go by position in this list, separators included: 1 is the manual,
    // 2 the tutorials and 7 the About item. A new entry shifts those numbers.
    EXPECT_EQ(titles(*menus->helpMenu()),
        QStringList({"Tessel Help", "Open User Manual (PDF)", "Video Tutorials", "-", "Check Installation\u2026",
            "Send Feedback\u2026", "-", "About Tessel", "Check for Updates\u2026"}));
    // No hook is set at this point, so the items are enabled whether or not anything stands behind
    // them.
    for (QAction *action : menus->helpMenu()->actions())
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    EXPECT_EQ(menus->preferencesAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

    EXPECT_FALSE(menus->undoAction()->isEnabled());
    int value = 0;
    // Both closures are declared before either is assigned, since each names the other. Each one
    // registers its opposite while it runs, so an undo leaves a redo behind and a redo leaves an
    // undo.
    std::function<void()> removeAgain;
    std::function<void()> addAgain;
    removeAgain = [&] {
        value = 0;
        undo.registerUndo(this, addAgain);
    };
    addAgain = [&] {
        value = 1;
        undo.registerUndo(this, removeAgain);
    };
    // The name is set inside the group, so it belongs to this step and appears in the menu text.
    // The value is set to 1 by hand afterwards, as if the named action had just been done.
    undo.beginUndoGrouping();
    undo.registerUndo(this, removeAgain);
    undo.setActionName(QStringLiteral("Add to Pool"));
    undo.endUndoGrouping();
    value = 1;
    EXPECT_EQ(menus->undoAction()->text(), QStringLiteral("&Undo Add to Pool"));
    EXPECT_EQ(menus->undoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    // The undo runs removeAgain, which sets the value to 0. Nothing is left to undo, so the text
    // falls back to the bare "&Undo" at once, while the redo text is given up to a second to pick
    // up the name.
    menus->undoAction()->trigger();
    EXPECT_EQ(value, 0);
    EXPECT_EQ(menus->undoAction()->text(), QStringLiteral("&Undo"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menus->redoAction()->text() == u"&Redo Add to Pool"; }, 1000))
        << menus->redoAction()->text().toStdString();
    menus->redoAction()->trigger();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(menus->redoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));

    int videos = 0;
    ApplicationHooks::shared().videoTutorials = [&videos] { ++videos; };
    menus->helpMenu()->actions().at(2)->trigger();
    EXPECT_EQ(videos, 1);
    menus->helpMenu()->actions().at(7)->trigger(); // no about hook: nothing happens

    // No hook names a manual here, so this item must end in the alert that none was found.
    menus->helpMenu()->actions().at(1)->trigger();
    QMessageBox *alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The alert belongs to the menus and is not handed out, so it is looked up among the
        // top-level widgets by object name, hidden ones left out.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == u"manualNotFoundAlert" && widget->isVisible())
                alert = qobject_cast<QMessageBox *>(widget);
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->text(), QStringLiteral("Manual Not Found"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The user manual PDF isn't bundled with this build."));
    alert->close();
    // The undo manager is declared before the value and the two closures and so outlives them.
    // Emptied here, it holds no action that refers to them when they go.
    undo.removeAllActions();
}

// Opens real file dialogs and reads the folder each one starts in, in three states: no document, a
// document with a path, and an untitled document.
TEST_F(ApplicationShellWindows, PanelsThatNameNoFolderStartInTheOpenDocumentsFolder)
{
    FileDialogPanelService desktop;
    /// The folder the desktop's panel shows when it opens, the panel then cancelled.
    const auto shownFolder = [&desktop](bool save) {
        QString shown;
        // Shared with the callback and not a plain local, because the panel may still answer after
        // this lambda has returned, as when no dialog showed up in time.
        const auto answered = std::make_shared<bool>(false);
        if (save)
            desktop.beginChoosingSaveDestination({}, [answered](const std::optional<QString> &) { *answered = true; });
        else
            desktop.beginChoosingFilesToOpen({}, [answered](const QStringList &) { *answered = true; });
        QFileDialog *dialog = nullptr;
        // An EXPECT and not an ASSERT: the lambda returns a string, and ASSERT needs a function
        // that returns void. The null check below takes over the early return.
        EXPECT_TRUE(TesselTest::waitUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *found = qobject_cast<QFileDialog *>(widget); found && found->isVisible())
                    dialog = found;
            return dialog != nullptr;
        }));
        if (dialog == nullptr)
            return shown;
        // Read before the dialog is rejected, while it still shows its first folder. The wait
        // after it makes sure the panel's callback has run.
        shown = dialog->directory().absolutePath();
        dialog->reject();
        EXPECT_TRUE(TesselTest::waitUntil([answered] { return *answered; }));
        // Destroys the dismissed dialog now, before the next call searches the top-level widgets
        // again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return shown;
    };
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Music counts only if it has a path, is not the home folder itself and exists as a folder. On
    // a machine without such a folder the expected start is home.
    const QString fallback = !music.isEmpty() && music != QDir::homePath() && QFileInfo(music).isDir()
        ? music
        : QDir::homePath();
    // The registry is shared by the whole process. Links whose documents have gone are dropped
    // first, so that the check below fails only for a document still open.
    DocumentWindowRegistry::shared().dropLapsedLinks();
    ASSERT_TRUE(DocumentWindowRegistry::shared().links.empty()) << "no document of another test";
    EXPECT_EQ(shownFolder(false), QFileInfo(fallback).canonicalFilePath()) << "no document: Music, else home";

    const QString folder = m_folder.filePath(QStringLiteral("Piece"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("piece.tessel"));
    auto document = std::make_unique<TesselDocument>();
    document->setCurrentDocumentURL(path);
    // The record takes over the document, so from here on the document is reached through the
    // record and lives as long as it does.
    auto record = std::make_unique<DocumentRecord>(std::move(document), path, nullptr);
    DocumentWindowRegistry::shared().link(*record, record->document());
    EXPECT_EQ(FilePanelService::defaultStartFolder(), folder);
    // The service gives the folder back as it was set, while the dialog's folder is compared in
    // canonical form, with symbolic links resolved. The two differ where the temporary folder lies
    // behind a link.
    EXPECT_EQ(shownFolder(false), QFileInfo(folder).canonicalFilePath()) << "Add Audio File and the like";
    EXPECT_EQ(shownFolder(true), QFileInfo(folder).canonicalFilePath()) << "Export Audio Preview and the like";

    // An untitled document has no folder of its own: Music, else home, not the last document's.
    record->document().setCurrentDocumentURL(std::nullopt);
    EXPECT_EQ(FilePanelService::defaultStartFolder(), fallback);
    // The document has to go before the links are dropped, since only then has its link lapsed.
    // This leaves the registry empty, as the check near the top of this test demands.
    record.reset();
    DocumentWindowRegistry::shared().dropLapsedLinks();
}

// Three kinds of window are opened in turn over the same main window: a secondary window, the
// media preview and an alert without a document. Each must come up near its centre and wholly on
// the screen.
TEST_F(ApplicationShellWindows, SecondaryWindowsAndAlertsOpenOverTheirWindowInsideTheScreen)
{
    ApplicationHooks::shared().windowContents = [](const QString &identifier) -> QWidget * {
        return new QLabel(identifier);
    };
    QMainWindow main;
    main.resize(900, 600);
    // On a 1920 by 1080 area at the origin, right() is 1919 and bottom() is 1079, so the move
    // below goes to 959,399. That leaves room for the frame and keeps the window well off the
    // corner.
    const QRect area = main.screen()->availableGeometry();
    // Away from the screen's top-left corner, where the window manager would put a window that
    // asks for no place.
    main.move(area.right() - 900 - 60, area.bottom() - 600 - 80);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // Text for a failed expectation: the frame of the window, then that of the main window, each
    // as position and size.
    const auto describe = [&main](const QWidget *window) {
        const QRect a = window->frameGeometry(), b = main.frameGeometry();
        return QStringLiteral("%1,%2 %3x%4 over %5,%6 %7x%8")
            .arg(a.x())
            .arg(a.y())
            .arg(a.width())
            .arg(a.height())
            .arg(b.x())
            .arg(b.y())
            .arg(b.width())
            .arg(b.height())
            .toStdString();
    };
    // The distance is the sum of both axes: centres 25 across and 30 down give 55 and pass, 40 and
    // 30 give 70 and fail. It is polled for up to five seconds, as the frame settles only once the
    // window manager has placed it.
    const auto over = [&](const QWidget *window) {
        return TesselTest::waitUntil(
            [&] {
                const QRect frame = window->frameGeometry();
                return window->isVisible()
                    && (frame.center() - main.frameGeometry().center()).manhattanLength() <= 60
                    && area.contains(frame);
            },
            5000);
    };
    // Run before the second and third case, because the window opened before may have taken the
    // focus and the next one is expected over the main window.
    const auto backToMain = [&main] {
        main.activateWindow();
        return QTest::qWaitForWindowActive(&main);
    };

    QWidget *editor = SecondaryWindows::open(QStringLiteral("customScriptEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(over(editor)) << "the Custom Function Editor: " << describe(editor);
    editor->close();

    ASSERT_TRUE(backToMain());
    const QString text = m_folder.filePath(QStringLiteral("notes.txt"));
    {
        // The braces around this end the file's life, which flushes and closes it before the
        // preview reads it.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a note\n");
    }
    ASSERT_TRUE(MediaPreviewWindowController::shared().show(text));
    QWidget &preview = MediaPreviewWindowController::shared().window();
    EXPECT_TRUE(over(&preview)) << "the media Preview: " << describe(&preview);
    MediaPreviewWindowController::shared().close();

    // The alert of a refused open, which belongs to no document.
    ASSERT_TRUE(backToMain());
    DocumentWindows windows;
    // The null stands for the missing document, so the alert has no document window to go by and
    // must still find its place over the main one.
    windows.presentAlert(nullptr, QStringLiteral("The document \"x.tessel\" could not be opened."), QString(), {});
    QWidget *alert = nullptr;
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == u"documentAlert" && widget->isVisible())
                alert = widget;
        return alert != nullptr;
    }));
    EXPECT_TRUE(over(alert)) << "the refused open's alert: " << describe(alert);
    alert->close();
}

TEST_F(ApplicationShellWindows, AManualNoProgramOpensIsSaidWithItsPath)
{
    // xdg-open as the desktop has it: one that finds no viewer (its exit status 3), one that does.
    TesselTest::TemporaryFolder bin;
    const QString marker = bin.filePath(QStringLiteral("opened"));
    // Writes a shell script that stores its first argument in the marker file, complains on the
    // error stream and ends with the given status. Each call replaces the script, so the same menu
    // item can be tried against both outcomes.
    const auto fakeOpener = [&](int status) {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\necho 'xdg-open: no method available' >&2\nexit %2\n")
                         .arg(marker)
                         .arg(status)
                         .toUtf8());
        // Closed before it is run: Linux refuses to execute a file that is still open for writing.
        // The permissions set next make it executable.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QByteArray path = qgetenv("PATH");
    // The folder goes in front of the old path, so this script is found before any xdg-open of the
    // machine. The old value is put back at the end.
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    const QString manual = m_folder.filePath(QStringLiteral("tessel-manual.pdf"));
    // No file is made at this path. Naming it is enough to get as far as the opener, and the
    // opener's exit status decides the rest.
    ApplicationHooks::shared().manualPDFPath = [manual] { return manual; };
    QMainWindow window;
    TCUndoManager undo;
    auto *menus = new ApplicationMenus(*window.menuBar(), undo);
    menus->addHelpMenu();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAction *open = nullptr;
    for (QAction *action : menus->helpMenu()->actions())
        if (action->text() == u"Open User Manual (PDF)")
            open = action;
    ASSERT_NE(open, nullptr);
    const auto shownAlert = [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == u"manualNotOpenedAlert" && widget->isVisible())
                return qobject_cast<QMessageBox *>(widget);
        // The cast gives both return statements the same type, which the deduced return type of
        // the lambda needs.
        return static_cast<QMessageBox *>(nullptr);
    };

    fakeOpener(3);
    open->trigger();
    QMessageBox *alert = nullptr;
    // The predicate also stores the alert it finds, so the pointer is ready for the checks below
    // and stays null after a timeout.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return (alert = shownAlert()) != nullptr; }));
    if (alert != nullptr) {
        EXPECT_EQ(alert->text(), QStringLiteral("The Manual Couldn't Be Opened"));
        EXPECT_TRUE(alert->informativeText().contains(manual)) << alert->informativeText().toStdString();
        EXPECT_EQ(alert->informativeText(), ApplicationMenus::manualNotOpenedText(manual));
        EXPECT_EQ(alert->parentWidget(), &window) << "over the window it was asked from";
        alert->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The failing opener wrote the marker too. Left in place, it would satisfy the wait below
    // before the second opener had run.
    QFile::remove(marker);

    fakeOpener(0);
    open->trigger();
    EXPECT_TRUE(TesselTest::waitUntil([&] { return QFileInfo::exists(marker); }));
    // The opener's end reaches the application a turn or two after its file.
    EXPECT_TRUE(TesselTest::waitUntil([&] {
        const QList<QProcess *> running = qApp->findChildren<QProcess *>();
        return std::none_of(running.begin(), running.end(), [](QProcess *p) { return p->state() != QProcess::NotRunning; });
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownAlert(), nullptr) << "a viewer took the file";
    qputenv("PATH", path);
}

// Tidies two menus directly and then checks the installed form, which acts on its own after a menu
// has changed.
TEST_F(ApplicationShellWindows, FileMenuTidyRemovesPlaceholdersAndStraySeparators)
{
    QMenu menu(QStringLiteral("&File"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("New"));
    menu.addAction(QStringLiteral("NSMenuItem"));
    menu.addAction(QStringLiteral("  "));
    menu.addSeparator();
    menu.addSeparator();
    menu.addAction(QStringLiteral("Close"));
    menu.addSeparator();
    // An untitled submenu and an untitled widget action look like empty placeholders by their text
    // alone, yet both must survive.
    QMenu submenu;
    menu.addMenu(&submenu)->setText(QString());
    auto *custom = new QWidgetAction(&menu);
    custom->setDefaultWidget(new QLabel(QStringLiteral("custom")));
    menu.addAction(custom);
    FileMenuTidy::tidy(menu);
    // The leading separator, the "NSMenuItem" entry and the blank one go, and the two separators
    // in the middle become one. The separator after Close stays because items still follow it; the
    // two empty strings are the submenu and the widget action.
    EXPECT_EQ(titles(menu), QStringList({"New", "-", "Close", "-", "", ""}));

    QMenu plain(QStringLiteral("New"));
    plain.addAction(QStringLiteral("New"));
    plain.addSeparator();
    FileMenuTidy::tidy(plain);
    // The item is kept although it has the same text as its menu; only the separator at the end
    // goes.
    EXPECT_EQ(titles(plain), QStringList({"New"}));

    // Installed, it tidies the File menu a turn after an addition, and no other menu.
    FileMenuTidy::install();
    QMenu file(QStringLiteral("&File"));
    QMenu edit(QStringLiteral("Edit"));
    file.addAction(QStringLiteral("Open"));
    file.addSeparator();
    edit.addAction(QStringLiteral("Undo"));
    edit.addSeparator();
    EXPECT_EQ(titles(file), QStringList({"Open", "-"})) << "not at once";
    // The wait turns the event loop, in which the tidying runs. The last separator of File then
    // goes, while that of Edit stays.
    QTest::qWait(20);
    EXPECT_EQ(titles(file), QStringList({"Open"}));
    EXPECT_EQ(titles(edit), QStringList({"Undo", "-"}));
}

// Sends the key with different modifiers, then as a repeat, then in full screen, and looks at what
// reaches the window. The filter sits on the application, so it sees each event before the window
// does.
TEST_F(ApplicationShellWindows, CancelKeyActsAsEscape)
{
    CancelKeyFilter filter;
    qApp->installEventFilter(&filter);
    KeyRecorder window;
    window.setFocusPolicy(Qt::StrongFocus);
    // A menu shortcut on the same key must not take it.
    auto *shortcut = new QAction(&window);
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    int shortcutRuns = 0;
    QObject::connect(shortcut, &QAction::triggered, [&shortcutRuns] { ++shortcutRuns; });
    window.addAction(shortcut);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFocus();

    // One key press and whether it should arrive as Escape; the text names the row in a failure
    // message.
    struct Case
    {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool escape;
    };
    const Case cases[] = {
        {"Ctrl+.", Qt::Key_Period, Qt::ControlModifier, true},
        {"Ctrl+. on the keypad", Qt::Key_Period, Qt::ControlModifier | Qt::KeypadModifier, true},
        {"Ctrl+Shift+.", Qt::Key_Period, Qt::ControlModifier | Qt::ShiftModifier, false},
        {"Ctrl+Alt+.", Qt::Key_Period, Qt::ControlModifier | Qt::AltModifier, false},
        {"Meta+Ctrl+.", Qt::Key_Period, Qt::ControlModifier | Qt::MetaModifier, false},
        {".", Qt::Key_Period, Qt::NoModifier, false},
        {"Ctrl+,", Qt::Key_Comma, Qt::ControlModifier, false},
    };
    for (const Case &c : cases) {
        window.presses.clear();
        const int releasesBefore = window.releases;
        // Sent to the window handle and not to the widget, so that the key also passes the
        // shortcut handling, which the action added above depends on.
        QTest::keyPress(window.windowHandle(), c.key, c.modifiers);
        QTest::keyRelease(window.windowHandle(), c.key, c.modifiers);
        // Stops here if nothing arrived, since first() needs a non-empty list.
        ASSERT_FALSE(window.presses.isEmpty()) << c.what;
        // Compares two truth values, so it checks both directions: Ctrl+. has to turn into Escape,
        // and Ctrl+Shift+. has to arrive as something else.
        EXPECT_EQ(window.presses.first().first == Qt::Key_Escape, c.escape) << c.what;
        // The release must be turned into Escape along with the press, or the window would see a
        // key go down and never come up.
        EXPECT_EQ(window.releases - releasesBefore, c.escape ? 1 : 0) << c.what;
    }
    EXPECT_EQ(shortcutRuns, 0) << "the filter beats the shortcut";

    // The repeat flag is kept.
    window.presses.clear();
    QTest::sendKeyEvent(
        QTest::Press, window.windowHandle(), Qt::Key_Period, QStringLiteral("."), Qt::ControlModifier, -1);
    // Built by hand because the QTest helpers offer no way to set the repeat flag, which is the
    // last argument here.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier, QStringLiteral("."), true);
    QCoreApplication::sendEvent(window.windowHandle(), &repeat);
    ASSERT_EQ(window.presses.size(), 2);
    // Entry 0 is the first press and entry 1 the repeat, which must arrive as Escape with its flag
    // still true.
    EXPECT_EQ(window.presses[1], std::make_pair(int(Qt::Key_Escape), true));

    // Full screen keeps the key, unless a dialog is up.
    window.showFullScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }));
    window.presses.clear();
    QTest::keyClick(window.windowHandle(), Qt::Key_Period, Qt::ControlModifier);
    // A loop and not a look at the first entry: the list may be empty, as the action on the same
    // key is free to take it now.
    for (const auto &[key, repeated] : window.presses)
        EXPECT_NE(key, Qt::Key_Escape);
    window.showNormal();
    qApp->removeEventFilter(&filter);
}

TEST_F(ApplicationShellWindows, CancelKeyDismissesAWindowModalQuestion)
{
    CancelKeyFilter filter;
    qApp->installEventFilter(&filter);
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Save?"), QStringLiteral("Save?"),
        QMessageBox::Save | QMessageBox::Cancel, &window);
    box->setWindowModality(Qt::WindowModal);
    // open() returns at once where exec() would block the test. The box only hides when it is
    // answered, so its clicked button can still be read afterwards.
    box->open();
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    // The filter turns the key into Escape, and a message box answers Escape with its Cancel
    // button.
    QTest::keyClick(box->windowHandle(), Qt::Key_Period, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box->isVisible(); }));
    EXPECT_EQ(box->standardButton(box->clickedButton()), QMessageBox::Cancel);
    qApp->removeEventFilter(&filter);
}

TEST_F(ApplicationShellWindows, FullScreenKeyTogglesUnlessADialogIsUp)
{
    FullScreenKeyFilter filter;
    qApp->installEventFilter(&filter);
    KeyRecorder window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Returns true if the key was consumed, that is, if the window recorded no press. The list is
    // cleared first, so earlier keys do not count.
    const auto press = [&](Qt::KeyboardModifiers modifiers, Qt::Key key = Qt::Key_F11) {
        window.presses.clear();
        QTest::keyClick(window.windowHandle(), key, modifiers);
        return window.presses.isEmpty();
    };
    EXPECT_FALSE(press(Qt::ShiftModifier)) << "Shift defeats it";
    EXPECT_FALSE(press(Qt::ControlModifier));
    EXPECT_FALSE(press(Qt::ControlModifier | Qt::MetaModifier, Qt::Key_F)) << "Super is the desktop's";
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_TRUE(press(Qt::NoModifier)) << "consumed";
    // The change to full screen goes through the window manager, so each state is waited for
    // before the next press; otherwise the second toggle could start from the old state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }));
    EXPECT_TRUE(press(Qt::NoModifier));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isFullScreen(); }));

    // A sheet up: the key passes on.
    auto *sheet = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Sheet"), QStringLiteral("Sheet"), QMessageBox::Ok, &window);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    window.presses.clear();
    QTest::keyClick(sheet->windowHandle(), Qt::Key_F11);
    // Gives a toggle the time to show, so that the check below does not pass merely because it
    // looked too early.
    QTest::qWait(50);
    EXPECT_FALSE(window.isFullScreen());
    sheet->close();
    delete sheet;

    // A window of fixed size may not; one shown over full screen never.
    window.setFixedSize(400, 300);
    // Calls the toggle directly; its result tells whether it acted. Least and greatest size are
    // equal here, so the window cannot grow to fill the screen.
    EXPECT_FALSE(FullScreenKeyFilter::toggle(&window));
    KeyRecorder document;
    // The object name is what makes the difference: this window has the same fixed size as the
    // refused one, and yet it toggles.
    document.setObjectName(QStringLiteral("DocumentWindow"));
    document.setFixedSize(400, 300);
    document.show();
    EXPECT_TRUE(FullScreenKeyFilter::toggle(&document)) << "document windows always may";
    EXPECT_TRUE(QTest::qWaitFor([&] { return document.isFullScreen(); }));
    qApp->removeEventFilter(&filter);
}

TEST_F(ApplicationShellWindows, PrivateComponentsKeyTogglesOncePerPressAndStoresIt)
{
    PrivateComponentsKeyFilter filter;
    qApp->installEventFilter(&filter);
    KeyRecorder window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    PrivateComponents &components = PrivateComponents::shared();
    // The setting is shared by the process and may start either way, so all that follows is stated
    // relative to this value.
    const bool was = components.isHidden;
    QStringList sounds;
    // Takes the place of the real player, so that the sounds asked for are listed by their
    // identifiers in order.
    EventSounds::setPlayer([&](const char *id) {
        sounds.append(QString::fromLatin1(id));
        return true;
    });
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

    QTest::keyClick(window.windowHandle(), Qt::Key_P, all | Qt::MetaModifier);
    EXPECT_EQ(components.isHidden, was) << "Super defeats it";
    QTest::keyClick(window.windowHandle(), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(components.isHidden, was);
    window.presses.clear();
    QTest::keyClick(window.windowHandle(), Qt::Key_P, all);
    EXPECT_EQ(components.isHidden, !was);
    // The new state must also be in the defaults, which the fixture has redirected to its
    // temporary folder.
    EXPECT_EQ(TesselUserDefaults::standard().boolValue(QString::fromLatin1(PrivateComponents::hiddenKey)), !was);
    // A held key sends repeats. If each one toggled, the state would flicker and end at random, so
    // a repeat must change nothing and must not reach the window either.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_P, all, QStringLiteral("p"), true);
    QCoreApplication::sendEvent(window.windowHandle(), &repeat);
    EXPECT_EQ(components.isHidden, !was) << "repeats are swallowed";
    EXPECT_TRUE(window.presses.isEmpty());
    // A second true press toggles back, which also leaves the shared setting as the test found it.
    QTest::keyClick(window.windowHandle(), Qt::Key_P, all);
    EXPECT_EQ(components.isHidden, was);
    // The recording player refers to the local list by reference, so it is taken out before the
    // test ends.
    EventSounds::setPlayer({});
    qApp->removeEventFilter(&filter);

    // One sound of the installed theme on hiding, another on showing.
    const QString hiding = QString::fromLatin1(EventSounds::hiding);
    const QString showing = QString::fromLatin1(EventSounds::showing);
    // The order depends on the start: if the components were hidden, the first press shows them
    // and the second hides them, and the other way round.
    EXPECT_EQ(sounds, was ? QStringList({showing, hiding}) : QStringList({hiding, showing}));
    EXPECT_NE(hiding, showing);
    // Looks for the files themselves, so the freedesktop sound theme has to be installed on the
    // machine that runs this.
    for (const QString &id : {hiding, showing})
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/usr/share/sounds/freedesktop/stereo/%1.oga").arg(id)))
            << id.toStdString();
}

TEST_F(ApplicationShellWindows, PrivateComponentsKeyTakesAKLVPlugInOutOfTheContainerTypesAndBack)
{
    // The real plug-in library in the shared loader's folder, as a user would install it.
    ContainerViewPluginLoader &loader = ContainerViewPluginLoader::shared();
    // The loader is shared by the process, so its folder is kept here and put back at the end.
    const std::optional<QString> savedFolder = loader.directoryURL;
    const QString folder = m_folder.filePath(QStringLiteral("ContainerViews"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESSEL_KLV_PLUGIN_PATH), QDir(folder).filePath(QStringLiteral("klv.so"))));
    loader.directoryURL = folder;
    ASSERT_EQ(loader.refresh(), QStringList());
    PrivateComponents &components = PrivateComponents::shared();
    // Sets a known start, since the first key press below has to hide the plug-in and not show it.
    components.setHidden(false);
    ASSERT_TRUE(ContainerTypes::containerTypeNames().contains(u"KLV"));

    PrivateComponentsKeyFilter filter;
    qApp->installEventFilter(&filter);
    KeyRecorder window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Created after the refresh, so that signals from loading the plug-in are not counted. The
    // count of 1 is taken between the two presses and covers the hiding alone.
    QSignalSpy announced(&loader, &ContainerViewPluginLoader::pluginsChanged);
    const Qt::KeyboardModifiers keys = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    QTest::keyClick(window.windowHandle(), Qt::Key_P, keys);
    EXPECT_FALSE(ContainerTypes::containerTypeNames().contains(u"KLV"));
    EXPECT_EQ(announced.count(), 1) << "the menus hear of the change";
    QTest::keyClick(window.windowHandle(), Qt::Key_P, keys);
    EXPECT_TRUE(ContainerTypes::containerTypeNames().contains(u"KLV"));
    qApp->removeEventFilter(&filter);
    // Takes the plug-in out of the shared loader again, so later tests do not find a container
    // type that this one brought in.
    loader.plugins.remove(QStringLiteral("KLV"));
    loader.directoryURL = savedFolder;
}

// Takes two tasks through the shared progress window, from begin to finish. The document window is
// made active first, so there is a focus to give back at the end.
TEST_F(ApplicationShellWindows, ProgressWindowShowsTasksAndGivesTheFocusBack)
{
    LoadProgressWindowController &controller = LoadProgressWindowController::shared();
    QWidget *progressWindow = controller.window();
    QWidget document;
    document.setObjectName(QStringLiteral("DocumentWindow"));
    document.show();
    document.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&document));

    DocumentLoadProgress &progress = DocumentLoadProgress::shared();
    const QUuid a = progress.begin(QStringLiteral("Song.tessel"), QStringLiteral("Running Fill"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return progressWindow->isVisible(); }));
    EXPECT_EQ(progressWindow->windowTitle(), QStringLiteral("Running Fill"));
    EXPECT_EQ(progressWindow->size().width(), 420);
    EXPECT_NE(progressWindow->findChild<QWidget *>(QStringLiteral("progressSpinner")), nullptr) << "no total yet";

    // With two tasks running, neither title fits the window, so a general one takes over. The
    // second task is then finished, which leaves the first to be followed alone.
    const QUuid b = progress.begin(QStringLiteral("Other"), QStringLiteral("Reading"));
    EXPECT_EQ(progressWindow->windowTitle(), QStringLiteral("Working\u2026"));
    progress.finish(b);
    // 425 of 1000 is a fraction of 0.425. The bar keeps that value, while the label shows 42.5
    // rounded up to 43%.
    progress.update(a, std::nullopt, 425, 1000);
    // Widgets replaced by an update are deleted later. Delivering those deletions now keeps
    // findChild from returning one that is no longer in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *percent = progressWindow->findChild<QLabel *>(QStringLiteral("progressPercent"));
    ASSERT_NE(percent, nullptr);
    EXPECT_EQ(percent->text(), QStringLiteral("43%"));
    auto *bar = progressWindow->findChild<LoadProgressBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_DOUBLE_EQ(bar->fraction(), 0.425);
    // The button depends on a cancel action: there is none until setCancel has been called for the
    // task.
    EXPECT_EQ(progressWindow->findChild<QPushButton *>(QStringLiteral("progressCancel")), nullptr);

    int cancelled = 0;
    progress.setCancel(a, [&cancelled] { ++cancelled; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *cancel = progressWindow->findChild<QPushButton *>(QStringLiteral("progressCancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isEnabled());
    cancel->click();
    EXPECT_EQ(cancelled, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Looked up again, because the click may have rebuilt the content and the old pointer may be
    // stale. The button must now be disabled, so that a task is not cancelled twice.
    cancel = progressWindow->findChild<QPushButton *>(QStringLiteral("progressCancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(progressWindow->findChild<QLabel *>(QStringLiteral("progressMessage"))->text(),
        QStringLiteral("Cancelling\u2026"));
    EXPECT_EQ(progressWindow->windowTitle(), QStringLiteral("Cancelling\u2026"));

    // This was the last task, so the window is expected to hide at once, without a wait.
    progress.finish(a);
    EXPECT_FALSE(progressWindow->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&document)) << "the focus goes back";
}

TEST(LoadProgressBar, PercentRoundsHalvesAwayFromZeroAndNamesItself)
{
    // 0.425 gives 42.5 and so 43, and 0.005 gives 0.5 and so 1. Values outside 0 to 1 are not
    // clamped: 1.5 stays 150 percent and -0.2 stays -20.
    const std::pair<double, long> cases[] = {{0.425, 43}, {0.424, 42}, {0.005, 1}, {0, 0}, {1.5, 150}, {-0.2, -20}};
    for (const auto &[fraction, percent] : cases)
        EXPECT_EQ(LoadProgressBar::percent(fraction), percent) << fraction;
    LoadProgressBar bar;
    bar.setFraction(0.42);
    EXPECT_EQ(bar.accessibleDescription(), QStringLiteral("42 percent"));
    EXPECT_EQ(bar.height(), 6);
}

TEST_F(ApplicationShellWindows, LogWindowFollowsTheDocumentsTabAndClearsPendingCsoundLines)
{
    TesselDocument document;
    // Set before the window is shown, as the window is expected to open on the tab its document
    // holds.
    document.notices().setLogWindowTab(LogTab::Csound);
    LogWindowController &controller = LogWindowController::show(document);
    // A guarded pointer, since the window is destroyed further down and the test then checks that
    // it has gone.
    QPointer<QWidget> window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Log"));
    EXPECT_EQ(window->size(), QSize(560, 420));
    EXPECT_EQ(window->minimumSize(), QSize(480, 320));
    EXPECT_EQ(&LogWindowController::show(document), &controller) << "one per document";
    EXPECT_TRUE(controller.view()->tabButton(LogTab::Csound)->isSelected());

    document.playback().logs()->appendCsoundLine(QStringLiteral("instr 1 started"));
    // A line waiting to be published has not reached the log yet. Clearing must drop it as well,
    // or it would turn up in the log just emptied.
    document.csound().unpublishedCsoundLog.append(QStringLiteral("on its way"));
    controller.view()->clearButton()->click();
    EXPECT_TRUE(document.playback().logs()->csoundLog().isEmpty());
    EXPECT_TRUE(document.csound().unpublishedCsoundLog.isEmpty());

    // Closing resets the document's tab and ends the lookup by document at once; the window itself
    // goes only with the deferred deletion delivered below.
    window->close();
    EXPECT_EQ(document.notices().logWindowTab(), std::nullopt);
    EXPECT_EQ(LogWindowController::existing(document), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    DocumentWindowRegistry::shared().closeAll(document);
}

TEST_F(ApplicationShellWindows, ALogWindowLeftByADocumentThatHasGoneIsNotTheNextDocumentsAtItsAddress)
{
    // The same storage for both, as the allocator may well give a later document.
    std::optional<TesselDocument> document;
    // Filling the optional again builds the second document in the same storage, which guarantees
    // the equal address that the heap would give only by chance.
    document.emplace();
    const QPointer<QWidget> left = LogWindowController::show(*document).window();
    // The document goes while its log window is still open, which is the state under test.
    document.reset();
    document.emplace();
    // A lookup by address alone would find the first document's window here.
    EXPECT_EQ(LogWindowController::existing(*document), nullptr);
    document->notices().setLogWindowTab(LogTab::Shell);
    LogWindowController &fresh = LogWindowController::show(*document);
    EXPECT_NE(fresh.window(), left.data());
    EXPECT_TRUE(fresh.view()->tabButton(LogTab::Shell)->isSelected()) << "it shows this document's tab";
    DocumentWindowRegistry::shared().closeAll(*document);
    // The guarded pointer is null if the window has gone already, and deleting null does nothing,
    // so this works in either case.
    delete left.data();
}

// Looks at the view shown while a document loads, without showing it on screen. The parts are
// found by object name, so renaming one breaks this test.
TEST(DocumentLoadingGate, LandingViewShowsTheNameInThirteenPointSemiboldAndASpinner)
{
    TesselDocument document;
    DocumentLoadingGate gate(document, new QLabel);
    auto *name = gate.landingView()->findChild<QLabel *>(QStringLiteral("landingName"));
    ASSERT_NE(name, nullptr);
    // The document has no path yet, and the name shown is the application's.
    EXPECT_EQ(name->text(), QStringLiteral("Tessel"));
    EXPECT_EQ(name->font().pointSizeF(), 13);
    EXPECT_EQ(name->font().weight(), QFont::DemiBold);
    auto *spinner = gate.landingView()->findChild<QProgressBar *>(QStringLiteral("landingSpinner"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->maximum(), 0) << "indeterminate";
    // The logo is the application's icon, in its 80-point frame above the name.
    ASSERT_TRUE(DocumentLoadingGate::landingLogo());
    auto *logo = gate.landingView()->findChild<QLabel *>(QStringLiteral("landingLogo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(80, 80));
    // Guards the pixel reads below, which need a real image. They use the image's own width and
    // height, so they hold even if the pixmap has more pixels than the 80-point label.
    const QImage drawn = logo->pixmap().toImage();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << "a transparent corner";
    EXPECT_EQ(qAlpha(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), 255) << "an opaque middle";
}
