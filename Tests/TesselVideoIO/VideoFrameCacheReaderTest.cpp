/*
 * Checks which frames a cache still gives back when its bytes are whole, cut short or damaged.
 * Most tests write a small cache with VideoFrameCacheWriter or encode a header by hand, alter
 * bytes with poke, and open the result through open() or fromBytes(). Opening succeeds once the
 * header decodes; a bad frame shows up later, as a null block from frame(). The offsets used
 * throughout follow the layout: a 64-byte header, then raw frames back to back, or for JPEG a
 * 12-byte index entry per frame (8-byte offset, 4-byte size) followed by the images.
 */
#include "TesselTestSupport.h"

#include <TesselCore/TCFiles.h>
#include <TesselVideoCache/VideoFrameCacheError.h>
#include <TesselVideoCache/VideoFrameCacheReader.h>
#include <TesselVideoCache/VideoFrameCacheWriter.h>
#include <TesselVideoCache/VideoFrameJPEG.h>

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

using TesselTest::TemporaryFolder;

namespace {

// A frame whose every byte depends on the frame, the pixel and the channel.
QByteArray patternFrame(int width, int height, int seed)
{
    QByteArray frame(width * height * 3, Qt::Uninitialized);
    // Byte 2 of frame 1 is 2 * 7 + 31 = 45. Neighbouring bytes differ by 7 and neighbouring frames
    // by 31, modulo 256, so a slice that starts one byte or one frame off does not compare equal.
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char((i * 7 + seed * 31) & 0xff);
    return frame;
}

// A smooth frame that survives JPEG compression nearly unchanged.
QByteArray smoothFrame(int width, int height, int seed)
{
    QByteArray frame(width * height * 3, Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            char *pixel = frame.data() + (y * width + x) * 3;
            // Red is uniform within a frame and steps by 20 between frames, more than the JPEG
            // tolerance of 12 used below, so a neighbouring frame returned by mistake is noticed.
            // Seed 11 gives 260, which wraps to 4.
            pixel[0] = char(40 + seed * 20);
            pixel[1] = char(60 + x * 100 / width);
            pixel[2] = char(80 + y * 100 / height);
        }
    return frame;
}

// The list position is passed as the seed, so element i is the expected content of frame i.
std::vector<QByteArray> frames(int count, int width, int height, QByteArray (*make)(int, int, int))
{
    std::vector<QByteArray> list;
    for (int i = 0; i < count; ++i)
        list.push_back(make(width, height, i));
    return list;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // ASSERT_TRUE needs a function returning void. After a failed open the failure is recorded and
    // an empty array is returned.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Callers spell out T because its size decides how many bytes are overwritten: a plain -1 would
// replace 4 bytes of an 8-byte offset. The range is not checked, so offset + sizeof(T) must stay
// within the array.
template <typename T> void poke(QByteArray &bytes, qsizetype offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Largest difference of a single channel value. Blocks of different sizes, such as a null frame
// against a real one, give 1e9 so that any sensible bound fails. The casts to unsigned char matter
// where char is signed: 200 would otherwise count as -56.
double maximumDifference(const TCByteBlock &a, const QByteArray &b)
{
    if (a.size() != std::size_t(b.size()))
        return 1e9;
    int worst = 0;
    for (qsizetype i = 0; i < b.size(); ++i)
        worst = std::max(
            worst, std::abs(int(static_cast<unsigned char>(a.data()[i])) - int(static_cast<unsigned char>(b[i]))));
    return worst;
}

} // namespace

// Frames 0 to 4 of a raw cache cut inside frame 5 read back; the rest read as nothing. Raw frames
// are slices of the file's block, not copies.
TEST(VideoFrameCacheReader, RawFileCutInsideFrameFive)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("clip.tesselpreview"));
    const std::vector<QByteArray> written = frames(8, 4, 2, patternFrame);
    ASSERT_TRUE(VideoFrameCacheWriter::write(written, 4, 2, 25, VideoFrameCacheFormat::raw, path));
    const qsizetype frameSize = 4 * 2 * 3;
    ASSERT_EQ(readAll(path).size(), 64 + 8 * frameSize);
    // The file now ends at byte 194, ten bytes into frame 5, which spans bytes 184 to 207.
    ASSERT_TRUE(QFile::resize(path, 64 + 5 * frameSize + 10));

    TesselError error;
    const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(path, &error);
    ASSERT_TRUE(reader) << error.description().toStdString();
    // The header still promises 8 frames after the cut, so frame() has to test the data length as
    // well as the count.
    EXPECT_EQ(reader->header().frameCount, 8u);
    for (int i = 0; i < 5; ++i) {
        const TCByteBlock frame = reader->frame(i);
        ASSERT_FALSE(frame.isNull()) << i;
        EXPECT_EQ(frame.toByteArray(), written[std::size_t(i)]) << i;
        EXPECT_EQ(frame.data(), reader->mapped().data() + 64 + i * frameSize) << "a slice, not a copy";
    }
    // Frame 5 is partial, 6 and 7 lie past the cut but below the count, and 8 and -1 are outside
    // the count. The two extremes would overflow if multiplied by the frame size before being
    // checked.
    for (std::int64_t i : {std::int64_t(5), std::int64_t(6), std::int64_t(7), std::int64_t(8), std::int64_t(-1),
             std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()})
        EXPECT_TRUE(reader->frame(i).isNull()) << i;
}

// Callers take a raw frame as width × height × 3 RGB bytes, so a raw cache whose bytes per
// pixel are not 3 has no frames, even when the file is long enough for either reading.
TEST(VideoFrameCacheReader, RawFramesNeedThreeBytesPerPixel)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("clip.tesselpreview"));
    ASSERT_TRUE(
        VideoFrameCacheWriter::write(frames(4, 4, 2, patternFrame), 4, 2, 25, VideoFrameCacheFormat::raw, path));
    const QByteArray original = readAll(path);
    for (quint32 bytesPerPixel : {0u, 1u, 2u, 4u, 3u}) {
        SCOPED_TRACE(bytesPerPixel);
        QByteArray bytes = original;
        // Offset 28 is the bytes per pixel field. With 4, frames of 32 bytes would make frames 0
        // to 2 fit the 96 data bytes, so their null result cannot come from a length check.
        poke<quint32>(bytes, 28, bytesPerPixel);
        TesselError error;
        const std::optional<VideoFrameCacheReader> reader
            = VideoFrameCacheReader::fromBytes(TCByteBlock::fromByteArray(bytes), &error);
        ASSERT_TRUE(reader) << "the header itself still decodes";
        EXPECT_EQ(reader->header().bytesPerPixel, bytesPerPixel);
        for (int i = 0; i < 4; ++i) {
            const TCByteBlock frame = reader->frame(i);
            if (bytesPerPixel == 3)
                EXPECT_EQ(frame.size(), 24u);
            else
                EXPECT_TRUE(frame.isNull()) << i;
        }
    }
}

// The damage goes to frame 1 alone: its index entry has the offset at byte 76 (64 + 12) and the
// size at byte 84. Frames 0 and 2 have to keep reading in each case.
TEST(VideoFrameCacheReader, JPEGIndexEdgeCases)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("clip.tesselpreview"));
    const std::vector<QByteArray> written = frames(3, 16, 8, smoothFrame);
    ASSERT_TRUE(VideoFrameCacheWriter::write(written, 16, 8, 25, VideoFrameCacheFormat::jpeg, path));
    const QByteArray original = readAll(path);
    std::int64_t offsets[3];
    std::int32_t sizes[3];
    for (int i = 0; i < 3; ++i) {
        // Entries are 12 bytes apart, so an 8-byte offset may sit at an unaligned address such as
        // 76; memcpy reads it regardless.
        std::memcpy(&offsets[i], original.constData() + 64 + 12 * i, 8);
        std::memcpy(&sizes[i], original.constData() + 64 + 12 * i + 8, 4);
    }
    ASSERT_EQ(offsets[0], 100) << "the data starts after the index of 3 entries";

    struct Case
    {
        const char *name;
        // std::function, since some of the lambdas capture the offsets and sizes read above.
        std::function<void(QByteArray &)> damage;
        bool frameOneReads;
    };
    const Case cases[] = {
        {"untouched", [](QByteArray &) {}, true},
        {"negative offset", [](QByteArray &b) { poke<std::int64_t>(b, 76, -1); }, false},
        {"negative size", [](QByteArray &b) { poke<std::int32_t>(b, 84, -5); }, false},
        {"entry never written (0, 0)",
            [](QByteArray &b) {
                // Offset 0 with size 0 lies within the file, so a bounds check alone would not
                // refuse it.
                poke<std::int64_t>(b, 76, 0);
                poke<std::int32_t>(b, 84, 0);
            },
            false},
        {"size past the end of the file", [&](QByteArray &b) { poke<std::int32_t>(b, 84, std::int32_t(b.size())); },
            false},
        {"offset + size overflows",
            [](QByteArray &b) {
                // The sum does not fit 64 bits, so a check of the form offset + size <= length
                // cannot be relied on for this entry.
                poke<std::int64_t>(b, 76, std::numeric_limits<std::int64_t>::max());
                poke<std::int32_t>(b, 84, 16);
            },
            false},
        {"offset into the header: not a JPEG", [](QByteArray &b) { poke<std::int64_t>(b, 76, 0); }, false},
        {"the JPEG data garbled", [&](QByteArray &b) { std::memset(b.data() + offsets[1], 0x55, sizes[1]); }, false},
        {"the JPEG cut short", [&](QByteArray &b) { poke<std::int32_t>(b, 84, sizes[1] / 2); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The copy shares its data with original until the damage first writes to it, which
        // detaches it; the next case starts from intact bytes.
        QByteArray bytes = original;
        c.damage(bytes);
        const std::optional<VideoFrameCacheReader> reader
            = VideoFrameCacheReader::fromBytes(TCByteBlock::fromByteArray(bytes));
        ASSERT_TRUE(reader);
        const TCByteBlock one = reader->frame(1);
        EXPECT_EQ(!one.isNull(), c.frameOneReads);
        // The reader stays usable: its other frames read as before.
        for (int i : {0, 2}) {
            const TCByteBlock frame = reader->frame(i);
            ASSERT_EQ(frame.size(), 16u * 8 * 3) << i;
            EXPECT_LE(maximumDifference(frame, written[std::size_t(i)]), 12) << i;
        }
    }

    // A file cut inside the index: the entries that are still whole work.
    const std::optional<VideoFrameCacheReader> cut
        = VideoFrameCacheReader::fromBytes(TCByteBlock::fromByteArray(original.left(64 + 12 + 11)));
    ASSERT_TRUE(cut);
    // Entry 1 occupies bytes 76 to 87 and the file is 87 bytes long, so the last byte of its size
    // is missing.
    EXPECT_TRUE(cut->frame(1).isNull());
    EXPECT_TRUE(cut->frame(0).isNull()) << "its entry is whole, but its data is gone";
}

// An image of another size than the header's is stretched to the header's size.
TEST(VideoFrameCacheReader, StretchesJPEGFramesToTheHeaderSize)
{
    const QByteArray big = smoothFrame(32, 16, 1);
    const std::optional<QByteArray> jpeg = VideoFrameJPEG::encode(big, 32, 16);
    ASSERT_TRUE(jpeg);
    // The header claims 8 × 4 while the image is 32 × 16. A single index entry puts the image at
    // 64 + 12 = 76, the offset poked in below.
    QByteArray file = VideoFrameCacheHeader(8, 4, 1, 25, 3, VideoFrameCacheFormat::jpeg).encoded();
    file.append(QByteArray(12, '\0'));
    poke<std::int64_t>(file, 64, 76);
    poke<std::int32_t>(file, 72, std::int32_t(jpeg->size()));
    file.append(*jpeg);
    const std::optional<VideoFrameCacheReader> reader
        = VideoFrameCacheReader::fromBytes(TCByteBlock::fromByteArray(file));
    ASSERT_TRUE(reader);
    const TCByteBlock frame = reader->frame(0);
    // 96 bytes, the header's size, not the 1536 of the encoded image.
    ASSERT_EQ(frame.size(), 8u * 4 * 3);
    // The red channel is uniform in the source.
    for (std::size_t i = 0; i < frame.size(); i += 3)
        EXPECT_NEAR(static_cast<unsigned char>(frame.data()[i]), 60, 6);
}

// Header values whose offsets overflow 64 bits answer no frame and never crash.
TEST(VideoFrameCacheReader, HugeHeaderValuesGiveNoFrame)
{
    for (VideoFrameCacheFormat format : {VideoFrameCacheFormat::raw, VideoFrameCacheFormat::jpeg}) {
        QByteArray file = VideoFrameCacheHeader(0xffffffffu, 0xffffffffu, 0xffffffffu, 25, 3, format).encoded()
            + QByteArray(64, '\0');
        const std::optional<VideoFrameCacheReader> reader
            = VideoFrameCacheReader::fromBytes(TCByteBlock::fromByteArray(file));
        ASSERT_TRUE(reader);
        // All three indexes are below the frame count of 0xffffffff, so the count check does not
        // stop them. The raw frame size itself exceeds 64 bits; for JPEG, entries 0 and 1 are
        // zeros and the entry for 0xfffffffe would lie some 51 GB into the file.
        for (std::int64_t i : {std::int64_t(0), std::int64_t(1), std::int64_t(0xfffffffe)})
            EXPECT_TRUE(reader->frame(i).isNull()) << i;
    }
    // 2^21 × 2^21 × 3 fits 64 bits, but 2^32 frames of it do not.
    QByteArray file
        = VideoFrameCacheHeader(1u << 21, 1u << 21, 0xffffffffu, 25, 3, VideoFrameCacheFormat::raw).encoded();
    const std::optional<VideoFrameCacheReader> reader
        = VideoFrameCacheReader::fromBytes(TCByteBlock::fromByteArray(file));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->frame(0xfffffffe).isNull());
}

// The index is seconds times rate, rounded down: 0.039 × 25 = 0.975 gives 0 and 29.97 gives 29. A
// product too large for 64 bits gives the maximum. Seconds that are not finite and rates of zero
// or less give 0 whatever the product: 25 × inf is 0 although an infinite rate at 1 second gives
// the maximum, and -25 × -5 is 0, not 125.
TEST(VideoFrameCacheReader, FrameIndexTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    struct Case
    {
        double rate, seconds;
        std::int64_t index;
    };
    const Case cases[] = {
        {25, -1.0, 0},
        {25, 0.039, 0},
        {25, 0.04, 1},
        {25, 0.05, 1},
        {25, 10, 250}, // not clamped to 100 frames
        {25, nan, 0},
        {25, inf, 0},
        {25, -inf, 0},
        {25, 1e300, most},
        {25, -1e300, 0},
        {0, 5, 0},
        {-25, 5, 0},
        {-25, -5, 0},
        {nan, 5, 0},
        {inf, 0, 0},
        {inf, 1, most},
        {1e308, 10, most},
        {29.97, 1, 29},
    };
    for (const Case &c : cases) {
        // A bare header is enough, because the index is computed without touching frame data.
        const QByteArray file = VideoFrameCacheHeader(4, 2, 100, c.rate, 3, VideoFrameCacheFormat::raw).encoded();
        const std::optional<VideoFrameCacheReader> reader
            = VideoFrameCacheReader::fromBytes(TCByteBlock::fromByteArray(file));
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->frameIndex(c.seconds), c.index) << "rate " << c.rate << ", " << c.seconds << " s";
    }
}

TEST(VideoFrameCacheReader, OpeningPassesFileErrorsThrough)
{
    TemporaryFolder folder;
    TesselError error;
    const QString missing = folder.filePath(QStringLiteral("missing.tesselpreview"));
    EXPECT_FALSE(VideoFrameCacheReader::open(missing, &error));
    // A failure to read the file keeps the file layer's domain and errno code, while bad content
    // is reported as a VideoFrameCacheError.
    EXPECT_EQ(error.domain(), TCFileErrorDomain());
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_TRUE(error.message().contains(missing));

    EXPECT_FALSE(VideoFrameCacheReader::open(folder.path(), &error));
    EXPECT_EQ(error.domain(), TCFileErrorDomain());

    // The same error object is reused, so these checks also need a failing open() to replace what
    // the previous one left. An empty file can be read but holds no header, hence truncated.
    const QString empty = folder.write(QStringLiteral("empty.tesselpreview"), {});
    EXPECT_FALSE(VideoFrameCacheReader::open(empty, &error));
    EXPECT_TRUE(VideoFrameCacheError::is(error, VideoFrameCacheError::truncated));
    EXPECT_TRUE(error.message().contains(empty));

    // 100 bytes are enough for a header, so the length check passes and the magic is what fails.
    const QString foreign = folder.write(QStringLiteral("foreign.tesselpreview"), QByteArray(100, 'P'));
    EXPECT_FALSE(VideoFrameCacheReader::open(foreign, &error));
    EXPECT_TRUE(VideoFrameCacheError::is(error, VideoFrameCacheError::notACacheFile));
    EXPECT_TRUE(error.message().contains(foreign));
}

// One reader, shared by threads that each decode JPEG frames with their own decompressor.
TEST(VideoFrameCacheReader, ServesThreadsAtOnce)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("clip.tesselpreview"));
    ASSERT_TRUE(
        VideoFrameCacheWriter::write(frames(12, 64, 36, smoothFrame), 64, 36, 25, VideoFrameCacheFormat::jpeg, path));
    const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(path);
    ASSERT_TRUE(reader);
    // Read on one thread through the same reader beforehand. Decoding the same JPEG again has to
    // give identical bytes, so no tolerance is needed.
    std::vector<QByteArray> expected;
    for (int i = 0; i < 12; ++i)
        expected.push_back(reader->frame(i).toByteArray());
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    // Each thread starts at its own frame, so different frames tend to be decoded at the same
    // moment. t is captured by value because the loop goes on changing it; the other captures are
    // references to locals that outlive the threads.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (int i = 0; i < 12; ++i)
                    if (reader->frame((i + t) % 12).toByteArray() != expected[std::size_t((i + t) % 12)])
                        ++mismatches;
        });
    // Joining comes before the count is read, so no increment is missed, and before the vector is
    // destroyed, since destroying a joinable std::thread terminates the program.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
