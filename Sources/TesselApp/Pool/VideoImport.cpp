/*
 * Puts a video into the pool at once, reads its header on a worker thread and, back on the
 * application's thread, either fills the record in or takes it out again with an error notice.
 * Separately, arriving video ids are gathered by a timer and sorted into two questions, first
 * about extracting audio, then about generating preview caches. Ids that arrive while a question
 * stands open wait in a list of their own. The two pending lists change through setters that emit
 * a signal, and each answer empties its list before going on.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/MediaHeaderReaders.h"
#include "TesselApp/Pool/FileReadProgress.h"
#include "TesselApp/Video/DocumentVideo.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QFuture>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>

std::shared_ptr<VideoFile> DocumentPool::addVideoFileToPool(const QString &path)
{
    std::shared_ptr<VideoFile> record = TesselObject::make<VideoFile>();
    record->setValueForKey(TCValue(QFileInfo(path).fileName()), TCKey("name"));
    record->setFilePath(path);
    addFileRecord(record);
    return record;
}

QString DocumentPool::importVideoFileInBackground(const QString &path, std::function<void(const QString &id)> then)
{
    // The record joins the pool before its header is read, so the id returned below can be used
    // while frame rate, size and duration are still to be filled in.
    const std::shared_ptr<VideoFile> record = addVideoFileToPool(path);
    const QString id = record->uuid();
    const QPointer<TesselDocument> document(&m_document);
    auto progress = std::make_shared<FileReadProgress>(QFileInfo(path).fileName());
    // The readers travel with the task, so a document closed meanwhile cannot pull them away.
    std::shared_ptr<MediaHeaderReaders> readers = mediaHeaderReaders();
    QtConcurrent::run([readers, path]() -> std::pair<std::optional<TesselVideoFileHeader>, TesselError> {
        TesselError error;
        std::optional<TesselVideoFileHeader> header = readers->videoHeader(path, &error);
        return {std::move(header), std::move(error)};
    })
        .then(QCoreApplication::instance(),
            [document, progress, record, id, path, then = std::move(then)](
                const std::pair<std::optional<TesselVideoFileHeader>, TesselError> &read) {
                // Ended before the document is looked at, so the entry goes even when the document
                // closed during the read.
                progress->finish();
                if (!document)
                    return;
                const std::optional<TesselVideoFileHeader> &header = read.first;
                if (!header) {
                    // What no decoder opens would stand in the pool as a video of no length.
                    document->pool().refuseVideoRecord(record, path, read.second);
                    return;
                }
                record->setFrameRate(header->frameRate());
                record->setWidth(header->width());
                record->setHeight(header->height());
                record->setHasAudioTrack(header->hasAudioTrack());
                record->setValueForKey(TCValue(header->duration()), TCKey("duration"));
                // Both refreshes are called before `then`, which runs only after a header was
                // read; a refused file never reaches it.
                document->pool().treeRefresh();
                document->pool().structureRefresh();
                if (then)
                    then(id);
            });
    return id;
}

void DocumentPool::refuseVideoRecord(
    const std::shared_ptr<VideoFile> &record, const QString &path, const TesselError &error)
{
    // A record with a parent is removed through it; a top-level one is erased from the model's own
    // list, which changes nothing if it is no longer there.
    if (const TesselObjectPtr parent = record->superObject()) {
        parent->removeSubObject(record, true);
    } else {
        TesselObjectList &top = m_document.model().objects();
        top.erase(std::remove(top.begin(), top.end(), record), top.end());
    }
    QSet<QString> selected = selectedTreeNodeIDs();
    if (selected.remove(record->uuid()))
        setSelectedTreeNodeIDs(selected);
    treeRefresh();
    structureRefresh();
    QString reason = error.message();
    // All trailing full stops go: "Bad header.." becomes "Bad header", and a reason of dots alone
    // becomes empty and takes the fallback below.
    while (reason.endsWith(u'.'))
        reason.chop(1);
    if (reason.isEmpty())
        reason = QStringLiteral("no decoder opens it");
    m_document.notices().setErrorMessage(importFailureMessage(path, reason));
}

void DocumentPool::promptAfterVideoImport(const QString &id)
{
    videoFileNodeIDsArriving.append(id);
    if (!videoArrivalFlush) {
        // A child of the facet: it stops with the document, so no flush can run after it.
        videoArrivalFlush = new QTimer(this);
        videoArrivalFlush->setSingleShot(true);
        videoArrivalFlush->setInterval(videoArrivalFlushMilliseconds);
        connect(videoArrivalFlush, &QTimer::timeout, this, &DocumentPool::askAboutArrivedVideos);
    }
    // Starting a running timer restarts its interval, so videos arriving closer together than that
    // are asked about in one go.
    videoArrivalFlush->start();
}

void DocumentPool::askAboutArrivedVideos()
{
    // `askAboutVideosThatWaited` comes here without the timer; a flush still due is stopped
    // because its ids are taken now.
    if (videoArrivalFlush)
        videoArrivalFlush->stop();
    const QStringList arrived = std::exchange(videoFileNodeIDsArriving, {});
    // While either question is open, new ids are set aside, and the answer that closes the last
    // one brings them back here.
    if (!m_pendingAudioExtraction.isEmpty() || !m_pendingCacheGeneration.isEmpty()) {
        videoFileNodeIDsAskedAfterQuestions.append(arrived);
        return;
    }
    QStringList withSound = m_pendingAudioExtraction;
    const TesselDocument::ObjectIndex &index = m_document.objectIndex();
    for (const QString &id : arrived) {
        const auto found = index.constFind(id);
        const auto video = found == index.constEnd() ? nullptr : std::dynamic_pointer_cast<VideoFile>(found.value());
        if (video && video->hasAudioTrack())
            withSound.append(id);
        else if (!previewCacheAlreadyExists(id))
            videoFileNodeIDsForCacheQuestionAfterAudio.append(id);
    }
    // The audio question goes first. With A having sound and B neither sound nor a cache, A is
    // asked about now and B is held; the answer then asks about caches for A and B together,
    // leaving out whichever has one by then.
    setVideoFileNodeIDsPendingAudioExtractionPrompt(withSound);
    if (!m_pendingAudioExtraction.isEmpty())
        return;
    setVideoFileNodeIDsPendingCacheGeneration(std::exchange(videoFileNodeIDsForCacheQuestionAfterAudio, {}));
}

void DocumentPool::answerAudioExtractionQuestion(bool extract)
{
    const QStringList asked = m_pendingAudioExtraction;
    setVideoFileNodeIDsPendingAudioExtractionPrompt({});
    if (extract)
        for (const QString &id : asked)
            m_document.video().extractAudioFromVideoFile(id);
    QStringList withoutCache;
    for (const QString &id : asked + std::exchange(videoFileNodeIDsForCacheQuestionAfterAudio, {}))
        if (!previewCacheAlreadyExists(id))
            withoutCache.append(id);
    // With a cache question to ask, the waiting ids stay put until `answerPreviewCacheQuestion`
    // takes them up; without one, that has to happen here.
    if (!withoutCache.isEmpty())
        setVideoFileNodeIDsPendingCacheGeneration(withoutCache);
    else
        askAboutVideosThatWaited();
}

void DocumentPool::askAboutVideosThatWaited()
{
    if (videoFileNodeIDsAskedAfterQuestions.isEmpty())
        return;
    // The ids that waited go ahead of those still gathering for the timer, which keeps the order
    // of arrival.
    videoFileNodeIDsArriving = std::exchange(videoFileNodeIDsAskedAfterQuestions, {}) + videoFileNodeIDsArriving;
    askAboutArrivedVideos();
}

void DocumentPool::answerPreviewCacheQuestion(bool generate)
{
    const QStringList asked = m_pendingCacheGeneration;
    setVideoFileNodeIDsPendingCacheGeneration({});
    if (generate && !asked.isEmpty())
        m_document.video().generatePreviewCaches(asked);
    askAboutVideosThatWaited();
}

// Adds to a question that may already be open, keeping its order and skipping duplicates: [a, b]
// with [b, c] gives [a, b, c].
void DocumentPool::askAboutPreviewCache(const QStringList &videoFileNodeIDs)
{
    QStringList ids = m_pendingCacheGeneration;
    for (const QString &id : videoFileNodeIDs)
        if (!ids.contains(id))
            ids.append(id);
    setVideoFileNodeIDsPendingCacheGeneration(ids);
}

void DocumentPool::setVideoFileNodeIDsPendingAudioExtractionPrompt(const QStringList &ids)
{
    if (m_pendingAudioExtraction == ids)
        return;
    m_pendingAudioExtraction = ids;
    emit videoFileNodeIDsPendingAudioExtractionPromptChanged();
}

void DocumentPool::setVideoFileNodeIDsPendingCacheGeneration(const QStringList &ids)
{
    if (m_pendingCacheGeneration == ids)
        return;
    // Assigned before the signal, so a slot that reads the list sees the new one.
    m_pendingCacheGeneration = ids;
    emit videoFileNodeIDsPendingCacheGenerationChanged();
}
