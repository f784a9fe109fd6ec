#include <TesselVideoCache/VideoFrameCachePlanning.h>

#include <gtest/gtest.h>

#include <limits>

TEST(VideoFrameCachePlanning, TargetDimensions)
{
    struct Case
    {
        std::int64_t sourceWidth, sourceHeight, maxWidth;
        VideoFrameCacheDimensions expected;
    };
    const Case cases[] = {
        {1920, 1080, 320, {320, 180}},
        {1920, 1081, 320, {320, 180}}, // 180.17 rounds to 180
        {640, 2, 320, {320, 2}},
        {101, 51, 500, {100, 50}}, // odd values rounded down to even
        {1001, 1000, 2000, {1000, 1000}}, // the height comes from the width before it is made even
        {100, 3, 100, {100, 2}}, // 3 rounds down to 2
        {100, 1, 1000, {100, 2}}, // 2 or less becomes 2
        {640, 1, 320, {320, 2}}, // 0.5 rounds half away from zero to 1, then 2
        {320, 181, 320, {320, 180}},
        {2, 10, 1, {0, 4}}, // w = 1 made even is 0; h = 5 made even is 4
        {1080, 1920, 320, {320, 568}}, // 568.9 rounds to 569, then even
        {1920, 1080, 0, {0, 0}},
        {1920, 1080, -5, {0, 0}},
        {0, 1080, 320, {320, 320}}, // not made even
        {1920, 0, 321, {321, 321}},
        {-4, -4, 99, {99, 99}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VideoFrameCachePlanning::targetDimensions(c.sourceWidth, c.sourceHeight, c.maxWidth), c.expected)
            << c.sourceWidth << " x " << c.sourceHeight << " at " << c.maxWidth;
}

TEST(VideoFrameCachePlanning, EstimatedByteSizes)
{
    using VideoFrameCachePlanning::estimatedByteSize;
    const auto raw = VideoFrameCacheFormat::raw;
    const auto jpeg = VideoFrameCacheFormat::jpeg;
    const std::int64_t w = 320, h = 180;
    EXPECT_EQ(estimatedByteSize(10.0, 24.0, w, h, jpeg), 4150144);
    EXPECT_EQ(estimatedByteSize(10.0, 24.0, w, h, raw), 41472064);
    EXPECT_EQ(estimatedByteSize(10.0, 30000.0 / 1001, w, h, raw), 64 + 320 * 180 * 3 * 300); // ceil(299.7)
    EXPECT_EQ(estimatedByteSize(0.0, 24.0, w, h, jpeg), 64);
    EXPECT_EQ(estimatedByteSize(-3.0, 24.0, w, h, jpeg), 64); // max(0, ceil)
    EXPECT_EQ(estimatedByteSize(std::numeric_limits<double>::quiet_NaN(), 24.0, w, h, raw), 64);
    EXPECT_EQ(estimatedByteSize(1.0, 1.0, std::int64_t(1), std::int64_t(3), jpeg), 64 + 12 + 0); // 9 / 10 is 0
    EXPECT_EQ(estimatedByteSize(1e300, 24.0, w, h, raw), std::numeric_limits<std::int64_t>::max());

    const std::int64_t frames = 240, three = 3;
    EXPECT_EQ(estimatedByteSize(w, h, frames, three, jpeg), 4150144);
    EXPECT_EQ(estimatedByteSize(w, h, frames, three, raw), 41472064);
    EXPECT_EQ(estimatedByteSize(w, h, std::int64_t(0), three, jpeg), 64);
    EXPECT_EQ(estimatedByteSize(std::int64_t(1), std::int64_t(1), std::int64_t(1), std::int64_t(-30), jpeg),
        64 + 12 - 3); // toward zero
}

TEST(VideoFrameCachePlanning, CacheLocation)
{
    struct Case
    {
        QString source, folder, id, expected;
    };
    const Case cases[] = {
        {"/m/clip.mov", "", "", "/m/clip.tesselpreview"},
        {"/m/clip.mov", "/c", "A1", "/c/A1.tesselpreview"},
        {"/m/clip.mov", "/c/", "A1", "/c/A1.tesselpreview"},
        {"/m/clip.mov", "/c", "", "/m/clip.tesselpreview"}, // a folder without an id
        {"/m/clip.mov", "", "A1", "/m/clip.tesselpreview"}, // an id without a folder
        {"/m/clip.tar.mp4", "", "", "/m/clip.tar.tesselpreview"},
        {"/m/clip", "", "", "/m/clip.tesselpreview"},
        {"/m.d/clip", "", "", "/m.d/clip.tesselpreview"},
        {"/m/.hidden", "", "", "/m/.hidden.tesselpreview"},
        // Ids that would leave the folder put the cache beside the video, as a missing id does.
        {"/m/clip.mov", "/c", ".", "/m/clip.tesselpreview"},
        {"/m/clip.mov", "/c", "..", "/m/clip.tesselpreview"},
        {"/m/clip.mov", "/c", "../../x", "/m/clip.tesselpreview"},
        {"/m/clip.mov", "/c", "/etc/x", "/m/clip.tesselpreview"},
        {"/m/clip.mov", "/c", "a/b", "/m/clip.tesselpreview"},
        {"/m/clip.mov", "/c", QStringLiteral("A1") + QChar(u'\0') + QStringLiteral("x"), "/m/clip.tesselpreview"},
        // Dots inside a plain name are fine.
        {"/m/clip.mov", "/c", "..A1", "/c/..A1.tesselpreview"},
        {"/m/clip.mov", "/c", "3F2A-.x", "/c/3F2A-.x.tesselpreview"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VideoFrameCachePlanning::cacheURL(c.source, c.folder, c.id), c.expected)
            << c.source.toStdString() << " | " << c.folder.toStdString() << " | " << c.id.toStdString();
}
