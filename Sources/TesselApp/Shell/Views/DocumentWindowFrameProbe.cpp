#include "TesselApp/Shell/Views/DocumentWindowFrameProbe.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/SavedWindowFrame.h"
#include "TesselApp/Document/TesselDocument.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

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
    if (watched != &m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        if (!m_restoreQueued) {
            m_restoreQueued = true;
            QTimer::singleShot(0, this, &DocumentWindowFrameProbe::restore);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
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
    if (target) {
        const QRect frame = flipped(*target).toRect();
        // The frame includes the title bar and borders; the geometry is the inside.
        const QMargins decoration(m_window.geometry().left() - m_window.frameGeometry().left(),
            m_window.geometry().top() - m_window.frameGeometry().top(),
            m_window.frameGeometry().right() - m_window.geometry().right(),
            m_window.frameGeometry().bottom() - m_window.geometry().bottom());
        const QSize inner = (frame - decoration).size();
        m_window.resize(inner.expandedTo(m_window.minimumSize()));
        if (placesWindows())
            m_window.move(frame.topLeft());
        m_window.repaint();
    }
    record();
    if (saved.fullScreen) {
        const QPointer<QWidget> window(&m_window);
        QTimer::singleShot(0, this, [window] {
            if (window && !window->isFullScreen())
                window->showFullScreen();
        });
    }
}
