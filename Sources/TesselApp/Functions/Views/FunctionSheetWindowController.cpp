/*
 * Turns a named function, a graph, a batch function or a custom script into a Setup and opens a
 * sheet window for it. The public entry points differ only in how they get the Setup; open() then
 * does the sizing, placing, registering and showing. A process-wide list of guarded pointers
 * remembers the windows, and openControllers() reads it.
 */
#include "TesselApp/Functions/Views/FunctionSheetWindowController.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/FunctionSheetSizes.h"
#include "TesselApp/Functions/Views/FunctionSheetWindow.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/Views/WindowTextSize.h"

#include <Windows/ScreenFit.h>

#include <algorithm>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLayout>

namespace {

QList<QPointer<FunctionSheetWindow>> &openWindows()
{
    // The QPointers do not own the windows: an entry turns null when its window is deleted, so a
    // leftover one can be skipped instead of dangling.
    static QList<QPointer<FunctionSheetWindow>> windows;
    return windows;
}

} // namespace

QList<FunctionSheetWindow *> FunctionSheetWindowController::openControllers()
{
    QList<FunctionSheetWindow *> list;
    for (const QPointer<FunctionSheetWindow> &window : openWindows())
        if (window)
            list.append(window.data());
    return list;
}

FunctionSheetWindow *FunctionSheetWindowController::open(TesselDocument &document, FunctionSheetModel::Setup setup)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    // Has to come before the window is made, because setup is moved away there.
    const FunctionSheetSizes sizes
        = FunctionSheetSizes::sizes(setup.rowCount, setup.hasTimeGridPreview, setup.idealWidth, available.height());
    auto *window = new FunctionSheetWindow(document, std::move(setup), ApplicationPreferences::instance());
    // A sheet of the document's window: its text is at that window's size.
    WindowTextSize::follow(*window);
    window->setMinimumSize(sizes.min.toSize());
    window->setMaximumSize(sizes.max.toSize());
    window->resize(sizes.ideal.toSize());
    // The sizes assume a narrower font: where the controls need more, the sheet opens that wide.
    ScreenFit::growWithContent(*window);
    // The maximum is raised before the resize, since Qt clamps a resize to it. With a maximum of
    // 560, a hint of 620 and a 1920 wide screen, both become 620; a hint of 2500 is cut to 1920.
    if (window->layout() != nullptr) {
        const int wanted = std::min(window->layout()->totalSizeHint().width(), available.width());
        window->setMaximumWidth(std::max(window->maximumWidth(), wanted));
        window->resize(std::max(window->width(), wanted), window->height());
    }
    // Placed after the last width change above, as the centring uses the window's size.
    window->move(available.center() - QPoint(window->width() / 2, window->height() / 2));

    openWindows().removeIf([](const QPointer<FunctionSheetWindow> &held) { return held.isNull(); });
    openWindows().append(window);
    // The window is dropped when it closes (it deletes itself then).
    QObject::connect(window, &QObject::destroyed,
        [] { openWindows().removeIf([](const QPointer<FunctionSheetWindow> &held) { return held.isNull(); }); });
    DocumentWindowRegistry::shared().registerWindow(window, document);
    window->show();
    // Showing polishes the widgets, which can change their size hints, so the fit is repeated.
    ScreenFit::growWithContent(*window);
    window->raise();
    window->activateWindow();
    return window;
}

FunctionSheetWindow *FunctionSheetWindowController::show(
    const QString &functionName, TesselDocument &document, bool selectionOnly)
{
    return open(document, FunctionSheetModel::forFunction(functionName, selectionOnly));
}

FunctionSheetWindow *FunctionSheetWindowController::showGraph(const QString &id, TesselDocument &document)
{
    return open(document, FunctionSheetModel::forGraph(id));
}

FunctionSheetWindow *FunctionSheetWindowController::showBatch(const BatchFunction &batch, TesselDocument &document)
{
    std::optional<FunctionSheetModel::Setup> setup = FunctionSheetModel::forBatch(batch);
    // Nothing has been opened at this point, so callers must be ready for a null window.
    if (!setup) {
        document.notices().setErrorMessage(QStringLiteral("Could not load that Function."));
        return nullptr;
    }
    return open(document, std::move(*setup));
}

FunctionSheetWindow *FunctionSheetWindowController::showCustomScript(
    const QString &id, bool inPool, TesselDocument &document)
{
    return open(document, FunctionSheetModel::forCustomScript(id, inPool));
}
