#include "TesselApp/Shell/TesselApplicationInfo.h"
#include "TesselApp/Shell/TesselTerminationWatcher.h"
#include "TesselApp/Shell/Views/TesselMainWindow.h"

#include <TesselPlugins/Registration/TesselPlugins.h>
#include <TesselPlugins/Views/TimeGridKitchenViewController.h>

#include <Style/TesselDarkPalette.h>
#include <Style/TesselProxyStyle.h>

#include <QtWidgets/QApplication>

#include <clocale>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Number formatting and parsing never follow the user's locale; QApplication has just set it.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(TesselApplicationInfo::applicationName());
    QApplication::setApplicationVersion(TesselApplicationInfo::version());
    // No organisation name: per-user folders are ~/.local/share/Tessel and so on.
    QApplication::setOrganizationName(QString());
    QApplication::setStyle(new TesselProxyStyle(QStringLiteral("Fusion")));
    QApplication::setPalette(TesselDarkPalette());

    // Built-ins first, so that a plug-in registered later under a built-in's name does not replace it.
    TesselPlugins::registerAll();
    TesselPlugins::registerAllRecipes();
    TesselPlugins::registerInspectorChoices();
    TimeGridKitchenViewController::install();

    TesselTerminationWatcher termination;
    QObject::connect(&termination, &TesselTerminationWatcher::terminationRequested, &app, &QApplication::quit);

    TesselMainWindow window;
    QObject::connect(&window, &TesselMainWindow::quitRequested, &app, &QApplication::quit, Qt::QueuedConnection);
    window.show();
    return QApplication::exec();
}
