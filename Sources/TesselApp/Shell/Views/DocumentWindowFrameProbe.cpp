#include "TesselApp/Shell/Views/DocumentWindowFrameProbe.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/SavedWindowFrame.h"
#include "TesselApp/Document/TesselDocument.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <utility>

namespace {

/// The primary screen's height, the axis the saved form's y runs up from.
double flipHeight()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->geometry().height() : 0;
}

QRectF flipped(const QRectF &rect)
{
    return QRectF(rect.x(), flipHeight() - rect.y() - rect.height(), rect.width(), rect.height());
}

/// Wayland tells windows nothing of their place: only the size and full screen count there.
bool placesWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"));
}

} // namespace

DocumentWindowFrameProbe::DocumentWindowFrameProbe(QWidget &window, TesselDocument &document)
    : QObject(&window)
    , m_window(window)
    , m_document(&document)
{
    window.installEventFilter(this);
}

bool DocumentWindowFrameProbe::eventFilter(QObject *watched, QEvent *event)
{
    // The window learns its decorations from the window manager; that may change neither the
    // widget's place nor its size, so only the window's own events tell.
    if (watched == static_cast<QObject *>(m_window.windowHandle())) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize) {
            followRestoredFrame();
            noteWholeFullScreen();
        }
        return false;
    }
    if (watched != &m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        if (QWindow *handle = m_window.windowHandle())
            handle->installEventFilter(this);
        if (!m_restoreQueued) {
            m_restoreQueued = true;
            QTimer::singleShot(0, this, &DocumentWindowFrameProbe::restore);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The window manager's answers come as spontaneous events, some still of the frame before
        // the restore; a command that places the window ends the following.
        if (event->spontaneous() || m_applying)
            followRestoredFrame();
        else
            m_restoredFrame.reset();
        record();
        break;
    case QEvent::WindowStateChange:
        leaveFullScreenForSavedFrame();
        record();
        break;
    default:
        break;
    }
    return false;
}

void DocumentWindowFrameProbe::record()
{
    if (!m_document)
        return;
    DocumentViewState &view = m_document->viewState();
    // The window's first placement must not overwrite the frame still to be restored.
    if (view.windowFrameToRestore)
        return;
    if (m_window.isFullScreen()) {
        if (view.windowFrame)
            view.windowFrame->fullScreen = true;
        return;
    }
    const QRectF frame = flipped(QRectF(m_window.frameGeometry()));
    view.windowFrame = SavedWindowFrame{frame.x(), frame.y(), frame.width(), frame.height(), false};
}

void DocumentWindowFrameProbe::restore()
{
    if (!m_document)
        return;
    DocumentViewState &view = m_document->viewState();
    if (!view.windowFrameToRestore) {
        record();
        return;
    }
    const SavedWindowFrame saved = *view.windowFrameToRestore;
    view.windowFrameToRestore.reset();
    if (m_window.isFullScreen()) {
        record();
        return;
    }
    QList<QRectF> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(flipped(QRectF(screen->availableGeometry())));
    const std::optional<QRectF> target = SavedWindowFrame::restorableFrame(
        QRectF(saved.x, saved.y, saved.width, saved.height), screens, QSizeF(m_window.minimumSize()));
    if (saved.fullScreen) {
        // Straight to full screen: a windowed frame applied first and followed while the window
        // manager answers came back late and shrank the full-screen window to it. The saved frame
        // stays recorded for the next save, and is the one the window leaves full screen for.
        view.windowFrame = saved;
        if (target)
            m_windowedFrame = flipped(*target).toRect();
        m_window.showFullScreen();
        return;
    }
    if (target) {
        m_restoredFrame = flipped(*target).toRect();
        applyFrame(*m_restoredFrame);
    }
    record();
}

void DocumentWindowFrameProbe::noteWholeFullScreen()
{
    const QScreen *screen = m_window.screen();
    if (m_windowedFrame && m_window.isFullScreen() && screen != nullptr && m_window.size() == screen->geometry().size())
        m_shownWholeFullScreen = true;
}

void DocumentWindowFrameProbe::leaveFullScreenForSavedFrame()
{
    // Until the window manager has shown the window whole on its screen, a state without full
    // screen is its late answer to the window's first mapping, not the user leaving.
    if (!m_windowedFrame || !m_shownWholeFullScreen || m_window.isFullScreen())
        return;
    const QRect frame = *std::exchange(m_windowedFrame, std::nullopt);
    // The window was never shown windowed, so the window manager would give it a place of its own.
    if (m_window.isMaximized() || m_window.isMinimized())
        return;
    m_restoredFrame = frame;
    applyFrame(frame);
}

QMargins DocumentWindowFrameProbe::decoration() const
{
    const QWindow *handle = m_window.windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

void DocumentWindowFrameProbe::applyFrame(const QRect &frame)
{
    // The frame includes the title bar and borders; the geometry is the inside.
    m_restoredWith = decoration();
    m_applying = true;
    m_window.resize((frame - m_restoredWith).size().expandedTo(m_window.minimumSize()));
    if (placesWindows())
        m_window.move(frame.topLeft());
    m_applying = false;
    m_window.repaint();
}

void DocumentWindowFrameProbe::followRestoredFrame()
{
    if (!m_restoredFrame)
        return;
    if (m_window.isFullScreen() || m_window.isMaximized()) {
        m_restoredFrame.reset();
        return;
    }
    // Decorations that arrive after the restore would otherwise be added to the frame's size.
    if (decoration() != m_restoredWith) {
        applyFrame(*m_restoredFrame);
        return;
    }
    const QWindow *handle = m_window.windowHandle();
    if (!m_restoredWith.isNull() && handle != nullptr && handle->frameGeometry() == *m_restoredFrame)
        m_restoredFrame.reset();
}
