/*
 * Decodes movie pictures on Qt's global thread pool and hands them back on the object's own thread
 * through frameReady. A request starts a decode when the watcher is idle and otherwise fills a
 * single waiting slot, which the finished handler empties into the next startDecode. The source is
 * held by shared pointer because both this object and the running job use it.
 */
#include "TesselApp/Shell/MediaPreviewVideoFrames.h"

#include <TesselVideoIO/TesselVideoFrameSource.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>

#include <cmath>
#include <limits>

MediaPreviewVideoFrames::MediaPreviewVideoFrames(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_source(TesselVideoFrameSource::open(path))
{
    if (m_source)
        m_source->setMaximumSize(maximumWidth, maximumHeight);
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, [this] {
        m_decoding = false;
        const QImage frame = m_watcher.result();
        if (!frame.isNull())
            emit frameReady(frame);
        if (m_pending) {
            const double next = *m_pending;
            m_pending.reset();
            startDecode(next);
        }
    });
}

MediaPreviewVideoFrames::~MediaPreviewVideoFrames()
{
    m_watcher.waitForFinished();
}

double MediaPreviewVideoFrames::duration() const
{
    return m_source ? m_source->duration() : std::numeric_limits<double>::quiet_NaN();
}

void MediaPreviewVideoFrames::requestFrame(double seconds)
{
    if (!m_source || !std::isfinite(seconds))
        return;
    // A position that arrives while another one waits replaces it: with 1.0 decoding, requests for
    // 2.0 and then 3.0 leave only 3.0 to follow.
    if (m_watcher.isRunning())
        m_pending = seconds;
    else
        startDecode(seconds);
}

void MediaPreviewVideoFrames::waitForFinished()
{
    // Until the decoded frame is handed on: a decode that ended before the wait has its finished
    // signal still in the queue.
    while (m_decoding || m_pending) {
        m_watcher.waitForFinished();
        QCoreApplication::sendPostedEvents(&m_watcher);
        QCoreApplication::processEvents();
    }
}

void MediaPreviewVideoFrames::startDecode(double seconds)
{
    // Frame times only go forward in one source: going back opens the file again.
    if (seconds < m_lastTime) {
        m_source = TesselVideoFrameSource::open(m_path);
        if (!m_source)
            return;
        m_source->setMaximumSize(maximumWidth, maximumHeight);
    }
    m_lastTime = seconds;
    const std::shared_ptr<TesselVideoFrameSource> source = m_source;
    m_decoding = true;
    m_watcher.setFuture(QtConcurrent::run([source, seconds] {
        TesselVideoFrame frame;
        // The position is passed in 600ths of a second, so 1.5 becomes 900.
        if (!source->frameAt(std::llround(seconds * 600), frame, nullptr) || frame.width <= 0)
            return QImage();
        QImage image(frame.rgb.data(), frame.width, frame.height, frame.width * 3, QImage::Format_RGB888);
        // The QImage above only borrows the pixels of the local frame; without this deep copy it
        // would point at freed memory after the return.
        return image.copy();
    }));
}
