/*
 * Pins the cache header as a byte format and checks the rules around it. A header comes from the
 * constructor or, where a field has to be wrong, from headerBytes, which lays the fields out by
 * hand. decode() then turns the bytes back into a header or fills an error whose code and message
 * are compared. The other tests cover the frame size derived from the fields, equality and the
 * format numbers.
 */
#include <TesselVideoCache/VideoFrameCacheError.h>
#include <TesselVideoCache/VideoFrameCacheHeader.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Offsets are magic 0, version 4, width 8, height 12, frames 16, rate 20, bytes per pixel 28 and
// format 32; bytes 36 to 63 stay zero. Numbers are copied in the host's byte order, so they match
// the little-endian layout on a little-endian machine.
QByteArray headerBytes(const char *magic, quint32 version, quint32 width, quint32 height, quint32 frames, double rate,
    quint32 bytesPerPixel, quint32 format)
{
    QByteArray bytes(64, '\0');
    std::memcpy(bytes.data(), magic, 4);
    const quint32 fields[] = {version, width, height, frames};
    std::memcpy(bytes.data() + 4, fields, sizeof fields);
    std::memcpy(bytes.data() + 20, &rate, 8);
    std::memcpy(bytes.data() + 28, &bytesPerPixel, 4);
    std::memcpy(bytes.data() + 32, &format, 4);
    return bytes;
}

} // namespace

TEST(VideoFrameCacheHeader, EncodesTheLayoutByteForByte)
{
    const VideoFrameCacheHeader header(320, 180, 48, 24.0, 3, VideoFrameCacheFormat::jpeg);
    EXPECT_EQ(header.version, 2u);
    // "TVFC", 2, 320, 180, 48, 24.0 (at offset 20), 3, 1, then 28 zero bytes.
    const QByteArray expected = QByteArray::fromHex("54564643"
                                                    "02000000"
                                                    "40010000"
                                                    "b4000000"
                                                    "30000000"
                                                    "0000000000003840"
                                                    "03000000"
                                                    "01000000")
        + QByteArray(28, '\0');
    EXPECT_EQ(header.encoded(), expected);
    // Decoding the literal bytes instead of header.encoded() keeps a mistake shared by encoder and
    // decoder from cancelling out.
    const std::optional<VideoFrameCacheHeader> decoded = VideoFrameCacheHeader::decode(expected);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, header);
    EXPECT_EQ(decoded->frameByteSize(), std::optional<std::size_t>(320 * 180 * 3));
}

// Length is checked first, then magic, version and format. Inputs with two faults prove the order:
// 63 bytes of 'x' count as truncated, "TVFX" with version 1 as no cache file, version 3 with
// format 7 as an unsupported version.
TEST(VideoFrameCacheHeader, ChecksInOrder)
{
    const QByteArray good = VideoFrameCacheHeader(4, 2, 3, 25, 3, VideoFrameCacheFormat::raw).encoded();
    struct Case
    {
        const char *name;
        QByteArray bytes;
        VideoFrameCacheError::Code code;
        // An unknown format shares the code truncated with a short file, so the message text is
        // what tells them apart.
        const char *inMessage;
    };
    const Case cases[] = {
        {"empty", {}, VideoFrameCacheError::truncated, "0 bytes"},
        {"63 bytes", good.left(63), VideoFrameCacheError::truncated, "63 bytes"},
        {"63 bytes of another magic", QByteArray(63, 'x'), VideoFrameCacheError::truncated, "63 bytes"},
        {"64 zero bytes", QByteArray(64, '\0'), VideoFrameCacheError::notACacheFile, "TVFC"},
        {"another magic, version 1", headerBytes("TVFX", 1, 4, 2, 3, 25, 3, 0), VideoFrameCacheError::notACacheFile,
            "TVFC"},
        {"version 1", headerBytes("TVFC", 1, 4, 2, 3, 25, 3, 0), VideoFrameCacheError::unsupportedVersion,
            "version 1;"},
        {"version 3 and format 7", headerBytes("TVFC", 3, 4, 2, 3, 25, 3, 7), VideoFrameCacheError::unsupportedVersion,
            "version 3;"},
        {"format 2", headerBytes("TVFC", 2, 4, 2, 3, 25, 3, 2), VideoFrameCacheError::truncated, "format 2"},
        {"format 0xffffffff", headerBytes("TVFC", 2, 4, 2, 3, 25, 3, 0xffffffffu), VideoFrameCacheError::truncated,
            "format 4294967295"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh error per case, so a code left by the previous one cannot satisfy the checks.
        TesselError error;
        EXPECT_FALSE(VideoFrameCacheHeader::decode(c.bytes, &error, QStringLiteral("/c/clip.tesselpreview")));
        EXPECT_EQ(error.domain(), QStringLiteral("VideoFrameCacheError"));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_TRUE(VideoFrameCacheError::is(error, c.code));
        EXPECT_TRUE(error.message().contains(QLatin1String(c.inMessage))) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("/c/clip.tesselpreview"))) << error.message().toStdString();
    }
}

// Only the magic, the version and the format are checked: the reserved bytes, the bytes per pixel
// and the size fields against the data length are left to the reader.
TEST(VideoFrameCacheHeader, LeavesTheOtherFieldsUnchecked)
{
    QByteArray bytes = headerBytes("TVFC", 2, 0xffffffffu, 0xffffffffu, 0xffffffffu, -1.5, 1, 1);
    bytes[40] = 'r';
    bytes[63] = '\x7f';
    // Bytes after the first 64 do not disturb decoding, so data may follow the header in the same
    // array.
    bytes.append("trailing data");
    const std::optional<VideoFrameCacheHeader> header = VideoFrameCacheHeader::decode(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 0xffffffffu);
    EXPECT_EQ(header->frameCount, 0xffffffffu);
    EXPECT_EQ(header->frameRate, -1.5);
    EXPECT_EQ(header->bytesPerPixel, 1u);
    EXPECT_EQ(header->format, VideoFrameCacheFormat::jpeg);
    // 2^32-1 squared times 1 still fits 64 bits; times 3 would not.
    EXPECT_TRUE(header->frameByteSize());
    VideoFrameCacheHeader wide = *header;
    wide.bytesPerPixel = 3;
    EXPECT_FALSE(wide.frameByteSize());
}

TEST(VideoFrameCacheHeader, EqualityComparesAllSevenFields)
{
    const VideoFrameCacheHeader base(320, 180, 48, 24.0, 3, VideoFrameCacheFormat::jpeg);
    EXPECT_EQ(base, VideoFrameCacheHeader(320, 180, 48, 24.0, 3, VideoFrameCacheFormat::jpeg));
    // Seven equal copies, each then changed in one field: a field left out of the comparison would
    // leave its copy equal to base. A new header field needs its own copy here.
    std::vector<VideoFrameCacheHeader> changed(7, base);
    changed[0].version = 1;
    changed[1].width = 321;
    changed[2].height = 181;
    changed[3].frameCount = 49;
    changed[4].frameRate = 25;
    changed[5].bytesPerPixel = 4;
    changed[6].format = VideoFrameCacheFormat::raw;
    for (std::size_t i = 0; i < changed.size(); ++i)
        EXPECT_FALSE(changed[i] == base) << "field " << i;
}

TEST(VideoFrameCacheHeader, KnowsOnlyTwoFormats)
{
    // These numbers are stored in the header at offset 32, so renumbering would change the meaning
    // of existing files.
    EXPECT_EQ(VideoFrameCacheFormatFromRawValue(0), VideoFrameCacheFormat::raw);
    EXPECT_EQ(VideoFrameCacheFormatFromRawValue(1), VideoFrameCacheFormat::jpeg);
    EXPECT_FALSE(VideoFrameCacheFormatFromRawValue(2));
}
