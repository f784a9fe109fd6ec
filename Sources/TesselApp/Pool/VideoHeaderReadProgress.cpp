/*
 * Delays the long-task entry of a read with a single-shot timer, whose firing stores the entry's
 * id for `finish` to remove.
 */
#include "TesselApp/Pool/VideoHeaderReadProgress.h"

#include "TesselApp/Document/DocumentLoadProgress.h"

const QString VideoHeaderReadProgress::message = QStringLiteral("Reading the video\u2026");

VideoHeaderReadProgress::VideoHeaderReadProgress(const QString &fileName)
    : m_fileName(fileName)
{
    m_reveal.setSingleShot(true);
    m_reveal.setInterval(revealMilliseconds);
    // The timer belongs to this object, so the reveal can never outlive it.
    connect(&m_reveal, &QTimer::timeout, this,
        [this] { m_progressID = DocumentLoadProgress::shared().begin(m_fileName, message); });
    m_reveal.start();
}

VideoHeaderReadProgress::~VideoHeaderReadProgress()
{
    finish();
}

void VideoHeaderReadProgress::finish()
{
    // Stopped first, so a read done within 300 ms never begins an entry.
    m_reveal.stop();
    if (m_progressID) {
        DocumentLoadProgress::shared().finish(*m_progressID);
        // Emptied so that the destructor's call after an explicit one finds nothing to remove.
        m_progressID.reset();
    }
}
