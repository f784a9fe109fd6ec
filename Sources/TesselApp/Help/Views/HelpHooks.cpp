/*
 * Connects the shell's hooks to the help windows and the update checker, and supplies the
 * functions behind those hooks. `install()` stores callbacks in the shared `ApplicationHooks`,
 * sets the help topic presenter and gives the shared `UpdateChecker` its alerts and window probes
 * before the hooks that start a check are set. The shell then reaches the About panel, the
 * tutorial link and the checks through these hooks.
 */
#include "TesselApp/Help/Views/HelpHooks.h"

#include "TesselApp/Help/TesselResources.h"
#include "TesselApp/Help/UpdateChecker.h"
#include "TesselApp/Help/VideoTutorialsLink.h"
#include "TesselApp/Help/Views/FunctionReferenceHelpView.h"
#include "TesselApp/Help/Views/FunctionReferenceWindowController.h"
#include "TesselApp/Help/Views/MessageBoxUpdateAlerts.h"
#include "TesselApp/Shell/TesselApplicationInfo.h"
#include "TesselApp/Shell/TesselVersion.h"
#include "TesselApp/Shell/Views/ApplicationHooks.h"

#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMessageBox>

#include <algorithm>

void HelpHooks::install()
{
    ApplicationHooks &hooks = ApplicationHooks::shared();
    hooks.about = &HelpHooks::showAboutPanel;
    hooks.videoTutorials = &HelpHooks::openVideoTutorials;
    // The capture is evaluated before the assignment, so the previous factory stays reachable for
    // every identifier not handled here. Without it, this assignment would drop contents
    // registered earlier.
    hooks.windowContents = [earlier = hooks.windowContents](const QString &identifier) -> QWidget * {
        if (identifier == u"functionReference")
            return new FunctionReferenceHelpView;
        return earlier ? earlier(identifier) : nullptr;
    };
    HelpTopicPresenter::install(&FunctionReferenceWindowController::shared());
    hooks.manualPDFPath = &TesselResources::manualPDFPath;

    UpdateChecker &checker = UpdateChecker::shared();
    checker.setAlerts(std::make_shared<MessageBoxUpdateAlerts>());
    // The first probe asks for an ordinary content window, the second whether a modal widget is
    // active.
    checker.setWindowProbes(&HelpHooks::hasContentWindow, [] { return QApplication::activeModalWidget() != nullptr; });
    hooks.launchUpdateCheck = [] { UpdateChecker::shared().scheduleLaunchCheck(); };
    hooks.checkForUpdatesNow = [] { UpdateChecker::shared().checkNow(); };
}

bool HelpHooks::hasContentWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget *window) {
        // Panels (tool windows, dialogs, pop-ups) do not count: only a window with content of its own.
        const Qt::WindowType type = window->windowType();
        // The message box test stands beside the type tests, and a window without a layout counts
        // as having no content.
        return window->isVisible() && type != Qt::Tool && type != Qt::Dialog && type != Qt::Sheet && type != Qt::Popup
            && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Drawer
            && qobject_cast<const QMessageBox *>(window) == nullptr && window->layout() != nullptr;
    });
}

void HelpHooks::showAboutPanel()
{
    // Opened, not run: the menu command (an accessible press too) returns while the panel shows.
    static QPointer<QMessageBox> shown;
    // The `QPointer` becomes null when the closed box deletes itself, so a second call raises the
    // open panel and a call after closing builds a new one.
    if (shown) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    const QString name = TesselApplicationInfo::applicationName();
    // Name and version are escaped because the text is shown as rich text: a `<` or `&` in them
    // would otherwise be read as markup.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("About ") + name,
        QStringLiteral("<b>%1</b><br>Version %2").arg(name.toHtmlEscaped(), TesselVersion::full().toHtmlEscaped()),
        QMessageBox::Ok, QApplication::activeWindow());
    box->setObjectName(QStringLiteral("aboutPanel"));
    box->setTextFormat(Qt::RichText);
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    shown = box;
    box->show();
    box->raise();
    box->activateWindow();
}

void HelpHooks::openVideoTutorials()
{
    QDesktopServices::openUrl(VideoTutorialsLink::url());
}
