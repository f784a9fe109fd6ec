/*
 * Extracts a video's sound to a new WAV file on a pool thread and imports it when that succeeds.
 * Progress and errors are kept per node id in properties of the object; each change copies the
 * container, edits it and sets it back, because the setters emit their signals only for a
 * differing value.
 */
#include "TesselApp/Video/DocumentVideo.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselPlayback/VideoAudioExtractor.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QFileInfo>

QString DocumentVideo::freeAudioDestination(const QString &sourcePath)
{
    // An existing clip.wav beside clip.mov may be a separate recording: it is never replaced.
    const QString first = VideoAudioExtractor::audioURL(sourcePath);
    if (!QFileInfo::exists(first))
        return first;
    // Drops the four characters of ".wav": "clip.wav" gives the stem "clip", then "clip 2.wav",
    // "clip 3.wav" and so on until a name is free.
    const QString stem = first.left(first.size() - 4);
    for (int n = 2;; ++n) {
        const QString candidate = stem + QLatin1Char(' ') + QString::number(n) + QStringLiteral(".wav");
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void DocumentVideo::extractAudioFromVideoFile(const QString &nodeID)
{
    const std::shared_ptr<VideoFile> video = qualifyingVideo(nodeID);
    if (!video)
        return;
    const QString source = video->valueForKey(u"filePath").text();
    const QString destination = freeAudioDestination(source);
    QHash<QString, QString> errors = videoAudioExtractionError();
    // An earlier failure of the same node is cleared before the new attempt, so it does not linger
    // beside the running one.
    errors.remove(nodeID);
    setVideoAudioExtractionError(errors);
    QSet<QString> running = videoAudioExtractionInProgress();
    running.insert(nodeID);
    setVideoAudioExtractionInProgress(running);
    // The worker gets copies of the two paths and touches neither the document nor this object.
    QtConcurrent::run([source, destination] {
        QThread::currentThread()->setObjectName(QStringLiteral("tessel.video-audio-extractor"));
        return VideoAudioExtractor::extractAudio(source, destination);
    }).then(this, [this, nodeID, destination](const std::optional<VideoAudioExtractorError> &failure) {
        // Read again, not captured at the start, since other extractions may have begun or ended
        // meanwhile.
        QSet<QString> running = videoAudioExtractionInProgress();
        running.remove(nodeID);
        setVideoAudioExtractionInProgress(running);
        if (!failure) {
            m_document.importAudioFile(destination);
            return;
        }
        QHash<QString, QString> errors = videoAudioExtractionError();
        errors.insert(nodeID, failure->message());
        setVideoAudioExtractionError(errors);
    });
}
