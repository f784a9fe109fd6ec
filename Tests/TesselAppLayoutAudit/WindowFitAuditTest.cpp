// Every window, sheet and menu the document window's menu bar opens, at the default and the largest
// text size, on two screen sizes under a window manager: no text wider or taller than its space, no
// frame outside the screen's free area. Pictures of each checked window go to the artifacts folder.
#include "DocumentWindowsFixture.h"
#include "FixtureDocuments.h"
#include "LayoutAudit.h"
#include "TesselTestSupport.h"

#include <Controls/TesselButton.h>
#include <Controls/TesselSmallMenu.h>
#include <Inspector/InspectorRowView.h>
#include <Inspector/ObjectInspectorView.h>
#include <Pool/DocumentTreeView.h>
#include <Pool/PoolCreateButton.h>
#include <Pool/PoolListView.h>
#include <ContainerKinds/FFTContainerView.h>
#include <Strips/SnapButton.h>
#include <Strips/StripPlaybackRow.h>
#include <Strips/StripView.h>
#include <Style/TesselDarkPalette.h>
#include <Style/TesselProxyStyle.h>
#include <TesselApp/Csound/Views/CsoundWindowContents.h>
#include <TesselApp/Document/DocumentLoadProgress.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Functions/FunctionCatalog.h>
#include <TesselApp/Functions/Views/CustomScriptEditorWindow.h>
#include <TesselApp/Functions/Views/FunctionGraphEditorView.h>
#include <TesselApp/MainWindow/Views/ContentView.h>
#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/MainWindow/Views/InspectorMeterPane.h>
#include <TesselApp/MainWindow/Views/PoolPaneView.h>
#include <TesselApp/Pool/DocumentPool.h>
#include <TesselApp/Preferences/ShortcutFunctions.h>
#include <TesselApp/Preferences/TesselPreferences.h>
#include <TesselApp/Preferences/Views/SettingsView.h>
#include <TesselApp/Shell/ApplicationPreferences.h>
#include <TesselApp/Shell/DocumentController.h>
#include <TesselApp/Shell/CodeEditorPresenter.h>
#include <TesselApp/Shell/Views/ApplicationHooks.h>
#include <TesselApp/Shell/Views/CodeEditorWindowPresenter.h>
#include <TesselApp/Shell/Views/LoadProgressWindowController.h>
#include <TesselApp/Shell/Views/PreferencesServices.h>
#include <TesselApp/Shell/Views/PreferencesWindowController.h>
#include <TesselApp/Shell/Views/SecondaryWindows.h>
#include <TesselApp/Spectral/DocumentSpectral.h>
#include <TesselApp/Spectral/Views/FFTEditorWindowController.h>
#include <TesselApp/Spectral/Views/FFTEditorWindowPresenter.h>
#include <TesselApp/Strips/DocumentStrips.h>
#include <TesselApp/Timeline/Views/StripGearButton.h>
#include <TesselApp/Timeline/Views/TimelinePaneView.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPluginAPI/Registries/RecipeRegistry.h>
#include <TesselPlugins/Recipe/TimeGridRecipe.h>
#include <TesselPlugins/Registration/TesselPlugins.h>
#include <TesselPlugins/Views/TimeGridKitchenViewController.h>
#include <Windows/ScreenFit.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <type_traits>

namespace {

// This environment variable does two jobs: its presence tells a process that it is the child run,
// and its value is the folder for that run's pictures.
constexpr char childSwitch[] = "TESSEL_LAYOUT_AUDIT_OUTPUT";
/// The largest text size the Appearance pane's Larger button reaches.
constexpr int largestTextSize = 8;

QString plainTitle(QString text)
{
    // Menu paths and item titles are compared in this form, so mnemonic marks and a trailing
    // ellipsis do not matter: "Open Kitchen…" becomes "Open Kitchen". Each ampersand is dropped,
    // also one that is meant to be read.
    text.remove(u'&');
    text.remove(QStringLiteral("\u2026"));
    return text.trimmed();
}

/// A file name from a window or menu title.
QString fileName(const QString &text)
{
    QString name = plainTitle(text);
    // A run of other characters becomes a single hyphen: "Functions/Export/ExportLilyPond" gives
    // "Functions-Export-ExportLilyPond". Titles that differ only in such characters share a name.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    return name;
}

/// An Xvfb display of the given size with openbox managing it, for the child run.
class DesktopDisplay
{
public:
    // Blocks until the server has named its display and the manager has had time to start. Failure
    // is not thrown but shown by the accessors: display() stays empty without a server, and
    // managed() is false without openbox.
    DesktopDisplay(QSize size, const QString &folder)
    {
        const QString numberFile = QDir(folder).filePath(QStringLiteral("display"));
        m_server.setProgram(QStringLiteral("bash"));
        // With -displayfd the server picks a free display itself and writes its number to
        // descriptor 3, which the shell sends to the file passed as $0. The exec replaces the
        // shell, so that terminate() later reaches Xvfb and not a bash in front of it.
        m_server.setArguments({QStringLiteral("-c"),
            QStringLiteral("exec Xvfb -displayfd 3 -screen 0 %1x%2x24 -nolisten tcp 3>\"$0\"")
                .arg(size.width())
                .arg(size.height()),
            numberFile});
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return;
        (void)QTest::qWaitFor(
            [&] {
                // The shell creates the file before the server writes to it, so an empty read
                // means "not yet". The wait also ends when the server has exited, which leaves the
                // display empty.
                QFile file(numberFile);
                if (file.open(QIODevice::ReadOnly))
                    m_display = QString::fromLatin1(file.readAll().trimmed());
                return !m_display.isEmpty() || m_server.state() != QProcess::Running;
            },
            10000);
        if (m_display.isEmpty())
            return;
        // The server writes a bare number such as 99, while DISPLAY wants ":99".
        m_display.prepend(u':');
        if (TesselTest::hasProgram(QStringLiteral("openbox"))) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), m_display);
            // The manager reads and writes its settings in the scratch folder, so the
            // configuration of the person running the tests does not change how windows are
            // framed.
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder).filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(folder).filePath(QStringLiteral("cache")));
            env.insert(QStringLiteral("XDG_STATE_HOME"), QDir(folder).filePath(QStringLiteral("state")));
            m_manager.setProcessEnvironment(env);
            m_manager.setProgram(QStringLiteral("openbox"));
            m_manager.setProcessChannelMode(QProcess::MergedChannels);
            m_manager.start();
            m_manager.waitForStarted(5000);
            // The manager owns the screen once it has taken the root window's selection.
            QTest::qWait(700);
        }
    }
    ~DesktopDisplay()
    {
        // The manager goes first because it is a client of the server. Each gets five seconds to
        // end by itself before it is killed, and the last wait collects it before the QProcess
        // members are destroyed.
        for (QProcess *process : {&m_manager, &m_server})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished(2000);
            }
    }
    QString display() const { return m_display; }
    // Asks for the present state, so a manager that failed to start or has died since counts as
    // none.
    bool managed() const { return m_manager.state() == QProcess::Running; }

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
};

/// The menu items whose windows, sheets and editors are checked: one of each kind, with the function
/// sheets that have the most parameter rows.
bool opensWindow(const QString &path)
{
    // Matched against whole paths of plain titles, as menuBarActions() builds them, hence the
    // anchors at both ends and no ellipses. A new window is audited through the menu only once its
    // path is listed here.
    static const QRegularExpression windows(QStringLiteral(
        "^(Edit/Preferences|Players/Csound Patch|Players/Output Setup|View/Csound Log|View/Show Connections|"
        "Functions/Function Graph Editor|Functions/Custom Function Editor|Functions/Export/ExportLilyPond|"
        "Functions/Conversion/Coll2Seq)$"));
    return windows.match(path).hasMatch();
}

/// The document window's own sheets take its text size; windows of their own keep the base sizes.
bool followsTextSize(const QString &path)
{
    // These prefixes cover the two function sheets that opensWindow() lets through; the other
    // paths are checked at size 0 even while the document window shows larger text.
    return path.startsWith(QStringLiteral("Functions/Export/"))
        || path.startsWith(QStringLiteral("Functions/Conversion/"));
}

QString artifactsFolder()
{
    return QDir(TesselTest::servicesDirectory()).absoluteFilePath(QStringLiteral("../test-artifacts/layout-audit"));
}

} // namespace

TEST(WindowFit, EveryWindowFitsOnBothScreensAtBothTextSizes)
{
    // The child is this same program. Without the guard, a child started with a wider filter would
    // start children of its own.
    if (qEnvironmentVariableIsSet(childSwitch))
        GTEST_SKIP() << "the child run checks the windows";
    if (!TesselTest::hasProgram(QStringLiteral("Xvfb")))
        GTEST_SKIP() << "needs Xvfb";
    // A process of its own is needed for each screen, since a running QApplication cannot change
    // the display it is connected to.
    for (const QSize screen : {QSize(1280, 800), QSize(1600, 1000)}) {
        const QString label = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        SCOPED_TRACE(label.toStdString());
        TesselTest::TemporaryFolder scratch;
        DesktopDisplay desktop(screen, scratch.path());
        ASSERT_FALSE(desktop.display().isEmpty()) << "Xvfb did not start";
        const QString output = QDir(artifactsFolder()).filePath(label);
        // Old pictures are cleared first, so the picture looked for at the end must come from this
        // run.
        QDir(output).removeRecursively();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TESSEL_TEST_NEEDS_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), desktop.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Setting this variable is what turns the new process into the child run.
        env.insert(QString::fromLatin1(childSwitch), output);
        // The value is empty without a manager, and the child's managed() reads empty and unset
        // alike as "no manager".
        env.insert(QStringLiteral("TESSEL_LAYOUT_AUDIT_MANAGED"), desktop.managed() ? QStringLiteral("1") : QString());
        // With its settings, data, cache and state in the scratch folder the child starts from the
        // defaults and leaves the user's own files alone. The folder is new for each screen, so
        // the first run's text size does not carry over to the second.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), scratch.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), scratch.filePath(QStringLiteral("state")));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter selects the tests of the child fixture, which skip themselves in the parent's
        // process.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WindowFitChild.*")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // The limit is 300000 ms, five minutes for the whole audit on one screen. After a kill the
        // second wait lets the process end, so that its exit code and the rest of its output can
        // be read.
        const bool finished = child.waitForFinished(300000);
        if (!finished)
            child.kill();
        child.waitForFinished(5000);
        const QString log = QString::fromLocal8Bit(child.readAll());
        EXPECT_TRUE(finished) << "the check did not end in five minutes\n" << log.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
        // Skipped tests also end with exit code 0. The picture, saved by the first check of the
        // document window, shows that the child really got as far as auditing.
        EXPECT_TRUE(QFile::exists(QDir(output).filePath(QStringLiteral("document-window-text-0.png"))))
            << "pictures in " << output.toStdString();
    }
}

class WindowFitChild : public DocumentWindowsFixture
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but GoogleTest still calls TearDown,
        // which therefore repeats this condition.
        if (!qEnvironmentVariableIsSet(childSwitch))
            GTEST_SKIP() << "runs inside the check on its own display";
        DocumentWindowsFixture::SetUp();
        m_output = qEnvironmentVariable(childSwitch);
        QDir().mkpath(m_output);
        TesselPlugins::registerAll();
        // Held in an optional so that the preferences are made here, after the base fixture is set
        // up, and dropped at a chosen point in TearDown and not when the fixture object dies.
        m_preferences.emplace(makePreferencesServices());
        // Each call makes a new view over the shared preferences, and the caller takes it over.
        ApplicationHooks::shared().settingsContent = [] { return new SettingsView(ApplicationPreferences::shared()); };
        FunctionCatalog::installShortcutFunctions();
        // The editor's scripts live in the run's own folder, as the application's live in the user's.
        QDir().mkpath(m_folder.filePath(QStringLiteral("CustomFunctions")));
        CustomScriptLibrary::setShared(
            std::make_shared<CustomScriptLibrary>(m_folder.filePath(QStringLiteral("CustomFunctions"))));
        CustomScriptEditorWindow::installWindowContents();
        CsoundWindowContents::install();
        FunctionGraphEditorView::installWindowContents();
        ScreenFit::installForApplication();
        // The application's look: its style and the dark palette its sizes and colours are made for.
        QApplication::setStyle(new TesselProxyStyle(QStringLiteral("Fusion")));
        QApplication::setPalette(TesselDarkPalette());
    }
    void TearDown() override
    {
        if (!qEnvironmentVariableIsSet(childSwitch))
            return;
        // Windows are closed while the script library, hooks and preferences they may use are
        // still in place; the preferences themselves go last. The things undone here are shared by
        // the whole process, and what is left installed would reach the next test of the same
        // child.
        SecondaryWindows::closeAll();
        CustomScriptLibrary::setShared(nullptr);
        delete PreferencesWindowController::shared().window();
        DocumentWindowsFixture::TearDown();
        TesselFunctionRegistry::unregisterAll();
        ApplicationHooks::shared() = ApplicationHooks();
        ShortcutFunctions::install({});
        m_preferences.reset();
    }

    // The screen without the areas reserved by panels or docks, in global coordinates; frames are
    // measured against it.
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    /// Waits for the window manager to frame the window and the fitting to settle, then checks it: its
    /// kit texts at the role sizes of `textSize`.
    void check(QWidget &window, const QString &name, int textSize)
    {
        // Windows that hand over to another (a sheet's placeholder) may go while they settle.
        const QPointer<QWidget> alive(&window);
        // A window that has gone also ends the wait successfully. Otherwise a placeholder that
        // hands over to its sheet would run into the timeout and be reported as a failure.
        EXPECT_TRUE(QTest::qWaitFor([alive] {
            return !alive || (alive->windowHandle() != nullptr && alive->windowHandle()->isExposed());
        })) << name.toStdString();
        // A manager frames and moves a window from another process, with no single event that
        // marks the end, so the managed run waits a fixed 1.3 s. Without a manager 150 ms are left
        // for the layout alone.
        QTest::qWait(managed() ? 1300 : 150);
        if (!alive)
            return;
        // Faults are gathered and not asserted here, so one run lists the misfits of many windows
        // together; each test checks that the list is empty at its end.
        const QList<LayoutAudit::Fault> faults = LayoutAudit::audit(window, available(), textSize);
        m_faults.append(faults);
        EXPECT_TRUE(LayoutAudit::savePicture(window, m_output, name)) << name.toStdString();
        // Added after the audit, so the list printed at the end names windows that were really
        // examined and leaves out those that vanished while settling.
        m_checked.append(name);
    }

    static bool managed() { return !qEnvironmentVariable("TESSEL_LAYOUT_AUDIT_MANAGED").isEmpty(); }

    void setTextSize(int size)
    {
        ApplicationPreferences::shared().setUiFontSizeAdjustment(size);
        // Gives the open windows time to take the new size before the next check measures them.
        QTest::qWait(100);
    }

    /// Every action of the menu bar, by its path of plain titles ("Window/Csound Patch").
    static QList<std::pair<QString, QAction *>> actions(QMenu &menu, const QString &path)
    {
        // Walks down the submenus and returns their leaves. An item that opens a submenu is not
        // listed itself but lends its title to the paths below it, as "Export" does in
        // "Functions/Export/ExportLilyPond".
        QList<std::pair<QString, QAction *>> found;
        for (QAction *action : menu.actions()) {
            if (action->isSeparator())
                continue;
            const QString here = path + u'/' + plainTitle(action->text());
            if (action->menu() != nullptr)
                found.append(actions(*action->menu(), here));
            else
                found.append({here, action});
        }
        return found;
    }

    QList<std::pair<QString, QAction *>> menuBarActions(DocumentWindow &window)
    {
        QList<std::pair<QString, QAction *>> found;
        // An entry of the bar without a menu has nothing to walk and is left out.
        for (QAction *top : window.menuBar()->actions())
            if (top->menu() != nullptr)
                found.append(actions(*top->menu(), plainTitle(top->text())));
        return found;
    }

    /// Opens each menu of the bar and each submenu in it, as a person does, and checks them.
    void checkMenus(DocumentWindow &window, const QString &suffix)
    {
        for (QAction *top : window.menuBar()->actions()) {
            QMenu *menu = top->menu();
            if (menu == nullptr)
                continue;
            // Making the entry active pops its menu up. One that does not show within two seconds
            // is passed over without a failure, so a menu that stays closed does not stop the
            // others from being checked.
            window.menuBar()->setActiveAction(top);
            if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000))
                continue;
            checkMenu(*menu, QStringLiteral("menu-") + fileName(top->text()), suffix, 0);
            menu->close();
            // Lets the closed menu disappear before the next entry is activated.
            QTest::qWait(30);
        }
    }

    // Audits one open menu and then, by calling itself, each submenu that can be opened from it.
    // The caller opens the menu and closes it again, so at each level a parent stays open while
    // its children are measured.
    void checkMenu(QMenu &menu, const QString &name, const QString &suffix, int depth)
    {
        QTest::qWait(60);
        m_faults.append(LayoutAudit::audit(menu, available()));
        // A picture is saved for the outermost menu only; submenus are audited without one.
        if (depth == 0)
            LayoutAudit::savePicture(menu, m_output, name + suffix);
        for (QAction *action : menu.actions()) {
            QMenu *submenu = action->menu();
            // A disabled or hidden row cannot bring up its submenu, so it is left out before the
            // wait below.
            if (submenu == nullptr || !action->isEnabled() || !action->isVisible())
                continue;
            menu.setActiveAction(action);
            if (!QTest::qWaitFor([submenu] { return submenu->isVisible(); }, 1000))
                continue;
            QTest::qWait(60);
            // The row is converted to global coordinates because a submenu is a window of its own
            // and its geometry() is given in those.
            const QRect row(
                menu.mapToGlobal(menu.actionGeometry(action).topLeft()), menu.actionGeometry(action).size());
            // The style lets a submenu's frame lie a few pixels over its parent's edge.
            const QRect covered = submenu->geometry().intersected(row);
            // Up to 6 px of overlap pass. A submenu starting 4 px inside the row gives 4 and is
            // accepted; one pushed back by the screen edge over 40 px of the row is recorded.
            // Without overlap the intersection is empty and its width 0.
            if (covered.width() > 6)
                m_faults.append({menu.title(), plainTitle(action->text()), plainTitle(action->text()),
                    QStringLiteral("its submenu covers %1 px of the row that opened it").arg(covered.width())});
            checkMenu(*submenu, name + u'-' + fileName(action->text()), suffix, depth + 1);
            // The submenu is closed and the highlight cleared, so the next row starts from the
            // same state as the first.
            submenu->close();
            menu.setActiveAction(nullptr);
        }
    }

    /// The popup a real click at `at` in the window brings up, checked (a menu with its submenus) and closed.
    void checkPopup(DocumentWindow &window, QPoint at, Qt::MouseButton button, const QString &name, bool twice = false)
    {
        // The click goes to the native window at a position and not to a widget, so Qt finds the
        // receiver as it does for a real mouse. `at` must therefore be in the window's
        // coordinates, and a control that is covered or scrolled away would not receive it.
        if (twice)
            QTest::mouseDClick(window.windowHandle(), button, Qt::NoModifier, at);
        else
            QTest::mouseClick(window.windowHandle(), button, Qt::NoModifier, at);
        // Guarded, because the popup may delete itself while its controls are tried below.
        QPointer<QWidget> popup;
        if (!QTest::qWaitFor(
                [&popup] {
                    popup = QApplication::activePopupWidget();
                    return popup && popup->isVisible();
                },
                2000)) {
            ADD_FAILURE() << name.toStdString() << " opened no popup";
            return;
        }
        // A menu is checked with its submenus, while another popup is audited, pictured and then
        // tried out control by control. The suffix passed on is empty because `name` already
        // contains it.
        if (auto *menu = qobject_cast<QMenu *>(popup.data())) {
            checkMenu(*menu, name, QString(), 0);
        } else {
            QTest::qWait(100);
            m_faults.append(LayoutAudit::audit(*popup, available()));
            LayoutAudit::savePicture(*popup, m_output, name);
            useControls(*popup, name);
        }
        m_checked.append(name);
        if (popup)
            popup->close();
        QTest::qWait(50);
    }

    /// The popup checked again after each of its wells and toggles is clicked, as a person tries them:
    /// what a control brings up inside it (a colour picker under a well) must still fit on the screen.
    /// Buttons that act (add, close, take away) are left alone; a window a control opens is closed again.
    void useControls(QWidget &popup, const QString &name)
    {
        // Matches whole titles for the plain words, and titles that merely begin with Delete,
        // Remove, Clear or Reset.
        static const QRegularExpression leaves(
            QStringLiteral("^(Done|Cancel|OK|Close|Delete.*|Remove.*|Clear.*|Reset.*)$"));
        // Chosen before the first click: buttons that are checkable or show no text, less the
        // acting ones. The list holds guarded pointers, because a click may make the popup rebuild
        // its contents and delete buttons still waiting for their turn.
        QList<QPointer<QPushButton>> buttons;
        for (QPushButton *button : popup.findChildren<QPushButton *>())
            if ((button->isCheckable() || button->text().isEmpty()) && !leaves.match(plainTitle(button->text())).hasMatch())
                buttons.append(button);
        const QPointer<QWidget> alive(&popup);
        int used = 0;
        for (const QPointer<QPushButton> &button : std::as_const(buttons)) {
            if (!alive || !alive->isVisible())
                return;
            if (!button || !button->isVisible() || !button->isEnabled())
                continue;
            // The visible windows before the click; a window that is visible later and not in this
            // list came from the click.
            QList<QWidget *> shown;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->isVisible())
                    shown.append(widget);
            // A button that opens a dialog of its own runs it here: the dialog is closed from inside.
            QTimer closer;
            // A dialog run with exec() keeps mouseClick() from returning, so nothing written after
            // the click could close it. The timer fires inside the dialog's own event loop and
            // rejects the active modal dialog, if it is new. It repeats, so a second dialog after
            // the first is closed as well.
            QObject::connect(&closer, &QTimer::timeout, &closer, [&shown] {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (widget->isVisible() && !shown.contains(widget) && qobject_cast<QDialog *>(widget) != nullptr
                        && widget == QApplication::activeModalWidget())
                        qobject_cast<QDialog *>(widget)->reject();
            });
            closer.start(200);
            QTest::mouseClick(button.data(), Qt::LeftButton);
            // Stopped as soon as the click returns, so the timer does not touch windows during the
            // checks that follow.
            closer.stop();
            QTest::qWait(200);
            // Closes what the click opened elsewhere, but keeps menus and widgets belonging to the
            // popup: a picker shown under a well is part of what has to fit.
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && !shown.contains(widget) && widget != alive
                    && qobject_cast<QMenu *>(widget) == nullptr && !(alive && alive->isAncestorOf(widget)))
                    widget->close();
            // The click, or closing its window, may have dismissed the popup; there is then
            // nothing left to audit.
            if (!alive || !alive->isVisible())
                return;
            // The counter rises only after clicks that left the popup open, so the pictures are
            // numbered without gaps: "-after-1", "-after-2".
            const QString after = name + QStringLiteral("-after-") + QString::number(++used);
            m_faults.append(LayoutAudit::audit(*alive, available()));
            LayoutAudit::savePicture(*alive, m_output, after);
            m_checked.append(after);
        }
    }

    /// Each top-level pool row's menu, opened with the right button as a person does, and the toolbar's
    /// Add popover; with `everyStrip`, each strip's popovers and small menus, scrolled into view.
    void checkPopups(DocumentWindow &window, const QString &suffix, bool everyStrip = false)
    {
        PoolListView *list = window.poolColumn().treeView().listView();
        // Rows are counted under the model's root, so children of an opened pool row are not
        // visited. A missing list ends the loop at once.
        for (int i = 0; list != nullptr && i < list->model()->rowCount(); ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            list->scrollTo(index);
            QTest::qWait(30);
            const QRect row = list->visualRect(index);
            // A row that is still out of view after scrolling cannot be clicked and is passed
            // over.
            if (row.isEmpty() || !list->viewport()->rect().contains(row.center()))
                continue;
            // 20 px in from the row's left edge at half its height, converted from the viewport to
            // the window, which is where checkPopup() clicks.
            const QPoint at = list->viewport()->mapTo(&window, QPoint(row.left() + 20, row.center().y()));
            checkPopup(
                window, at, Qt::RightButton, QStringLiteral("pool-row-") + fileName(index.data().toString()) + suffix);
            // Makes the document window active again after the popup, ready for the next click.
            window.activateWindow();
        }
        // The first strip's settings and snap popovers, or each strip's.
        if (everyStrip)
            checkStrips(window, suffix);
        // The argument is a null pointer that only carries a type: decltype turns a
        // StripGearButton pointer into the class to search for. The answer is the first visible
        // button of that class, or null.
        const auto firstShown = [&window](auto *none) -> QWidget * {
            for (auto *button : window.findChildren<std::remove_pointer_t<decltype(none)> *>())
                if (button->isVisible())
                    return button;
            return nullptr;
        };
        // With `everyStrip` the gears and snap buttons have been handled by checkStrips(), so the
        // single samples are left out.
        QWidget *gear = everyStrip ? nullptr : firstShown(static_cast<StripGearButton *>(nullptr));
        if (gear != nullptr)
            checkPopup(window, gear->mapTo(&window, gear->rect().center()), Qt::LeftButton,
                QStringLiteral("strip-settings") + suffix);
        QWidget *snap = everyStrip ? nullptr : firstShown(static_cast<SnapButton *>(nullptr));
        if (snap != nullptr)
            checkPopup(window, snap->mapTo(&window, snap->rect().center()), Qt::LeftButton,
                QStringLiteral("strip-snap") + suffix);
        // The small menus in view: the strip header's, the layer's and the transport bar's.
        int small = 0;
        // Menus inside a strip are left out when checkStrips() has taken them already; those of
        // the transport bar belong to no strip and are checked either way. The number follows the
        // order in which findChildren() returns them.
        for (TesselSmallMenu *menu : window.findChildren<TesselSmallMenu *>())
            if (menu->isVisible() && menu->isEnabled() && !(everyStrip && stripOf(*menu) != nullptr))
                checkPopup(window, menu->mapTo(&window, menu->rect().center()), Qt::LeftButton,
                    QStringLiteral("small-menu-") + QString::number(++small) + suffix);
        // The toolbar's own button: the pool pane keeps another, hidden while the toolbar shows.
        for (PoolCreateButton *add : window.findChildren<PoolCreateButton *>())
            if (add->button()->isVisible()) {
                checkPopup(window, add->button()->mapTo(&window, add->button()->rect().center()), Qt::LeftButton,
                    QStringLiteral("toolbar-Add") + suffix);
                // One visible Add button is enough; the loop only has to get past hidden ones.
                break;
            }
    }

    static StripView *stripOf(QWidget &widget)
    {
        // The search begins with the widget itself, so a strip is its own answer. Null means that
        // the widget lies outside the strips.
        for (QWidget *up = &widget; up != nullptr; up = up->parentWidget())
            if (auto *strip = qobject_cast<StripView *>(up))
                return strip;
        return nullptr;
    }

    /// Each strip in turn scrolled into view: its options and player settings popovers, its small menus
    /// (the player kind, each layer's kind) and, on a spectrogram layer, the colour popover its
    /// double-click opens.
    void checkStrips(DocumentWindow &window, const QString &suffix)
    {
        TimelinePaneView &timeline = window.timeline();
        for (StripView *strip : timeline.stripViews()) {
            // Clicks go to positions in the window, so a strip must be scrolled into view first,
            // and the pause lets the scrolling take effect before positions are read.
            timeline.stripsScroll()->ensureWidgetVisible(strip, 0, 0);
            QTest::qWait(100);
            // The object name goes into the name of each check, which keeps the pictures of one
            // strip apart from those of another.
            const QString name = strip->objectName();
            const auto open = [&](QWidget &control, const QString &what, bool twice = false) {
                // A short strip's layers scroll, as a person scrolls them to reach a control.
                if (strip->layerList()->isAncestorOf(&control))
                    strip->layerList()->ensureWidgetVisible(&control, 0, 0);
                // The position is worked out after the scrolling above, as that may have moved the
                // control. Hidden and disabled controls are skipped without a failure.
                if (control.isVisible() && control.isEnabled())
                    checkPopup(window, control.mapTo(&window, control.rect().center()), Qt::LeftButton,
                        name + u'-' + what + suffix, twice);
            };
            for (StripGearButton *gear : strip->findChildren<StripGearButton *>())
                open(*gear, QStringLiteral("options"));
            for (StripPlaybackRow *row : strip->findChildren<StripPlaybackRow *>())
                open(*row->settingsButton(), QStringLiteral("settings"));
            int small = 0;
            for (TesselSmallMenu *menu : strip->findChildren<TesselSmallMenu *>())
                open(*menu, QStringLiteral("menu-") + QString::number(++small));
            for (SnapButton *snap : strip->findChildren<SnapButton *>())
                open(*snap, QStringLiteral("snap"));
            // The spectrogram is no QObject class of its own: a cast finds it.
            for (QWidget *child : strip->findChildren<QWidget *>())
                if (auto *spectrogram = dynamic_cast<FFTContainerView *>(child))
                    open(*spectrogram, QStringLiteral("colours"), true);
        }
    }

    /// The windows and sheets the pool rows' menus open, one of each kind, each chosen with a click in
    /// the row's menu; the sheets take the document window's text size.
    void checkRowWindows(DocumentWindow &window, const QString &suffix, int textSize)
    {
        struct Item
        {
            const char *row;
            const char *item;
            bool sheet;
        };
        // A sheet is checked at the text size of the document window, the others at 0. The titles
        // are compared after plainTitle(), so the ellipses written here do not matter.
        static const Item items[] = {{"POT", "Open Kitchen…", false}, {"tone.wav", "Preview", false},
            {"tone.wav", "Create Envelope", true}, {"tone.wav", "Create FFT", true},
            {"notes.txt", "Open in Text Editor…", false}, {"clip.mp4", "Preview", false}};
        PoolListView *list = window.poolColumn().treeView().listView();
        for (const Item &item : items) {
            const QString row = QString::fromUtf8(item.row);
            const QString title = plainTitle(QString::fromUtf8(item.item));
            const QString name = QStringLiteral("pool-") + fileName(row) + u'-' + fileName(title) + suffix;
            // Searches the top-level rows from the first one on for an exact title and stops at
            // one hit.
            const QModelIndexList found
                = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, row, 1, Qt::MatchExactly);
            // A row may be absent because the program that makes its file is not installed, as
            // with sox for tone.wav, so this is no failure. A row that is present but lacks the
            // menu item is one, further down.
            if (found.isEmpty())
                continue;
            list->scrollTo(found.first());
            QTest::qWait(30);
            const QRect place = list->visualRect(found.first());
            QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier,
                list->viewport()->mapTo(&window, QPoint(place.left() + 20, place.center().y())));
            QPointer<QMenu> menu;
            (void)QTest::qWaitFor(
                [&menu] {
                    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                    return menu && menu->isVisible();
                },
                2000);
            // When no menu came up the loop below runs over an empty list, and the missing menu is
            // reported in the same way as a missing item.
            QAction *chosen = nullptr;
            for (QAction *action : menu ? menu->actions() : QList<QAction *>())
                if (plainTitle(action->text()) == title)
                    chosen = action;
            if (chosen == nullptr) {
                ADD_FAILURE() << name.toStdString() << ": the row's menu has no such item";
                if (menu)
                    menu->close();
                continue;
            }
            // The position is in the menu's own coordinates and the click goes to the menu's own
            // window, as a popup is not part of the document window.
            const QPoint at = menu->actionGeometry(chosen).center();
            checkOpened(
                [&] { QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, at); }, name,
                item.sheet ? textSize : 0);
            window.activateWindow();
            QTest::qWait(50);
        }
    }

    /// The window that triggering the action brings up, checked and closed.
    void checkOpened(QAction &action, const QString &name, int textSize)
    {
        // Triggers the action directly, without opening its menu; the finding, checking and
        // closing are shared with the row menus.
        checkOpened([&action] { action.trigger(); }, name, textSize);
    }

    void checkOpened(const std::function<void()> &press, const QString &name, int textSize)
    {
        // The new window is found by comparison: it is visible after the press, was not before,
        // and is no menu. A window that was already open when `press` runs is therefore not
        // recognised and ends in the failure below.
        QList<QWidget *> shown;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                shown.append(widget);
        press();
        QWidget *opened = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (widget->isVisible() && !shown.contains(widget) && qobject_cast<QMenu *>(widget) == nullptr)
                        opened = widget;
                return opened != nullptr;
            },
            4000);
        if (opened == nullptr) {
            ADD_FAILURE() << name.toStdString() << " opened no window";
            return;
        }
        const QPointer<QWidget> alive(opened);
        check(*opened, name, textSize);
        // The window may have closed itself during the check, and `opened` must not be used after
        // that.
        if (!alive)
            return;
        // The editor's form as it is with a script in it, whose source sets its width.
        if (auto *editor = opened->findChild<CustomScriptEditorWindow *>()) {
            // With no script selected the form would stay empty, so one is created. The window is
            // then checked a second time under a name ending in "-script".
            if (!editor->selectedID())
                editor->newScript();
            EXPECT_TRUE(QTest::qWaitFor([editor] { return editor->selectedID().has_value(); }))
                << name.toStdString() << ": no script selected";
            check(*opened, name + QStringLiteral("-script"), textSize);
            if (!alive)
                return;
        }
        if (auto *view = opened->findChild<SettingsView *>()) {
            // Each settings page is laid out only for itself, so the sidebar is stepped through
            // and the window checked once per page, with the page's title in the name.
            for (int row = 0; row < view->sidebar()->count(); ++row) {
                view->sidebar()->setCurrentRow(row);
                QTest::qWait(150);
                check(*opened, name + QStringLiteral("-") + fileName(view->sidebar()->item(row)->text()), textSize);
            }
        }
        // A dialog is rejected, as with Cancel, so the function behind a sheet is not carried out
        // on the document that later checks still use.
        if (auto *dialog = qobject_cast<QDialog *>(opened))
            dialog->reject();
        else
            opened->close();
        QTest::qWait(50);
    }

    /// A small FFT (a rising line) added to the document: the inspector showing it, then its spectral editor.
    void checkSpectralEditor(DocumentWindow &window)
    {
        TesselDocument &document = window.record()->document();
        // Lives on the stack of this method while the shared code holds its address, so it is
        // taken back before the method returns.
        FFTEditorWindowPresenter presenter;
        DocumentSpectral::setPresenter(&presenter);
        // Answers the question about unsaved changes by itself, as no one is there to press a
        // button when the editor is closed.
        FFTEditorWindowController::setCloseQuestion([](QWidget *, const QString &, const QString &) {
            return FFTEditorWindowController::CloseChoice::Discard;
        });
        constexpr std::int64_t frames = 200;
        // 2048 / 2 + 1 = 1025, the number of bins from a real transform of the fftSize set below.
        constexpr std::int64_t bins = 1025;
        // The values lie frame after frame, 1025 to a frame, over a faint background of 0.01. The
        // loud bin climbs with time: frame 0 has it at bin 1, frame 100 at 1 + 3000 / 200 = 16,
        // and frame 199 at 30.
        std::vector<float> plane(static_cast<std::size_t>(frames * bins), 0.01f);
        for (std::int64_t frame = 0; frame < frames; ++frame)
            plane[static_cast<std::size_t>(frame * bins + 1 + frame * 30 / frames)] = 1.0f;
        auto fft = TesselObject::make<FFT>();
        fft->setMagnitudeData(TCByteBlock::copy(plane.data(), plane.size() * sizeof(float)));
        // The phases are zero and as many as the magnitudes: 205000 floats, or 820000 bytes.
        fft->setPhaseData(TCByteBlock::fromByteArray(QByteArray(qsizetype(plane.size() * sizeof(float)), '\0')));
        fft->setBinCount(int(bins));
        fft->setSampleRate(48000);
        fft->dictionary().insert(TCKey("fftSize"), TCValue(qint64(2048)));
        fft->dictionary().insert(TCKey("hopSize"), TCValue(qint64(512)));
        // A key nearly as wide as the narrowest inspector's row: its value must still show.
        fft->dictionary().insert(TCKey("overlapRatio"), TCValue(qint64(2048)));
        fft->setValueForKey(TCValue(QStringLiteral("Chirp")), TCKey("name"));
        document.model().objects().push_back(fft);
        // The index is rebuilt after the direct push and before the object is selected by its ID.
        document.resetObjectIndex();
        document.pool().setSelectedTreeNodeIDs({fft->uuid()});
        // Waits for a row that belongs to the FFT; without this the check could measure the
        // inspector's previous contents.
        EXPECT_TRUE(TesselTest::waitUntil([&] {
            const InspectorRowView *row = window.inspectorColumn().inspectorView().rowView(QStringLiteral("fftSize"));
            return row != nullptr && row->isVisible();
        })) << "the inspector does not show the FFT";
        // The inspector as narrow as its divider lets it go.
        QSplitter &detail = window.contentView().detail();
        QList<int> sizes = detail.sizes();
        sizes.last() = 0;
        detail.setSizes(sizes);
        QTest::qWait(150);
        // The caller runs this after its loop over the text sizes, so the window still has the
        // largest one.
        check(window, QStringLiteral("document-window-fft"), largestTextSize);
        DocumentSpectral::of(document).editFFT(fft->uuid());
        const auto editor = FFTEditorWindowController::openEditor();
        FFTEditorWindowController *controller = editor ? FFTEditorWindowController::controller(editor->first) : nullptr;
        if (controller == nullptr || controller->window() == nullptr) {
            ADD_FAILURE() << "the spectral editor did not open";
        } else {
            check(*controller->window(), QStringLiteral("spectral-editor"), 0);
            controller->window()->close();
        }
        // Deferred deletions normally wait for the event loop. They are carried out here so that
        // they happen while the presenter is still alive and installed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DocumentSpectral::setPresenter(nullptr);
    }

    QString m_output;
    std::optional<ApplicationPreferences> m_preferences;
    QList<LayoutAudit::Fault> m_faults;
    QStringList m_checked;
};

TEST_F(WindowFitChild, TheDocumentWindowItsMenusAndTheWindowsTheyOpen)
{
    // The document is opened from a copy in the test's own folder, so the shared fixture stays as
    // it is.
    const QString document = m_folder.filePath(QStringLiteral("Nocturne.tessel"));
    ASSERT_TRUE(QFile::copy(TesselTest::fixturePath(QStringLiteral("Documents/Nocturne.tessel")), document));
    one->open(document);
    DocumentWindow *window = shownWindow();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));

    // Menus fill themselves as they open and may make their items anew: items are found by path
    // each time, never kept.
    const auto find = [this, window](const QString &path) -> QAction * {
        for (const auto &[here, action] : menuBarActions(*window))
            if (here == path)
                return action;
        return nullptr;
    };
    // Content for the window to show: a strip, through its menu item.
    if (QAction *addStrip = find(QStringLiteral("View/Add Strip")); addStrip != nullptr)
        addStrip->trigger();

    // The sizes share one window, first at 0 and then enlarged, so the second round also covers a
    // window that grows its text while open.
    for (const int size : {0, largestTextSize}) {
        setTextSize(size);
        const QString suffix = QStringLiteral("-text-") + QString::number(size);
        check(*window, QStringLiteral("document-window") + suffix, size);
        checkMenus(*window, suffix);
        checkPopups(*window, suffix);
        window->activateWindow();
        // Only the paths are kept for the loop further down, which looks each action up again
        // because the pointers may not last.
        QStringList paths;
        QFile list(QDir(m_output).filePath(QStringLiteral("menu-items.txt")));
        // The listing of the menu items is written in the first round only; for the larger size
        // the file is not even opened.
        const bool listing = size == 0 && list.open(QIODevice::WriteOnly);
        for (const auto &[path, action] : menuBarActions(*window)) {
            paths.append(path);
            if (listing)
                list.write((path + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)")) + u'\n').toUtf8());
        }
        list.close();
        // The Csound windows that the patch window's buttons open.
        for (const char *identifier : {"csoundPFieldMatrix", "csoundInstrumentMatrix"}) {
            QWidget *opened = SecondaryWindows::open(QString::fromLatin1(identifier));
            if (opened == nullptr) {
                ADD_FAILURE() << identifier << " did not open";
                continue;
            }
            check(*opened, QString::fromLatin1(identifier) + suffix, 0);
            opened->close();
            QTest::qWait(50);
        }
        for (const QString &path : std::as_const(paths)) {
            // Paths outside the chosen set and items that are disabled at this moment are passed
            // over without a failure.
            QAction *action = opensWindow(path) ? find(path) : nullptr;
            if (action == nullptr || !action->isEnabled())
                continue;
            checkOpened(*action, fileName(path) + suffix, followsTextSize(path) ? size : 0);
            window->activateWindow();
            QTest::qWait(50);
        }
    }
    // Comes last because it adds an object to the document and narrows the inspector, which would
    // change the pictures taken in the loop.
    checkSpectralEditor(*window);
    EXPECT_TRUE(m_faults.isEmpty()) << m_faults.size() << " texts or frames do not fit:\n"
                                    << LayoutAudit::describe(m_faults).toStdString();
    std::cout << "checked: " << m_checked.join(QStringLiteral(", ")).toStdString() << std::endl;
}

/// The files the menu walk adds to its document, one of each kind the pool rows show, made in `folder`
/// by the peers that are installed.
QStringList walkFiles(const QString &folder)
{
    const QDir here(folder);
    QStringList files;
    const auto written = [&](const QString &name, const QByteArray &bytes) {
        QFile file(here.filePath(name));
        // A file counts only when it was written in full, so the returned list names files that
        // can be imported.
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            files.append(file.fileName());
    };
    const auto made = [&](const QString &name, const QString &program, QStringList arguments,
                          const QStringList &after = {}) {
        // The output path goes between the two argument lists. For sox this gives "-n -r 44100 -c
        // 1 -t wav <path> synth 0.5 sine 440", with the effect after the file, while ffmpeg takes
        // the path last. Without the program, or when it fails, the file is left out of the list.
        arguments << here.filePath(name) << after;
        if (TesselTest::hasProgram(program) && TesselTest::runProgram(program, arguments).succeeded())
            files.append(here.filePath(name));
    };
    made(QStringLiteral("tone.wav"), QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("1"),
            QStringLiteral("-t"), QStringLiteral("wav")},
        {QStringLiteral("synth"), QStringLiteral("0.5"), QStringLiteral("sine"), QStringLiteral("440")});
    // One note on a single track.
    written(QStringLiteral("tune.mid"),
        QByteArray::fromHex("4d546864000000060000000100604d54726b0000000c00903c40608"
                            "03c4000ff2f00"));
    written(QStringLiteral("notes.txt"), "words\n");
    made(QStringLiteral("clip.mp4"), QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=10"),
            QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
    written(QStringLiteral("values.csv"), "1,2,3\n");
    return files;
}

TEST_F(WindowFitChild, TheMenuWalksDocumentItsStripsAndPoolRows)
{
    const QString document = m_folder.filePath(QStringLiteral("menus.tessel"));
    ASSERT_TRUE(FixtureDocuments::write(QStringLiteral("menus"), document));
    one->open(document);
    DocumentWindow *window = shownWindow();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    TesselDocument &model = window->record()->document();
    // The text files' editor window and the recipes' kitchens, as the application installs them.
    CodeEditorWindowPresenter codeEditor;
    CodeEditorPresenter::install(&codeEditor);
    TesselPlugins::registerAllRecipes();
    TimeGridKitchenViewController::install();
    const QStringList files = walkFiles(m_folder.path());
    // The list holds only files that were really made, so its size is the right expectation on a
    // machine without sox or ffmpeg.
    EXPECT_EQ(model.pool().importDroppedFiles(files).size(), files.size());
    // A video asks whether to make its preview cache: the question is checked, then put off.
    if (std::any_of(files.begin(), files.end(), [](const QString &f) { return f.endsWith(QStringLiteral(".mp4")); })) {
        QMessageBox *question = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                question = window->findChild<QMessageBox *>(QStringLiteral("previewCacheQuestion"));
                return question != nullptr && question->isVisible();
            },
            20000))
            << "the preview cache question";
        if (question != nullptr) {
            check(*question, QStringLiteral("menus-preview-cache-question"), 0);
            for (QAbstractButton *button : question->buttons())
                if (button->text() == u"Not Now")
                    button->click();
            // Waits until the box is deleted and not merely hidden, as findChild() would still
            // return a hidden one. The clicks that follow must not meet an open question.
            EXPECT_TRUE(QTest::qWaitFor([window] {
                return window->findChild<QMessageBox *>(QStringLiteral("previewCacheQuestion")) == nullptr;
            }));
        }
    }
    // The spectrum on a layer of the bottom strip, whose colour popover has no room below.
    const QString bottom = model.strips().strips().last().id;
    EXPECT_TRUE(model.strips().loadIntoNewLayer(QStringLiteral("SPECTRUM"), bottom, QStringLiteral("FFT(log)")));
    QTest::qWait(200);

    for (const int size : {0, largestTextSize}) {
        setTextSize(size);
        const QString suffix = QStringLiteral("-text-") + QString::number(size);
        check(*window, QStringLiteral("menus-document-window") + suffix, size);
        checkMenus(*window, QStringLiteral("-menus") + suffix);
        // Here each strip has its popovers opened, not just the first, because the strips of this
        // document differ in what they show.
        checkPopups(*window, QStringLiteral("-menus") + suffix, true);
        window->activateWindow();
        checkRowWindows(*window, suffix, size);
    }
    // The presenter is a local object, so its registration ends before it does. The recipes and
    // their kitchen were installed by this test alone, and TearDown does not remove them.
    CodeEditorPresenter::install(nullptr);
    TimeGridRecipe::setKitchenFactory({});
    RecipeRegistry::unregisterAll();
    EXPECT_TRUE(m_faults.isEmpty()) << m_faults.size() << " texts or frames do not fit:\n"
                                    << LayoutAudit::describe(m_faults).toStdString();
    std::cout << "checked: " << m_checked.join(QStringLiteral(", ")).toStdString() << std::endl;
}

TEST_F(WindowFitChild, TheLoadProgressPanelIsTitledOnlyWithNoWindowManagerButtons)
{
    // The frame is measured from what a window manager does, so without one there would be nothing
    // to test.
    if (!managed() || !TesselTest::hasProgram(QStringLiteral("xprop")))
        GTEST_SKIP() << "needs openbox and xprop";
    QWidget *panel = LoadProgressWindowController::shared().window();
    // Beginning a task is what shows the panel, and the ID it returns is needed to finish that
    // same task below.
    const QUuid task
        = DocumentLoadProgress::shared().begin(QStringLiteral("Nocturne.tessel"), QStringLiteral("Reading caches"));
    ASSERT_TRUE(QTest::qWaitFor([panel] { return panel->isVisible(); }, 3000));
    check(*panel, QStringLiteral("load-progress"), 0);
    // The property holds the widths that the manager adds at the left, right, top and bottom. Four
    // zeros mean that it drew no frame, and a property that was never set is accepted as the same.
    const TesselTest::ProgramResult frame = TesselTest::runProgram(QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(panel->winId()), QStringLiteral("_NET_FRAME_EXTENTS")});
    // The window manager's frame is where its buttons live; the panel's own strip carries the title.
    EXPECT_TRUE(frame.standardOutput.contains("= 0, 0, 0, 0") || frame.standardOutput.contains("not found"))
        << frame.describe();
    EXPECT_EQ(panel->findChild<QWidget *>(QStringLiteral("panelTitleBar"))->isVisible(), true);
    DocumentLoadProgress::shared().finish(task);
    // With its only task finished the panel must hide by itself; the test does not close it.
    EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->isVisible(); }, 3000));
    EXPECT_TRUE(m_faults.isEmpty()) << LayoutAudit::describe(m_faults).toStdString();
}
