/*
 * Builds envelopes and pitch contours from small hand-made sample lists and checks how they store,
 * resample, inherit, load and save. The helpers in the unnamed namespace turn literals into byte
 * blocks or arrays and read samples back, so a test can compare whole vectors. Sample rate and
 * samples per window go in as keyed values, and both kinds derive their resampling step from the
 * ratio of wanted to current window duration. An envelope keeps the maximum of each block, while a
 * contour keeps the mean.
 */
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/TCNotificationCenter.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

TCByteBlock floats(std::initializer_list<float> values)
{
    return TCByteBlock::copy(std::data(values), values.size() * sizeof(float));
}

// Reads through the public accessors rather than the raw block, so a comparison covers sampleCount
// and sampleAtIndex as well.
std::vector<float> samplesOf(const Envelope &envelope)
{
    std::vector<float> out;
    for (std::uint64_t i = 0; i < envelope.sampleCount(); ++i)
        out.push_back(envelope.sampleAtIndex(i));
    return out;
}

std::shared_ptr<Envelope> envelopeWith(double rate, double window)
{
    auto envelope = TesselObject::make<Envelope>();
    envelope->setValueForKey(TCValue(rate), TCKey("sampleRate"));
    envelope->setValueForKey(TCValue(window), TCKey("samplesPerWindow"));
    return envelope;
}

TCArray numbers(std::initializer_list<double> values)
{
    TCArray array;
    for (double value : values)
        array.append(TCValue(value));
    return array;
}

/// Counts the value-change notifications an object posts.
class ChangeCounter
{
public:
    // The callback captures this, so the counter must stay at its address while it is registered.
    // Passing the object as the filter leaves out notifications posted by other objects, such as a
    // resampled copy.
    explicit ChangeCounter(const TesselObject *object)
        : m_token(TCNotificationCenter::defaultCenter().addObserver(
            TesselObjectDidChangeValueNotification, object, [this](const TCNotification &) { ++count; }))
    { }
    // Declared before the token, so it is already 0 when the constructor registers the callback
    // that increments it.
    int count = 0;

private:
    TCObserverToken m_token;
};

} // namespace

TEST(Envelope, SamplesAndTheirArrays)
{
    auto envelope = TesselObject::make<Envelope>();
    EXPECT_EQ(envelope->getType(), QStringLiteral("Envelope"));
    EXPECT_EQ(envelope->valueForKey(u"nonStandardReadIn"), TCValue(true));
    EXPECT_TRUE(envelope->sampleData().isNull());
    EXPECT_EQ(envelope->sampleCount(), 0u);
    EXPECT_TRUE(envelope->samplesAsArray().isEmpty());

    // Ten bytes hold two whole four-byte floats; the two bytes left over are not counted as a
    // sample.
    envelope->setSampleData(TCByteBlock::fromByteArray(QByteArray(10, '\0')));
    EXPECT_EQ(envelope->sampleCount(), 2u);
    // Index 2 is one past the end and reads as 0 instead of failing.
    EXPECT_EQ(envelope->sampleAtIndex(2), 0.0f);

    // Samples are stored as floats, so 1.0 / 3 loses precision on the way in. The array read back
    // holds the narrowed value widened to double, which is why the expected values go through a
    // cast to float.
    envelope->setSamplesFromArray(numbers({0.5, 1.0 / 3, -2}));
    EXPECT_EQ(envelope->sampleCount(), 3u);
    EXPECT_EQ(envelope->sampleAtIndex(1), static_cast<float>(1.0 / 3));
    EXPECT_EQ(envelope->samplesAsArray(), numbers({0.5, static_cast<float>(1.0 / 3), -2}));

    // A copy owns its samples.
    auto copy = std::static_pointer_cast<Envelope>(envelope->copy());
    EXPECT_EQ(copy->sampleData(), envelope->sampleData());
    copy->setSamplesFromArray(numbers({9}));
    EXPECT_EQ(envelope->sampleCount(), 3u);
}

// With 441 samples at 44100 the current window is 0.01 s, so 0.025 s is a ratio of 2.5 and gives
// step 2, while 0.026 s gives 3. The 0.035 s case gives 3, so a half goes down and not to the even
// neighbour. A ratio of 0.1 is raised to step 1. Step 0 means that no resampling is possible: the
// rate is zero or negative, or the window is zero or just half a sample.
TEST(Envelope, ResamplingSteps)
{
    struct Case
    {
        double rate, window, seconds;
        std::uint64_t envelopeStep;
    };
    const Case cases[] = {
        {44100, 441, 0.025, 2},
        {44100, 441, 0.026, 3},
        {44100, 441, 0.001, 1},
        {44100, 441, 0.035, 3},
        {44100, 441, 0.036, 4},
        {0, 441, 0.025, 0},
        {44100, 0, 0.025, 0},
        {-1, 441, 0.025, 0},
        {44100, 0.5, 0.025, 0},
    };
    for (const Case &c : cases) {
        auto envelope = envelopeWith(c.rate, c.window);
        EXPECT_EQ(envelope->resampleStepForWindowDuration(c.seconds), c.envelopeStep) << c.rate << " " << c.seconds;
    }
    auto envelope = envelopeWith(44100, 441);
    EXPECT_DOUBLE_EQ(envelope->windowDuration(), 0.01);
    // The resulting duration is a whole number of current windows: step 3 times 0.01 s, not the
    // 0.026 s asked for.
    EXPECT_DOUBLE_EQ(envelope->windowDurationAfterResamplingTo(0.026), 0.03);
    EXPECT_EQ(TesselObject::make<Envelope>()->windowDuration(), 0.0);
    EXPECT_EQ(envelopeWith(0, 441)->windowDuration(), 0.0);
}

TEST(Envelope, ResamplingByBlockMaximum)
{
    // One window is 512 / 48000 s, and 0.032 s is 1536 samples, so the step is 1536 / 512 = 3.
    auto envelope = envelopeWith(48000, 512);
    envelope->setSampleData(floats({1, 5, 2, -3, -1, -2, NAN, 7, NAN, 4}));
    // Created after the setup, so only changes made by the resampling calls below are counted.
    ChangeCounter changes(envelope.get());
    // The copying variant must leave the source's samples alone and post nothing on its behalf.
    auto copy = envelope->resampleCopyForWindowDuration(0.032);
    ASSERT_TRUE(copy);
    EXPECT_EQ(envelope->sampleCount(), 10u);
    EXPECT_EQ(changes.count, 0);

    envelope->resampleForWindowDuration(0.032);
    // The blocks are {1, 5, 2}, {-3, -1, -2}, {NAN, 7, NAN} and the short rest {4}. The second
    // gives -1, which a running maximum starting at 0 would miss, and the last is kept although it
    // is not full.
    EXPECT_EQ(samplesOf(*envelope), (std::vector<float>{5, -1, 7, 4}));
    EXPECT_EQ(samplesOf(*copy), samplesOf(*envelope));
    EXPECT_EQ(envelope->valueForKey(u"samplesPerWindow").realValue(), 1536.0);
    EXPECT_DOUBLE_EQ(envelope->valueForKey(u"windowDuration").realValue(), 0.032);
    EXPECT_EQ(envelope->valueForKey(u"resampled"), TCValue(true));
    // The whole call posts three notifications, as many as the keyed values checked above.
    EXPECT_EQ(changes.count, 3);

    // The running maximum starts at the most negative float, and NaN never replaces it.
    auto nans = envelopeWith(1000, 1);
    // One sample lasts 1 ms here, so 0.002 s gives blocks of two. A block of nothing but NaN ends
    // as -FLT_MAX and can't be told apart from one that really holds that value.
    nans->setSampleData(floats({NAN, NAN, -FLT_MAX, NAN}));
    nans->resampleForWindowDuration(0.002);
    EXPECT_EQ(samplesOf(*nans), (std::vector<float>{-FLT_MAX, -FLT_MAX}));

    // A shorter wanted window gives step 1: the samples stay, the window values are rewritten.
    auto same = envelopeWith(48000, 512);
    same->setSampleData(floats({1, 2, 3}));
    same->resampleForWindowDuration(0.001);
    EXPECT_EQ(samplesOf(*same), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(same->valueForKey(u"samplesPerWindow").realValue(), 512.0);
    EXPECT_EQ(same->valueForKey(u"resampled"), TCValue(true));

    // Without a rate or a window nothing changes.
    for (auto none : {envelopeWith(0, 512), envelopeWith(48000, 0), TesselObject::make<Envelope>()}) {
        none->setSampleData(floats({1, 2, 3}));
        none->resampleForWindowDuration(0.5);
        EXPECT_EQ(none->sampleCount(), 3u);
        // The mark stays absent, so its presence tells that a resampling call did go through.
        EXPECT_FALSE(none->hasValueForKey(u"resampled"));
    }
}

TEST(Envelope, InheritsFromAnEnvelopeParentOnly)
{
    auto parent = envelopeWith(48000, 256);
    auto child = envelopeWith(44100, 441);
    // The child has its own 44100 and 441, yet the parent's values take precedence as soon as it
    // is attached.
    parent->addSubObject(child, false);
    EXPECT_EQ(child->sampleRate(), TCValue(48000.0));
    EXPECT_EQ(child->samplesPerWindow(), TCValue(256.0));

    auto bare = TesselObject::make<Envelope>();
    auto orphan = envelopeWith(44100, 441);
    bare->addSubObject(orphan, false);
    // An envelope parent without a rate still hides the child's own 44100: the result is null,
    // with no fallback.
    EXPECT_TRUE(orphan->sampleRate().isNull());

    // Only the direct parent counts, and only an envelope.
    auto plain = TesselObject::make<TesselObject>();
    auto grandchild = envelopeWith(22050, 100);
    plain->addSubObject(grandchild, false);
    EXPECT_EQ(grandchild->sampleRate(), TCValue(22050.0));
    child->addSubObject(grandchild, false);
    grandchild->setSuperObject(child);
    // The lookup goes up one level and reads what the child itself stores, 44100, not the 48000
    // that the child would report from its own parent.
    EXPECT_EQ(grandchild->sampleRate(), TCValue(44100.0));
}

TEST(Envelope, LegacyBase64Samples)
{
    // The braced list lives only until the end of this statement, which is long enough because
    // QByteArray copies the 8 bytes. Encoded, they make 12 characters, the last one padding.
    const QByteArray raw(reinterpret_cast<const char *>(std::data({1.5f, -2.0f})), 8);
    struct Case
    {
        TCValue stored;
        std::uint64_t samples;
        // Whether the key has left the object's dictionary after loading. A string is removed even
        // when it can't be decoded, but a value holding raw bytes stays.
        bool keyGone;
    };
    // Decoding is all or nothing: a line break, a missing padding character or padding in the
    // middle gives no samples at all, not the part before the fault.
    const Case cases[] = {
        {TCValue(QString::fromLatin1(raw.toBase64())), 2, true},
        {TCValue("not base64 at all!"), 0, true},
        {TCValue(""), 0, true},
        {TCValue(QString::fromLatin1(raw.toBase64()).insert(4, QLatin1Char('\n'))), 0, true},
        {TCValue(QString::fromLatin1(raw.toBase64()).chopped(1)), 0, true},
        {TCValue(QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding))), 2, true}, // no - or _ here
        {TCValue("AAA=AAA="), 0, true},
        {TCValue(raw), 0, false},
    };
    for (const Case &c : cases) {
        TCDictionary form{{TCKey("type"), TCValue("Envelope")}, {TCKey("sampleDataBase64"), c.stored}};
        auto envelope = std::dynamic_pointer_cast<Envelope>(TesselObject::objectFromXMLDictionary(form));
        ASSERT_TRUE(envelope);
        EXPECT_EQ(envelope->sampleCount(), c.samples) << c.stored.debugDescription().toStdString();
        EXPECT_EQ(!envelope->dictionary().contains(u"sampleDataBase64"), c.keyGone);
        // Holds for each case, so even the raw bytes that stay in the dictionary are not written
        // out.
        EXPECT_FALSE(envelope->xmlDictionary().contains(u"sampleDataBase64"));
        if (c.samples == 2) {
            EXPECT_EQ(samplesOf(*envelope), (std::vector<float>{1.5f, -2.0f}));
        }
    }
    // The length must be a multiple of four, padding included, so "TQ==" decodes and "TQ" does
    // not. "T===" fails because one character carries 6 bits, too few for a byte, and the
    // URL-style "-" is refused.
    EXPECT_EQ(TODecodeStrictBase64("TWE="), QByteArray("Ma"));
    EXPECT_EQ(TODecodeStrictBase64("TWFu"), QByteArray("Man"));
    EXPECT_EQ(TODecodeStrictBase64("TQ=="), QByteArray("M"));
    EXPECT_EQ(TODecodeStrictBase64("TQ"), std::nullopt);
    EXPECT_EQ(TODecodeStrictBase64("T==="), std::nullopt);
    EXPECT_EQ(TODecodeStrictBase64("TW-u"), std::nullopt);
}

TEST(Envelope, FormsLeaveOutSamplesAndCurves)
{
    auto envelope = TesselObject::make<Envelope>();
    envelope->setEnvelope(numbers({1, 2}));
    envelope->setValueForKey(TCValue("x"), TCKey("source"));
    auto contour = TesselObject::make<PitchContour>();
    contour->setPitchContour(numbers({440, 441}));
    contour->setValueForKey(TCValue("x"), TCKey("source"));
    // The contour is nested so that the filtering is also checked for the forms of sub-objects.
    envelope->addSubObject(contour, false);

    const TCDictionary form = envelope->xmlDictionary();
    EXPECT_EQ(form.value(u"nonStandardReadIn"), TCValue(true));
    for (const char16_t *key : {u"envelope", u"source", u"sampleDataBase64"})
        EXPECT_FALSE(form.contains(key)) << QString::fromUtf16(key).toStdString();
    ASSERT_EQ(form.value(u"subObjects").array().size(), 1);
    const TCDictionary childForm = form.value(u"subObjects").array().at(0).dictionary();
    EXPECT_EQ(childForm.value(u"type"), TCValue("PitchContour"));
    // A contour's form leaves out nonStandardReadIn as well, which the envelope's own form keeps.
    for (const char16_t *key : {u"curve", u"nonStandardReadIn", u"source", u"envelope"})
        EXPECT_FALSE(childForm.contains(key)) << QString::fromUtf16(key).toStdString();
    // The values themselves are still there.
    EXPECT_EQ(envelope->envelope(), TCValue(numbers({1, 2})));
    EXPECT_EQ(contour->envelope(), TCValue(numbers({440, 441})));
}

TEST(PitchContour, KindAndMarkers)
{
    auto contour = TesselObject::make<PitchContour>();
    // The contour derives from Envelope but starts without the marker that a new envelope carries.
    EXPECT_FALSE(contour->dictionary().contains(u"nonStandardReadIn"));
    EXPECT_TRUE(TesselObjectKinds::kindDerivesFrom(u"PitchContour", u"Envelope"));
    EXPECT_TRUE(TesselObjectKinds::kindDerivesFrom(u"Envelope", u"TesselObject"));

    // The legacy kind name reads as a contour, and a stored marker does not survive loading.
    TCDictionary form{{TCKey("type"), TCValue("PitchCurve")}, {TCKey("nonStandardReadIn"), TCValue(true)},
        {TCKey("audioFile"), TCValue("voice.wav")}};
    auto loaded = std::dynamic_pointer_cast<PitchContour>(TesselObject::objectFromXMLDictionary(form));
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->dictionary().contains(u"nonStandardReadIn"));
    // The stored file name is not available through the accessor after loading.
    EXPECT_TRUE(loaded->audioFile().isNull());
    EXPECT_FALSE(loaded->xmlDictionary().contains(u"nonStandardReadIn"));

    // Its envelope accessors are the curve, never inherited.
    auto parent = TesselObject::make<Envelope>();
    parent->setEnvelope(numbers({1}));
    parent->addSubObject(loaded, false);
    loaded->setEnvelope(numbers({3, 4}));
    // setEnvelope on a contour writes the "curve" key, so the parent's {1} has no effect on what
    // is read back.
    EXPECT_EQ(loaded->valueForKey(u"curve"), TCValue(numbers({3, 4})));
    EXPECT_EQ(loaded->envelope(), TCValue(numbers({3, 4})));
}

// The step is truncated here, whereas an envelope given 0.026 s would use 3. With step 2 the
// blocks {1, 2}, {3, 4} and {5} give 1.5, 3.5 and 5. With step 3 the rest {4, 5} gives 4.5, so a
// short last block is divided by its own length.
TEST(PitchContour, ResamplingByBlockMean)
{
    struct Case
    {
        double rate, window, seconds;
        TCArray expected;
    };
    const Case cases[] = {
        // Ratio 2.5 and 2.6 both truncate to 2.
        {44100, 441, 0.025, numbers({1.5, 3.5, 5})},
        {44100, 441, 0.026, numbers({1.5, 3.5, 5})},
        {44100, 441, 0.03, numbers({2, 4.5})},
        {44100, 441, 0.001, numbers({1, 2, 3, 4, 5})},
    };
    for (const Case &c : cases) {
        auto contour = TesselObject::make<PitchContour>();
        contour->setValueForKey(TCValue(c.rate), TCKey("sampleRate"));
        contour->setValueForKey(TCValue(c.window), TCKey("samplesPerWindow"));
        contour->setPitchContour(numbers({1, 2, 3, 4, 5}));
        contour->resampleForWindowDuration(c.seconds);
        EXPECT_EQ(contour->pitchContour(), TCValue(c.expected)) << c.seconds;
        // The window values record the request, not the step: 0.025 s stores 1102.5 samples
        // although each block spans 2 × 441 = 882. An envelope stores the multiple of its old
        // window instead.
        EXPECT_DOUBLE_EQ(contour->valueForKey(u"samplesPerWindow").realValue(), c.rate * c.seconds);
        EXPECT_EQ(contour->valueForKey(u"windowDuration"), TCValue(c.seconds));
        EXPECT_EQ(contour->valueForKey(u"resampled"), TCValue(true));
    }
    // Rate and window are valid here, but without a curve the call does nothing and leaves no
    // mark.
    auto empty = TesselObject::make<PitchContour>();
    empty->setValueForKey(TCValue(44100.0), TCKey("sampleRate"));
    empty->setValueForKey(TCValue(441.0), TCKey("samplesPerWindow"));
    empty->resampleForWindowDuration(0.05);
    EXPECT_FALSE(empty->hasValueForKey(u"resampled"));
}
