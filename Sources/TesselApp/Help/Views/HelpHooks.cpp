#include "TesselApp/Help/Views/HelpHooks.h"

#include "TesselApp/Help/TesselVersion.h"
#include "TesselApp/Help/VideoTutorialsLink.h"
#include "TesselApp/Help/Views/FunctionReferenceHelpView.h"
#include "TesselApp/Help/Views/FunctionReferenceWindowController.h"
#include "TesselApp/Shell/TesselApplicationInfo.h"
#include "TesselApp/Shell/Views/ApplicationHooks.h"

#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

void HelpHooks::install()
{
    ApplicationHooks &hooks = ApplicationHooks::shared();
    hooks.about = &HelpHooks::showAboutPanel;
    hooks.videoTutorials = &HelpHooks::openVideoTutorials;
    hooks.windowContents = [earlier = hooks.windowContents](const QString &identifier) -> QWidget * {
        if (identifier == u"functionReference")
            return new FunctionReferenceHelpView;
        return earlier ? earlier(identifier) : nullptr;
    };
    HelpTopicPresenter::install(&FunctionReferenceWindowController::shared());
}

void HelpHooks::showAboutPanel()
{
    const QString name = TesselApplicationInfo::applicationName();
    QMessageBox::about(QApplication::activeWindow(), QStringLiteral("About ") + name,
        QStringLiteral("<b>%1</b><br>Version %2").arg(name.toHtmlEscaped(), TesselVersion::full().toHtmlEscaped()));
}

void HelpHooks::openVideoTutorials()
{
    QDesktopServices::openUrl(VideoTutorialsLink::url());
}
