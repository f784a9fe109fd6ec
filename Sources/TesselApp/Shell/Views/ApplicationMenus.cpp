/*
 * Builds the Edit, View and Help menus of one window and keeps the Undo and Redo items in step
 * with its undo manager. The constructor makes Edit and View, and `addHelpMenu` adds Help in a
 * later call. Signals of the undo manager lead to `updateUndoItems`, which sets titles and enabled
 * states. The Help items lead to a secondary window, to the shared hooks, or to `openUserManual`,
 * which hands the file to another program and shows an alert when that fails.
 */
#include "TesselApp/Shell/Views/ApplicationMenus.h"

#include "TesselApp/Shell/Views/ApplicationHooks.h"
#include "TesselApp/Shell/Views/PreferencesWindowController.h"
#include "TesselApp/Shell/Views/SecondaryWindows.h"

#include <TesselCore/TCUndoManager.h>

#include <Menus/MenuMnemonics.h>

#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>

// The menu bar is the parent and deletes this object with itself. The undo manager is only
// referred to, so it must outlive the menus.
ApplicationMenus::ApplicationMenus(QMenuBar &menuBar, TCUndoManager &undoManager)
    : QObject(&menuBar)
    , m_menuBar(menuBar)
    , m_undoManager(undoManager)
{
    m_edit = menuBar.addMenu(QStringLiteral("&Edit"));
    m_edit->setObjectName(QStringLiteral("editMenu"));
    m_undo = m_edit->addAction(QStringLiteral("&Undo"));
    m_undo->setObjectName(QStringLiteral("undoAction"));
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = m_edit->addAction(QStringLiteral("&Redo"));
    m_redo->setObjectName(QStringLiteral("redoAction"));
    m_redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // The pool commands come in here, after a separator.
    m_edit->addSeparator();
    m_preferences = m_edit->addAction(QStringLiteral("Pr&eferences\u2026"));
    m_preferences->setObjectName(QStringLiteral("preferencesAction"));
    m_preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Without this, Qt may pick a role from the item's text and move it to an application menu on
    // platforms that have one.
    m_preferences->setMenuRole(QAction::NoRole);
    connect(m_undo, &QAction::triggered, this, [this] {
        // Asked again here, since the item's enabled state follows the manager's signals and can
        // lag behind it.
        if (m_undoManager.canUndo())
            m_undoManager.undo();
    });
    connect(m_redo, &QAction::triggered, this, [this] {
        if (m_undoManager.canRedo())
            m_undoManager.redo();
    });
    connect(m_preferences, &QAction::triggered, this, [] { PreferencesWindowController::shared().show(); });
    // A step is often named after its group closed, and the step an undo or redo collects once it
    // has run: the titles follow a turn later too.
    const auto later = [this] {
        updateUndoItems();
        // With `this` as the context, the delayed call is dropped if the menus are gone by then.
        QTimer::singleShot(0, this, &ApplicationMenus::updateUndoItems);
    };
    connect(&m_undoManager, &TCUndoManager::changeCountChanged, this, later);
    connect(&m_undoManager, &TCUndoManager::didCloseUndoGroup, this, later);
    connect(&m_undoManager, &TCUndoManager::didUndoChange, this, later);
    connect(&m_undoManager, &TCUndoManager::didRedoChange, this, later);
    // Refreshing on opening covers a change that none of the four signals reported.
    connect(m_edit, &QMenu::aboutToShow, this, &ApplicationMenus::updateUndoItems);
    updateUndoItems();

    m_view = menuBar.addMenu(QStringLiteral("&View"));
    m_view->setObjectName(QStringLiteral("viewMenu"));
    m_view->menuAction()->setVisible(false);
    // The filter has to be in place before an item is added, since the menu is revealed by the
    // event that adding sends.
    m_view->installEventFilter(this);
}

// A separator reveals the menu as well, and removing the items later does not hide it again.
bool ApplicationMenus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::ActionAdded)
        m_view->menuAction()->setVisible(true);
    // False lets the menu handle the event too, which it needs to take in the new item.
    return false;
}

void ApplicationMenus::updateUndoItems()
{
    // The step's name is shown as written; the verb keeps its mnemonic.
    const auto title = [](const QString &verb, const QString &name) {
        // Unescaped, an ampersand in the name would be read as a mnemonic. The name "Move" gives
        // "&Undo Move", and no name leaves "&Undo".
        return name.isEmpty() ? verb : verb + u' ' + MenuMnemonics::escaped(name);
    };
    m_undo->setEnabled(m_undoManager.canUndo());
    m_undo->setText(
        title(QStringLiteral("&Undo"), m_undoManager.canUndo() ? m_undoManager.undoActionName() : QString()));
    m_redo->setEnabled(m_undoManager.canRedo());
    m_redo->setText(
        title(QStringLiteral("&Redo"), m_undoManager.canRedo() ? m_undoManager.redoActionName() : QString()));
}

void ApplicationMenus::addHelpMenu()
{
    // A second call would otherwise put another Help menu on the bar.
    if (m_help != nullptr)
        return;
    // The items can keep this reference because the shared hooks last until the process ends. They
    // look the hook up when triggered, so one filled after the menu was made still works.
    ApplicationHooks &hooks = ApplicationHooks::shared();
    m_help = m_menuBar.addMenu(QStringLiteral("&Help"));
    m_help->setObjectName(QStringLiteral("helpMenu"));
    const auto add = [this](const QString &title, auto action) {
        QAction *item = m_help->addAction(title);
        item->setMenuRole(QAction::NoRole);
        connect(item, &QAction::triggered, this, action);
    };
    add(QStringLiteral("Tessel Help"), [] { SecondaryWindows::open(QStringLiteral("functionReference")); });
    add(QStringLiteral("Open User Manual (PDF)"), &ApplicationMenus::openUserManual);
    add(QStringLiteral("Video Tutorials"), [&hooks] { ApplicationHooks::call(hooks.videoTutorials); });
    m_help->addSeparator();
    add(QStringLiteral("Check Installation\u2026"), [&hooks] { ApplicationHooks::call(hooks.installationCheckNow); });
    add(QStringLiteral("Send Feedback\u2026"), [&hooks] { ApplicationHooks::call(hooks.sendFeedback); });
    m_help->addSeparator();
    add(QStringLiteral("About Tessel"), [&hooks] { ApplicationHooks::call(hooks.about); });
    add(QStringLiteral("Check for Updates\u2026"), [&hooks] { ApplicationHooks::call(hooks.checkForUpdatesNow); });
}

void ApplicationMenus::openUserManual()
{
    const auto &hook = ApplicationHooks::shared().manualPDFPath;
    const QString path = hook ? hook() : QString();
    // The window may close before xdg-open ends; the pointer is then null and the alert appears
    // without a parent.
    const QPointer<QWidget> over = QApplication::activeWindow();
    if (path.isEmpty()) {
        showManualAlert(over, QStringLiteral("manualNotFoundAlert"), QStringLiteral("Manual Not Found"),
            QStringLiteral("The user manual PDF isn't bundled with this build."));
        return;
    }
    // xdg-open says on its exit status whether anything took the file; the desktop services would
    // only say that xdg-open started.
    auto *opener = new QProcess(qApp);
    // Nothing here reads the output, which QProcess would otherwise collect in memory.
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    const auto failed = [opener, path, over] {
        opener->deleteLater();
        showManualAlert(over, QStringLiteral("manualNotOpenedAlert"), QStringLiteral("The Manual Couldn't Be Opened"),
            manualNotOpenedText(path));
    };
    connect(opener, &QProcess::finished, opener, [opener, failed](int code, QProcess::ExitStatus status) {
        // The code alone is not enough, as it means nothing after a crash.
        if (status == QProcess::NormalExit && code == 0)
            opener->deleteLater();
        else
            failed();
    });
    connect(opener, &QProcess::errorOccurred, opener, [failed](QProcess::ProcessError error) {
        // A crash is reported here and then through `finished` as well, so handling it in both
        // places would show two alerts. A failed start never gives `finished` and is caught only
        // here.
        if (error == QProcess::FailedToStart)
            failed();
    });
    opener->start(QStringLiteral("xdg-open"), {path});
}

QString ApplicationMenus::manualNotOpenedText(const QString &path)
{
    return QStringLiteral("No program on this computer opens PDF files. The manual is at\n%1\n\nOpen it with a PDF "
                          "viewer (Help ▸ Check Installation… says how to install one), or read the same chapters "
                          "in Help ▸ Tessel Help.")
        .arg(QDir::toNativeSeparators(path));
}

void ApplicationMenus::showManualAlert(
    QWidget *over, const QString &name, const QString &text, const QString &informativeText)
{
    auto *alert = new QMessageBox(QMessageBox::Warning, text, text, QMessageBox::Ok, over);
    alert->setObjectName(name);
    alert->setInformativeText(informativeText);
    // The path can be copied from the alert.
    alert->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // `show` returns at once and no pointer to the alert is kept, so it has to delete itself when
    // closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::ApplicationModal);
    alert->show();
}
