/*
 * Checks the source that opens a movie and gives the picture shown at a time, counted in 600ths of
 * a second. The movies are made on the spot with ffmpeg, which also supplies the reference
 * pictures for timing, turning and planes. A test opens a source, may limit the size with
 * setMaximumSize, asks for a frame and compares its size and bytes. The last test runs two sources
 * side by side on one movie, one handing over decoded planes where it can and the other converting
 * to RGB.
 */
#include "VideoTestSupport.h"

#include <TesselVideoIO/TesselVideoFrameSource.h>
#include <TesselVideoIO/TesselVideoIOError.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using TesselTest::TemporaryFolder;

namespace {

// Copies the pixels, so the result stays valid when the same frame object is filled again.
QByteArray bytesOf(const TesselVideoFrame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.rgb.data()), qsizetype(frame.rgb.size()));
}

} // namespace

// The frame shown at a time is the last one whose presentation time is not after it; times
// before the first frame show the first, times after the last the last. However many threads
// the decoder has.
TEST(VideoFrameSource, ShowsTheLastFrameNotAfterTheTime)
{
    TemporaryFolder folder;
    const QString ntsc = VideoTest::makeTestVideo(
        folder, QStringLiteral("ntsc.mp4"), QStringLiteral("96x54"), QStringLiteral("30000/1001"), 0.4);
    ASSERT_FALSE(ntsc.isEmpty());
    const QByteArray theirs = VideoTest::ffmpegFrames(ntsc, 96, 54);
    // ffmpeg writes the frames back to back with no gaps, so frame i starts at i × 15552.
    const qsizetype frameSize = 96 * 54 * 3;
    const qsizetype count = theirs.size() / frameSize;
    // The steps below name frames up to 11, so a movie of another length would make them
    // meaningless.
    ASSERT_EQ(count, 12);
    const auto ffmpegFrame = [&](qsizetype i) { return theirs.mid(i * frameSize, frameSize); };

    // The times lie on either side of frame starts. Frame 11 starts at 11 × 20.02 = 220.22, so 220
    // still shows frame 10 and 221 shows frame 11.
    struct Step
    {
        std::int64_t time600;
        qsizetype frame;
    };
    // Frame i starts at i × 1001/30000 s = i × 20.02/600 s.
    const Step steps[] = {
        {-600, 0},
        {0, 0},
        {20, 0}, // 20/600 s falls just before frame 1
        {21, 1},
        {40, 1},
        {41, 2},
        {220, 10},
        {221, 11},
        {600, 11},
        {600 * 3600, 11},
    };
    for (const int threads : {0, 1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " decoder threads");
        TesselError error;
        std::unique_ptr<TesselVideoFrameSource> source = TesselVideoFrameSource::open(ntsc, &error, threads);
        ASSERT_TRUE(source) << error.description().toStdString();
        // The expected rate goes through float as well: 30000/1001 is not exact in either type,
        // and the unrounded double would not be equal.
        EXPECT_EQ(source->nominalFrameRate(), double(float(30000.0 / 1001)));
        EXPECT_NEAR(source->duration(), 0.4, 0.002); // the container rounds to its own time scale
        TesselVideoFrame frame;
        // One frame object serves all steps, so each call must replace the picture of the call
        // before, also when the same frame is due again.
        for (const Step &step : steps) {
            ASSERT_TRUE(source->frameAt(step.time600, frame, &error)) << error.description().toStdString();
            EXPECT_EQ(frame.width, 96);
            EXPECT_EQ(frame.height, 54);
            EXPECT_EQ(bytesOf(frame), ffmpegFrame(step.frame)) << "at " << step.time600 << "/600 s";
        }
    }
}

// The fit keeps the upright aspect, never enlarges, and a side of 0 or less sets no limit.
TEST(VideoFrameSource, FitsInsideTheMaximumSize)
{
    TemporaryFolder folder;
    const QString plain = VideoTest::makeTestVideo(
        folder, QStringLiteral("plain.mp4"), QStringLiteral("640x360"), QStringLiteral("25"), 0.08);
    // The turn makes the upright picture 360 × 640, so the fit has to work with exchanged sides.
    const QString rotated = VideoTest::makeRotatedCopy(folder, plain, QStringLiteral("rotated.mp4"), 270);
    ASSERT_FALSE(rotated.isEmpty());
    struct Case
    {
        QString path;
        int maxWidth, maxHeight, width, height;
    };
    // The tighter side decides: 640 × 360 within 320 × 320 is halved to 320 × 180. With only a
    // height of 90 the width becomes 160. A width of 3 gives a height of 1.69, rounded to 2, and
    // within 1 × 1 the height of 0.56 still ends as 1.
    const Case cases[] = {
        {plain, 320, 180, 320, 180},
        {plain, 320, 320, 320, 180},
        {plain, 1000, 1000, 640, 360},
        {plain, 0, 90, 160, 90},
        {plain, -1, -1, 640, 360},
        {plain, 1, 1, 1, 1},
        {plain, 3, 0, 3, 2},
        {rotated, 320, 320, 180, 320},
        {rotated, 0, 0, 360, 640},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TesselVideoFrameSource> source = TesselVideoFrameSource::open(c.path);
        ASSERT_TRUE(source);
        source->setMaximumSize(c.maxWidth, c.maxHeight);
        TesselVideoFrame frame;
        ASSERT_TRUE(source->frameAt(0, frame, nullptr));
        EXPECT_EQ(frame.width, c.width) << c.maxWidth << " x " << c.maxHeight;
        EXPECT_EQ(frame.height, c.height) << c.maxWidth << " x " << c.maxHeight;
        // The rows are packed without padding, so the buffer is exactly width × height × 3 bytes.
        EXPECT_EQ(frame.rgb.size(), std::size_t(c.width) * c.height * 3);
    }
}

// A cover picture is stored as a video stream, yet it must not make a sound file count as a movie.
// A missing file gives the same code as a file without video, and the message names the path in
// each case.
TEST(VideoFrameSource, OpensOnlyVideo)
{
    TemporaryFolder folder;
    for (const QString &path : {VideoTest::makeAudioOnly(folder, QStringLiteral("audio.m4a")),
             VideoTest::makeCoverArtAudio(folder, QStringLiteral("cover.m4a")),
             folder.filePath(QStringLiteral("missing.mp4"))}) {
        TesselError error;
        EXPECT_FALSE(TesselVideoFrameSource::open(path, &error));
        EXPECT_EQ(error.domain(), QString::fromLatin1(TesselVideoIOErrorDomain));
        EXPECT_EQ(error.code(), TesselVideoIOErrorNoVideoTrack);
        EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
    }
}

// Every quarter turn agrees with ffmpeg's own turning. 4:2:0 planes are turned before scaling, as
// ffmpeg turns them; 4:2:2 ones (which do not stay 4:2:2 when turned) after it.
TEST(VideoFrameSource, TurnsAsFFmpegTurns)
{
    TemporaryFolder folder;
    struct Case
    {
        const char *pixelFormat;
        int degrees;
        // The lowest accepted likeness to ffmpeg's picture in decibels; higher means closer. It is
        // lower for 4:2:2, where scaling and turning happen in a different order.
        double minimumPSNR;
    };
    const Case cases[] = {
        {"yuv420p", 90, 40},
        {"yuv420p", 180, 40},
        {"yuv420p", 270, 40},
        {"yuv422p", 90, 24},
        {"yuv422p", 180, 24},
        {"yuv422p", 270, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pixelFormat) + " " + std::to_string(c.degrees));
        const QString format = QString::fromLatin1(c.pixelFormat);
        const QString source = folder.filePath(format + QStringLiteral(".mp4"));
        // 0.04 s at 25 frames a second is a single frame, which is enough because only time 0 is
        // asked for.
        ASSERT_TRUE(VideoTest::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=320x180:rate=25:duration=0.04"), QStringLiteral("-c:v"),
            QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), format, source}));
        const QString turned = VideoTest::makeRotatedCopy(folder, source, QStringLiteral("turned.mp4"), c.degrees);
        ASSERT_FALSE(turned.isEmpty());
        // Half of 320 × 180, with the sides exchanged for 90 and 270 degrees. Both ffmpeg and the
        // source scale to this size.
        const int width = c.degrees == 180 ? 160 : 90;
        const int height = c.degrees == 180 ? 90 : 160;
        std::unique_ptr<TesselVideoFrameSource> frames = TesselVideoFrameSource::open(turned);
        ASSERT_TRUE(frames);
        frames->setMaximumSize(width, height);
        TesselVideoFrame frame;
        ASSERT_TRUE(frames->frameAt(0, frame, nullptr));
        ASSERT_EQ(frame.width, width);
        ASSERT_EQ(frame.height, height);
        const QByteArray theirs = VideoTest::ffmpegFrames(turned, width, height);
        // psnr reads as many bytes from both buffers as the frame holds, so ffmpeg's output must
        // be at least that long.
        ASSERT_GE(std::size_t(theirs.size()), frame.rgb.size());
        const double value
            = VideoTest::psnr(reinterpret_cast<const char *>(frame.rgb.data()), theirs.constData(), frame.rgb.size());
        EXPECT_GE(value, c.minimumPSNR);
        // Printed on success too, so the distance to the limit can be seen.
        std::printf("[   turn   ] %s %d: %.1f dB\n", c.pixelFormat, c.degrees, value);
    }
}

// Planes are handed over only where they already are 4:2:0 limited-range BT.709 at the size asked
// for, upright; they are the decoded picture itself, and turned into RGB they are frameAt's picture
// byte for byte. Anywhere else the RGB picture comes as frameAt makes it. The header alone tells
// beforehand where they never come, and at which size they come where they may.
TEST(VideoFrameSource, HandsOverPlanesOnlyInTheMoviesOwnForm)
{
    TemporaryFolder folder;
    const QStringList bt709{"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
    const QString tagged = VideoTest::makeTestVideo(
        folder, QStringLiteral("tagged.mp4"), QStringLiteral("320x180"), QStringLiteral("25"), 0.2, bt709);
    const QString untagged = VideoTest::makeTestVideo(
        folder, QStringLiteral("untagged.mp4"), QStringLiteral("320x180"), QStringLiteral("25"), 0.2);
    const QString hd = VideoTest::makeTestVideo(
        folder, QStringLiteral("hd.mp4"), QStringLiteral("1280x720"), QStringLiteral("25"), 0.2);
    const QString fullRange = VideoTest::makeTestVideo(folder, QStringLiteral("full.mp4"), QStringLiteral("320x180"),
        QStringLiteral("25"), 0.2, bt709 + QStringList{"-color_range", "pc"});
    const QString rotated = VideoTest::makeRotatedCopy(folder, tagged, QStringLiteral("rotated.mp4"), 90);
    ASSERT_FALSE(rotated.isEmpty());
    struct Case
    {
        const char *name;
        QString path;
        int maxWidth, maxHeight;
        bool planes;
        // The size read from the header before anything is decoded. It is set even in two cases
        // where no planes come in the end, and is an invalid QSize where the header already rules
        // them out.
        QSize planarSize;
    } cases[] = {
        {"tagged BT.709", tagged, 0, 0, true, {320, 180}},
        {"untagged HD, BT.709 by convention", hd, 0, 0, true, {1280, 720}},
        {"tagged BT.709, fitted smaller", tagged, 160, 90, false, {320, 180}},
        {"untagged below HD, BT.601 by convention", untagged, 0, 0, false, {320, 180}},
        {"full range", fullRange, 0, 0, false, {}},
        {"turned", rotated, 0, 0, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two sources, so that each decodes for itself and neither picture can come from the
        // other's state.
        std::unique_ptr<TesselVideoFrameSource> handing = TesselVideoFrameSource::open(c.path);
        std::unique_ptr<TesselVideoFrameSource> converting = TesselVideoFrameSource::open(c.path);
        ASSERT_TRUE(handing && converting);
        // Asked before the maximum size is set, so the case fitted to 160 × 90 still reports 320 ×
        // 180.
        EXPECT_EQ(handing->planarPictureSize(), c.planarSize);
        handing->setMaximumSize(c.maxWidth, c.maxHeight);
        converting->setMaximumSize(c.maxWidth, c.maxHeight);
        TesselVideoFrame planes, rgb;
        // At 25 frames a second a frame lasts 24/600 s, so 100 falls in frame 4, which starts at
        // 96 and is the last of the five.
        for (const std::int64_t time600 : {0, 100}) {
            ASSERT_TRUE(handing->planesOrFrameAt(time600, planes, nullptr));
            ASSERT_TRUE(converting->frameAt(time600, rgb, nullptr));
            // A set owner is what tells planes from an RGB picture.
            EXPECT_EQ(bool(planes.planes.owner), c.planes) << "at " << time600;
            EXPECT_EQ(planes.width, rgb.width);
            EXPECT_EQ(planes.height, rgb.height);
            // ffmpeg is asked for the first frame only, so its planes can be compared only at time
            // 0.
            if (c.planes && time600 == 0) {
                QByteArray theirs;
                ASSERT_TRUE(VideoTest::runFFmpeg(
                    {"-i", c.path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"}, &theirs));
                QByteArray ours;
                for (int plane = 0; plane < 3; ++plane) {
                    // In 4:2:0 the two colour planes have half the width and half the height, so
                    // 320 × 180 goes with 160 × 90.
                    const int w = plane ? planes.width / 2 : planes.width,
                              h = plane ? planes.height / 2 : planes.height;
                    // Copied row by row because the stride may be larger than the visible width,
                    // while ffmpeg's output has no padding.
                    for (int y = 0; y < h; ++y)
                        ours.append(reinterpret_cast<const char *>(planes.planes.data[plane])
                                + std::ptrdiff_t(y) * planes.planes.stride[plane],
                            w);
                }
                // Compared inside EXPECT_TRUE so that a failure does not print whole pictures.
                EXPECT_TRUE(ours == theirs) << "the planes are not the decoded picture";
            }
            // Also returns true where the picture came as RGB from the start. After it no planes
            // are held, and the RGB bytes can be compared in every case.
            EXPECT_TRUE(planes.convertPlanes());
            EXPECT_FALSE(planes.planes.owner);
            EXPECT_TRUE(bytesOf(planes) == bytesOf(rgb)) << "at " << time600;
        }
    }
}
