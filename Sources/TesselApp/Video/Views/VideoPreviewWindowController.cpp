/*
 * Keeps at most one registered preview window for each document, found through a table keyed by
 * the document's address. Showing reuses the registered window or creates one, then raises it. The
 * table does not own the windows: each deletes itself on closing and removes its own entry. The
 * document's destruction closes the window too.
 */
#include "TesselApp/Video/Views/VideoPreviewWindowController.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/Views/CentreOnScreen.h"
#include "TesselApp/Video/Views/VideoPreviewView.h"

#include <Windows/WindowFrameAutosave.h>

#include <QtCore/QHash>
#include <QtGui/QCloseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

namespace {

QHash<const TesselDocument *, VideoPreviewWindowController *> &openControllers()
{
    static QHash<const TesselDocument *, VideoPreviewWindowController *> controllers;
    return controllers;
}

} // namespace

VideoPreviewWindowController *VideoPreviewWindowController::show(
    TesselDocument &document, TesselAudioHost *audioHost, TesselPreferences *preferences)
{
    VideoPreviewWindowController *controller = openFor(document);
    if (controller == nullptr)
        controller = new VideoPreviewWindowController(document, audioHost, preferences);
    openControllers().insert(&document, controller);
    // Qualified because the static show of this class hides the inherited one.
    controller->QWidget::show();
    controller->raise();
    controller->activateWindow();
    return controller;
}

VideoPreviewWindowController *VideoPreviewWindowController::openFor(const TesselDocument &document)
{
    return openControllers().value(&document, nullptr);
}

VideoPreviewWindowController::VideoPreviewWindowController(
    TesselDocument &document, TesselAudioHost *audioHost, TesselPreferences *preferences)
    // A tool window, since the window manager keeps only those above the window they are transient for.
    : QWidget(nullptr, Qt::Tool)
    , m_document(&document)
    , m_key(&document)
{
    setObjectName(QStringLiteral("videoPreviewWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Video Preview"));
    setMinimumSize(smallestSize);
    resize(contentSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new VideoPreviewView(document, audioHost, preferences, this);
    layout->addWidget(m_view);

    // Over its document's window, and kept above it: Play raises the document window, which
    // would otherwise cover the picture while it plays.
    QWidget *owner = ownerWindow(*this, QApplication::activeWindow());
    if (owner != nullptr && owner->windowHandle() != nullptr) {
        // Asking for the id forces the native window into being; until then windowHandle() may be
        // null.
        winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    centreOverWindow(*this, owner);
    windowFrameAutosave(this, QStringLiteral("VideoPreviewWindow"));
    DocumentWindowRegistry::shared().registerWindow(this, document);
    // A document that goes takes its preview with it.
    connect(&document, &QObject::destroyed, this, &QWidget::close);
}

TesselDocument *VideoPreviewWindowController::document() const
{
    return m_document.data();
}

VideoPreviewWindowController::~VideoPreviewWindowController()
{
    forget();
}

// Runs on closing and again in the destructor, which Qt defers until after the close. A new window
// for the same document may have been registered in between, so the entry is removed only if it
// still points to this one.
void VideoPreviewWindowController::forget()
{
    auto &controllers = openControllers();
    if (controllers.value(m_key) == this)
        controllers.remove(m_key);
}

void VideoPreviewWindowController::closeEvent(QCloseEvent *event)
{
    // Forgotten before deletion, so a show that follows at once creates a new window instead of
    // raising one about to be deleted.
    forget();
    QWidget::closeEvent(event);
}
