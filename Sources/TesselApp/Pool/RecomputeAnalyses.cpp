/*
 * Recomputes envelopes and FFTs from their linked audio files, one after another, and makes one
 * envelope per channel of an audio file. The two recompute methods collect pairs of analysis and
 * audio into a RecomputeRun and pass it to runNextRecompute. That starts one regeneration, whose
 * completion moves the run on and calls runNextRecompute again until no pair is left; then the
 * notice is set and the future finishes. The callbacks share ownership of the run, which keeps it
 * alive between steps. The split into channels uses none of this and blocks until it is done.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/AnalysisRegeneration.h"
#include "TesselApp/Functions/TesselBatchItemFunctionContext.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtCore/QPointer>
#include <QtCore/QPromise>

namespace {

const QString editedFFTNotice
    = QStringLiteral("An edited FFT can't be recomputed \u2014 the analysis would replace the edits.");

// Falls back to the kind of analysis when the name is not text.
QString labelOf(const TesselObject &object, bool fft)
{
    const TCValue name = object.valueForKey(u"name");
    if (name.isText())
        return name.text();
    return fft ? QStringLiteral("FFT") : QStringLiteral("Envelope");
}

bool isEditedFFT(const TesselObjectPtr &object)
{
    const auto fft = std::dynamic_pointer_cast<FFT>(object);
    return fft && fft->isEdited();
}

/// Whether the object is still what the run collected: in the pool, of its kind, not edited.
bool stillRecomputable(TesselDocument &document, const TesselObjectPtr &object, bool fft)
{
    // Compares the object itself, so another object that has since taken the same ID does not
    // pass.
    if (document.objectIndex().value(object->uuid()) != object)
        return false;
    if (fft)
        return std::dynamic_pointer_cast<FFT>(object) && !isEditedFFT(object);
    return std::dynamic_pointer_cast<Envelope>(object) != nullptr;
}

} // namespace

// The state of one run, shared by its callbacks. Pairs before next are finished or skipped;
// skipped ones are not counted, so successes and failures together may come to less than next.
struct DocumentPool::RecomputeRun
{
    bool fft = false;
    std::vector<std::pair<TesselObjectPtr, TesselObjectPtr>> pairs;
    qsizetype next = 0;
    qsizetype successes = 0;
    qsizetype failures = 0;
    // The label and error of the first failure; later failures only raise the count.
    QString failedLabel;
    QString failedError;
    // Null until the first call of runNextRecompute, which does its set-up only while it is null.
    QUuid entry;
    QPromise<void> promise;
    QMetaObject::Connection documentGone;
};

/// The linked audio file when the link counts: a non-empty name that resolves in the pool.
static TesselObjectPtr linkedAudioFile(const DocumentPool &pool, const TesselObject &object)
{
    // The analyses' own answers: an envelope's link may be inherited, a pitch contour has none.
    TCValue name;
    if (const auto *envelope = dynamic_cast<const Envelope *>(&object))
        name = envelope->audioFile();
    else if (const auto *fft = dynamic_cast<const FFT *>(&object))
        name = fft->audioFile();
    if (!name.isText() || name.text().isEmpty())
        return nullptr;
    return pool.audioFile(name.text());
}

// Uses only the first error and gives it the prefix exactly once: "no data" becomes
// "Audio2Envelope: no data", and a message that already starts with the prefix stays as it is.
QString DocumentPool::envelopeFailureReason(const QStringList &errors)
{
    static const QString prefix = QStringLiteral("Audio2Envelope: ");
    if (errors.isEmpty())
        return prefix + QStringLiteral("no output produced");
    return errors.first().startsWith(prefix) ? errors.first() : prefix + errors.first();
}

bool DocumentPool::canRecomputeEnvelope(const QString &objectID) const
{
    const auto envelope = std::dynamic_pointer_cast<Envelope>(m_document.objectIndex().value(objectID));
    return envelope && linkedAudioFile(*this, *envelope);
}

bool DocumentPool::canRecomputeFFT(const QString &objectID) const
{
    const auto fft = std::dynamic_pointer_cast<FFT>(m_document.objectIndex().value(objectID));
    return fft && !fft->isEdited() && linkedAudioFile(*this, *fft);
}

bool DocumentPool::canEditFFT(const QString &objectID) const
{
    const auto fft = std::dynamic_pointer_cast<FFT>(m_document.objectIndex().value(objectID));
    if (!fft)
        return false;
    // Stored magnitudes are enough without a linked file, and a linked file is enough without
    // magnitudes. Unlike canRecomputeFFT, this also accepts an FFT that is already edited.
    return (!fft->magnitudeData().isNull() && !fft->magnitudeData().isEmpty()) || linkedAudioFile(*this, *fft);
}

// IDs that are unknown, name something else or have no linked audio are passed over. The order of
// the work follows the set, so it is not fixed. With nothing to do, the returned future is already
// finished.
QFuture<void> DocumentPool::recomputeEnvelopes(const QSet<QString> &ids)
{
    auto run = std::make_shared<RecomputeRun>();
    run->promise.start();
    QFuture<void> done = run->promise.future();
    for (const QString &id : ids) {
        const TesselObjectPtr object = m_document.objectIndex().value(id);
        if (!object || !std::dynamic_pointer_cast<Envelope>(object))
            continue;
        if (const TesselObjectPtr audio = linkedAudioFile(*this, *object))
            run->pairs.emplace_back(object, audio);
    }
    if (run->pairs.empty()) {
        m_document.notices().setFunctionNotice(QStringLiteral("No linked envelope to recompute."));
        run->promise.finish();
        return done;
    }
    runNextRecompute(run);
    return done;
}

QFuture<void> DocumentPool::recomputeFFTs(const QSet<QString> &ids)
{
    auto run = std::make_shared<RecomputeRun>();
    run->fft = true;
    run->promise.start();
    QFuture<void> done = run->promise.future();
    // Only chooses the notice when no pair is left. If other FFTs can be recomputed, the edited
    // ones are left out without a word.
    bool anyEdited = false;
    for (const QString &id : ids) {
        const TesselObjectPtr object = m_document.objectIndex().value(id);
        if (!object || !std::dynamic_pointer_cast<FFT>(object))
            continue;
        if (isEditedFFT(object)) {
            anyEdited = true;
            continue;
        }
        if (const TesselObjectPtr audio = linkedAudioFile(*this, *object))
            run->pairs.emplace_back(object, audio);
    }
    if (run->pairs.empty()) {
        m_document.notices().setFunctionNotice(
            anyEdited ? editedFFTNotice : QStringLiteral("No linked FFT to recompute."));
        run->promise.finish();
        return done;
    }
    runNextRecompute(run);
    return done;
}

// Each call either starts one regeneration or ends the run.
void DocumentPool::runNextRecompute(const std::shared_ptr<RecomputeRun> &run)
{
    DocumentLoadProgress &progress = DocumentLoadProgress::shared();
    const auto count = qsizetype(run->pairs.size());
    if (run->entry.isNull()) {
        run->entry = progress.begin(
            run->fft ? QStringLiteral("FFTs") : QStringLiteral("Envelopes"), QStringLiteral("Recomputing\u2026"));
        // Each pair is worth 1000 units: three pairs make 3000, and the bar stands at 1000 once
        // the first is done.
        progress.update(run->entry, std::nullopt, std::nullopt, count * 1000);
        // A document closed mid-run drops the regeneration's callback; the entry must not stay.
        run->documentGone = QObject::connect(&m_document, &QObject::destroyed, &progress, [run] {
            DocumentLoadProgress::shared().finish(run->entry);
            run->promise.finish();
        });
    }

    // Checked again just before each pair: the selection may have been edited while earlier ones ran.
    while (run->next < count && !stillRecomputable(m_document, run->pairs[std::size_t(run->next)].first, run->fft)) {
        // A skipped pair counts as neither success nor failure, but it still moves the progress
        // on.
        ++run->next;
        progress.update(run->entry, std::nullopt, run->next * 1000);
    }

    if (run->next == count) {
        // Cut before the entry is finished, so that closing the document later does not finish the
        // entry and the promise a second time.
        QObject::disconnect(run->documentGone);
        progress.finish(run->entry);
        valueRefresh();
        const QString noun = run->fft ? QStringLiteral("FFT") : QStringLiteral("Envelope");
        QString notice;
        // No failures and no successes means that every pair was skipped, which has a notice of
        // its own below.
        if (run->failures == 0 && run->successes == 1)
            notice = noun + QStringLiteral(" recomputed.");
        else if (run->failures == 0 && run->successes > 1)
            notice = QString::number(run->successes)
                + (run->fft ? QStringLiteral(" FFTs recomputed.") : QStringLiteral(" envelopes recomputed."));
        else if (run->failures == 0)
            notice = run->fft ? editedFFTNotice : QStringLiteral("No linked envelope to recompute.");
        else {
            // Three successes and two failures read: 3 recomputed, 2 failed — "label": error. A
            // single failure alone reads: couldn't recompute "label": error.
            if (run->successes >= 1)
                notice = QString::number(run->successes) + QStringLiteral(" recomputed, ");
            if (run->failures == 1)
                notice += QStringLiteral("couldn't recompute \"");
            else
                notice += QString::number(run->failures) + QStringLiteral(" failed \u2014 \"");
            notice += run->failedLabel + QStringLiteral("\": ") + run->failedError + u'.';
        }
        m_document.notices().setFunctionNotice(notice);
        // Finished last, so whoever waits on the future finds the values refreshed and the notice
        // set.
        run->promise.finish();
        return;
    }

    const qsizetype index = run->next;
    // These refer into the list of pairs, which no longer changes once the run has started.
    const auto &[object, audio] = run->pairs[std::size_t(index)];
    const QString label = labelOf(*object, run->fft);
    auto context = std::make_shared<TesselBatchItemFunctionContext>(run->entry, int(index), int(count), label);
    const QPointer<TesselDocument> document(&m_document);
    const auto completion = [document, run, index, label](const std::optional<QString> &error) {
        // Nothing is left to close here, because the connection to the document's destroyed signal
        // has ended the entry and the promise.
        if (!document)
            return;
        if (error) {
            if (++run->failures == 1) {
                run->failedLabel = label;
                run->failedError = *error;
            }
        } else {
            ++run->successes;
        }
        run->next = index + 1;
        DocumentLoadProgress::shared().update(run->entry, std::nullopt, run->next * 1000);
        // Goes on after a failure too, so one bad file does not stop the rest.
        document->pool().runNextRecompute(run);
    };
    // The static casts hold because the kind was checked when the pairs were collected and again
    // just above.
    if (run->fft)
        AnalysisRegeneration::regenerateFFT(
            m_document, std::static_pointer_cast<FFT>(object), audio, context, completion);
    else
        AnalysisRegeneration::regenerateEnvelope(
            m_document, std::static_pointer_cast<Envelope>(object), audio, context, completion);
}

// Answers 0 when the ID does not name an audio file.
qint64 DocumentPool::audioFileChannelCount(const QString &objectID) const
{
    const auto file = std::dynamic_pointer_cast<AudioFile>(m_document.objectIndex().value(objectID));
    return file ? file->channelCount() : 0;
}

// Stops at the first channel that fails and returns the IDs made so far; those envelopes stay in
// the pool.
QStringList DocumentPool::createSplitChannelEnvelopes(const QString &audioFileID)
{
    const auto file = std::dynamic_pointer_cast<AudioFile>(m_document.objectIndex().value(audioFileID));
    if (!file)
        return {};
    const TCValue name = file->valueForKey(u"name");
    const QString shown = name.isText() ? name.text() : QStringLiteral("Audio File");
    const qint64 channels = file->channelCount();
    // A file that reports no channels still gets one try, for channel 1.
    const qint64 count = std::max<qint64>(channels, 1);
    QStringList made;
    for (qint64 channel = 1; channel <= count; ++channel) {
        // A new function for each channel, so no input or output carries over from the one before.
        const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("Audio2Envelope"));
        if (!function)
            return made;
        const auto context = std::make_shared<TesselBasicFunctionContext>();
        function->setContext(context);
        function->setInputObject(file, QStringLiteral("source"));
        // Channels are counted from 1 and passed as text: a stereo file runs with "1", then "2".
        function->setValueForKey(TCValue(QString::number(channel)), QStringLiteral("channels"));
        function->perform();
        const auto envelope = std::dynamic_pointer_cast<Envelope>(function->output());
        if (!envelope || envelope->sampleData().isNull() || envelope->sampleData().isEmpty()) {
            const QStringList errors = context->reportedErrors();
            m_document.notices().setErrorMessage(QStringLiteral("Couldn't create an envelope for channel ")
                + QString::number(channel) + QStringLiteral(" of \"") + shown + QStringLiteral("\" (")
                + envelopeFailureReason(errors) + QStringLiteral(")."));
            return made;
        }
        addGeneratedResult(envelope, QStringLiteral("Envelope"), true);
        made.append(envelope->uuid());
    }
    // A file with a single channel gets its envelope without this notice.
    if (channels > 1)
        m_document.notices().setFunctionNotice(QString::number(count)
            + QStringLiteral(" envelopes added to the pool, one per channel of \"") + shown + QStringLiteral("\"."));
    return made;
}
