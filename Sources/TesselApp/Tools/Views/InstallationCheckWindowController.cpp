/*
 * Manages the single check window and the automatic check after start-up. A file-level pointer
 * names the open controller: `show` sets it, and the event filter clears it on close and schedules
 * the controller's deletion, which in turn releases the window. `showIfNeeded` works without a
 * controller and goes through `opener` only when the recorded result calls for a window. That
 * window's view then gathers again, as the first result is not passed on.
 */
#include "TesselApp/Tools/Views/InstallationCheckWindowController.h"

#include "TesselApp/Shell/Views/CentreOnScreen.h"
#include "TesselApp/Tools/InstallationCheck.h"
#include "TesselApp/Tools/Views/InstallationCheckView.h"

#include <TesselCore/TesselUserDefaults.h>
#include <TesselPlayback/DeviceServiceQuery.h>
#include <Windows/WindowFrameAutosave.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QFutureWatcher>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace {
InstallationCheckWindowController *openController = nullptr;
} // namespace

InstallationCheckWindowController *InstallationCheckWindowController::current()
{
    return openController;
}

// Returns a reference to the one stored function, so assigning to it changes what later automatic
// checks open. An empty function opens nothing.
std::function<void()> &InstallationCheckWindowController::opener()
{
    static std::function<void()> open = &InstallationCheckWindowController::show;
    return open;
}

InstallationCheckWindowController::InstallationCheckWindowController()
{
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("installationCheckWindow"));
    m_window->setWindowTitle(QStringLiteral("Check Installation"));
    // Keeps this window from holding the application open once the last ordinary window has
    // closed.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window->setMinimumSize(460, 360);
    m_window->resize(620, 560);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Given to the window by the layout, so it is destroyed with the window and needs no release
    // of its own.
    m_view = new InstallationCheckView;
    layout->addWidget(m_view);
    centreOnPrimaryScreen(*m_window);
    windowFrameAutosave(m_window, QStringLiteral("InstallationCheckWindow"));
    m_window->installEventFilter(this);
}

InstallationCheckWindowController::~InstallationCheckWindowController()
{
    // The window has no parent and must be released here; the guarded pointer is null if it has
    // already been destroyed.
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->deleteLater();
    }
}

bool InstallationCheckWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // Cleared at once, while deletion waits for the event loop: a `show` in between then makes
        // a fresh controller instead of raising the closing window.
        if (openController == this)
            openController = nullptr;
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}

void InstallationCheckWindowController::show()
{
    if (!openController)
        openController = new InstallationCheckWindowController;
    QWidget *window = openController->m_window;
    window->show();
    window->raise();
    window->activateWindow();
}

void InstallationCheckWindowController::showIfNeeded()
{
    // Parented to the application, as there may be no window or controller to own it while the
    // check runs.
    auto *watcher = new QFutureWatcher<InstallationCheck::Environment>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<InstallationCheck::Environment>::finished, watcher, [watcher] {
        watcher->deleteLater();
        if (InstallationCheck::recordAutomaticCheck(watcher->result(), TesselUserDefaults::standard()))
            if (const std::function<void()> &open = opener())
                open();
    });
    watcher->setFuture(askDeviceService([] { return InstallationCheck::gather(); }));
}
