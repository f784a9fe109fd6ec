/*
 * Opens at most one preview window for each document and finds it again through a table keyed by
 * the document's address. The controller looks after its own lifetime: a close event on the window
 * leads to closed(), which removes the table entry, tells the engine it is no longer detached and
 * deletes the controller, whose destructor deletes the window.
 */
#include "TesselApp/Notation/Views/LilyPondPreviewWindowController.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Notation/LilyPondPreviewEngine.h"
#include "TesselApp/Notation/Views/LilyPondPreviewPane.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/Views/CentreOnScreen.h"

#include <Windows/WindowFrameAutosave.h>

#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace {
QHash<const TesselDocument *, LilyPondPreviewWindowController *> &openControllers()
{
    static QHash<const TesselDocument *, LilyPondPreviewWindowController *> controllers;
    return controllers;
}
} // namespace

LilyPondPreviewWindowController *LilyPondPreviewWindowController::forDocument(const TesselDocument &document)
{
    return openControllers().value(&document);
}

LilyPondPreviewWindowController *LilyPondPreviewWindowController::show(
    TesselDocument &document, LilyPondPreviewEngine &engine)
{
    LilyPondPreviewWindowController *controller = forDocument(document);
    if (!controller) {
        controller = new LilyPondPreviewWindowController(document, engine);
        openControllers().insert(&document, controller);
    }
    QWidget *window = controller->m_window;
    window->show();
    window->raise();
    window->activateWindow();
    engine.setDetached(true);
    return controller;
}

LilyPondPreviewWindowController::LilyPondPreviewWindowController(
    TesselDocument &document, LilyPondPreviewEngine &engine)
    : m_document(&document)
    , m_engine(&engine)
{
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("notationPreviewWindow"));
    m_window->setWindowTitle(QStringLiteral("Notation Preview"));
    // This window does not keep the application running once the other windows are closed.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window->setMinimumSize(320, 400);
    m_window->resize(480, 640);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The pane's return button holds a guarded pointer to the window and merely closes it, so it
    // takes the same path as the close button.
    const QPointer<QWidget> window = m_window;
    m_pane = new LilyPondPreviewPane(document, engine, {}, [window] {
        if (window)
            window->close();
    });
    layout->addWidget(m_pane);
    centreOnPrimaryScreen(*m_window);
    windowFrameAutosave(m_window, QStringLiteral("LilyPondPreviewWindow"));
    m_window->installEventFilter(this);
    DocumentWindowRegistry::shared().registerWindow(m_window, document);
    // The engine goes with the document window; its detached window goes with it.
    connect(&engine, &QObject::destroyed, m_window, &QWidget::close);
}

LilyPondPreviewWindowController::~LilyPondPreviewWindowController()
{
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->deleteLater();
    }
}

bool LilyPondPreviewWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed; it is passed on, so the window still closes.
    if (watched == m_window && event->type() == QEvent::Close)
        closed();
    return QObject::eventFilter(watched, event);
}

void LilyPondPreviewWindowController::closed()
{
    // Searched by value, because m_document may already be null when the document's end closes the
    // window.
    for (auto it = openControllers().begin(); it != openControllers().end(); ++it)
        if (it.value() == this) {
            openControllers().erase(it);
            break;
        }
    // Null when the engine's own destruction closed the window, since guarded pointers are cleared
    // before destroyed() is emitted.
    if (m_engine)
        m_engine->setDetached(false);
    // Deferred because this runs inside the controller's own event filter, which still uses the
    // object after returning from here.
    deleteLater();
}
