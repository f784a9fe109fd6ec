/*
 * Keeps at most one listed log window per document and fills it from the document's logs. show()
 * finds or makes the controller, refreshes it and brings its window forward. The selected tab
 * lives in the document's notices, not here: a click in the view writes it there, and the change
 * signal leads back to refresh(). Closing the window takes the controller off the list and clears
 * that tab.
 */
#include "TesselApp/Playback/Views/LogWindowController.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/PlaybackLogs.h"
#include "TesselApp/Playback/Views/DocumentLogFeed.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/HelpTopicPresenter.h"
#include "TesselApp/Shell/Views/CentreOnScreen.h"

#include <Logs/LogWindowView.h>
#include <Windows/WindowFrameAutosave.h>

#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtWidgets/QVBoxLayout>

namespace {

// Holds plain pointers and owns nothing, so an entry has to be removed before its controller is
// destroyed; the close handler does this.
QHash<const TesselDocument *, LogWindowController *> &openControllers()
{
    static QHash<const TesselDocument *, LogWindowController *> controllers;
    return controllers;
}

} // namespace

LogWindowController *LogWindowController::existing(const TesselDocument &document)
{
    // The list is keyed by address: a window left by a document that has gone must not be taken for
    // the window of a later document made at the same address.
    const auto found = openControllers().constFind(&document);
    if (found == openControllers().cend())
        return nullptr;
    // m_document turns null when its document is destroyed, so a stale entry fails this comparison
    // even though the address matches. The entry is dropped and show() can make a new window.
    if (found.value()->m_document != &document) {
        openControllers().erase(found);
        return nullptr;
    }
    return found.value();
}

LogWindowController &LogWindowController::show(TesselDocument &document)
{
    LogWindowController *controller = existing(document);
    if (controller == nullptr) {
        controller = new LogWindowController(document);
        openControllers().insert(&document, controller);
    }
    controller->refresh();
    controller->m_window->show();
    controller->m_window->raise();
    controller->m_window->activateWindow();
    return *controller;
}

LogWindowController::LogWindowController(TesselDocument &document)
    : m_document(&document)
{
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("LogWindow"));
    m_window->setWindowTitle(QStringLiteral("Log"));
    m_window->setMinimumSize(480, 320);
    m_window->resize(560, 420);
    // The window owns its controller, so WA_DeleteOnClose removes both together.
    setParent(m_window);
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    windowFrameAutosave(m_window, QStringLiteral("LogWindow"));
    centreOnPrimaryScreen(*m_window);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new LogWindowView;
    m_view->setMinimumSize(480, 320);
    layout->addWidget(m_view);
    m_window->installEventFilter(this);
    DocumentWindowRegistry::shared().registerWindow(m_window, document);

    DocumentPlayback &playback = document.playback();
    connect(&document.notices(), &DocumentNotices::logWindowTabChanged, this, &LogWindowController::refresh);
    connect(&playback, &DocumentPlayback::scriptLogChanged, this, &LogWindowController::refresh);
    if (PlaybackLogs *logs = playback.logs())
        connect(logs, &PlaybackLogs::csoundLogChanged, this, &LogWindowController::refresh);
}

bool LogWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // Gone from the list first: the tab's change must not reopen this window.
        for (auto it = openControllers().begin(); it != openControllers().end(); ++it)
            if (it.value() == this) {
                openControllers().erase(it);
                break;
            }
        if (m_document)
            m_document->notices().setLogWindowTab(std::nullopt);
    }
    // The event is watched, not consumed, so the window goes on to close.
    return false;
}

void LogWindowController::refresh()
{
    if (!m_document)
        return;
    TesselDocument &document = *m_document;
    // With no tab set in the notices, the Player log is shown.
    const LogWindowView::Inputs inputs
        = DocumentLogFeed::inputs(document, document.notices().logWindowTab().value_or(LogTab::Player));
    LogWindowView::Actions actions = DocumentLogFeed::actions(document, [this] { refresh(); });
    const QPointer<TesselDocument> guarded(&document);
    // The view isn't switched here; logWindowTabChanged calls refresh(), which passes the new
    // selection in.
    actions.onSelect = [guarded](LogTab tab) {
        if (guarded)
            guarded->notices().setLogWindowTab(tab);
    };
    m_view->setInputs(inputs, std::move(actions));
}
