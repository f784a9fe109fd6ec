/*
 * Turns the loss of the last document into a quit request and remembers a refusal, so that a later
 * `lastWindowClosed` can end the run without asking again.
 */
#include "TesselApp/Shell/LastCloseQuit.h"

#include "TesselApp/Shell/ApplicationQuit.h"
#include "TesselApp/Shell/OneDocument.h"

#include <QtGui/QGuiApplication>

LastCloseQuit::LastCloseQuit(OneDocument &oneDocument, std::function<bool()> documentWindowsLeft, QObject *parent)
    : QObject(parent)
    , quit([] { QCoreApplication::quit(); })
    , m_documentWindowsLeft(std::move(documentWindowsLeft))
{
    // Queued: the closing window is gone before the settlers are asked.
    connect(
        &oneDocument, &OneDocument::noDocumentLeft, this, [this] { m_refused = !ApplicationQuit::request(); },
        Qt::QueuedConnection);
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, &LastCloseQuit::lastWindowClosed);
}

void LastCloseQuit::lastWindowClosed()
{
    // A missing callback counts as no document window left, and an empty `quit` is skipped.
    if (m_refused && !(m_documentWindowsLeft && m_documentWindowsLeft()) && quit)
        quit();
}
