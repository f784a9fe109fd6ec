/*
 * Checks the snapshots a canvas hands out for a strip's layer: envelope, pitch contour or
 * spectrum, and the empty snapshot when the ids lead to no object of that kind. Each test puts
 * objects into the document's model, points a layer at one by object id, asks the canvas, then
 * changes the stored data and asks again to see whether a cached entry is served or rebuilt. The
 * three caches are all looked up by object id but go stale by different rules: byte length and
 * window for pyramids, byte length for spectra, document revisions for contours. Because tests
 * write straight into dictionaries and the root list, they reset the object index or move a
 * revision themselves where it matters.
 */
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/TCByteBlock.h>

#include <vector>

using namespace DocumentTesting;

namespace {

// The size is given in bytes, so three floats become 12 bytes. QByteArray copies them, and the
// result may outlive the vector.
QByteArray floatBytes(const std::vector<float> &values)
{
    return QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(float)));
}

// Answers the finest level as a plain vector, which gtest compares and prints easily. A pyramid
// without levels gives an empty vector, so a failed look-up shows as a mismatch instead of an
// out-of-range index.
std::vector<float> levelZero(const EnvelopePyramid &pyramid)
{
    if (pyramid.levels.isEmpty())
        return {};
    return std::vector<float>(pyramid.levels[0].begin(), pyramid.levels[0].end());
}

// Holds a fresh document with one strip for each test. The helpers below edit the first strip of
// the list, so they rely on SetUp having added it.
class LayerSnapshotsTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The base class is set up first. The id kept here is what the tests pass to the canvas
        // and what activate() makes the active strip.
        stripID = doc.strips().addStrip();
    }
    TesselCanvas &canvas() { return doc.canvas(); }

    // Makes an object of the given kind with a chosen id and adds it as a root of the model. It is
    // pushed straight onto the list, so the object index is reset afterwards; the canvas has to
    // find the object by its id.
    template <typename Kind> std::shared_ptr<Kind> addRoot(const QString &id)
    {
        auto object = TesselObject::make<Kind>();
        object->adoptIdentity(id);
        doc.model().objects().push_back(object);
        doc.resetObjectIndex();
        return object;
    }
    // Drops the roots but leaves layers and canvas caches alone. Layers then point at ids that no
    // longer resolve, which is how the tests play a deletion.
    void removeRoots()
    {
        doc.model().objects().clear();
        doc.resetObjectIndex();
    }
    /// A new layer of the strip showing `objectID`; answers its id.
    QString addLayer(const std::optional<QString> &objectID, const QString &containerType = QStringLiteral("Envelope"))
    {
        // This is a copy of the strip list. The new layer reaches the document only when setStrips
        // writes the copy back.
        QList<Strip> strips = doc.strips().strips();
        StripLayer layer;
        // Counting up before use gives L1, L2 and so on. The counter belongs to the fixture, so
        // ids are unique within a test and start again in the next.
        layer.id = QStringLiteral("L%1").arg(++m_layers);
        layer.name = QStringLiteral("empty");
        layer.containerType = containerType;
        layer.objectID = objectID;
        strips.first().layers.append(layer);
        doc.strips().setStrips(strips);
        return layer.id;
    }
    // Sets both halves of the selection: the active layer inside the strip and the active strip of
    // the document. The canvas's envelopeSnapshot() without arguments depends on them.
    void activate(const QString &layerID)
    {
        QList<Strip> strips = doc.strips().strips();
        strips.first().activeLayerID = layerID;
        doc.strips().setStrips(strips);
        doc.strips().setActiveStripID(stripID);
    }
    // Replaces the whole sample block and hands the same object back, so it can wrap addRoot or be
    // called again later to change the data. A PitchContour passed in comes back typed as
    // Envelope, though the object itself is unchanged.
    static std::shared_ptr<Envelope> withSamples(std::shared_ptr<Envelope> envelope, const std::vector<float> &samples)
    {
        envelope->setSampleData(TCByteBlock::fromByteArray(floatBytes(samples)));
        return envelope;
    }

    TesselDocument doc;
    QString stripID;

private:
    int m_layers = 0;
};

TEST_F(LayerSnapshotsTest, LayersShowOnlyObjectsOfTheirKind)
{
    auto envelope = withSamples(addRoot<Envelope>(QStringLiteral("E")), {0.5f, 0.25f});
    envelope->dictionary().insert(TCKey("sampleRate"), TCValue(qint64(1000)));
    envelope->dictionary().insert(TCKey("envColour"), TCValue(QStringLiteral("FF8800")));
    envelope->dictionary().insert(TCKey("start"), TCValue(qint64(2)));
    // Samples and curve get different values on purpose: 0.1, 0.9, 0.3 against 60. Whichever
    // source a snapshot was read from shows in its numbers.
    auto contour = withSamples(addRoot<PitchContour>(QStringLiteral("P")), {0.1f, 0.9f, 0.3f});
    contour->dictionary().insert(TCKey("sampleRate"), TCValue(qint64(1000)));
    contour->dictionary().insert(TCKey("curve"), TCValue(TCArray{TCValue(60.0)}));
    auto fft = addRoot<FFT>(QStringLiteral("F"));
    // One bin and one float make a single frame whose peak is 2.
    fft->setBinCount(1);
    fft->setMagnitudeData(TCByteBlock::fromByteArray(floatBytes({2})));

    const QString onEnvelope = addLayer(QStringLiteral("E"));
    // The layer keeps the default container type "Envelope" although it shows a contour. The
    // contour snapshot below still arrives, so the kind of the object decides and not the layer's
    // label.
    const QString onContour = addLayer(QStringLiteral("P"));
    const QString onSpectrum = addLayer(QStringLiteral("F"), QStringLiteral("FFT(lin)"));
    const QString unloaded = addLayer(std::nullopt);
    const QString dangling = addLayer(QStringLiteral("gone"));

    const EnvelopeSnapshot e = canvas().envelopeSnapshot(stripID, onEnvelope);
    EXPECT_EQ(levelZero(e.pyramid), (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(e.start, 2);
    EXPECT_EQ(e.colorHex, QStringLiteral("FF8800"));
    // A pitch contour is an envelope: its envelope snapshot comes from its sample data, not its curve.
    EXPECT_EQ(levelZero(canvas().envelopeSnapshot(stripID, onContour).pyramid), (std::vector<float>{0.1f, 0.9f, 0.3f}));
    EXPECT_EQ(canvas().pitchContourSnapshot(stripID, onContour).samples, (QList<double>{60}));
    EXPECT_EQ(canvas().fftSnapshot(stripID, onSpectrum).maxMagnitude, 2);

    struct Case
    {
        const char *what;
        QString strip, layer;
    };
    // Each row breaks the path from strip to layer to object at a different step. All must end in
    // the same empty snapshot, and the text of the row names the one that failed.
    const std::vector<Case> empties{
        {"a spectrum layer showing an envelope", stripID, onEnvelope},
        {"a layer without an object", stripID, unloaded},
        {"an object no longer in the document", stripID, dangling},
        {"an unknown layer", stripID, QStringLiteral("nope")},
        {"an unknown strip", QStringLiteral("nope"), onEnvelope},
    };
    for (const Case &c : empties)
        EXPECT_EQ(canvas().fftSnapshot(c.strip, c.layer), FFTSnapshot::empty()) << c.what;
    EXPECT_EQ(canvas().pitchContourSnapshot(stripID, onEnvelope), PitchContourSnapshot::empty())
        << "a plain envelope is no pitch contour";
    // The reverse of the first row above: an FFT is no envelope, so asking a spectrum layer for
    // one finds nothing.
    EXPECT_EQ(canvas().envelopeSnapshot(stripID, onSpectrum), EnvelopeSnapshot::empty());
    EXPECT_EQ(canvas().envelopeSnapshot(stripID, dangling), EnvelopeSnapshot::empty());
    EXPECT_EQ(canvas().envelopeSnapshot(QStringLiteral("nope"), onEnvelope), EnvelopeSnapshot::empty());
}

TEST_F(LayerSnapshotsTest, PyramidRateComesFromTheWindowElseTheSampleRate)
{
    // Five values, so the expected duration is 5 divided by the rate of values. At 441 per second
    // that is 5/441 s.
    const std::vector<float> samples{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    struct Case
    {
        const char *what;
        std::optional<qint64> samplesPerWindow;
        std::optional<qint64> sampleRate;
        std::optional<qint64> parentSampleRate;
        double binSeconds; // 0: no pyramid
        double duration;
    };
    // The finest bin aims at 1 ms but holds at least one value. At 200 per second 1 ms is 0.2
    // values, so a bin holds one and lasts 1/200 s; at 4000 per second it holds four and lasts
    // 0.001 s.
    const std::vector<Case> cases{
        // 100 samples at 44100 Hz make a 2.27 ms window: 441 values per second, one per finest bin.
        {"window of 100 at 44100 Hz", 100, 44100, std::nullopt, 1.0 / 441, 5.0 / 441},
        {"sampleRate 200 without a window", std::nullopt, 200, std::nullopt, 1.0 / 200, 5.0 / 200},
        {"a rate inherited from the parent envelope", std::nullopt, std::nullopt, 300, 1.0 / 300, 5.0 / 300},
        {"4 values per finest bin", std::nullopt, 4000, std::nullopt, 0.001, 5.0 / 4000},
        {"no rate at all", std::nullopt, std::nullopt, std::nullopt, 0, 0},
    };
    for (const Case &c : cases) {
        // An envelope parent's values replace the child's own, so only that case has one.
        TesselObjectPtr parent = c.parentSampleRate ? TesselObjectPtr(addRoot<Envelope>(QStringLiteral("parent")))
                                                    : addRoot<TesselObject>(QStringLiteral("parent"));
        if (c.parentSampleRate)
            parent->dictionary().insert(TCKey("sampleRate"), TCValue(*c.parentSampleRate));
        // Made without addRoot, because it becomes a child of `parent` and must not be a root as
        // well.
        auto envelope = withSamples(TesselObject::make<Envelope>(), samples);
        envelope->adoptIdentity(QStringLiteral("E"));
        if (c.samplesPerWindow)
            envelope->dictionary().insert(TCKey("samplesPerWindow"), TCValue(*c.samplesPerWindow));
        if (c.sampleRate)
            envelope->dictionary().insert(TCKey("sampleRate"), TCValue(*c.sampleRate));
        parent->addSubObject(envelope, false);
        // The child was attached after addRoot last reset the index, so the index is reset again
        // before the layer looks up "E".
        doc.resetObjectIndex();
        // Every case reuses the id "E" with 20 bytes of samples, and the later ones have no window
        // either. Without clearing, a case could be served the pyramid built for the one before,
        // at the wrong rate.
        canvas().pyramidCache.clear();

        const EnvelopePyramid p = canvas().envelopeSnapshot(stripID, addLayer(QStringLiteral("E"))).pyramid;
        // Zero is set exactly in the table, so comparing a double with == is fine here. An empty
        // pyramid still reports the 1 ms bin length it was asked for.
        if (c.binSeconds == 0) {
            EXPECT_TRUE(p.isEmpty()) << c.what;
            EXPECT_EQ(p.level0BinSeconds, 0.001) << c.what;
        } else {
            EXPECT_DOUBLE_EQ(p.level0BinSeconds, c.binSeconds) << c.what;
            EXPECT_DOUBLE_EQ(p.duration, c.duration) << c.what;
        }
        // The next case adds "parent" and "E" again, so the old objects have to leave first to
        // keep the ids unique.
        removeRoots();
    }
}

// Walks one envelope through the cache rule: the entry holds while byte length and window stay the
// same, and content alone does not count.
TEST_F(LayerSnapshotsTest, PyramidIsKeptWhileByteLengthAndWindowStay)
{
    auto envelope = withSamples(addRoot<Envelope>(QStringLiteral("E")), {1, 2, 3});
    envelope->dictionary().insert(TCKey("sampleRate"), TCValue(qint64(1000)));
    const QString layer = addLayer(QStringLiteral("E"));
    // Asks the canvas anew on each call, so every use below is a fresh chance for the cache to hit
    // or miss.
    auto peaks = [&] { return levelZero(canvas().envelopeSnapshot(stripID, layer).pyramid); };
    EXPECT_EQ(peaks(), (std::vector<float>{1, 2, 3}));

    // Three floats replace three floats: 12 bytes before and after, and still no window.
    withSamples(envelope, {7, 8, 9});
    EXPECT_EQ(peaks(), (std::vector<float>{1, 2, 3})) << "same byte length, same window: the old pyramid";
    // Removing the entry by object id is how changed content of equal length gets through.
    canvas().pyramidCache.remove(QStringLiteral("E"));
    EXPECT_EQ(peaks(), (std::vector<float>{7, 8, 9}));
    withSamples(envelope, {4, 5});
    EXPECT_EQ(peaks(), (std::vector<float>{4, 5})) << "a new length rebuilds";
    // The next samples are again 8 bytes, like {4, 5}, so the window going from absent to 2 is the
    // only part of the rule that changes.
    envelope->dictionary().insert(TCKey("samplesPerWindow"), TCValue(qint64(2)));
    withSamples(envelope, {6, 6});
    const EnvelopePyramid rebuilt = canvas().envelopeSnapshot(stripID, layer).pyramid;
    EXPECT_EQ(levelZero(rebuilt), (std::vector<float>{6, 6})) << "a new window rebuilds";
    EXPECT_DOUBLE_EQ(rebuilt.level0BinSeconds, 0.002) << "two samples per window at 1000 Hz: 500 per second";

    // A deleted envelope leaves its entry for the life of the document.
    removeRoots();
    // The object is looked up before the cache can answer, so a leftover entry does not bring a
    // deleted envelope back.
    EXPECT_EQ(canvas().envelopeSnapshot(stripID, layer), EnvelopeSnapshot::empty());
    ASSERT_TRUE(canvas().pyramidCache.contains(QStringLiteral("E")));
    EXPECT_EQ(canvas().pyramidCache.value(QStringLiteral("E")).pyramid, rebuilt);
}

// Covers the call without arguments, which goes from the active strip to its active layer and on
// to that layer's object id.
TEST_F(LayerSnapshotsTest, ActiveLayerEnvelopeUsesTheLayersObjectID)
{
    EXPECT_EQ(canvas().envelopeSnapshot(), EnvelopeSnapshot::empty()) << "no active strip";
    auto envelope = withSamples(addRoot<Envelope>(QStringLiteral("E")), {0.5f});
    envelope->dictionary().insert(TCKey("sampleRate"), TCValue(qint64(1000)));
    // The layer is added before its object exists. It stores just the id, which is resolved when a
    // snapshot is asked for.
    const QString spectrumLayer = addLayer(QStringLiteral("F"));
    addRoot<FFT>(QStringLiteral("F"));
    activate(spectrumLayer);
    EXPECT_EQ(canvas().envelopeSnapshot(), EnvelopeSnapshot::empty()) << "the active layer shows no envelope";
    activate(addLayer(QStringLiteral("E")));
    const EnvelopeSnapshot active = canvas().envelopeSnapshot();
    EXPECT_EQ(levelZero(active.pyramid), (std::vector<float>{0.5f}));
    // The call for the active layer fills the same cache under the same object id as the call with
    // explicit ids.
    EXPECT_TRUE(canvas().pyramidCache.contains(QStringLiteral("E")));
    // Asking for an envelope builds no contour entry on the side.
    EXPECT_EQ(canvas().cachedPitchContourSnapshots.size(), 0);
}

// Contours follow the document's revisions, not their data: any edit or structure change makes the
// entry stale, while a silent write does not.
TEST_F(LayerSnapshotsTest, PitchContourIsRebuiltAfterAnyRevision)
{
    auto contour = addRoot<PitchContour>(QStringLiteral("P"));
    contour->dictionary().insert(TCKey("curve"), TCValue(TCArray{TCValue(60.0)}));
    auto elsewhere = addRoot<TesselObject>(QStringLiteral("other"));
    const QString layer = addLayer(QStringLiteral("P"), QStringLiteral("PitchContour"));
    auto samples = [&] { return canvas().pitchContourSnapshot(stripID, layer).samples; };
    EXPECT_EQ(samples(), QList<double>{60});

    // Written past the model's notifications: no revision moves, so the old snapshot stays.
    contour->dictionary().insert(TCKey("curve"), TCValue(TCArray{TCValue(61.0)}));
    EXPECT_EQ(samples(), QList<double>{60});
    // An edit of another object anywhere in the document.
    elsewhere->setValueForKey(TCValue(qint64(1)), TCKey("start"));
    // The edit revision now differs from the one stored with the entry. The next request therefore
    // rebuilds and at last reads the 61 written earlier.
    doc.noteEdit();
    EXPECT_EQ(samples(), QList<double>{61});
    contour->dictionary().insert(TCKey("curve"), TCValue(TCArray{TCValue(62.0)}));
    // The write of 62 moved no revision, so raising the structure revision alone has to cause the
    // rebuild.
    doc.pool().setStructureRevision(doc.pool().structureRevision() + 1);
    EXPECT_EQ(samples(), QList<double>{62}) << "the structure revision is part of the key";

    // The pane's direct call for the active layer shares the entry.
    const PitchContourSnapshotCacheKey key{{doc.pool().structureRevision(), doc.editRevision}, QStringLiteral("P")};
    // The key joins both document revisions with the object id, so a match means neither revision
    // has moved since the entry was made.
    EXPECT_EQ(canvas().cachedPitchContourSnapshots.value(QStringLiteral("P")).key, key);
    // Another silent write. The direct call is handed the contour itself but still answers 62,
    // which shows that it used the entry the layer's call had stored.
    contour->dictionary().insert(TCKey("curve"), TCValue(TCArray{TCValue(63.0)}));
    EXPECT_EQ(canvas().cachedPitchContourSnapshot(QStringLiteral("P"), *contour).samples, QList<double>{62});

    removeRoots();
    EXPECT_EQ(canvas().pitchContourSnapshot(stripID, layer), PitchContourSnapshot::empty());
    EXPECT_TRUE(canvas().cachedPitchContourSnapshots.contains(QStringLiteral("P"))) << "kept after deletion";
}

TEST_F(LayerSnapshotsTest, SpectrumEntrySharesTheMagnitudesAndIsKeyedOnTheirLength)
{
    auto fft = addRoot<FFT>(QStringLiteral("F"));
    // Two bins and four floats make two frames.
    fft->setBinCount(2);
    fft->setMagnitudeData(TCByteBlock::fromByteArray(floatBytes({1, 2, 3, 4})));
    const QString layer = addLayer(QStringLiteral("F"), QStringLiteral("FFT(log)"));

    const FFTSnapshot first = canvas().fftSnapshot(stripID, layer);
    EXPECT_EQ(first.maxMagnitude, 4);
    // Refers to the stored entry itself, not a copy, so it must not be used once the entry is
    // removed further down.
    const FFTCacheEntry &entry = canvas().fftCache[QStringLiteral("F")];
    // Four floats of 4 bytes each. This length is what later requests are compared with.
    EXPECT_EQ(entry.magnitudeBytes, 16);
    EXPECT_EQ(entry.snapshot.magnitudes.constData(), fft->magnitudeData().data()) << "no copy of the plane";
    EXPECT_EQ(first.magnitudes.constData(), fft->magnitudeData().data());

    // Changed in place at the same length: the cached snapshot until its entry is removed.
    fft->setMagnitudeData(TCByteBlock::fromByteArray(floatBytes({9, 2, 3, 4})));
    // The new block is 16 bytes too, so the old peak of 4 is served although the object now holds
    // a 9.
    EXPECT_EQ(canvas().fftSnapshot(stripID, layer).maxMagnitude, 4);
    canvas().fftCache.remove(QStringLiteral("F"));
    EXPECT_EQ(canvas().fftSnapshot(stripID, layer).maxMagnitude, 9);
    fft->setMagnitudeData(TCByteBlock::fromByteArray(floatBytes({5, 6})));
    const FFTSnapshot shorter = canvas().fftSnapshot(stripID, layer);
    EXPECT_EQ(shorter.maxMagnitude, 6) << "a new length rebuilds";
    // Two floats over two bins leave one frame, so the frame count is worked out again along with
    // the peak.
    EXPECT_EQ(shorter.frameCount, 1);
    EXPECT_EQ(canvas().fftSnapshot(stripID, layer).magnitudes.constData(), shorter.magnitudes.constData());

    removeRoots();
    EXPECT_EQ(canvas().fftSnapshot(stripID, layer), FFTSnapshot::empty());
    EXPECT_EQ(canvas().fftCache.value(QStringLiteral("F")).snapshot, shorter) << "kept after deletion";
}

} // namespace
