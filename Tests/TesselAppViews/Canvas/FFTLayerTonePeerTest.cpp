// A tone made by sox goes through the built analysis into an FFT object, and the spectrogram view
// of an "FFT(log)" layer draws it brightest on the row of its note: 440 Hz is value 69.
#include "TesselApp/Canvas/LayerSnapshots.h"

#include "ContainerKinds/FFTContainerView.h"

#include "../../TesselApp/Spectral/Support/AudioFileAnalysis.h"

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

TEST(FFTLayerTonePeer, ASoxToneAt440HzIsBrightestOnTheRowOfValue69)
{
    if (!TesselTest::hasProgram(QStringLiteral("sox")))
        GTEST_SKIP() << "sox is not installed";
    TesselTest::TemporaryFolder folder;
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    const auto made = TesselTest::runProgram(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), tone, QStringLiteral("synth"),
            QStringLiteral("2"), QStringLiteral("sine"), QStringLiteral("440")});
    ASSERT_TRUE(made.succeeded()) << made.describe();
    const std::shared_ptr<FFT> fft = SpectralTest::analysedAudioFile(tone);
    ASSERT_TRUE(fft);
    const FFTSnapshot snapshot = LayerSnapshots::fftSnapshot(*fft);
    ASSERT_FALSE(snapshot.isEmpty());

    // Two octaves around the note over 96 rows: a quarter of a semitone per row.
    ContainerGeometry g;
    g.size = QSizeF(200, 96);
    g.pixelsPerSecond = 100;
    g.valueWindow = {57, 81};
    FFTSpectrogramView view;
    view.resize(200, 96);
    view.setExecutor([](std::function<void()> work) { work(); });
    view.setInputs(FFTContainerView::inputs(FFTAxisScale::log, snapshot, g, -78, 440, Qt::red, Qt::yellow), {});
    view.show();
    ASSERT_TRUE(view.cached());
    const QImage &image = view.cached()->image;
    ASSERT_EQ(image.format(), QImage::Format_RGBA8888);
    ASSERT_EQ(image.height(), 96);

    std::vector<long> alpha(std::size_t(image.height()), 0);
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            alpha[std::size_t(y)] += row[x * 4 + 3];
    }
    const auto brightest = int(std::max_element(alpha.begin(), alpha.end()) - alpha.begin());
    const auto [lower, upper] = view.cached()->valueWindow;
    const double rowHeight = (upper - lower) / image.height();
    const double value = upper - (brightest + 0.5) * rowHeight;
    EXPECT_NEAR(value, 69, rowHeight) << "row " << brightest;
    EXPECT_GT(alpha[std::size_t(brightest)], 4 * alpha.front()); // the tone stands out from the top row
}
