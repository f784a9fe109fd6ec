#include "Support/SpectralFixtures.h"

#include "TesselApp/Spectral/FFTSoftFillImage.h"

#include <gtest/gtest.h>

using namespace SpectralTest;

namespace {

/// 100 × 50 points over frames 0..<100 and 0…24750 Hz (33 bins of 750 Hz): one pixel per frame.
FFTEditorGeometry linearGeometry(double width = 100, double height = 50)
{
    FFTEditorGeometry g;
    g.width = width;
    g.height = height;
    g.visibleFrames = {0, 100};
    g.visibleBins = {0, 33};
    g.sampleRate = 48000;
    g.fftSize = 64;
    g.valueWindow = {0, 24750};
    return g;
}

FFTSoftMask column(std::int64_t frame, float weight, std::int64_t binFrom = 0, std::size_t bins = 33)
{
    return maskOf({{frame, {binFrom, std::vector<float>(bins, weight)}}});
}

unsigned char byteAt(const QImage &image, int x, int y, int channel = 3)
{
    return image.constScanLine(y)[x * 4 + channel];
}

} // namespace

TEST(FFTSoftFillImage, FullWeightIsWhiteAtAThirdWithMarginsAndColumns)
{
    FFTSoftFillCache cache;
    const auto image = cache.image(column(10, 1.0f), linearGeometry());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(image->size(), QSize(100, 50));
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(byteAt(*image, 10, 25, channel), 87);
    EXPECT_EQ(byteAt(*image, 9, 25), 0);
    EXPECT_EQ(byteAt(*image, 11, 25), 0);
    // Half weight shows at 17 %, a weight that rounds to 0 leaves the bytes clear but counts as set.
    EXPECT_EQ(byteAt(*FFTSoftFillCache().image(column(10, 0.5f), linearGeometry()), 10, 25), 43);
    QByteArray pixels(100 * 50 * 4, '\0');
    EXPECT_TRUE(FFTSoftFillImage::render(column(10, 0.005f), linearGeometry(), 1, pixels, 100, 50, {0, 100}));
    EXPECT_EQ(pixels.count('\0'), pixels.size());

    EXPECT_EQ(FFTSoftFillImage::pixelColumns({10, 12}, linearGeometry(), 1), (std::pair{9, 14}));
    auto one = linearGeometry();
    one.visibleFrames = {5, 5}; // one frame: span 1
    EXPECT_EQ(FFTSoftFillImage::pixelColumns({5, 5}, one, 1), (std::pair{-1, 101}));
    EXPECT_FALSE(FFTSoftFillImage::image(QByteArray(10, '\0'), 2, 2));
}

TEST(FFTSoftFillCache, PatchesOnlyAnnouncedFramesAndMatchesAWholeRedraw)
{
    const FFTEditorGeometry g = linearGeometry();
    FFTSoftFillCache cache;
    FFTSoftMask m1 = column(10, 1.0f, 4, 10);
    ASSERT_TRUE(cache.image(m1, g));
    EXPECT_EQ(cache.renderCount(), 1);
    // The same mask and geometry: no drawing.
    ASSERT_TRUE(cache.image(m1, g));
    EXPECT_EQ(cache.renderCount(), 1);

    // Two announced changes from the stored mask are drawn in one go over frames 10…31.
    FFTSoftMask m2 = m1;
    m2.columns[11] = {2, std::vector<float>(5, 0.7f)};
    m2.columns[30] = {0, std::vector<float>(33, 0.3f)};
    cache.noteChanged({10, 12}, &m1);
    cache.noteChanged({30, 31}, &m1);
    const auto patched = cache.image(m2, g);
    EXPECT_EQ(cache.renderCount(), 2);
    EXPECT_EQ(cache.lastColumns(), FFTSoftFillImage::pixelColumns({10, 31}, g, 1));
    FFTSoftFillCache fresh;
    EXPECT_EQ(*patched, *fresh.image(m2, g)); // pixel for pixel
    EXPECT_EQ(fresh.lastColumns(), (std::pair{0, 100}));

    // A change from a mask that is not the stored one redraws whole, even after a pending range.
    FFTSoftMask m3 = m2;
    m3.columns.erase(30);
    cache.noteChanged({30, 30}, &m2);
    cache.noteChanged({30, 30}, &m1);
    cache.image(m3, g);
    EXPECT_EQ(cache.lastColumns(), (std::pair{0, 100}));
    // A change of geometry redraws whole too.
    FFTSoftMask m4 = m3;
    m4.columns[50] = {0, {1.0f}};
    cache.noteChanged({50, 50}, &m3);
    auto scrolled = g;
    scrolled.visibleFrames = {1, 101};
    cache.image(m4, scrolled);
    EXPECT_EQ(cache.lastColumns(), (std::pair{0, 100}));

    // Pending frames wholly outside the view draw nothing and keep the pixels.
    FFTSoftMask m5 = m4;
    m5.columns[500] = {0, {1.0f}};
    const QByteArray before = cache.pixels();
    cache.noteChanged({500, 500}, &m4);
    cache.image(m5, scrolled);
    EXPECT_EQ(cache.pixels(), before);
}

TEST(FFTSoftFillCache, ACanvasBelowHalfAPointClearsTheCache)
{
    FFTSoftFillCache cache;
    ASSERT_TRUE(cache.image(column(3, 1.0f), linearGeometry()));
    EXPECT_FALSE(cache.image(column(4, 1.0f), linearGeometry(0.4, 50)));
    EXPECT_EQ(cache.width(), 0);
    EXPECT_TRUE(cache.pixels().isEmpty());
}
