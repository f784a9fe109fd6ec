/*
 * Checks a block of bytes whose slices share its storage, whether that is memory or a mapped file.
 * Null and empty are kept apart throughout: null means a refused range or a failed read, empty a
 * valid result of no bytes. The file cases also ask the kernel, through /proc, whether a mapping
 * really exists.
 */
#include <TesselCore/TCByteBlock.h>

#include "TesselTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Whether the process has `path` mapped, as the kernel sees it.
bool isMapped(const QString &path)
{
    // The kernel keeps listing a removed file under its path, with a suffix added, so this search
    // still finds a mapping after the file is deleted.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

TEST(TCByteBlock, SlicesAreCheckedAndShareTheBytes)
{
    const TCByteBlock block = TCByteBlock::fromByteArray("abcdefgh");
    ASSERT_FALSE(block.isNull());
    EXPECT_FALSE(block.isFileBacked());
    EXPECT_EQ(block.view(), "abcdefgh");

    const TCByteBlock middle = block.slice(2, 3);
    EXPECT_EQ(middle.view(), "cde");
    EXPECT_EQ(middle.data(), block.data() + 2) << "a slice shares the bytes";
    // The raw array begins at the slice's own first byte, not at the parent's.
    EXPECT_EQ(middle.rawByteArray().constData(), middle.data());
    EXPECT_EQ(middle.slice(1, 2).view(), "de");

    // A range is valid when the offset is at most 8 and the length at most 8 minus the offset.
    // Adding the two would wrap: 4 plus the largest size_t is 3, and that maximum plus 1 is 0, so
    // both would seem to fit.
    const struct
    {
        std::size_t offset;
        std::size_t length;
        bool valid;
    } ranges[] = {
        {0, 8, true},
        {8, 0, true},
        {3, 5, true},
        {0, 9, false},
        {9, 0, false},
        {7, 2, false},
        {4, std::numeric_limits<std::size_t>::max(), false},
        {std::numeric_limits<std::size_t>::max(), 1, false},
    };
    for (const auto &r : ranges) {
        const TCByteBlock slice = block.slice(r.offset, r.length);
        EXPECT_EQ(!slice.isNull(), r.valid) << r.offset << "+" << r.length;
        if (r.valid) {
            EXPECT_EQ(slice.size(), r.length);
        }
    }
    // Without a length the slice runs to the end: from 5 three bytes are left, from 8 none, and 9
    // lies outside.
    EXPECT_EQ(block.slice(5).view(), "fgh");
    EXPECT_TRUE(block.slice(8).isEmpty());
    EXPECT_FALSE(block.slice(8).isNull());
    EXPECT_TRUE(block.slice(9).isNull());
    // A null block has no valid range, not even 0+0.
    EXPECT_TRUE(TCByteBlock().slice(0, 0).isNull());

    // The answered array is a copy in meaning: changing it leaves the block alone.
    QByteArray copy = middle.toByteArray();
    copy[0] = 'X';
    EXPECT_EQ(middle.view(), "cde");
    QByteArray whole = block.toByteArray();
    whole[0] = 'X';
    EXPECT_EQ(block.view(), "abcdefgh");

    // Equality goes by contents, not by address, as the copy has storage of its own. A null block
    // still differs from an empty one.
    EXPECT_EQ(TCByteBlock::copy("cde", 3), middle);
    EXPECT_NE(TCByteBlock::copy("cdf", 3), middle);
    EXPECT_EQ(TCByteBlock(), TCByteBlock());
    EXPECT_NE(TCByteBlock(), TCByteBlock::copy("", 0));
}

TEST(TCByteBlock, AMappedFileStaysMappedWhileAnySliceLives)
{
    TesselTest::TemporaryFolder folder;
    QByteArray bytes(1 << 20, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    const QString path = folder.write(QStringLiteral("spectrum.bin"), bytes);

    // Declared outside the inner scope so that it outlives the block it is cut from.
    TCByteBlock slice;
    {
        TesselError error;
        const TCByteBlock block = TCMapRegularFile(path, bytes.size(), &error);
        ASSERT_FALSE(block.isNull()) << error.description().toStdString();
        ASSERT_TRUE(block.isFileBacked()) << "the test folder lies on a local file system";
        EXPECT_EQ(block.toByteArray(), bytes);
        EXPECT_TRUE(isMapped(path));
        slice = block.slice(4096, 100);
    }
    // The parent is gone and the file is removed; the slice still holds the mapping.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(slice.isFileBacked());
    EXPECT_EQ(slice.view(), QByteArrayView(bytes).sliced(4096, 100));
    EXPECT_TRUE(isMapped(path));
    slice = TCByteBlock();
    EXPECT_FALSE(isMapped(path)) << "the last slice releases the mapping";
}

TEST(TCByteBlock, MappingIsChosenByFileSystemAndSize)
{
    TesselTest::TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("data.bin"), "contents");
    const QString empty = folder.write(QStringLiteral("empty.bin"), {});

    const TCByteBlock read = TCMapRegularFile(path, 100, nullptr, TCMapping::Read);
    EXPECT_FALSE(read.isFileBacked());
    EXPECT_EQ(read.view(), "contents");

    // mmap refuses a length of zero, so an empty file can't be file-backed.
    const TCByteBlock none = TCMapRegularFile(empty, 100);
    EXPECT_FALSE(none.isNull()) << "an empty file is an empty block, not a failure";
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.isFileBacked());

    // tmpfs is local and mapped; the kernel's own files are read.
    QTemporaryDir shared(QStringLiteral("/dev/shm/tessel-test-XXXXXX"));
    if (shared.isValid()) {
        QFile file(shared.filePath(QStringLiteral("block.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("in memory");
        // Closing flushes QFile's buffer; until then the file on disk could still be empty when it
        // is mapped.
        file.close();
        const TCByteBlock memory = TCMapRegularFile(file.fileName(), 100);
        EXPECT_TRUE(memory.isFileBacked());
        EXPECT_EQ(memory.view(), "in memory");
    }
    const TCByteBlock kernel = TCMapRegularFile(QStringLiteral("/proc/self/status"), 1 << 20);
    EXPECT_FALSE(kernel.isFileBacked());
    EXPECT_TRUE(kernel.view().startsWith("Name:"));

    EXPECT_FALSE(TCIsMappableFileSystem(0x6969)); // nfs
    EXPECT_FALSE(TCIsMappableFileSystem(0xFE534D42)); // smb2
    EXPECT_FALSE(TCIsMappableFileSystem(0x65735546)); // fuse
}

} // namespace
