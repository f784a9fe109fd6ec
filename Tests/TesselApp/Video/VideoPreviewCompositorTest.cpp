// The preview's drawing order and its images over frame bytes.
#include "TesselApp/Video/VideoPreviewCompositor.h"
#include "TesselApp/Video/VideoFrameImage.h"

#include <gtest/gtest.h>

namespace {

// Sets only the two IDs and leaves the other members at their defaults, since the order is chosen
// by strip ID and judged by object ID.
VideoPlayer::ActiveFrame frame(const char *objectID, const char *stripID)
{
    VideoPlayer::ActiveFrame result;
    result.objectID = QString::fromLatin1(objectID);
    result.stripID = QString::fromLatin1(stripID);
    return result;
}

QStringList order(const std::vector<VideoPlayer::ActiveFrame> &frames)
{
    QStringList ids;
    for (const auto &f : frames)
        ids.append(f.objectID);
    return ids;
}

TEST(VideoPreviewCompositor, TheFirstStripEndsInFrontAndUnknownStripsAtTheBack)
{
    struct Case
    {
        // The expected order runs from back to front. With strips A, B, C the frames a1, b1, c1
        // come out as c1, b1, a1, so a1 is painted last and ends on top.
        std::vector<VideoPlayer::ActiveFrame> frames;
        QStringList strips;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {{frame("a1", "A"), frame("b1", "B"), frame("c1", "C")}, {"A", "B", "C"}, {"c1", "b1", "a1"}},
        {{frame("c1", "C"), frame("a1", "A"), frame("b1", "B")}, {"A", "B", "C"}, {"c1", "b1", "a1"}},
        // Equal depths keep their order; a deleted strip's frames lie beneath all, in their order.
        {{frame("a1", "A"), frame("x1", "gone"), frame("a2", "A"), frame("b1", "B"), frame("x2", "other")}, {"A", "B"},
            {"x1", "x2", "b1", "a1", "a2"}},
        {{}, {"A"}, {}},
        {{frame("a1", "A"), frame("b1", "B")}, {}, {"a1", "b1"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(order(VideoPreviewCompositor::orderedForCompositing(c.frames, c.strips)), c.expected)
            << c.strips.join(u',').toStdString();
}

TEST(VideoFrameImage, AnImageOnlyOverExactlyTheFramesBytes)
{
    const QByteArray bytes(4 * 2 * 3, '\x40');
    const TCByteBlock block = TCByteBlock::fromByteArray(bytes);
    const std::optional<QImage> image = VideoFrameImage::fromRGB(block, 4, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(4, 2));
    EXPECT_EQ(image->format(), QImage::Format_RGB888);
    // The image borrows the block's bytes, so the block has to outlive it; here it is declared
    // first and therefore destroyed last.
    EXPECT_EQ(image->constBits(), reinterpret_cast<const uchar *>(block.data())) << "no copy";
    EXPECT_EQ(image->pixel(3, 1), qRgb(0x40, 0x40, 0x40));

    struct Case
    {
        std::size_t bytes;
        int width;
        int height;
    };
    // Refused in turn: 100 bytes where 320 × 180 × 3 = 172800 are needed, a zero width, two
    // negative sides whose product still gives 24, one byte more than 4 × 2 × 3, and an empty
    // picture.
    for (const Case &c : std::vector<Case>{{100, 320, 180}, {24, 0, 2}, {24, -4, -2}, {25, 4, 2}, {0, 0, 0}})
        EXPECT_FALSE(VideoFrameImage::fromRGB(
            TCByteBlock::fromByteArray(QByteArray(qsizetype(c.bytes), '\0')), c.width, c.height))
            << c.bytes << " bytes for " << c.width << "×" << c.height;
}

} // namespace
