/*
 * Lists the application's top-level Qt widgets for scripts and finds one of them again by its
 * number. `windows` reads the primary screen, the active window and the modal widget once, then
 * walks the widgets and describes those that are visible or minimised and neither popup nor
 * tooltip. The number it reports is the native window id, which `windowNumbered` compares to get
 * back to the widget.
 */
#include "TesselApp/Scripting/Views/ApplicationWindowList.h"

#include "TesselApp/Scripting/Views/ScriptingPointerCommands.h"
#include "TesselApp/Scripting/Views/ScriptingPoolDropCommands.h"
#include "TesselApp/Scripting/Views/ScriptingTransportCommands.h"
#include "TesselApp/Scripting/Views/ScriptingWindowUndoCommands.h"

#include <Windows/OverFullScreen.h>

#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

namespace {

/// The document window that is the active window or one of its parents.
const QWidget *mainWindowOf(const QWidget *active)
{
    // Starts at the active window itself and climbs, so with a dialog over a document window the
    // dialog is reported as key and the document window as main.
    for (const QWidget *w = active; w != nullptr; w = w->parentWidget()) {
        if (w->isWindow() && w->inherits("TesselMainWindow"))
            return w;
    }
    return nullptr;
}

} // namespace

QString ApplicationWindowList::shownTitle(const QWidget &window)
{
    QString title = window.windowTitle();
    // "[*][*]" stands for a literal "[*]"; a single one shows "*" while the window is modified.
    title.replace(QLatin1String("[*][*]"), QString(QChar(0xE000)));
    // The doubled form has to be parked as a private-use character before this, or both its halves
    // would be replaced here. In a modified window "a[*][*]b[*]" becomes "a[*]b*".
    title.replace(QLatin1String("[*]"), window.isWindowModified() ? QStringLiteral("*") : QString());
    title.replace(QChar(0xE000), QLatin1String("[*]"));
    return title;
}

void ApplicationWindowList::registerPoolDrop(ScriptCommandRegistry &registry) const
{
    ScriptingPoolDropCommands::registerInto(registry);
}

void ApplicationWindowList::registerPointer(ScriptCommandRegistry &registry) const
{
    ScriptingPointerCommands::registerInto(registry);
    ScriptingWindowUndoCommands::registerInto(registry);
    ScriptingTransportCommands::registerInto(registry);
}

QWidget *ApplicationWindowList::windowNumbered(qint64 number)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // winId() would make a native window for one that has none yet.
        if (window->internalWinId() != 0 && qint64(window->internalWinId()) == number)
            return window;
    }
    return nullptr;
}

QPoint ApplicationWindowList::frameOffset(const QWidget &window)
{
    // A left border of 4 and a title bar of 30 give (4, 30): subtract it from a frame point to get
    // a widget point, add it for the way back.
    return window.geometry().topLeft() - window.frameGeometry().topLeft();
}

ScriptValue ApplicationWindowList::windows() const
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    // Without a screen the null rectangle has top 0, so y values stay unshifted.
    const QRect screen = primary != nullptr ? primary->geometry() : QRect();
    const QWidget *active = QApplication::activeWindow();
    const QWidget *mainWindow = mainWindowOf(active);
    const QWidget *modal = QApplication::activeModalWidget();
    ScriptValue::Array list;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() && !window->isMinimized())
            continue;
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip)
            continue;
        // A sheet is a window-modal dialog with a parent; an application-modal dialog is not one.
        const bool sheet = qobject_cast<QDialog *>(window) != nullptr && window->windowModality() == Qt::WindowModal
            && window->parentWidget() != nullptr;
        list.push_back(ScriptValue{{"title", shownTitle(*window)}, {"identifier", window->objectName()},
            {"class", QString::fromLatin1(window->metaObject()->className())},
            {"number", static_cast<double>(window->winId())},
            {"frame", ScriptingWindowList::frameValue(window->frameGeometry(), screen)}, {"key", window == active},
            {"main", window == mainWindow}, {"sheet", sheet}, {"modal", window == modal},
            {"miniaturized", window->isMinimized()}, {"overFullScreen", OverFullScreen::applies(window)}});
    }
    return ScriptValue(std::move(list));
}
