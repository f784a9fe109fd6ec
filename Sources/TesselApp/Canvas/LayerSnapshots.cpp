/*
 * Turns the object loaded in a layer into a plain value snapshot: an envelope, a pitch contour or
 * an FFT. The canvas methods resolve a strip and layer to an object, answer an empty snapshot when
 * there is none of the wanted kind, and otherwise consult a cache keyed by object id before the
 * free functions in LayerSnapshots read the model. For envelopes only the pyramid is cached, and
 * start, duration and colour are read anew at each call; for contours and FFTs the finished
 * snapshot is kept.
 */
#include "TesselApp/Canvas/LayerSnapshots.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

double numberOrZero(const TCValue &value)
{
    return value.isNumber() ? value.realValue() : 0;
}

// Keeps a value that is not text apart from an empty text: the former gives nullopt, the latter an
// empty string.
std::optional<QString> textOrAbsent(const TCValue &value)
{
    if (!value.isText())
        return std::nullopt;
    return value.text();
}

/// The block's bytes as a QByteArray that shares them: heap blocks hand out their own array; a
/// mapped block is borrowed, and `owner` keeps the mapping alive with the snapshot.
QByteArray sharedBytes(const TCByteBlock &block, std::shared_ptr<const void> &owner)
{
    if (block.isNull() || block.isEmpty())
        return {};
    if (!block.isFileBacked())
        return block.toByteArray();
    // The copy of the block lives on the heap, and the borrowed array points into what that copy
    // holds. `owner` must therefore live as long as the array does. It is left untouched for empty
    // and heap blocks, which need no keeper.
    auto kept = std::make_shared<const TCByteBlock>(block);
    QByteArray borrowed = kept->rawByteArray();
    owner = std::move(kept);
    return borrowed;
}

} // namespace

namespace LayerSnapshots {

EnvelopeSnapshot envelopeSnapshot(const Envelope &envelope, EnvelopePyramid pyramid)
{
    return EnvelopeSnapshot(numberOrZero(envelope.valueForKey(u"start")),
        numberOrZero(envelope.valueForKey(u"duration")), std::move(pyramid),
        textOrAbsent(envelope.valueForKey(u"envColour")));
}

// Values per second. A window of 0.01 s gives 100; a window that is zero, negative or NaN fails
// the comparison, and the envelope's own sample rate is used, or 0 when that is no number.
double envelopeRate(const Envelope &envelope)
{
    const double window = envelope.windowDuration();
    if (window > 0)
        return 1 / window;
    return numberOrZero(envelope.sampleRate());
}

PitchContourSnapshot pitchContourSnapshot(const PitchContour &contour)
{
    const double start = numberOrZero(contour.valueForKey(u"start"));
    const double duration = numberOrZero(contour.valueForKey(u"duration"));
    const double sampleRate = numberOrZero(contour.valueForKey(u"sampleRate"));
    const TCValue curve = contour.pitchContour();
    // Stays empty when the curve is not an array, while start, duration and rate are still handed
    // on.
    QList<double> samples;
    if (curve.isArray()) {
        const TCArray &elements = curve.array();
        samples.reserve(elements.size());
        for (const TCValue &element : elements)
            samples.append(element.realValue());
    }
    return PitchContourSnapshot(
        start, duration, sampleRate, std::move(samples), textOrAbsent(contour.valueForKey(u"colour")));
}

FFTSnapshot fftSnapshot(const FFT &fft)
{
    FFTSnapshot snapshot;
    snapshot.magnitudes = sharedBytes(fft.magnitudeData(), snapshot.magnitudeOwner);
    const char *bytes = snapshot.magnitudes.constData();
    // Whole 4-byte floats only: 10 bytes give 2, and the trailing 2 bytes are not read.
    const qsizetype floats = snapshot.magnitudes.size() / 4;
    // Starting at 0 means that empty or wholly negative data reports a peak of 0.
    float peak = 0;
    for (qsizetype i = 0; i < floats; ++i) {
        float value;
        // Copied out rather than read through a float pointer, since the byte array promises no
        // float alignment.
        std::memcpy(&value, bytes + i * 4, sizeof value);
        // A NaN compares false and never replaces the running peak.
        if (value > peak)
            peak = value;
    }
    snapshot.maxMagnitude = peak;
    snapshot.start = numberOrZero(fft.valueForKey(u"start"));
    snapshot.duration = numberOrZero(fft.valueForKey(u"duration"));
    snapshot.sampleRate = fft.sampleRate();
    snapshot.fftSize = fft.fftSize().realValue();
    snapshot.hopSize = fft.hopSize().realValue();
    snapshot.binCount = static_cast<std::int64_t>(fft.binCount());
    snapshot.frameCount = static_cast<std::int64_t>(fft.frameCount());
    snapshot.midColourHex = textOrAbsent(fft.valueForKey(u"fftMidColour"));
    snapshot.highColourHex = textOrAbsent(fft.valueForKey(u"fftHighColour"));
    return snapshot;
}

} // namespace LayerSnapshots

/// The object loaded in the layer when it is of kind `Kind`, else null; `objectID` gets the
/// layer's object id, the key of the caches.
template <typename Kind>
std::shared_ptr<Kind> TesselCanvas::layerObject(const QString &stripID, const QString &layerID, QString &objectID)
{
    const StripLayer *found = layer(stripID, layerID);
    if (found == nullptr || !found->objectID)
        return nullptr;
    const TesselObjectPtr object = m_document.objectIndex().value(*found->objectID);
    // Written before the cast, so a caller may get an id together with a null pointer; with no
    // layer or no object id it stays as it was. Callers test the pointer before they use the id.
    objectID = *found->objectID;
    return std::dynamic_pointer_cast<Kind>(object);
}

EnvelopeSnapshot TesselCanvas::envelopeSnapshot(const QString &stripID, const QString &layerID)
{
    QString id;
    const std::shared_ptr<Envelope> envelope = layerObject<Envelope>(stripID, layerID, id);
    if (!envelope)
        return EnvelopeSnapshot::empty();
    return LayerSnapshots::envelopeSnapshot(*envelope, pyramid(*envelope, id));
}

EnvelopeSnapshot TesselCanvas::envelopeSnapshot()
{
    const StripLayer *active = activeLayer();
    if (active == nullptr || !active->objectID)
        return EnvelopeSnapshot::empty();
    // The active layer's object id is the same key the strip and layer overload uses, so both
    // share one cached pyramid per object.
    const QString id = *active->objectID;
    const auto envelope = std::dynamic_pointer_cast<Envelope>(editedSequence());
    if (!envelope)
        return EnvelopeSnapshot::empty();
    return LayerSnapshots::envelopeSnapshot(*envelope, pyramid(*envelope, id));
}

EnvelopePyramid TesselCanvas::pyramid(const Envelope &envelope, const QString &id)
{
    const TCByteBlock &samples = envelope.sampleData();
    const auto sampleBytes = static_cast<std::int64_t>(samples.size());
    const double window = envelope.windowDuration();
    const auto cached = pyramidCache.constFind(id);
    // A window that is no number still names the same window, or a NaN would rebuild at every draw.
    const bool sameWindow = cached != pyramidCache.constEnd()
        && (cached->window == window || (std::isnan(cached->window) && std::isnan(window)));
    // Both must match: the window sets the rate the pyramid was built with, so an equal byte count
    // under another window still means a rebuild.
    if (sameWindow && cached->sampleBytes == sampleBytes)
        return cached->pyramid;
    // A null block is passed on as no data at all, distinct from a block that is present but holds
    // zero bytes.
    std::optional<QByteArrayView> data;
    if (!samples.isNull())
        data = samples.view();
    EnvelopePyramid built(
        data, LayerSnapshots::envelopeRate(envelope), LayerSnapshots::finestBinSeconds, LayerSnapshots::maxBins);
    pyramidCache.insert(id, PyramidCacheEntry{sampleBytes, window, built});
    return built;
}

PitchContourSnapshot TesselCanvas::pitchContourSnapshot(const QString &stripID, const QString &layerID)
{
    QString id;
    const std::shared_ptr<PitchContour> contour = layerObject<PitchContour>(stripID, layerID, id);
    if (!contour)
        return PitchContourSnapshot::empty();
    return cachedPitchContourSnapshot(id, *contour);
}

PitchContourSnapshot TesselCanvas::cachedPitchContourSnapshot(const QString &objectID, const PitchContour &contour)
{
    // A step in either revision makes the entry stale: an entry stored at revisions 7 and 12 is
    // rebuilt once the second reads 13. `endGesture` advances both when it registers a step, while
    // `forEachChild` advances `editRevision` only after `editPublishInterval` has passed, so the
    // drag steps in between do not by themselves force a rebuild.
    const PitchContourSnapshotCacheKey key{{m_document.pool().structureRevision(), m_document.editRevision}, objectID};
    const auto cached = cachedPitchContourSnapshots.constFind(objectID);
    if (cached != cachedPitchContourSnapshots.constEnd() && cached->key == key)
        return cached->snapshot;
    PitchContourSnapshot built = LayerSnapshots::pitchContourSnapshot(contour);
    cachedPitchContourSnapshots.insert(objectID, PitchContourSnapshotCacheEntry{key, built});
    return built;
}

FFTSnapshot TesselCanvas::fftSnapshot(const QString &stripID, const QString &layerID)
{
    QString id;
    const std::shared_ptr<FFT> fft = layerObject<FFT>(stripID, layerID, id);
    if (!fft)
        return FFTSnapshot::empty();
    // Comparing the byte count spares a hit the pass over every magnitude that finding the peak
    // takes.
    const auto count = static_cast<std::int64_t>(fft->magnitudeData().size());
    const auto cached = fftCache.constFind(id);
    if (cached != fftCache.constEnd() && cached->magnitudeBytes == count)
        return cached->snapshot;
    FFTSnapshot built = LayerSnapshots::fftSnapshot(*fft);
    fftCache.insert(id, FFTCacheEntry{count, built});
    return built;
}
