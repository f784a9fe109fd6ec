/*
 * Imports an audio file, computes its envelope and sets both up on a new strip, together with a
 * sequence that holds one event. One entry point does this in a single blocking call, the other
 * runs the envelope function on a worker thread; both end in takeInReadyToPlay, which makes the
 * changes to the document. The result is the ID of the strip, or nothing when a step gave out, and
 * objects added to the pool by then stay there.
 */
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>

#include <algorithm>
#include <utility>

namespace {

/// The envelope of `audio`, or the errors its function reported; on any thread, for an audio
/// record of its own.
struct EnvelopeRun
{
    // Null when the function failed. The errors are filled in only then, and the list may still be
    // empty if the function reported none.
    std::shared_ptr<Envelope> envelope;
    QStringList errors;
};

EnvelopeRun envelopeOf(const FunctionPtr &function, const std::shared_ptr<AudioFile> &audio)
{
    const auto context = std::make_shared<TesselBasicFunctionContext>();
    function->setContext(context);
    function->setInputObject(audio, QStringLiteral("source"));
    function->perform();
    EnvelopeRun run;
    run.envelope = std::dynamic_pointer_cast<Envelope>(function->output());
    // An envelope without sample data counts as a failure, so callers need to test only the
    // pointer.
    if (!run.envelope || run.envelope->sampleData().isNull()) {
        run.envelope.reset();
        run.errors = context->reportedErrors();
    }
    return run;
}

} // namespace

// Blocks the caller until the envelope is computed.
std::optional<QString> DocumentPool::importAudioFileReadyToPlay(const QString &path)
{
    const QString audioID = importAudioFile(path);
    const auto audio = std::dynamic_pointer_cast<AudioFile>(m_document.objectIndex().value(audioID));
    if (!audio || !audio->valueForKey(u"name").isText())
        return std::nullopt;
    // Without the envelope function the record alone is what the user asked for least; say nothing.
    const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("Audio2Envelope"));
    if (!function)
        return std::nullopt;
    const EnvelopeRun run = envelopeOf(function, audio);
    return takeInReadyToPlay(*audio, run.envelope, run.errors);
}

// The callback may be empty. It runs before this method returns when there is nothing to compute,
// and otherwise later, when the worker has finished.
void DocumentPool::importAudioFileReadyToPlayInBackground(
    const QString &path, std::function<void(std::optional<QString>)> done)
{
    const QString audioID = importAudioFile(path);
    const auto audio = std::dynamic_pointer_cast<AudioFile>(m_document.objectIndex().value(audioID));
    // A null function stands for each reason to stop here: no audio record, a name that is not
    // text, or no such function. Past the check below, the audio record is therefore known to
    // exist.
    const FunctionPtr function = audio && audio->valueForKey(u"name").isText()
        ? TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("Audio2Envelope"))
        : nullptr;
    if (!function) {
        if (done)
            done(std::nullopt);
        return;
    }
    // Decoding a long file takes hundreds of milliseconds: a worker does it on a copy of the
    // record, and the rest is taken in here once it is done, while the record is still there.
    const auto source = std::dynamic_pointer_cast<AudioFile>(audio->copy());
    // The pool is both the parent of the watcher and the context of the connection, so if the pool
    // is destroyed first, the callback is never called.
    auto *watcher = new QFutureWatcher<EnvelopeRun>(this);
    connect(watcher, &QFutureWatcher<EnvelopeRun>::finished, this, [this, watcher, audioID, done] {
        const EnvelopeRun run = watcher->result();
        watcher->deleteLater();
        const auto still = std::dynamic_pointer_cast<AudioFile>(m_document.objectIndex().value(audioID));
        const std::optional<QString> strip
            = still ? takeInReadyToPlay(*still, run.envelope, run.errors) : std::optional<QString>();
        if (done)
            done(strip);
    });
    // The future is set after the connection is made, so a run that ends at once is still
    // reported.
    watcher->setFuture(QtConcurrent::run([function, source] { return envelopeOf(function, source); }));
}

// Without an envelope, only the notice is set, and nothing joins the audio record in the pool.
std::optional<QString> DocumentPool::takeInReadyToPlay(
    const AudioFile &audio, const std::shared_ptr<Envelope> &envelope, const QStringList &errors)
{
    const TCValue audioName = audio.valueForKey(u"name");
    if (!audioName.isText())
        return std::nullopt;
    if (!envelope) {
        m_document.notices().setFunctionNotice(u'"' + audioName.text()
            + QStringLiteral("\" imported, but couldn't build the rest (") + envelopeFailureReason(errors)
            + QStringLiteral(")."));
        return std::nullopt;
    }

    TesselObjectList &top = m_document.model().objects();
    top.push_back(envelope);
    // The tree is refreshed after each addition, before the strips are asked for a free name or
    // given the ID of a new object.
    treeRefresh();

    DocumentStrips &strips = m_document.strips();
    const TesselObjectPtr sequence = TesselObject::make<TesselObject>();
    sequence->setValueForKey(TCValue(strips.nextObjectName(QStringLiteral("tessel"))), TCKey("name"));
    // The sequence refers to the audio file by name, not by ID, which is why a record without a
    // text name is turned away first.
    sequence->setValueForKey(audioName, TCKey("audioFile"));
    top.push_back(sequence);
    treeRefresh();

    if (m_document.settings().autoLinkAudioFileStartToPosition)
        strips.applyDefaultStartLink(
            FileLinkSelfLink::StampDefaultLinks{}, QStringLiteral("audioStart"), sequence->uuid());
    else
        sequence->setValueForKey(TCValue(0.0), TCKey("audioStart"));

    const TesselObjectPtr event = TesselObject::make<TesselObject>();
    event->setValueForKey(TCValue(strips.nextObjectName(QStringLiteral("tessel"))), TCKey("name"));
    event->setValueForKey(TCValue(0.0), TCKey("start"));
    const TCValue audioDuration = audio.valueForKey(u"duration");
    // A missing or negative duration becomes 0, so the event never gets a negative length: -1
    // gives 0, 2.5 stays 2.5.
    event->setValueForKey(
        TCValue(audioDuration.isNumber() ? std::max(0.0, audioDuration.realValue()) : 0.0), TCKey("duration"));
    sequence->addSubObject(event, true);
    treeRefresh();

    const QString stripID = strips.addStrip();
    const Strip *strip = strips.strip(stripID);
    if (strip == nullptr || strip->layers.isEmpty())
        return std::nullopt;
    // Copied out as a string, so it still names the sequence's layer after the strip gains a layer
    // and the layers swap places.
    const QString sequenceLayerID = strip->layers.first().id;
    strips.loadObject(sequence->uuid(), stripID, sequenceLayerID);

    strips.addLayer(stripID);
    // Looked up again because adding a layer may have replaced what the earlier pointer referred
    // to.
    strip = strips.strip(stripID);
    if (strip == nullptr || strip->layers.size() < 2)
        return std::nullopt;
    const QString envelopeLayerID = strip->layers.first().id;
    strips.setContainerType(stripID, envelopeLayerID, QStringLiteral("Envelope"));
    strips.loadObject(envelope->uuid(), stripID, envelopeLayerID);

    // The new layer went on top; the sequence belongs above its envelope. Not an undo step: undoing
    // the strip's own steps removes the strip with both layers.
    if (const std::optional<qsizetype> index = strips.stripIndex(stripID)) {
        // The swap is made on a copy of the list, which is then handed back whole: envelope,
        // sequence becomes sequence, envelope.
        QList<Strip> all = strips.strips();
        QList<StripLayer> &layers = all[*index].layers;
        if (layers.size() >= 2)
            layers.swapItemsAt(0, 1);
        strips.setStrips(all);
    }

    strips.setStripPlayerKind(stripID, PlayerKindAudioFile);
    strips.activate(stripID, sequenceLayerID);
    treeRefresh();
    structureRefresh();
    return stripID;
}
