/*
 * Puts a background read in the list of long tasks once a one-shot timer fires, and takes it out
 * again on finish or destruction. The worker's counter and the main thread meet in one Shown held
 * by shared pointer: the counter leaves its latest count there, the timer's handler leaves the
 * entry's id, and each picks up what the other stored.
 */
#include "TesselApp/Pool/FileReadProgress.h"

#include "TesselApp/Document/DocumentLoadProgress.h"

#include <TesselCore/ProgressThrottle.h>

#include <mutex>
#include <utility>

const QString FileReadProgress::message = QStringLiteral("Reading the video\u2026");

/// What the worker and the main thread share: the entry once shown and the last count.
struct FileReadProgress::Shown
{
    std::mutex mutex;
    std::optional<QUuid> id;
    qint64 completed = 0;
    qint64 total = 0;
    ProgressThrottle throttle;
};

FileReadProgress::FileReadProgress(const QString &fileName, const QString &shownMessage)
    : m_fileName(fileName)
    , m_message(shownMessage)
    , m_shown(std::make_shared<Shown>())
{
    m_reveal.setSingleShot(true);
    m_reveal.setInterval(revealMilliseconds);
    // The timer belongs to this object, so the reveal can never outlive it.
    connect(&m_reveal, &QTimer::timeout, this, [this] {
        DocumentLoadProgress &tasks = DocumentLoadProgress::shared();
        const QUuid id = tasks.begin(m_fileName, m_message);
        qint64 completed = 0;
        qint64 total = 0;
        {
            const std::lock_guard lock(m_shown->mutex);
            // Id and counts change hands under one lock: a count stored before this is shown just
            // below, and a later one finds the id and updates the entry itself.
            m_shown->id = id;
            completed = m_shown->completed;
            total = m_shown->total;
        }
        if (total > 0)
            tasks.update(id, std::nullopt, completed, total);
        if (m_cancel)
            tasks.setCancel(id, m_cancel);
    });
    m_reveal.start();
}

FileReadProgress::~FileReadProgress()
{
    finish();
}

void FileReadProgress::finish()
{
    m_reveal.stop();
    std::optional<QUuid> shown;
    {
        const std::lock_guard lock(m_shown->mutex);
        // Taking the id out leaves none behind, so a second finish, such as the destructor's,
        // removes nothing and later counts are stored but not shown.
        shown = std::exchange(m_shown->id, std::nullopt);
    }
    if (shown)
        DocumentLoadProgress::shared().finish(*shown);
}

std::function<void(qint64, qint64)> FileReadProgress::counter() const
{
    // Captures the shared state and not this object, so a worker may still call it after the
    // object is destroyed.
    return [shown = m_shown](qint64 completed, qint64 total) {
        std::optional<QUuid> id;
        {
            const std::lock_guard lock(shown->mutex);
            shown->completed = completed;
            shown->total = total;
            id = shown->id;
        }
        // A total of zero is ruled out before the division; 3 of 12 files reports 0.25 to the
        // throttle.
        if (id && total > 0 && shown->throttle.shouldReport(double(completed) / double(total)))
            DocumentLoadProgress::shared().update(*id, std::nullopt, completed, total);
    };
}

void FileReadProgress::setCancel(std::function<void()> handler)
{
    // Kept even when no entry is shown yet, because the reveal hands it over then.
    m_cancel = std::move(handler);
    if (const std::optional<QUuid> id = progressID())
        DocumentLoadProgress::shared().setCancel(*id, m_cancel);
}

std::optional<QUuid> FileReadProgress::progressID() const
{
    const std::lock_guard lock(m_shown->mutex);
    return m_shown->id;
}
