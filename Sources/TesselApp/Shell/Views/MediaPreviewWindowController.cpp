/*
 * Runs the single preview window: show checks the path, has the window built if there is none,
 * deletes the old view and puts in a player or a quick look. An event filter on the window turns
 * its close event into stop, so the user's close and the close method end a preview the same way.
 * Window and view are held by QPointer, which clears itself when the widget is destroyed, so a
 * lost window is built again on the next request.
 */
#include "TesselApp/Shell/Views/MediaPreviewWindowController.h"

#include "TesselApp/Shell/Views/CentreOnScreen.h"
#include "TesselApp/Shell/Views/MediaPreviewPlayerView.h"
#include "TesselApp/Shell/Views/MediaPreviewQuickLook.h"

#include <QtCore/QEvent>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

MediaPreviewWindowController &MediaPreviewWindowController::shared()
{
    // Created on first use and never deleted, so no destructor of it runs during static
    // destruction, after the application object is gone.
    static MediaPreviewWindowController *controller = new MediaPreviewWindowController;
    return *controller;
}

QWidget &MediaPreviewWindowController::window()
{
    if (!m_window) {
        m_window = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        m_window->setObjectName(QStringLiteral("MediaPreviewWindow"));
        m_window->setWindowTitle(QStringLiteral("Preview"));
        m_window->resize(contentSize);
        auto *layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_window->installEventFilter(this);
    }
    return *m_window;
}

bool MediaPreviewWindowController::isPlayable(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // A name that matches no known type yields the default type, which counts as not playable.
    if (!type.isValid() || type.isDefault())
        return false;
    // The ancestors are searched too, so a type registered under another prefix still plays when
    // it derives from an audio or video type.
    QStringList names = type.allAncestors();
    names.prepend(type.name());
    for (const QString &name : std::as_const(names))
        if (name.startsWith(u"audio/") || name.startsWith(u"video/"))
            return true;
    return false;
}

bool MediaPreviewWindowController::show(const QString &path, const std::optional<QString> &title)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir())
        return false;
    QWidget &previewWindow = window();
    previewWindow.setWindowTitle(title ? QStringLiteral("Preview \u2014 ") + *title : QStringLiteral("Preview"));
    // The old view goes before the new one is built: two players never overlap, and m_previewView
    // is still pointing at the view to delete.
    stop();
    QWidget *view = nullptr;
    if (isPlayable(path))
        view = new MediaPreviewPlayerView(path, m_host);
    else
        view = MediaPreviewQuickLook::make(path);
    if (view) {
        previewWindow.layout()->addWidget(view);
        m_previewView = view;
    }
    // Its first show: over the window it was asked from, not at the screen's corner.
    if (!previewWindow.isVisible() && !previewWindow.property("tesselPlaced").toBool()) {
        // The mark sits on the window itself, so a window closed and shown again stays where the
        // user moved it, while a rebuilt one is placed afresh.
        previewWindow.setProperty("tesselPlaced", true);
        centreOverWindow(previewWindow, ownerWindow(previewWindow, QApplication::activeWindow()));
    }
    previewWindow.show();
    previewWindow.raise();
    previewWindow.activateWindow();
    return true;
}

MediaPreviewPlayerView *MediaPreviewWindowController::playerView() const
{
    // The cast gives null both when there is no view and when the view is a quick look.
    return qobject_cast<MediaPreviewPlayerView *>(m_previewView.data());
}

void MediaPreviewWindowController::stop()
{
    // The delete below clears the QPointer, so a second stop, for instance from the close event
    // after a direct call, returns here.
    if (!m_previewView)
        return;
    // Deleting the player view pauses its player first.
    delete m_previewView.data();
}

void MediaPreviewWindowController::close()
{
    if (m_window && m_window->isVisible())
        m_window->close();
}

bool MediaPreviewWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close)
        stop();
    // The base filter returns false, so the close event still reaches the window and closes it.
    return QObject::eventFilter(watched, event);
}
