// Our caches against ffmpeg's own frames and against an independent reader of the file layout.

#include "VideoTestSupport.h"

#include <TesselVideoCache/VideoFrameCacheGenerator.h>
#include <TesselVideoCache/VideoFrameCacheReader.h>

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using TesselTest::TemporaryFolder;

namespace {

QString formatName(VideoFrameCacheFormat format)
{
    return format == VideoFrameCacheFormat::raw ? QStringLiteral("raw") : QStringLiteral("jpeg");
}

} // namespace

// Every frame of our cache agrees with the frame ffmpeg decodes at the same index, scaled to the
// same size: at least 30 dB for raw caches and 25 dB for JPEG ones (quality 80 at 4:2:0 lands
// near 28 dB on the sharp colour edges of testsrc2). ffmpeg turns the rotated file upright itself.
TEST(VideoFrameCachePeer, FramesMatchFFmpeg)
{
    TemporaryFolder folder;
    const QString plain = VideoTest::makeTestVideo(
        folder, QStringLiteral("plain.mp4"), QStringLiteral("640x360"), QStringLiteral("25"), 2);
    const QString rotated = VideoTest::makeRotatedCopy(folder, plain, QStringLiteral("rotated.mp4"), 90);
    ASSERT_FALSE(rotated.isEmpty());
    struct Case
    {
        QString source;
        std::int64_t targetWidth, targetHeight;
        VideoFrameCacheFormat format;
        double minimumPSNR;
    };
    const Case cases[] = {
        {plain, 320, 180, VideoFrameCacheFormat::raw, 30},
        {plain, 320, 180, VideoFrameCacheFormat::jpeg, 25},
        {rotated, 180, 320, VideoFrameCacheFormat::raw, 30},
        {rotated, 180, 320, VideoFrameCacheFormat::jpeg, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.source + QLatin1Char(' ') + formatName(c.format)).toStdString());
        const QString destination = folder.filePath(QStringLiteral("cache.tesselpreview"));
        TesselError error;
        ASSERT_TRUE(VideoFrameCacheGenerator::generate(
            c.source, c.targetWidth, c.targetHeight, destination, c.format, {}, &error))
            << error.description().toStdString();
        const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(destination);
        ASSERT_TRUE(reader);
        const int width = int(reader->header().width);
        const int height = int(reader->header().height);
        EXPECT_EQ(width, c.targetWidth);
        EXPECT_EQ(height, c.targetHeight);
        const std::size_t frameSize = std::size_t(width) * height * 3;
        const QByteArray theirs = VideoTest::ffmpegFrames(c.source, width, height);
        ASSERT_EQ(std::size_t(theirs.size()), frameSize * reader->header().frameCount);
        double worst = std::numeric_limits<double>::infinity();
        for (std::uint32_t i = 0; i < reader->header().frameCount; ++i) {
            const TCByteBlock ours = reader->frame(i);
            ASSERT_EQ(ours.size(), frameSize);
            const double value = VideoTest::psnr(ours.data(), theirs.constData() + i * frameSize, frameSize);
            worst = std::min(worst, value);
            EXPECT_GE(value, c.minimumPSNR) << "frame " << i;
        }
        std::printf("[   PSNR   ] %s %s: worst frame %.1f dB\n", qPrintable(QFileInfo(c.source).fileName()),
            qPrintable(formatName(c.format)), worst);

        // ffmpeg's frame selected by index is the one we compared with.
        for (int i : {0, 37}) {
            const QByteArray selected = VideoTest::ffmpegSelectedFrame(c.source, i, width, height);
            ASSERT_EQ(std::size_t(selected.size()), frameSize);
            EXPECT_EQ(selected, theirs.mid(qsizetype(i * frameSize), qsizetype(frameSize))) << i;
        }
    }
}

// HD pictures: a file tagged BT.709 converts with BT.709, and so does an untagged one of 720
// lines or more (swscale's own default, BT.601, would shift the colours by several levels).
// A saturated colour shows the matrix; the many colours of testsrc2 average it away.
TEST(VideoFrameCachePeer, HDColoursMatchFFmpeg)
{
    TemporaryFolder folder;
    const QString colour = QStringLiteral("color=c=0xd04018");
    const QString tagged = VideoTest::makeTestVideo(folder, QStringLiteral("tagged.mp4"), QStringLiteral("1280x720"),
        QStringLiteral("25"), 0.2,
        {QStringLiteral("-colorspace"), QStringLiteral("bt709"), QStringLiteral("-color_range"), QStringLiteral("tv"),
            QStringLiteral("-color_primaries"), QStringLiteral("bt709"), QStringLiteral("-color_trc"),
            QStringLiteral("bt709")},
        false, colour);
    const QString untagged = VideoTest::makeTestVideo(folder, QStringLiteral("untagged.mp4"),
        QStringLiteral("1280x720"), QStringLiteral("25"), 0.2, {}, false, colour);
    ASSERT_FALSE(tagged.isEmpty());
    ASSERT_FALSE(untagged.isEmpty());
    struct Case
    {
        QString source;
        QString scaleOptions; // how ffmpeg is told the matrix where the file does not
    };
    const Case cases[] = {
        {tagged, {}},
        {untagged, QStringLiteral("in_color_matrix=bt709")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const QString destination = folder.filePath(QStringLiteral("hd.tesselpreview"));
        ASSERT_TRUE(VideoFrameCacheGenerator::generate(c.source, 320, 180, destination, VideoFrameCacheFormat::raw));
        const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(destination);
        ASSERT_TRUE(reader);
        const TCByteBlock ours = reader->frame(0);
        ASSERT_EQ(ours.size(), 320u * 180 * 3);
        const QByteArray theirs = VideoTest::ffmpegFrames(c.source, 320, 180, c.scaleOptions).left(320 * 180 * 3);
        ASSERT_EQ(theirs.size(), 320 * 180 * 3);
        const VideoTest::MeanColour a = VideoTest::meanColour(ours.data(), ours.size());
        const VideoTest::MeanColour b = VideoTest::meanColour(theirs.constData(), std::size_t(theirs.size()));
        EXPECT_NEAR(a.red, b.red, 2);
        EXPECT_NEAR(a.green, b.green, 2);
        EXPECT_NEAR(a.blue, b.blue, 2);
        // The test tells the matrices apart: BT.601 lands well outside the bound.
        const QByteArray bt601
            = VideoTest::ffmpegFrames(c.source, 320, 180, QStringLiteral("in_color_matrix=bt601")).left(320 * 180 * 3);
        const VideoTest::MeanColour wrong = VideoTest::meanColour(bt601.constData(), std::size_t(bt601.size()));
        EXPECT_GT(
            std::max({std::fabs(wrong.red - b.red), std::fabs(wrong.green - b.green), std::fabs(wrong.blue - b.blue)}),
            2.0);
        std::printf("[  colour  ] ours %.2f %.2f %.2f, ffmpeg %.2f %.2f %.2f (as BT.601 %.2f %.2f %.2f)\n", a.red,
            a.green, a.blue, b.red, b.green, b.blue, wrong.red, wrong.green, wrong.blue);
    }
}

// An independent reader of the layout: python's struct module checks the header and cuts the
// JPEG frames out through the index; ffmpeg decodes each slice as a W × H image.
TEST(VideoFrameCachePeer, PythonReadsTheFileLayout)
{
    TemporaryFolder folder;
    const QString plain = VideoTest::makeTestVideo(
        folder, QStringLiteral("plain.mp4"), QStringLiteral("640x360"), QStringLiteral("25"), 0.4);
    ASSERT_FALSE(plain.isEmpty());
    const QString destination = folder.filePath(QStringLiteral("clip.tesselpreview"));
    ASSERT_TRUE(VideoFrameCacheGenerator::generate(plain, 320, 180, destination, VideoFrameCacheFormat::jpeg));

    const QString script = QStringLiteral(R"PY(
import struct, subprocess, sys
path, folder = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
magic, version, width, height, count, rate, bpp, fmt = struct.unpack_from('<4sIIIIdII', data, 0)
assert magic == b'TVFC', magic
assert (version, width, height, count, rate, bpp, fmt) == (2, 320, 180, 10, 25.0, 3, 1), (version, width, height, count, rate, bpp, fmt)
assert data[36:64] == bytes(28)
expected = 64 + 12 * count
for i in range(count):
    offset, size = struct.unpack_from('<qi', data, 64 + 12 * i)
    assert offset == expected, (i, offset, expected)
    expected += size
    cut = '%s/frame%d.jpg' % (folder, i)
    open(cut, 'wb').write(data[offset:offset + size])
    rgb = subprocess.run(['ffmpeg', '-loglevel', 'error', '-nostdin', '-i', cut, '-f', 'rawvideo',
                          '-pix_fmt', 'rgb24', '-'], check=True, capture_output=True).stdout
    assert len(rgb) == width * height * 3, (i, len(rgb))
assert expected == len(data), (expected, len(data))
print('ok', count)
)PY");
    const TesselTest::ProgramResult result = TesselTest::runPython(script, {destination, folder.path()});
    ASSERT_TRUE(result.succeeded()) << result.describe();
    EXPECT_EQ(result.standardOutput.trimmed(), QByteArray("ok 10"));
}
