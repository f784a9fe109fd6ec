/*
 * Drives the preview cache writers from outside and judges them by what is left on disk: folder
 * listings, file sizes and raw bytes. A stream writer goes through create, append and then finish
 * or cancel, and until finish moves it the output lies beside the destination with `.partial`
 * added to the name. The checks count on a 64-byte header, for JPEG an index of 12 bytes per
 * declared frame, and then the frame data. The last test covers the one-call writer, which takes
 * all frames at once and passes on the stream writer's errors.
 */
#include "TesselTestSupport.h"

#include <TesselCore/TCFiles.h>
#include <TesselVideoCache/VideoFrameCacheError.h>
#include <TesselVideoCache/VideoFrameCacheReader.h>
#include <TesselVideoCache/VideoFrameCacheStreamWriter.h>
#include <TesselVideoCache/VideoFrameCacheWriter.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <cstring>

using TesselTest::TemporaryFolder;

namespace {

// Each pixel gets value, value + 40 and value + 80, so 30 gives 30, 70, 110. Exchanged channels or
// a frame from another position therefore compare unequal. Above 175 the third byte would wrap
// round.
QByteArray solidFrame(int width, int height, int value)
{
    QByteArray frame(width * height * 3, '\0');
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char(value + (i % 3) * 40);
    return frame;
}

// A file that cannot be opened gives the same empty array as an empty file, so callers compare the
// content or the size.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries are listed too and the order is by name, so comparing with a complete list also
// shows that nothing else was left behind.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Copied with memcpy because index entries are not aligned: the second one starts at byte 76,
// which is no multiple of 8. The value is taken in the machine's byte order, and the caller must
// make sure that 8 bytes follow.
std::int64_t loadI64(const QByteArray &bytes, qsizetype at)
{
    std::int64_t value;
    std::memcpy(&value, bytes.constData() + at, 8);
    return value;
}

std::int32_t loadI32(const QByteArray &bytes, qsizetype at)
{
    std::int32_t value;
    std::memcpy(&value, bytes.constData() + at, 4);
    return value;
}

} // namespace

// The folder is made, the frames go to the partial file, and after finish only the destination exists.
TEST(VideoFrameCacheStreamWriter, WritesThroughAPartialFileIntoANewFolder)
{
    TemporaryFolder folder;
    // Two folder levels are missing, so create has to make the whole path and not just the last
    // folder.
    const QString destination = folder.filePath(QStringLiteral("a/b/c.tesselpreview"));
    TesselError error;
    std::unique_ptr<VideoFrameCacheStreamWriter> writer
        = VideoFrameCacheStreamWriter::create(2, 2, 3, 25, VideoFrameCacheFormat::raw, destination, &error);
    ASSERT_TRUE(writer) << error.description().toStdString();
    EXPECT_EQ(writer->partialPath(), destination + QStringLiteral(".partial"));
    // Looked at before the first append: the partial file comes from create, not from the first
    // frame.
    EXPECT_EQ(entries(folder.filePath(QStringLiteral("a/b"))), QStringList{QStringLiteral("c.tesselpreview.partial")});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer->append(solidFrame(2, 2, i), &error)) << error.description().toStdString();
    EXPECT_EQ(writer->appendedCount(), 3);
    ASSERT_TRUE(writer->finish(&error)) << error.description().toStdString();
    EXPECT_EQ(entries(folder.filePath(QStringLiteral("a/b"))), QStringList{QStringLiteral("c.tesselpreview")});
    const QByteArray bytes = readAll(destination);
    // A 2 × 2 frame takes 2 × 2 × 3 = 12 bytes and raw files have no index, so three frames give
    // 64 + 36 = 100 bytes.
    ASSERT_EQ(bytes.size(), 64 + 3 * 12);
    EXPECT_EQ(bytes.left(64), VideoFrameCacheHeader(2, 2, 3, 25, 3, VideoFrameCacheFormat::raw).encoded());
    // The frames were filled with 0, 1 and 2, so finding frame 1 at byte 76 shows that they lie in
    // the order they were appended.
    EXPECT_EQ(bytes.mid(64 + 12, 12), solidFrame(2, 2, 1));
}

// The JPEG index: entry i at 64 + 12 i, data from 64 + 12 × frameCount, back to back to the end.
TEST(VideoFrameCacheStreamWriter, WritesTheJPEGIndex)
{
    TemporaryFolder folder;
    const QString destination = folder.filePath(QStringLiteral("clip.tesselpreview"));
    std::vector<QByteArray> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(solidFrame(8, 6, 30 * i));
    ASSERT_TRUE(VideoFrameCacheWriter::write(frames, 8, 6, 24, VideoFrameCacheFormat::jpeg, destination));
    const QByteArray bytes = readAll(destination);
    // The index for three frames ends at 64 + 36 = 100, where the first JPEG must start. Offsets
    // count from the start of the file.
    std::int64_t expectedOffset = 64 + 3 * 12;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loadI64(bytes, 64 + 12 * i), expectedOffset) << i;
        // The size follows the 8-byte offset within the entry, and 8 + 4 makes the 12 bytes of one
        // entry.
        const std::int32_t size = loadI32(bytes, 64 + 12 * i + 8);
        EXPECT_GT(size, 0);
        EXPECT_EQ(bytes.mid(expectedOffset, 2), QByteArray("\xff\xd8")) << "a JPEG starts there";
        // Adding the size gives the offset the next entry must hold, so a gap or an overlap
        // between two frames fails on the next turn.
        expectedOffset += size;
    }
    EXPECT_EQ(expectedOffset, bytes.size());
}

TEST(VideoFrameCacheStreamWriter, FinishAndCancelRunOnce)
{
    TemporaryFolder folder;
    const QString destination = folder.filePath(QStringLiteral("clip.tesselpreview"));
    // Something must already be at the destination to show that cancel leaves it alone.
    folder.write(QStringLiteral("clip.tesselpreview"), "older cache");

    // Cancel before finish: the partial file goes, the older cache stays.
    std::unique_ptr<VideoFrameCacheStreamWriter> cancelled
        = VideoFrameCacheStreamWriter::create(2, 2, 2, 25, VideoFrameCacheFormat::jpeg, destination);
    ASSERT_TRUE(cancelled);
    ASSERT_TRUE(cancelled->append(solidFrame(2, 2, 1)));
    cancelled->cancel();
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("clip.tesselpreview")});
    EXPECT_EQ(readAll(destination), QByteArray("older cache"));
    // The result is true although no new file was made, so a true finish says nothing about the
    // destination once the writer was cancelled.
    EXPECT_TRUE(cancelled->finish()) << "finish after cancel does nothing";
    EXPECT_EQ(readAll(destination), QByteArray("older cache"));

    // Finish twice does the work once; cancel after finish leaves the file.
    std::unique_ptr<VideoFrameCacheStreamWriter> writer
        = VideoFrameCacheStreamWriter::create(2, 2, 1, 25, VideoFrameCacheFormat::raw, destination);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->append(solidFrame(2, 2, 9)));
    ASSERT_TRUE(writer->finish());
    const QByteArray finished = readAll(destination);
    EXPECT_EQ(finished.size(), 64 + 12);
    // A new file under the partial name would betray repeated work: a second finish would move it
    // over the destination, and a late cancel would delete it.
    folder.write(QStringLiteral("clip.tesselpreview.partial"), "someone else's");
    EXPECT_TRUE(writer->finish());
    writer->cancel();
    EXPECT_EQ(readAll(destination), finished);
    EXPECT_EQ(readAll(destination + QStringLiteral(".partial")), QByteArray("someone else's"));
}

// A wrong-sized frame and a frame past the declared count write nothing and leave the writer usable.
TEST(VideoFrameCacheStreamWriter, RefusedFramesWriteNothing)
{
    for (VideoFrameCacheFormat format : {VideoFrameCacheFormat::raw, VideoFrameCacheFormat::jpeg}) {
        SCOPED_TRACE(int(format));
        TemporaryFolder folder;
        const QString destination = folder.filePath(QStringLiteral("clip.tesselpreview"));
        std::unique_ptr<VideoFrameCacheStreamWriter> writer
            = VideoFrameCacheStreamWriter::create(4, 2, 1, 25, format, destination);
        ASSERT_TRUE(writer);
        // Holds what create has already written, which differs between the two formats, so it is
        // measured rather than worked out. A new QFileInfo is made for each reading because one
        // object may keep a size it has cached.
        const qint64 start = QFileInfo(writer->partialPath()).size();
        TesselError error;
        // A 4 × 2 frame takes 24 bytes. Tried are nothing, one byte too few, one too many, and
        // exactly two frames in one call.
        for (qsizetype size : {0, 23, 25, 24 * 2}) {
            EXPECT_FALSE(writer->append(QByteArray(size, 'x'), &error));
            EXPECT_TRUE(VideoFrameCacheError::is(error, VideoFrameCacheError::truncated)) << size;
            EXPECT_TRUE(error.message().contains(destination));
        }
        EXPECT_EQ(QFileInfo(writer->partialPath()).size(), start);
        // The only declared place is still free: the four refused frames did not count.
        ASSERT_TRUE(writer->append(solidFrame(4, 2, 50), &error));
        const qint64 afterOne = QFileInfo(writer->partialPath()).size();

        // The size is right this time, so only the declared count of 1 can be the reason for the
        // refusal.
        EXPECT_FALSE(writer->append(solidFrame(4, 2, 99), &error));
        EXPECT_TRUE(VideoFrameCacheError::is(error, VideoFrameCacheError::frameIndexOutOfRange));
        EXPECT_EQ(QFileInfo(writer->partialPath()).size(), afterOne);
        EXPECT_EQ(writer->appendedCount(), 1);

        ASSERT_TRUE(writer->finish(&error)) << error.description().toStdString();
        const std::optional<VideoFrameCacheReader> reader = VideoFrameCacheReader::open(destination);
        ASSERT_TRUE(reader);
        const TCByteBlock frame = reader->frame(0);
        ASSERT_EQ(frame.size(), 24u);
        // The first byte was 50. The tolerance of 4 allows for JPEG loss, yet the refused data,
        // 'x' (120) or 99, would fall far outside it.
        EXPECT_NEAR(static_cast<unsigned char>(frame.data()[0]), 50, 4);
    }
}

// Sizes that do not fit the header's 32-bit fields, or whose frame size overflows, are refused
// before anything is created.
TEST(VideoFrameCacheStreamWriter, RefusesGeometryTheFileCannotHold)
{
    TemporaryFolder folder;
    // The folder `new` does not exist yet, so its absence after a refusal shows that the check
    // came before any change on disk.
    const QString destination = folder.filePath(QStringLiteral("new/clip.tesselpreview"));
    // The largest unsigned 32-bit value, 2^32 - 1. In the last case both sides fit their fields,
    // but most × most × 3 is about 5.5 × 10^19 and exceeds 64 bits.
    const std::int64_t most = 4294967295LL;
    struct Case
    {
        std::int64_t width, height, frames;
    };
    const Case cases[] = {
        {-1, 2, 1},
        {2, -1, 1},
        {2, 2, -1},
        {most + 1, 1, 1},
        {1, most + 1, 1},
        {1, 1, most + 1},
        {most, most, 1},
    };
    for (const Case &c : cases) {
        TesselError error;
        EXPECT_FALSE(VideoFrameCacheStreamWriter::create(
            c.width, c.height, c.frames, 25, VideoFrameCacheFormat::jpeg, destination, &error));
        EXPECT_TRUE(VideoFrameCacheError::is(error, VideoFrameCacheError::truncated))
            << c.width << " " << c.height << " " << c.frames;
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("new"))));
    }
    // The largest values that fit are accepted (nothing is appended).
    std::unique_ptr<VideoFrameCacheStreamWriter> writer
        = VideoFrameCacheStreamWriter::create(most, 1, 0, 25, VideoFrameCacheFormat::raw, destination);
    ASSERT_TRUE(writer);
    writer->cancel();
}

TEST(VideoFrameCacheStreamWriter, CreationFailures)
{
    TemporaryFolder folder;
    // A stale partial file of an earlier run is replaced.
    const QString destination = folder.filePath(QStringLiteral("clip.tesselpreview"));
    // Longer than the 88 bytes expected below, so leftovers of the stale file would show in the
    // size.
    folder.write(QStringLiteral("clip.tesselpreview.partial"), QByteArray(500, 's'));
    std::unique_ptr<VideoFrameCacheStreamWriter> writer
        = VideoFrameCacheStreamWriter::create(2, 2, 2, 25, VideoFrameCacheFormat::jpeg, destination);
    ASSERT_TRUE(writer);
    // 64 + 24 = 88 bytes: the index space for both declared frames is taken at creation, before
    // their sizes are known.
    EXPECT_EQ(QFileInfo(writer->partialPath()).size(), 64 + 2 * 12);
    writer.reset();
    EXPECT_TRUE(QFileInfo::exists(destination + QStringLiteral(".partial")))
        << "a writer released without finish or cancel only closes its file";

    // A file where the folder should be: the file error passes through.
    const QString blocker = folder.write(QStringLiteral("blocker"), "x");
    TesselError error;
    EXPECT_FALSE(VideoFrameCacheStreamWriter::create(
        2, 2, 1, 25, VideoFrameCacheFormat::raw, blocker + QStringLiteral("/sub/clip.tesselpreview"), &error));
    EXPECT_EQ(error.domain(), TCFileErrorDomain());
    EXPECT_EQ(error.code(), ENOTDIR);
    EXPECT_TRUE(error.message().contains(blocker));

    // A partial file that cannot be created is `truncated`.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("busy.tesselpreview.partial/inside")));
    EXPECT_FALSE(VideoFrameCacheStreamWriter::create(
        2, 2, 1, 25, VideoFrameCacheFormat::raw, folder.filePath(QStringLiteral("busy.tesselpreview")), &error));
    EXPECT_TRUE(VideoFrameCacheError::is(error, VideoFrameCacheError::truncated));
    EXPECT_TRUE(error.message().contains(QStringLiteral("busy.tesselpreview.partial")));
}

// A failed move keeps the older file whole (rename replaces, nothing is removed first) and the
// partial file stays; a cancel after the failed finish does nothing.
TEST(VideoFrameCacheStreamWriter, FailedFinishKeepsThePartialFile)
{
    TemporaryFolder folder;
    const QString destination = folder.filePath(QStringLiteral("clip.tesselpreview"));
    // A folder with something in it stands at the destination. A file cannot be renamed over it,
    // so finish fails only at the move, after the frame is stored.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("clip.tesselpreview/older")));
    std::unique_ptr<VideoFrameCacheStreamWriter> writer
        = VideoFrameCacheStreamWriter::create(2, 2, 1, 25, VideoFrameCacheFormat::jpeg, destination);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->append(solidFrame(2, 2, 1)));
    TesselError error;
    EXPECT_FALSE(writer->finish(&error));
    EXPECT_EQ(error.domain(), TCFileErrorDomain());
    EXPECT_TRUE(error.message().contains(destination));
    writer->cancel();
    EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/older")).isDir());
    // The reader needs a complete index to find the frame, so opening the partial file shows that
    // the index is written before the move.
    const std::optional<VideoFrameCacheReader> partial = VideoFrameCacheReader::open(writer->partialPath());
    ASSERT_TRUE(partial) << "the partial file stays, index written";
    EXPECT_EQ(partial->frame(0).size(), 12u);
}

TEST(VideoFrameCacheWriter, ChecksEveryFrameFirst)
{
    TemporaryFolder folder;
    const QString destination = folder.filePath(QStringLiteral("sub/clip.tesselpreview"));
    // Two good frames come before the one that is a byte short. A writer that checked while
    // writing would already have made the folder and a partial file by then.
    const std::vector<QByteArray> frames{
        solidFrame(4, 2, 1), solidFrame(4, 2, 2), QByteArray(23, 'x'), solidFrame(4, 2, 3)};
    TesselError error;
    EXPECT_FALSE(VideoFrameCacheWriter::write(frames, 4, 2, 25, VideoFrameCacheFormat::raw, destination, &error));
    EXPECT_TRUE(VideoFrameCacheError::is(error, VideoFrameCacheError::truncated));
    // The message counts from 1, so the frame at index 2 is named Frame 3.
    EXPECT_TRUE(error.message().contains(QStringLiteral("Frame 3"))) << error.message().toStdString();
    EXPECT_TRUE(entries(folder.path()).isEmpty()) << "no file and no folder";

    // A failure after the writer exists cancels it and reports the writer's error.
    const QString blocked = folder.filePath(QStringLiteral("blocked.tesselpreview"));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("blocked.tesselpreview/x")));
    EXPECT_FALSE(
        VideoFrameCacheWriter::write({solidFrame(4, 2, 1)}, 4, 2, 25, VideoFrameCacheFormat::raw, blocked, &error));
    EXPECT_EQ(error.domain(), TCFileErrorDomain());

    // An empty list is valid. With a count of 0 the JPEG index is empty as well, so the file is
    // just the header, and the folder `sub` is made this time.
    ASSERT_TRUE(VideoFrameCacheWriter::write({}, 4, 2, 25, VideoFrameCacheFormat::jpeg, destination, &error));
    EXPECT_EQ(readAll(destination), VideoFrameCacheHeader(4, 2, 0, 25, 3, VideoFrameCacheFormat::jpeg).encoded());
}
