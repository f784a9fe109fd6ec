/*
 * Checks the FFT object, which holds magnitude and phase planes as flat float blocks, frame after
 * frame, with the bin count as row length. Frame count and lookups all depend on that layout, so
 * the tests set bin counts and plane sizes together and probe the edges where they don't fit.
 * Optional per-channel planes sit beside the main pair and count only when they are consistent.
 * The later tests check that copies are independent and that a trip through the file format keeps
 * the planes but yields a new, edited object.
 */
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>
#include <TesselCore/TCNotificationCenter.h>

#include "TesselTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TCByteBlock plane(std::vector<float> values)
{
    return TCByteBlock::copy(values.data(), values.size() * sizeof(float));
}

// Each value differs from its neighbours, so a shifted or swapped plane shows up in a comparison,
// which a constant plane would hide.
TCByteBlock ramp(std::size_t count, float first)
{
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = first + static_cast<float>(i);
    return plane(values);
}

} // namespace

TEST(FFTObject, NewObjectAndEditedMark)
{
    auto fft = TesselObject::make<FFT>();
    EXPECT_EQ(fft->getType(), QStringLiteral("FFT"));
    EXPECT_EQ(fft->valueForKey(u"nonStandardReadIn"), TCValue(true));
    EXPECT_EQ(fft->binCount(), 0u);
    EXPECT_EQ(fft->sampleRate(), 0.0);
    EXPECT_EQ(fft->frameCount(), 0u);
    EXPECT_FALSE(fft->isEdited());

    int changes = 0;
    auto token = TCNotificationCenter::defaultCenter().addObserver(
        TesselObjectDidChangeValueNotification, fft.get(), [&](const TCNotification &) { ++changes; });
    // Clearing a mark that was never set must not store an explicit false, so the dictionary has
    // to stay identical.
    const TCDictionary before = fft->dictionary();
    fft->setIsEdited(false);
    EXPECT_EQ(fft->dictionary(), before);
    fft->setIsEdited(true);
    EXPECT_TRUE(fft->isEdited());
    EXPECT_EQ(fft->xmlDictionary().value(u"isEdited"), TCValue(true));
    fft->setIsEdited(false);
    // Clearing removes the key instead of storing false; an unedited object has no such entry in
    // either dictionary.
    EXPECT_FALSE(fft->dictionary().contains(u"isEdited"));
    EXPECT_FALSE(fft->xmlDictionary().contains(u"isEdited"));
    // Setting and clearing the mark posts no value change, so observers are not told about it this
    // way.
    EXPECT_EQ(changes, 0);
}

TEST(FFTObject, GeometryAndLookups)
{
    auto fft = TesselObject::make<FFT>();
    fft->setBinCount(513);
    // 4100 bytes are 1025 floats, one short of two frames of 513, so just one full frame counts.
    fft->setMagnitudeData(TCByteBlock::fromByteArray(QByteArray(4100, '\0')));
    EXPECT_EQ(fft->frameCount(), 1u);

    fft->setBinCount(4);
    fft->setMagnitudeData(plane({0, 3, 3, 1, /**/ 0, 0, 0, 0, /**/ -2, -0.5f, -3, -0.5f}));
    // Five values cover frame 0 and only bin 0 of frame 1. Each phase lookup therefore needs its
    // own bounds check, apart from the frame count, which is 3 here.
    fft->setPhaseData(plane({0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
    fft->setSampleRate(44100);
    fft->setValueForKey(TCValue(2048), TCKey("fftSize"));
    fft->setValueForKey(TCValue(512), TCKey("hopSize"));
    EXPECT_EQ(fft->frameCount(), 3u);
    EXPECT_EQ(fft->magnitudeAtFrame(0, 1), 3.0f);
    EXPECT_EQ(fft->magnitudeAtFrame(3, 0), 0.0f);
    // Bin 4 is past the row end. Without a check on the bin, the flat index 4 would silently read
    // bin 0 of the next frame.
    EXPECT_EQ(fft->magnitudeAtFrame(0, 4), 0.0f);
    EXPECT_EQ(fft->phaseAtFrame(1, 0), 0.5f);
    EXPECT_EQ(fft->phaseAtFrame(1, 1), 0.0f); // the phase plane is too short there
    EXPECT_EQ(fft->phaseAtFrame(0, 4), 0.0f);
    // Multiplying this frame number by four bins overflows 64 bits; the lookup must still give 0.
    EXPECT_EQ(fft->phaseAtFrame(UINT64_MAX, 1), 0.0f);
    EXPECT_EQ(fft->spectrumAtFrame(2), plane({-2, -0.5f, -3, -0.5f}));
    // A frame out of range gives a null block, not a block of zeros.
    EXPECT_TRUE(fft->spectrumAtFrame(3).isNull());

    struct Peak
    {
        std::uint64_t frame;
        double frequency;
        float magnitude;
    };
    // Equal maxima: the lowest bin wins; all zero: bin 0; a peak that stays negative or a frame out
    // of range: magnitude 0.
    const Peak peaks[] = {{0, 44100.0 / 2048, 3}, {1, 0, 0}, {2, 44100.0 / 2048, 0}, {9, 0, 0}};
    for (const Peak &p : peaks) {
        // Starting from -1 proves that both outputs are written even for frame 9, which does not
        // exist.
        double frequency = -1;
        float magnitude = -1;
        fft->peakBinAtFrame(p.frame, &frequency, &magnitude);
        EXPECT_DOUBLE_EQ(frequency, p.frequency) << p.frame;
        EXPECT_EQ(magnitude, p.magnitude) << p.frame;
    }
    // Either output may be left out by passing null.
    fft->peakBinAtFrame(0, nullptr, nullptr);

    EXPECT_NEAR(fft->frequencyForBin(1), 21.533203125, 1e-12);
    // A frame's time is the middle of its window: half of 2048 samples for frame 0. Time 0
    // therefore lies before the first frame, and the result below is negative, not clamped.
    EXPECT_DOUBLE_EQ(fft->timeForFrame(0), 1024.0 / 44100);
    EXPECT_NEAR(fft->frameForTime(1024.0 / 44100), 0.0, 1e-12);
    EXPECT_LT(fft->frameForTime(0), 0.0);
    // Without rate and sizes the conversions return 0 instead of dividing by zero.
    auto bare = TesselObject::make<FFT>();
    EXPECT_EQ(bare->frequencyForBin(3), 0.0);
    EXPECT_EQ(bare->timeForFrame(3), 0.0);
    EXPECT_EQ(bare->frameForTime(3), 0.0);
}

TEST(FFTObject, ChannelCountNeedsConsistentPairs)
{
    // Eight floats make 32 bytes, so the slices below are one byte and one whole float short.
    const TCByteBlock m = ramp(8, 0);
    struct Case
    {
        std::vector<TCByteBlock> magnitudes, phases;
        std::uint64_t count;
    };
    // More than one channel is reported only if both lists have the same number of planes and the
    // planes agree in size. Anything else falls back to 1, as does having no channel planes.
    const Case cases[] = {
        {{}, {}, 1},
        {{m}, {m}, 1},
        {{m, m}, {m, m}, 2},
        {{m, m, m}, {m, m, m}, 3},
        {{m, m}, {m}, 1},
        {{m, m}, {}, 1},
        {{m, m.slice(0, 31)}, {m, m}, 1},
        {{m, m}, {m, m.slice(0, 28)}, 1},
        {{m, TCByteBlock()}, {m, m}, 1},
    };
    for (const Case &c : cases) {
        auto fft = TesselObject::make<FFT>();
        fft->setMagnitudeData(m);
        fft->setChannelMagnitudeData(c.magnitudes);
        fft->setChannelPhaseData(c.phases);
        EXPECT_EQ(fft->channelCount(), c.count) << c.magnitudes.size() << "/" << c.phases.size();
    }
}

TEST(FFTObject, CopiesOwnTheirPlanes)
{
    auto fft = TesselObject::make<FFT>();
    fft->setBinCount(2);
    fft->setSampleRate(48000);
    fft->setMagnitudeData(ramp(6, 1));
    fft->setPhaseData(ramp(6, 10));
    fft->setChannelMagnitudeData({ramp(6, 20), ramp(6, 30)});
    fft->setChannelPhaseData({ramp(6, 40), ramp(6, 50)});
    auto copy = std::static_pointer_cast<FFT>(fft->copy());
    EXPECT_EQ(copy->binCount(), 2u);
    EXPECT_EQ(copy->sampleRate(), 48000.0);
    EXPECT_EQ(copy->magnitudeData(), fft->magnitudeData());
    EXPECT_EQ(copy->channelPhaseData(), fft->channelPhaseData());
    EXPECT_NE(copy->uuid(), fft->uuid());

    // Replacing planes in the copy must not reach the original, which still starts at 1 and has
    // two channels.
    copy->setMagnitudeData(ramp(6, 99));
    copy->setChannelMagnitudeData({});
    EXPECT_EQ(fft->magnitudeAtFrame(0, 0), 1.0f);
    EXPECT_EQ(fft->channelCount(), 2u);
    EXPECT_FALSE(fft->xmlDictionary().contains(u"magnitudeData"));
}

TEST(FFTObject, FileRoundTripMakesAnEditedObject)
{
    TesselTest::TemporaryFolder folder;
    auto fft = TesselObject::make<FFT>();
    fft->setValueForKey(TCValue("Choir"), TCKey("name"));
    // An FFT size of 8 gives 8 / 2 + 1 = 5 bins, and 15 values per plane make three frames.
    fft->setValueForKey(TCValue(8), TCKey("fftSize"));
    fft->setValueForKey(TCValue(2), TCKey("hopSize"));
    fft->setValueForKey(TCValue("Hann"), TCKey("windowType"));
    fft->setValueForKey(TCValue("choir.wav"), TCKey("audioFile"));
    fft->setValueForKey(TCValue(1.5), TCKey("startOffset"));
    // Added only to show that children are not written: the header has no subObjects and the
    // object read back has none.
    fft->addSubObject(TesselObject::make<TesselObject>(), false);
    fft->setBinCount(5);
    fft->setSampleRate(22050);
    fft->setMagnitudeData(ramp(15, 0));
    fft->setPhaseData(ramp(15, 100));
    // The ramps start 100 apart and are 15 long, so no two planes share a value and a mix-up in
    // the file order would be caught.
    fft->setChannelMagnitudeData({ramp(15, 200), ramp(15, 300)});
    fft->setChannelPhaseData({ramp(15, 400), ramp(15, 500)});
    const QString path = folder.filePath(QStringLiteral("choir.tesselfft"));
    TesselError error;
    ASSERT_TRUE(TesselFFTFileFormat::writeFFT(*fft, path, &error)) << error.description().toStdString();
    const auto header = TesselFFTFileFormat::metadata(path);
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->value(u"object").dictionary().contains(u"subObjects"));
    // The id is not stored, which is why the object read back has a different uuid.
    EXPECT_FALSE(header->value(u"object").dictionary().contains(u"id"));

    auto read = TesselFFTFileFormat::readFFT(path, &error);
    ASSERT_TRUE(read) << error.description().toStdString();
    // The source was never marked, so the mark comes from reading the file.
    EXPECT_TRUE(read->isEdited());
    EXPECT_NE(read->uuid(), fft->uuid());
    EXPECT_EQ(read->getType(), QStringLiteral("FFT"));
    EXPECT_EQ(read->subObjectsCount(), 0u);
    EXPECT_EQ(read->valueForKey(u"name"), TCValue("Choir"));
    EXPECT_EQ(read->windowType(), TCValue("Hann"));
    // The start offset was set on the source but does not survive the trip.
    EXPECT_FALSE(read->hasValueForKey(u"startOffset"));
    EXPECT_EQ(read->binCount(), 5u);
    EXPECT_EQ(read->sampleRate(), 22050.0);
    EXPECT_EQ(read->frameCount(), 3u);
    EXPECT_EQ(read->channelCount(), 2u);
    EXPECT_EQ(read->magnitudeData(), fft->magnitudeData());
    EXPECT_EQ(read->phaseData(), fft->phaseData());
    EXPECT_EQ(read->channelMagnitudeData(), fft->channelMagnitudeData());
    EXPECT_EQ(read->channelPhaseData(), fft->channelPhaseData());

    // An object without bins or planes can't be written; the call returns false and reports its
    // reason through the error.
    auto nothing = TesselObject::make<FFT>();
    EXPECT_FALSE(TesselFFTFileFormat::writeFFT(*nothing, folder.filePath(QStringLiteral("x.tesselfft")), &error));
    EXPECT_EQ(error.code(), 103);
}
