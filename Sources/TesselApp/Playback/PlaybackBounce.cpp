/*
 * Mixes the events of the document's audio file strips into one sound file. audioBouncePlan copies
 * what the render needs out of the document, and renderBounce works from that plan alone. The
 * background variant makes the plan first, in the calling thread, and then hands copies of the
 * plan and the path to a worker, so the render reads nothing of the document while it is being
 * edited. Progress goes to the shared load progress list under one entry, and the outcome comes
 * back to this object's thread.
 */
#include "TesselApp/Playback/DocumentPlayback.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ProgressThrottle.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QFileInfo>

#include <cmath>

AudioBouncePlan DocumentPlayback::audioBouncePlan(const AudioBounceOptions &options, std::optional<int> channels)
{
    gatherIfNeeded();
    AudioBouncePlan plan;
    bool any = false;
    for (const PlayableEvent &event : cachedPlayableEvents) {
        const std::optional<qsizetype> index = m_document.strips().stripIndex(event.stripID());
        if (!index || m_document.strips().strips().at(*index).playerKind != PlayerKindAudioFile)
            continue;
        // Set before the path is looked at: an event without a file path adds no item but still
        // lengthens the mix. Such an event at 10 s lasting 4 s makes totalDuration at least 14.
        any = true;
        if (const TCValue *path = event.values().find(u"filePath");
            path && path->isText() && !path->textView().isEmpty())
            plan.items.push_back({path->text(), event.time(), event.duration(), event.values()});
        plan.totalDuration = std::max(plan.totalDuration, event.time() + event.duration());
    }
    if (!any)
        throw AudioBounceError::nothingToRender();
    // A channel count given by the caller wins over the output setup. The value is clamped in 64
    // bits before it is narrowed to int, so 0 or a negative count becomes 1.
    const qint64 width = channels ? qint64(*channels) : m_document.viewState().outputSetup().channels;
    plan.width = int(std::clamp<qint64>(width, 1, std::numeric_limits<int>::max()));
    const DocumentSettings &settings = m_document.settings();
    if (settings.audioFileFadesEnabled())
        plan.fadeMilliseconds = settings.audioFileFadeMilliseconds();
    plan.options = options;
    return plan;
}

AudioBounceReport DocumentPlayback::renderBounce(
    const AudioBouncePlan &plan, const QString &path, const std::function<void(double)> &progress)
{
    return AudioBounce::render(plan, path, progress);
}

void DocumentPlayback::bounceAudioFileEventsInBackground(
    const AudioBounceOptions &options, const QString &path, BounceDone done)
{
    AudioBouncePlan plan;
    try {
        plan = audioBouncePlan(options);
    } catch (const AudioBounceError &error) {
        // A plan that cannot be made is reported as a notice; `done` is not called in this case.
        m_document.notices().setErrorMessage(error.message());
        return;
    }
    DocumentLoadProgress &list = DocumentLoadProgress::shared();
    const QUuid entry = list.begin(QFileInfo(path).fileName(), QStringLiteral("Bouncing\u2026"));
    struct Outcome
    {
        // When this is set, `report` is still the default one.
        std::optional<AudioBounceError> error;
        AudioBounceReport report;
    };
    // The entry is finished in the task: a continuation on the document is dropped when it closes.
    QtConcurrent::run([plan = std::move(plan), path, entry] {
        ProgressThrottle throttle;
        Outcome outcome;
        try {
            // The task captures no `this`, which works only as long as renderBounce is static.
            outcome.report = renderBounce(plan, path, [&](double fraction) {
                // The fraction is sent as thousandths: 0.5 becomes 500 of 1000, and 1.2 is held at
                // 1000.
                if (throttle.shouldReport(fraction, ProgressThrottle::uptime()))
                    DocumentLoadProgress::shared().update(
                        entry, std::nullopt, std::llround(std::clamp(fraction, 0.0, 1.0) * 1000), 1000);
            });
        } catch (const AudioBounceError &error) {
            outcome.error = error;
        } catch (const std::bad_alloc &) {
            // Caught here so that the entry is still finished below and `done` hears of the
            // failure as an ordinary error.
            outcome.error = AudioBounceError::fileWriteFailed(QStringLiteral("not enough memory for the mix"));
        }
        DocumentLoadProgress::shared().finish(entry);
        return outcome;
    }).then(this, [done = std::move(done)](const Outcome &outcome) {
        // `this` is the context of the continuation, so it runs in this object's thread. An empty
        // `done` is allowed.
        if (done)
            done(outcome.error, outcome.report);
    });
}
