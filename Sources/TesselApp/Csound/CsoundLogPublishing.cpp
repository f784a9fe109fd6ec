/*
 * Cuts incoming Csound text into lines and hands them to the document's playback log in batches.
 * Text collected while a publishing is queued just joins the pending list, so a burst of output
 * costs one log update; a flush also releases the last, unfinished line.
 */
#include "TesselApp/Csound/DocumentCsound.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/PlaybackLogs.h"

#include <QtCore/QMetaObject>
#include <QtCore/QTimer>

#include <utility>

void DocumentCsound::collectCsoundLog(const QString &text)
{
    const QStringList lines = csoundLogLines.feed(text);
    if (lines.isEmpty())
        return;
    unpublishedCsoundLog.append(lines);
    if (csoundLogPublishScheduled)
        return;
    csoundLogPublishScheduled = true;
    // The document is the context: a document closed before the delay ends takes the call with it.
    QTimer::singleShot(csoundLogPublishDelayMilliseconds, &m_document, [this] { publishCsoundLog(); });
}

void DocumentCsound::flushCsoundLog()
{
    QMetaObject::invokeMethod(
        &m_document,
        [this] {
            unpublishedCsoundLog.append(csoundLogLines.flush());
            publishCsoundLog();
        },
        Qt::QueuedConnection);
}

void DocumentCsound::publishCsoundLog()
{
    csoundLogPublishScheduled = false;
    if (unpublishedCsoundLog.isEmpty())
        return;
    // The exchange empties the pending list before the log is touched, so lines that arrive during
    // the append start a new batch.
    const QStringList lines = std::exchange(unpublishedCsoundLog, {});
    m_document.playback().logs()->appendCsoundLines(lines);
}
