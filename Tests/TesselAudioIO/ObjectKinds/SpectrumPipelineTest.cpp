// The whole road of a spectrum: a stereo file decoded per channel, analysed, mixed, held by an FFT
// object, edited, exported and imported as an FFT file of six planes, and turned back into sound.
#include "../AudioTestSupport.h"

#include <TesselAudioIO/TesselAudioDecode.h>
#include <TesselAudioIO/TesselISTFT.h>
#include <TesselAudioIO/TesselSTFT.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TesselFFTEdit.h>
#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>

#include <cmath>

using namespace AudioTest;

TEST(SpectrumPipeline, FromAudioToAnFFTFileAndBack)
{
    TesselTest::TemporaryFolder folder;
    const QString wave = folder.filePath(QStringLiteral("duo.wav"));
    // The tones lie at 0.05 and 0.11 cycles per sample, so at 256 points they fall near bins 12.8
    // and 28.2, far enough apart to remove one without the other. Stacking along axis 1
    // interleaves left and right.
    expectPython(QStringLiteral(R"(
import sys, wave, numpy as np
t = np.arange(8192)
left = 0.5 * np.sin(2 * np.pi * 0.05 * t)
right = 0.3 * np.sin(2 * np.pi * 0.11 * t)
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(32000)
    w.writeframes((np.stack([left, right], axis=1) * 32767).astype('<i2').tobytes())
)"),
        {wave});

    // The hop is a quarter of the window, so four windows overlap at each sample away from the
    // ends. The same n, hop and window kind must be used again for the synthesis.
    const std::uint32_t n = 256, hop = 64;
    TesselSTFT::Results channels;
    // Channel numbers start at 1 here, not 0.
    for (std::uint32_t channel : {1u, 2u}) {
        auto audio = TesselAudioDecode::decodeMonoFloat32(wave, std::vector<std::uint32_t>{channel});
        ASSERT_TRUE(audio);
        channels.push_back(
            TesselSTFT::analyzeMonoFloat32(audio->samples().view(), audio->sampleRate(), n, hop, TesselWindowHann));
        ASSERT_TRUE(channels.back());
    }
    auto mixed = TesselSTFT::mixOfResults(channels);
    ASSERT_TRUE(mixed);

    auto fft = TesselObject::make<FFT>();
    fft->setValueForKey(TCValue(n), TCKey("fftSize"));
    fft->setValueForKey(TCValue(hop), TCKey("hopSize"));
    fft->setValueForKey(TCValue(TesselSTFT::nameForWindowKind(TesselWindowHann)), TCKey("windowType"));
    fft->setValueForKey(TCValue("duo.wav"), TCKey("audioFile"));
    fft->setBinCount(mixed->binCount());
    fft->setSampleRate(mixed->sampleRate());
    fft->setMagnitudeData(mixed->magnitudes());
    fft->setPhaseData(mixed->phases());
    // These planes are not touched by the edit below, so they still hold the right tone. The
    // synthesis reads just the main pair.
    fft->setChannelMagnitudeData({channels[0]->magnitudes(), channels[1]->magnitudes()});
    fft->setChannelPhaseData({channels[0]->phases(), channels[1]->phases()});
    EXPECT_EQ(fft->channelCount(), 2u);

    // Silence the band around the right channel's tone (0.11 × 256 ≈ bin 28) in every frame.
    const TCByteBlock before = fft->magnitudeData();
    // The edit works on a separate vector, so the old block can still be compared after the new
    // plane is set.
    std::vector<float> edited = floatsOf(before.view());
    // The frame range includes its last frame, hence frameCount() - 1. A factor of 0 silences the
    // band, and the phases stay as they are.
    TesselFFTEdit::scaleMagnitudes(edited, fft->binCount(), {0, fft->frameCount() - 1, 24, 32}, 0.0f);
    fft->setMagnitudeData(TCByteBlock::fromByteArray(bytesOf(edited)));
    fft->setIsEdited(true);
    EXPECT_GT(floatsOf(before.view())[5 * fft->binCount() + 28], 0.05f);
    EXPECT_EQ(fft->magnitudeAtFrame(5, 28), 0.0f);

    const QString exported = folder.filePath(QStringLiteral("duo.tesselfft"));
    TesselError error;
    ASSERT_TRUE(TesselFFTFileFormat::writeFFT(*fft, exported, &error)) << error.description().toStdString();
    auto imported = TesselFFTFileFormat::readFFT(exported, &error);
    ASSERT_TRUE(imported) << error.description().toStdString();
    EXPECT_EQ(imported->channelCount(), 2u);
    EXPECT_TRUE(imported->isEdited());
    EXPECT_EQ(imported->magnitudeData(), fft->magnitudeData());

    const TCByteBlock sound
        = TesselISTFT::samplesFromMagnitudes(imported->magnitudeData().view(), imported->phaseData().view(),
            imported->frameCount(), static_cast<std::uint32_t>(imported->binCount()), n, hop, TesselWindowHann);
    ASSERT_FALSE(sound.isNull());
    const std::vector<float> out = floatsOf(sound.view());
    // This is one hop more than the end of the last frame, which is at n + (frames - 1) * hop.
    ASSERT_EQ(out.size(), n + imported->frameCount() * hop);
    // What is left is the left channel's tone at half its level (the mean of the two channels).
    double worst = 0;
    // The ends are skipped because fewer windows overlap there. The expected level is 0.5 / 2 =
    // 0.25, and the limit leaves ample room for 16-bit rounding, which is about 3e-5.
    for (std::size_t t = 1024; t < 7000; ++t)
        worst = std::max(worst, std::abs(out[t] - 0.25 * std::sin(2 * M_PI * 0.05 * static_cast<double>(t))));
    EXPECT_LT(worst, 2e-3);
}
