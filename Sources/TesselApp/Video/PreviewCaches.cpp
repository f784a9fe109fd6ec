/*
 * Generates preview caches for a batch of video objects, one after another, on a worker thread. A
 * request keeps the ids that resolve to a video with a file path, marks them at zero progress and
 * queues a run. The run handles the first id and, once its result is in, calls itself with the
 * rest. Progress goes both to the shared load list and to a table by id; a failure lands in an
 * error table and a document notice, and does not stop the ids behind it.
 */
#include "TesselApp/Video/DocumentVideo.h"

#include "TesselApp/Document/ContinueWhile.h"
#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ProgressThrottle.h>
#include <TesselVideoCache/VideoFrameCacheGenerator.h>
#include <TesselVideoCache/VideoFrameCachePlanning.h>

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

#include <cmath>

// Null when the id is not in the index, when its object is not a VideoFile, or when filePath is
// missing, not text or empty. Both the request and the run rely on this: a non-null answer means
// filePath can be read as text.
std::shared_ptr<VideoFile> DocumentVideo::qualifyingVideo(const QString &id)
{
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    const auto found = index.constFind(id);
    if (found == index.constEnd())
        return nullptr;
    auto video = std::dynamic_pointer_cast<VideoFile>(found.value());
    if (!video)
        return nullptr;
    const TCValue path = video->valueForKey(u"filePath");
    if (!path.isText() || path.textView().isEmpty())
        return nullptr;
    return video;
}

void DocumentVideo::generatePreviewCaches(const QStringList &videoFileNodeIDs)
{
    QStringList kept;
    for (const QString &id : videoFileNodeIDs)
        if (qualifyingVideo(id)) {
            kept.append(id);
            videoCacheGenerationProgress.insert(id, 0);
        }
    // Queued, so the caller returns before any generation begins; with this as the context, the
    // call is dropped if the object goes first.
    if (!kept.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, kept] { runPreviewCacheGeneration(kept); }, Qt::QueuedConnection);
}

void DocumentVideo::runPreviewCacheGeneration(QStringList queue)
{
    if (queue.isEmpty())
        return;
    const QString id = queue.takeFirst();
    const std::shared_ptr<VideoFile> video = qualifyingVideo(id);
    // The object may have been deleted or lost its path while it waited, so it is looked up again.
    // Its progress entry must go too, or it would look pending for good.
    if (!video) {
        videoCacheGenerationProgress.remove(id);
        runPreviewCacheGeneration(queue);
        return;
    }
    // What the task needs is read into plain values here, so the worker does not touch the
    // document.
    const QString source = video->valueForKey(u"filePath").text();
    const QString destination = m_document.videoPreviewCacheURL(*video, source);
    const DocumentSettings &settings = m_document.settings();
    const VideoFrameCacheDimensions size
        = VideoFrameCachePlanning::targetDimensions(video->width(), video->height(), settings.videoPreviewMaxWidth);
    QHash<QString, QString> errors = videoCacheGenerationError();
    errors.remove(id);
    setVideoCacheGenerationError(errors);
    videoCacheGenerationProgress.insert(id, 0);
    // Only the exact text "jpeg" picks JPEG; any other setting falls back to raw.
    const VideoFrameCacheFormat format
        = settings.videoPreviewCacheFormat == u"jpeg" ? VideoFrameCacheFormat::jpeg : VideoFrameCacheFormat::raw;
    const TCValue name = video->valueForKey(u"name");
    const QString title = name.isText() && !name.textView().isEmpty() ? name.text() : QStringLiteral("Video");
    const QUuid entry = DocumentLoadProgress::shared().begin(title, QStringLiteral("Generating preview cache\u2026"));
    const QPointer<DocumentVideo> guard(this);

    // The entry is finished in the task, whether or not the document is still open at its end.
    QFuture<std::optional<QString>> generated
        = QtConcurrent::run([source, destination, size, format, entry, guard, id]() -> std::optional<QString> {
        ProgressThrottle throttle;
        TesselError error;
        const bool made = VideoFrameCacheGenerator::generate(
            source, size.width, size.height, destination, format,
            [&](double fraction) {
                if (!throttle.shouldReport(fraction, ProgressThrottle::uptime()))
                    return;
                // A fraction of 0.25 becomes 250 of 1000 steps; values outside 0 to 1 are clamped
                // first.
                DocumentLoadProgress::shared().update(
                    entry, std::nullopt, std::llround(std::clamp(fraction, 0.0, 1.0) * 1000), 1000);
                // Posted to the application's thread, where the guard can be tested and used
                // without the object going in between. The contains check keeps a late report from
                // bringing back an entry that was already removed.
                QMetaObject::invokeMethod(qApp, [guard, id, fraction] {
                    if (guard && guard->videoCacheGenerationProgress.contains(id))
                        guard->videoCacheGenerationProgress.insert(id, fraction);
                });
            },
            &error);
        DocumentLoadProgress::shared().finish(entry);
        if (made)
            return std::nullopt;
        return error.message().isEmpty() ? QStringLiteral("The preview cache couldn't be made.") : error.message();
    });
    continueWhile(
        std::move(generated), this,
        [this, id, queue, title](const std::optional<QString> &failure) {
        videoCacheGenerationProgress.remove(id);
        if (failure) {
            QHash<QString, QString> errors = videoCacheGenerationError();
            errors.insert(id, *failure);
            setVideoCacheGenerationError(errors);
            // Asked for from a menu, the cache's failure is the answer the user waits for.
            m_document.notices().setErrorMessage(
                QStringLiteral("Couldn't generate the preview cache for \"%1\" \u2014 %2").arg(title, *failure));
        }
        runPreviewCacheGeneration(queue);
        },
        [] {
            // The document closed during the generation: the rest of its queue goes with it.
        });
}
