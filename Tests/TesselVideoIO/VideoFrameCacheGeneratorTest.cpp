/*
 * Runs the frame cache generator on a fake source, where rate, length, sizes and failures are set
 * exactly, and then on real movies decoded by FFmpeg. The generator asks its source for one frame
 * after another, reports the fraction done after each and writes the cache at the destination. The
 * tests open that file again with VideoFrameCacheReader or compare its bytes. The fake also
 * records what it was asked for, so requests are checked as well as results. Failed runs are
 * judged by their error and, in several tests, by what they leave in the folder.
 */
#include "VideoTestSupport.h"

#include <TesselVideoCache/VideoFrameCacheError.h>
#include <TesselVideoCache/VideoFrameCacheGenerator.h>
#include <TesselVideoCache/VideoFrameCachePlanning.h>
#include <TesselVideoCache/VideoFrameCacheReader.h>
#include <TesselVideoIO/TesselVideoDecode.h>
#include <TesselVideoIO/TesselVideoFrameSource.h>
#include <TesselVideoIO/TesselVideoIOError.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using TesselTest::TemporaryFolder;

namespace {

// Solid frames whose red value is the frame's number; can fail at one frame or change size.
class FakeFrameSource : public TesselVideoFrameSource
{
public:
    double rate = 25;
    double length = 1;
    int width = 32;
    int height = 18;
    // Frame number at which frameAt fails; 0 fails at once and -1 matches no frame.
    std::int64_t failAt = -1;
    // First frame number that gets the resized size; negative turns this off.
    std::int64_t resizeFrom = -1;
    int resizedWidth = 0, resizedHeight = 0;

    // The requested times in units of 1/600 s, including the request that fails. Its length is
    // also the number of the next frame, so clearing it makes the source start again at frame 0.
    std::vector<std::int64_t> times;
    int maxWidth = 0, maxHeight = 0;

    double nominalFrameRate() const override { return rate; }
    double duration() const override { return length; }
    // The limit is only recorded. Frames keep the size set above, which lets a test deliver frames
    // that differ from the target.
    void setMaximumSize(int w, int h) override
    {
        maxWidth = w;
        maxHeight = h;
    }
    bool frameAt(std::int64_t time600, TesselVideoFrame &frame, TesselError *error) override
    {
        // Taken before the push, so the first request is frame 0.
        const std::int64_t index = std::int64_t(times.size());
        times.push_back(time600);
        if (index == failAt) {
            TesselError::set(
                error, QStringLiteral("FakeDecoder"), 77, QStringLiteral("frame %1 is damaged").arg(index));
            return false;
        }
        const bool resized = resizeFrom >= 0 && index >= resizeFrom;
        frame.width = resized ? resizedWidth : width;
        frame.height = resized ? resizedHeight : height;
        // The same value fills all three channels, so one byte tells which frame was stored: frame
        // 3 is all 3s. The modulo keeps it within a byte, frame 201 giving 1. The multiplication
        // runs in size_t from its first factor on.
        frame.rgb.assign(std::size_t(frame.width) * frame.height * 3, std::uint8_t(index % 200));
        return true;
    }
};

// A file that cannot be opened gives the same empty array as an empty one, so compare it with
// expected content that is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries are included so that a leftover temporary file with a leading dot shows up too.
// The list is sorted by name and can be compared with a literal one.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

// A length of 0 is a valid, empty clip and not an error, unlike the lengths that cannot be counted
// further down.
TEST(VideoFrameCacheGenerator, ZeroDurationGivesAHeaderOnly)
{
    TemporaryFolder folder;
    const QString destination = folder.filePath(QStringLiteral("clip.tesselpreview"));
    FakeFrameSource source;
    source.length = 0;
    int calls = 0;
    TesselError error;
    ASSERT_TRUE(VideoFrameCacheGenerator::generate(
        source, QStringLiteral("clip.mov"), 320, 180, destination, VideoFrameCacheFormat::jpeg,
        [&](double) { ++calls; }, &error))
        << error.description().toStdString();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(source.times.empty());
    // With no first frame to measure, the header keeps the requested 320 by 180.
    EXPECT_EQ(readAll(destination), VideoFrameCacheHeader(320, 180, 0, 25, 3, VideoFrameCacheFormat::jpeg).encoded());
}

TEST(VideoFrameCacheGenerator, RequestsEveryFrameTimeAndReportsProgress)
{
    TemporaryFolder folder;
    const QString destination = folder.filePath(QStringLiteral("clip.tesselpreview"));
    FakeFrameSource source;
    source.rate = 0; // none declared: 24 fps
    source.length = 0.5;
    std::vector<double> progress;
    ASSERT_TRUE(VideoFrameCacheGenerator::generate(source, QStringLiteral("clip.mov"), 320, 180, destination,
        VideoFrameCacheFormat::raw, [&](double f) { progress.push_back(f); }));
    // 0.5 s at the fallback of 24 fps makes 12 frames.
    ASSERT_EQ(source.times.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        // 600 / 24 is 25 units a frame, so frame 11 is asked for at 275.
        EXPECT_EQ(source.times[i], std::int64_t(25 * i));
        // Progress counts finished frames: 1/12 after the first and exactly 1 after the last.
        EXPECT_DOUBLE_EQ(progress[i], double(i + 1) / 12);
    }
    EXPECT_EQ(source.maxWidth, 320);
    EXPECT_EQ(source.maxHeight, 180);
    const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(destination);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->header().frameRate, 24);
    EXPECT_EQ(reader->header().frameCount, 12u);
    // Raw frames are stored without loss, so the fake's frame number comes back exactly.
    EXPECT_EQ(static_cast<unsigned char>(reader->frame(11).data()[0]), 11);

    // The 1/600 s grid rounds half away from zero: at 30000/1001 fps frame 1 is at 20/600 s.
    EXPECT_EQ(TesselVideoFrameSource::frameTime600(1, 30000.0 / 1001), 20);
    EXPECT_EQ(TesselVideoFrameSource::frameTime600(3, 1200), 2); // 1.5 rounds to 2
    // The case that settles the rule: rounding half to even would also turn 1.5 into 2, but it
    // would turn 0.5 into 0.
    EXPECT_EQ(TesselVideoFrameSource::frameTime600(1, 1200), 1); // 0.5 rounds to 1
}

// The first frame's real size, odd or smaller than the target, becomes the cache's size.
TEST(VideoFrameCacheGenerator, FirstFrameSizeBecomesTheCacheSize)
{
    TemporaryFolder folder;
    const QString destination = folder.filePath(QStringLiteral("clip.tesselpreview"));
    FakeFrameSource source;
    // Both sides are odd and below the 320 by 180 target, so neither enlarging nor evening out the
    // size would pass.
    source.width = 101;
    source.height = 57;
    source.length = 0.2;
    ASSERT_TRUE(VideoFrameCacheGenerator::generate(
        source, QStringLiteral("clip.mov"), 320, 180, destination, VideoFrameCacheFormat::jpeg));
    const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(destination);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->header().width, 101u);
    EXPECT_EQ(reader->header().height, 57u);
    // 0.2 s at 25 fps is 5 frames, so frame 4 below is the last.
    EXPECT_EQ(reader->header().frameCount, 5u);
    // Decoded JPEG comes back as tightly packed RGB: 101 × 57 × 3 = 17271 bytes, with no padding
    // at the end of the odd rows.
    EXPECT_EQ(reader->frame(4).size(), 101u * 57 * 3);
}

// A later frame of another size is drawn stretched into the cache's size; one that cannot be
// drawn fails with couldNotCreateBitmapContext.
TEST(VideoFrameCacheGenerator, StretchesLaterFramesOfAnotherSize)
{
    TemporaryFolder folder;
    const QString destination = folder.filePath(QStringLiteral("clip.tesselpreview"));
    FakeFrameSource source;
    source.length = 0.2;
    // Frames 0 and 1 are 32 by 18 and fix the cache's size; frames 2 to 4 arrive twice as wide and
    // high.
    source.resizeFrom = 2;
    source.resizedWidth = 64;
    source.resizedHeight = 36;
    ASSERT_TRUE(VideoFrameCacheGenerator::generate(
        source, QStringLiteral("clip.mov"), 320, 180, destination, VideoFrameCacheFormat::raw));
    const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(destination);
    ASSERT_TRUE(reader);
    const TCByteBlock frame = reader->frame(3);
    ASSERT_EQ(frame.size(), 32u * 18 * 3);
    // A solid frame stays solid when stretched, so any byte of frame 3 must be 3; 100 is merely
    // one inside the frame.
    EXPECT_EQ(static_cast<unsigned char>(frame.data()[100]), 3);

    // Restarts the numbering. Otherwise the second run would begin at frame 5, already resized,
    // and the zero width would meet the first frame instead of a later one.
    source.times.clear();
    source.resizedWidth = 0;
    TesselError error;
    EXPECT_FALSE(VideoFrameCacheGenerator::generate(
        source, QStringLiteral("clip.mov"), 320, 180, destination, VideoFrameCacheFormat::raw, {}, &error));
    EXPECT_TRUE(VideoFrameCacheGeneratorError::is(error, VideoFrameCacheGeneratorError::couldNotCreateBitmapContext));
    EXPECT_TRUE(error.message().contains(QStringLiteral("clip.mov")));
}

// A failure at frame k cancels the writer: the older cache is unchanged and no partial file is left.
TEST(VideoFrameCacheGenerator, FailureKeepsTheOlderCache)
{
    // The first, a middle and the last frame: 0.4 s at 25 fps gives frames 0 to 9.
    for (std::int64_t failAt : {0, 3, 9}) {
        SCOPED_TRACE(failAt);
        TemporaryFolder folder;
        const QString destination = folder.write(QStringLiteral("clip.tesselpreview"), "older cache");
        FakeFrameSource source;
        source.length = 0.4;
        source.failAt = failAt;
        int calls = 0;
        TesselError error;
        EXPECT_FALSE(VideoFrameCacheGenerator::generate(
            source, QStringLiteral("clip.mov"), 320, 180, destination, VideoFrameCacheFormat::jpeg,
            [&](double) { ++calls; }, &error));
        EXPECT_EQ(error.domain(), QStringLiteral("FakeDecoder")) << "the source's error passes through";
        // Progress follows a completed frame, so a failure at frame 3 comes after three calls and
        // one at frame 0 after none.
        EXPECT_EQ(calls, failAt);
        EXPECT_EQ(readAll(destination), QByteArray("older cache"));
        // The older cache must be the sole entry, which rules out a partial file beside it under
        // another name.
        EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("clip.tesselpreview")});
    }
}

TEST(VideoFrameCacheGenerator, RefusesAnUncountableDuration)
{
    {
        // A raw H.264 stream declares no duration.
        TemporaryFolder folder;
        const QString stream = VideoTest::makeTestVideo(folder, QStringLiteral("raw.h264"), QStringLiteral("160x90"),
            QStringLiteral("25"), 0.2, {QStringLiteral("-f"), QStringLiteral("h264")});
        ASSERT_FALSE(stream.isEmpty());
        TesselError error;
        // This overload takes a path and opens the decoder itself. The raw stream's missing
        // duration must be an error here, not the empty cache that a length of 0 gives with a fake
        // source.
        EXPECT_FALSE(VideoFrameCacheGenerator::generate(stream, 160, 90,
            folder.filePath(QStringLiteral("x.tesselpreview")), VideoFrameCacheFormat::raw, {}, &error));
        EXPECT_EQ(error.code(), TesselVideoDecodeErrorUnknownDuration);
        EXPECT_TRUE(error.message().contains(stream));
        EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("raw.h264")});
    }
    // Neither can be turned into a frame count, and NaN also compares false with everything, so a
    // plain range check can let it through.
    for (double length : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        TemporaryFolder folder;
        FakeFrameSource source;
        source.length = length;
        TesselError error;
        EXPECT_FALSE(VideoFrameCacheGenerator::generate(source, QStringLiteral("live.ts"), 320, 180,
            folder.filePath(QStringLiteral("x.tesselpreview")), VideoFrameCacheFormat::jpeg, {}, &error));
        EXPECT_EQ(error.domain(), QString::fromLatin1(TesselVideoDecodeErrorDomain));
        EXPECT_EQ(error.code(), TesselVideoDecodeErrorUnknownDuration);
        // The refusal comes before anything is written, so not even an empty file is left.
        EXPECT_TRUE(entries(folder.path()).isEmpty());
    }
}

// Real files decoded by FFmpeg.
TEST(VideoFrameCacheGenerator, BuildsCachesOfRealFiles)
{
    TemporaryFolder folder;
    const QString plain = VideoTest::makeTestVideo(
        folder, QStringLiteral("plain.mp4"), QStringLiteral("640x360"), QStringLiteral("25"), 2);
    ASSERT_FALSE(plain.isEmpty());
    for (VideoFrameCacheFormat format : {VideoFrameCacheFormat::raw, VideoFrameCacheFormat::jpeg}) {
        // The format's number is part of the name, so the second round cannot read the first one's
        // cache.
        const QString destination = folder.filePath(QStringLiteral("plain-%1.tesselpreview").arg(int(format)));
        std::vector<double> progress;
        TesselError error;
        ASSERT_TRUE(VideoFrameCacheGenerator::generate(
            plain, 320, 180, destination, format, [&](double f) { progress.push_back(f); }, &error))
            << error.description().toStdString();
        // 2 s at 25 fps.
        ASSERT_EQ(progress.size(), 50u);
        EXPECT_EQ(progress.back(), 1.0);
        const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(destination);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->header(), VideoFrameCacheHeader(320, 180, 50, 25, 3, format));
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(reader->frame(i).size(), 320u * 180 * 3) << i;
        // 1.99 s lies at 49.75 frames, which is still frame 49, the last.
        EXPECT_EQ(reader->frame(reader->frameIndex(1.99)).size(), 320u * 180 * 3);
        // The end time itself is past the last frame: 2.0 s would be frame 50, and the reader
        // answers with a null block.
        EXPECT_TRUE(reader->frame(reader->frameIndex(2.0)).isNull());
    }

    // 30000/1001 fps for 10 s: ceil(29.97 × 10.01) = 300 frames.
    const QString ntsc = VideoTest::makeTestVideo(
        folder, QStringLiteral("ntsc.mp4"), QStringLiteral("96x54"), QStringLiteral("30000/1001"), 10);
    ASSERT_FALSE(ntsc.isEmpty());
    const QString ntscCache = folder.filePath(QStringLiteral("ntsc.tesselpreview"));
    ASSERT_TRUE(VideoFrameCacheGenerator::generate(ntsc, 96, 54, ntscCache, VideoFrameCacheFormat::raw));
    const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(ntscCache);
    ASSERT_TRUE(reader);
    // Whole frames make the clip slightly longer than asked: 300 × 1001 / 30000 = 10.01 s.
    // Counting with the 10 s requested would also give 300, as 299.7 is rounded up.
    EXPECT_EQ(reader->header().frameCount, 300u);
    // The header stores a double, but the rate has passed through a float on its way from the
    // file.
    EXPECT_EQ(reader->header().frameRate, double(float(30000.0 / 1001)));
    EXPECT_EQ(reader->frame(299).size(), 96u * 54 * 3);
}

// What a caller does with a rotated H.264 file: reads its upright size, plans a cache 320 pixels
// wide, builds it with progress and reads frames back by index and by time.
TEST(VideoFrameCacheGenerator, CachesARotatedFileUpright)
{
    TemporaryFolder folder;
    const QString plain = VideoTest::makeTestVideo(
        folder, QStringLiteral("plain.mp4"), QStringLiteral("640x360"), QStringLiteral("25"), 0.4);
    const QString rotated = VideoTest::makeRotatedCopy(folder, plain, QStringLiteral("rotated.mp4"), 90);
    ASSERT_FALSE(rotated.isEmpty());
    const std::optional<TesselVideoFileHeader> header = TesselVideoDecode::readHeader(rotated);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width(), 360);
    EXPECT_EQ(header->height(), 640);
    const VideoFrameCacheDimensions size
        = VideoFrameCachePlanning::targetDimensions(header->width(), header->height(), 320);
    // 640 × 320 / 360 is 568.9, which goes down to 568 and not to the nearer 569.
    EXPECT_EQ(size, (VideoFrameCacheDimensions{320, 568}));
    // This test does not create the "cache" folder itself; the file still has to end up in it.
    const QString destination
        = VideoFrameCachePlanning::cacheURL(rotated, folder.filePath(QStringLiteral("cache")), QStringLiteral("A1"));
    // Both formats go to the same destination, so the second run has to replace the first one's
    // file; the header check below would notice a stale one.
    for (VideoFrameCacheFormat format : {VideoFrameCacheFormat::jpeg, VideoFrameCacheFormat::raw}) {
        double last = 0;
        int calls = 0;
        TesselError error;
        ASSERT_TRUE(VideoFrameCacheGenerator::generate(
            rotated, size.width, size.height, destination, format,
            [&](double f) {
                // Strictly greater, so a fraction reported twice fails as well as one that goes
                // back.
                EXPECT_GT(f, last);
                last = f;
                ++calls;
            },
            &error))
            << error.description().toStdString();
        // 0.4 s at 25 fps.
        EXPECT_EQ(calls, 10);
        EXPECT_EQ(last, 1.0);
        const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(destination);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->header(), VideoFrameCacheHeader(320, 568, 10, 25, 3, format));
        const TCByteBlock byIndex = reader->frame(7);
        // 0.29 s × 25 is 7.25, so the time falls within frame 7, the one read by index.
        const TCByteBlock byTime = reader->frame(reader->frameIndex(0.29));
        ASSERT_EQ(byIndex.size(), 320u * 568 * 3);
        EXPECT_EQ(byTime.toByteArray(), byIndex.toByteArray());
    }
}

TEST(VideoFrameCacheGenerator, FilesWithoutVideoHaveNoVideoTrack)
{
    TemporaryFolder folder;
    // Four different causes, from a sound-only file to a path that does not exist, which must all
    // end in the same generator error.
    const QString cases[] = {
        VideoTest::makeAudioOnly(folder, QStringLiteral("audio.m4a")),
        VideoTest::makeCoverArtAudio(folder, QStringLiteral("cover.m4a")),
        folder.write(QStringLiteral("notes.mp4"), "plain text"),
        folder.filePath(QStringLiteral("missing.mp4")),
    };
    for (const QString &path : cases) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_FALSE(path.isEmpty());
        // The "out" folder does not exist yet, so the check at the end can tell whether a refused
        // file already caused it to be made.
        const QString destination = folder.filePath(QStringLiteral("out/x.tesselpreview"));
        TesselError error;
        EXPECT_FALSE(
            VideoFrameCacheGenerator::generate(path, 320, 180, destination, VideoFrameCacheFormat::jpeg, {}, &error));
        // A missing file counts as having no video track here, while readHeader reports it as not
        // reachable; callers of the generator cannot tell the two apart by this code.
        EXPECT_TRUE(VideoFrameCacheGeneratorError::is(error, VideoFrameCacheGeneratorError::noVideoTrack))
            << error.description().toStdString();
        EXPECT_TRUE(error.message().contains(path));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("out"))));
    }
}
