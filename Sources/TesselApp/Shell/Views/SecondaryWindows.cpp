/*
 * Opens secondary windows from a fixed table of kinds. A request looks up the kind, raises a live
 * window if the kind allows only one, and otherwise wraps content from the application hook in a
 * new top-level window. Windows delete themselves on close; the shared list holds them by
 * QPointer, so closed ones turn null and are skipped or pruned. The identifier stored as a
 * property on each window is what ties it back to its kind.
 */
#include "TesselApp/Shell/Views/SecondaryWindows.h"

#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/Views/ApplicationHooks.h"
#include "TesselApp/Shell/Views/CentreOnScreen.h"

#include <Windows/OverFullScreen.h>
#include <Windows/ScreenFit.h>
#include <Windows/WindowFrameAutosave.h>

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSecondaryWindows, "de.dravolt.tessel.windows")

const std::vector<SecondaryWindows::Kind> &SecondaryWindows::kinds()
{
    // Built once and never changed, so the pointers that kind hands out stay valid. The three
    // closing flags of each row are associated, overFullScreen and group, in that order.
    static const std::vector<Kind> table{
        {QStringLiteral("functionGraphEditor"), QStringLiteral("Function Graph Editor"), QSize(980, 620),
            QStringLiteral("FunctionGraphEditor"), std::nullopt, true, true, true},
        {QStringLiteral("customScriptEditor"), QStringLiteral("Custom Function Editor"), QSize(760, 560),
            QStringLiteral("CustomScriptEditor"), std::nullopt, true, true, false},
        {QStringLiteral("csoundPatchEditor"), QStringLiteral("Csound Patch"), QSize(760, 820),
            QStringLiteral("CsoundPatchWindow2"), QSize(760, 860), true, true, false},
        {QStringLiteral("csoundPFieldMatrix"), QStringLiteral("Csound P-Field Matrix"), QSize(900, 560),
            QStringLiteral("CsoundPFieldMatrix"), std::nullopt, false, false, false},
        {QStringLiteral("csoundInstrumentMatrix"), QStringLiteral("Csound Instrument Matrix"), QSize(760, 520),
            QStringLiteral("CsoundInstrumentMatrix"), std::nullopt, false, false, false},
        {QStringLiteral("functionReference"), QStringLiteral("Tessel Help"), QSize(900, 560),
            QStringLiteral("FunctionReference"), std::nullopt, false, false, false},
    };
    return table;
}

const SecondaryWindows::Kind *SecondaryWindows::kind(const QString &identifier)
{
    const auto &table = kinds();
    const auto found
        = std::find_if(table.begin(), table.end(), [&](const Kind &kind) { return kind.identifier == identifier; });
    return found == table.end() ? nullptr : &*found;
}

QList<QPointer<QWidget>> &SecondaryWindows::made()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

QList<QWidget *> SecondaryWindows::windows(const QString &identifier)
{
    QList<QWidget *> result;
    // The list is in order of creation, which open relies on when it takes the last entry as the
    // newest window of a group.
    for (const QPointer<QWidget> &window : std::as_const(made()))
        if (window && window->property("tesselWindowIdentifier").toString() == identifier)
            result.append(window);
    return result;
}

QWidget *SecondaryWindows::open(const QString &identifier)
{
    const Kind *found = kind(identifier);
    if (found == nullptr) {
        qCWarning(lcSecondaryWindows) << "No window is known as" << identifier;
        return nullptr;
    }
    const QList<QWidget *> existing = windows(identifier);
    if (!found->group && !existing.isEmpty()) {
        QWidget *window = existing.first();
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }
    const auto &contents = ApplicationHooks::shared().windowContents;
    // Asked for only after the reuse check, so raising a live window builds no spare content, and
    // before the window is made, so a refusal leaves nothing to tidy up.
    QWidget *content = contents ? contents(identifier) : nullptr;
    if (content == nullptr) {
        qCInfo(lcSecondaryWindows) << "Nothing to show yet in" << identifier;
        return nullptr;
    }

    auto *window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setProperty("tesselWindowIdentifier", identifier);
    // Later windows of a group: "-" plus their number, so scripts and tests can tell them apart.
    int number = 1;
    // One above the highest live number, not the count: with windows 1 and 3 open the next is 4,
    // so no two live windows share a name. Once all are closed, numbering starts at 1 again.
    for (QWidget *other : existing)
        number = std::max(number, other->property("tesselWindowNumber").toInt() + 1);
    window->setProperty("tesselWindowNumber", number);
    window->setObjectName(number == 1 ? identifier : identifier + u'-' + QString::number(number));
    window->setWindowTitle(found->title);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->resize(found->defaultSize);
    ScreenFit::growWithContent(*window);
    if (found->overFullScreen)
        OverFullScreen::apply(window);
    QWidget *owner = ownerWindow(*window, QApplication::activeWindow());
    if (found->associated && owner != nullptr && owner->windowHandle() != nullptr) {
        // Asking for the id forces the native window into being; before that windowHandle is null
        // and there would be nothing to set the transient parent on.
        window->winId();
        window->windowHandle()->setTransientParent(owner->windowHandle());
    }
    // Over the window it was opened from until a frame of its own is remembered (the autosave
    // restores that one at the show).
    centreOverWindow(*window, owner);
    windowFrameAutosave(window, found->autosaveName, found->firstSize);
    // Entries of windows destroyed since the last opening are dropped here, which keeps the list
    // from growing over a long session.
    made().removeAll(nullptr);
    made().append(window);
    // The newest window of the group is the one to step away from. With it at (100, 80) and a
    // cascade of 22, the new window goes to (122, 102).
    const QPointer<QWidget> previous(found->group && !existing.isEmpty() ? existing.last() : nullptr);
    // A window manager maps a window where it asked to be before its show; a move before the window
    // manager has taken it is lost to the manager's own placement.
    if (previous)
        window->move(previous->pos() + QPoint(cascade, cascade));
    window->show();
    ScreenFit::growWithContent(*window);
    if (previous) {
        // Again after the saved frame is restored (a turn after the show): one step down and right.
        const QPointer<QWidget> placed(window);
        // Either window can be closed before the timer fires, so both are checked again. The
        // position is read afresh, so a previous window that has moved meanwhile is followed.
        QTimer::singleShot(0, window, [previous, placed] {
            if (previous && placed)
                placed->move(previous->pos() + QPoint(cascade, cascade));
        });
    }
    window->raise();
    window->activateWindow();
    return window;
}

void SecondaryWindows::closeAll()
{
    // The loop runs over a copy, because closing a window can run code that opens others or prunes
    // the shared list.
    const QList<QPointer<QWidget>> windows = made();
    for (const QPointer<QWidget> &window : windows)
        if (window)
            window->close();
    made().removeAll(nullptr);
}

void SecondaryWindows::closeDocumentScenes()
{
    const QList<QPointer<QWidget>> windows = made();
    // The object name is tested, not the stored identifier; for later windows of a group it
    // carries the number, as in "functionGraphEditor-2".
    for (const QPointer<QWidget> &window : windows)
        if (window && DocumentWindowRegistry::isDocumentScene(window->objectName()))
            window->close();
}
