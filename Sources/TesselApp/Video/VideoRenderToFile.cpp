/*
 * Renders the document's video events to one movie file in the background. The events are first
 * turned into plain clip values and, if audio is wanted, a bounce plan is made, both before the
 * task starts. The task then mixes the soundtrack to a temporary file, renders the movie with it,
 * deletes that file and closes the progress entry. A continuation on this object turns the result
 * into a notice and updates the render error. A soundtrack that fails does not stop the movie,
 * while a cancel during the mix skips the rendering.
 */
#include "TesselApp/Video/DocumentVideo.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/CancelFlag.h>
#include <TesselCore/ProgressThrottle.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QUuid>

#include <cmath>

namespace {

// None for a missing key as well as for a value that is not a number, so a caller's value_or
// default covers both cases.
std::optional<double> number(const TCDictionary &values, const char16_t *key)
{
    const TCValue *value = values.find(key);
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->realValue();
}

} // namespace

std::vector<VideoRenderClip> DocumentVideo::videoRenderClips()
{
    DocumentPlayback &playback = m_document.playback();
    // The cached events are read directly below, so they have to be gathered first.
    playback.gatherIfNeeded();
    std::vector<VideoRenderClip> clips;
    for (const PlayableEvent &event : playback.cachedPlayableEvents) {
        // An event is left out when its strip is not found or is not assigned to the video player.
        // The index found here also becomes the clip's zOrder.
        const std::optional<qsizetype> index = m_document.strips().stripIndex(event.stripID());
        if (!index || m_document.strips().strips().at(*index).playerKind != PlayerKindVideo)
            continue;
        const TCDictionary &values = event.values();
        const TCValue *path = values.find(u"filePath");
        if (!path || !path->isText() || path->textView().isEmpty())
            continue;
        VideoRenderClip clip;
        clip.filePath = path->text();
        clip.time = event.time();
        clip.duration = event.duration();
        // A negative offset is raised to 0. Further down, opacity, sizes and zoom default to 100
        // and positions to 0, so an event with only a path still gets a complete clip.
        clip.sourceOffset = std::max(0.0, number(values, u"videoFileOffset").value_or(0));
        clip.opacity = number(values, u"opacity").value_or(100);
        clip.zOrder = int(*index);
        clip.sourceX = number(values, u"sourceX").value_or(0);
        clip.sourceY = number(values, u"sourceY").value_or(0);
        clip.sizeX = number(values, u"sizeX").value_or(100);
        clip.sizeY = number(values, u"sizeY").value_or(100);
        clip.targetX = number(values, u"targetX").value_or(0);
        clip.targetY = number(values, u"targetY").value_or(0);
        clip.zoom = number(values, u"zoom").value_or(100);
        // The envelope is all or nothing: a single item that is not a number, as in 0, "a", 1,
        // discards the whole list and leaves the clip's envelope as it was.
        if (const TCValue *list = values.find(u"opacityEnvelope"); list && list->isArray()) {
            std::vector<double> envelope;
            bool numbers = true;
            for (const TCValue &item : list->array()) {
                numbers = numbers && item.isNumber();
                envelope.push_back(item.realValue());
            }
            if (numbers)
                clip.opacityEnvelope = std::move(envelope);
        }
        clips.push_back(std::move(clip));
    }
    return clips;
}

void DocumentVideo::renderVideoToFile(const VideoRenderOptions &options, const QString &destination)
{
    std::vector<VideoRenderClip> clips = videoRenderClips();
    if (clips.empty()) {
        m_document.notices().setFunctionNotice(VideoRendererError(VideoRendererError::Kind::nothingToRender).message());
        return;
    }
    // The movie lasts until the latest clip end, which need not belong to the last clip: one at 2
    // lasting 3 and one at 4 lasting 0.5 give 5.
    double duration = 0;
    for (const VideoRenderClip &clip : clips)
        duration = std::max(duration, clip.time + clip.duration);

    std::optional<AudioBouncePlan> plan;
    QString soundtrack;
    if (options.includeAudio) {
        AudioBounceOptions fixed;
        fixed.sampleRate = 44100;
        fixed.bitDepth = AudioBounceBitDepth::sixteen;
        fixed.format = AudioBounceFormat::wav;
        fixed.normalizeEnabled = false;
        fixed.normalizeToDB = -0.1;
        // If planning throws an AudioBounceError, there is no plan and the path stays empty, so
        // the movie is rendered without sound. The unique name keeps renders running at the same
        // time from sharing a soundtrack file.
        try {
            plan = m_document.playback().audioBouncePlan(fixed, 2);
            const QString folder = soundtrackFolder.isEmpty()
                ? QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tessel")
                : soundtrackFolder;
            QDir().mkpath(folder);
            soundtrack = folder + QStringLiteral("/tessel-video-render-audio-")
                + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
        } catch (const AudioBounceError &) {
            plan.reset();
        }
    }

    const QString fileName = QFileInfo(destination).fileName();
    DocumentLoadProgress &list = DocumentLoadProgress::shared();
    const QUuid entry = list.begin(fileName, QStringLiteral("Rendering video\u2026"));
    // The list's cancel action and the task each hold this flag. The task looks at it after the
    // mix and then hands it to the renderer as a question to ask while it works.
    const CancelFlag cancel;
    list.setCancel(entry, [cancel] { cancel.cancel(); });

    // The entry is finished and the soundtrack removed in the task: a continuation on the document
    // is dropped when the document closes.
    QtConcurrent::run([clips = std::move(clips), duration, options, destination, plan, soundtrack, entry, cancel] {
        DocumentLoadProgress &progressList = DocumentLoadProgress::shared();
        // The returned callback refers to the throttle it is given, so that throttle must outlive
        // the mix or render using it. Each phase has its own, and its fraction is shown in
        // thousandths: 0.4567 becomes 457.
        const auto reporter = [entry](ProgressThrottle &throttle) {
            return [entry, &throttle](double fraction) {
                if (throttle.shouldReport(fraction, ProgressThrottle::uptime()))
                    DocumentLoadProgress::shared().update(
                        entry, std::nullopt, std::llround(std::clamp(fraction, 0.0, 1.0) * 1000), 1000);
            };
        };
        std::optional<QString> audioFile;
        VideoRenderer::Result result;
        if (plan) {
            progressList.update(entry, QStringLiteral("Mixing the soundtrack\u2026"), 0, 1000);
            ProgressThrottle throttle;
            try {
                DocumentPlayback::renderBounce(*plan, soundtrack, reporter(throttle));
                audioFile = soundtrack;
            } catch (const std::exception &) {
                // The movie goes on without sound.
            }
        }
        if (cancel.isCancelled()) {
            result.error = VideoRendererError(VideoRendererError::Kind::cancelled);
        } else {
            // The entry still shows the finished mix, so its label and progress are set back for
            // the second phase.
            if (plan)
                progressList.update(entry, QStringLiteral("Rendering video\u2026"), 0, 1000);
            ProgressThrottle throttle;
            result = VideoRenderer::render(
                clips, duration, options, destination, audioFile, reporter(throttle),
                [entry] {
                    DocumentLoadProgress::shared().update(entry, QStringLiteral("Finishing\u2026"), 1000, 1000);
                },
                [cancel] { return cancel.isCancelled(); });
        }
        // Done whatever the outcome, since a mix that failed may have left part of a file behind.
        if (!soundtrack.isEmpty())
            QFile::remove(soundtrack);
        progressList.finish(entry);
        return result;
    }).then(this, [this, fileName, options](const VideoRenderer::Result &result) {
        QString notice;
        if (!result.error) {
            notice = QStringLiteral("Rendered to ") + fileName
                + (options.includeAudio && !result.hasAudio
                        ? QStringLiteral(" (no audio track \u2014 no AudioFile events found).")
                        : QStringLiteral("."));
            // Success clears an earlier error and a failure replaces it; a cancelled render
            // changes only the notice and leaves the error as it stands.
            setVideoRenderError(std::nullopt);
        } else if (result.error->kind() == VideoRendererError::Kind::cancelled) {
            notice = QStringLiteral("Rendering cancelled \u2014 nothing was saved.");
        } else {
            notice = result.error->message();
            setVideoRenderError(notice);
        }
        m_document.notices().setFunctionNotice(notice);
    });
}
