/*
 * Checks the JPEG coding of single preview frames, held as packed RGB with three bytes a pixel.
 * The first test encodes and decodes frames of several sizes and allows a limited error per byte,
 * since JPEG is lossy. The second feeds in sizes and data that must give an empty optional, and
 * then decodes to sizes other than the coded one.
 */
#include <TesselVideoCache/VideoFrameJPEG.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A gentle gradient; frames too small for one to be gentle are a single colour.
QByteArray gradient(int width, int height)
{
    // Starting from one zero byte per pixel, each is replaced by the three bytes 200, 80, 40.
    // Leaving early also keeps width - 1 and height - 1 below from being zero.
    if (width < 16 || height < 16)
        return QByteArray(width * height, '\0').replace(QByteArray(1, '\0'), QByteArray("\xc8\x50\x28", 3));
    QByteArray frame(width * height * 3, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            char *pixel = frame.data() + (y * width + x) * 3;
            pixel[0] = char(200);
            // Runs from 40 at the left edge to 200 at the right: at width 101, x = 50 gives 120.
            pixel[1] = char(40 + x * 160 / (width - 1));
            pixel[2] = char(40 + y * 160 / (height - 1));
        }
    return frame;
}

// Only the common length is compared, so callers check the sizes first. Without the unsigned casts
// a byte of 200 would count as -56 where char is signed.
int worstDifference(const QByteArray &a, const QByteArray &b)
{
    int worst = 0;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        worst
            = std::max(worst, std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]))));
    return worst;
}

} // namespace

TEST(VideoFrameJPEG, RoundTripsFramesOfAnySize)
{
    struct Size
    {
        int width, height;
    };
    // The odd sizes matter for padding: a row of 3 pixels takes 9 bytes and one of 101 takes 303,
    // neither a multiple of 4.
    for (const Size size : {Size{1, 1}, Size{2, 2}, Size{3, 5}, Size{101, 57}, Size{320, 180}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const QByteArray frame = gradient(size.width, size.height);
        const std::optional<QByteArray> jpeg = VideoFrameJPEG::encode(frame, size.width, size.height);
        ASSERT_TRUE(jpeg);
        EXPECT_TRUE(jpeg->startsWith("\xff\xd8"));
        const std::optional<QByteArray> decoded
            = VideoFrameJPEG::decode(*jpeg, std::uint32_t(size.width), std::uint32_t(size.height));
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->size(), frame.size()) << "the header's size, no row padding";
        EXPECT_LE(worstDifference(*decoded, frame), 24);
    }
}

TEST(VideoFrameJPEG, RefusesWhatItCannotCode)
{
    const QByteArray frame = gradient(4, 2);
    EXPECT_FALSE(VideoFrameJPEG::encode(frame, 0, 2));
    EXPECT_FALSE(VideoFrameJPEG::encode(frame, 4, -2));
    // 4 × 2 × 3 is 24 bytes, so this is one byte short and the next is one too long.
    EXPECT_FALSE(VideoFrameJPEG::encode(frame.left(23), 4, 2));
    EXPECT_FALSE(VideoFrameJPEG::encode(frame + "x", 4, 2));

    const QByteArray jpeg = *VideoFrameJPEG::encode(frame, 4, 2);
    EXPECT_FALSE(VideoFrameJPEG::decode({}, 4, 2));
    EXPECT_FALSE(VideoFrameJPEG::decode("not a jpeg", 4, 2));
    EXPECT_FALSE(VideoFrameJPEG::decode(jpeg.left(jpeg.size() / 2), 4, 2));
    EXPECT_FALSE(VideoFrameJPEG::decode(jpeg, 0, 2));
    EXPECT_FALSE(VideoFrameJPEG::decode(jpeg, 4, 0));
    EXPECT_FALSE(VideoFrameJPEG::decode(jpeg, 0xffffffffu, 0xffffffffu)) << "larger than any preview";
    // Stretched to a header of another size, also a much larger one.
    const std::optional<QByteArray> stretched = VideoFrameJPEG::decode(jpeg, 40, 20);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->size(), 40 * 20 * 3);
    const std::optional<QByteArray> squeezed = VideoFrameJPEG::decode(jpeg, 1, 1);
    ASSERT_TRUE(squeezed);
    EXPECT_EQ(squeezed->size(), 3);
}
