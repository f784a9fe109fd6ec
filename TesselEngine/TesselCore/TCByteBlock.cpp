/*
 * Holds immutable bytes behind a shared storage object that is either a QByteArray or a read-only
 * file mapping. A block is a pointer and a size into that storage, so copies and slices only share
 * ownership, and the bytes go away with the last block that refers to them. TCMapRegularFile
 * chooses between the two storages and falls back to reading when mapping is ruled out or fails.
 */
#include "TCByteBlock.h"
#include "TCFilesInternal.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

struct TCByteBlock::Storage
{
    virtual ~Storage() = default;
    /// The array holding heap storage, to share instead of copying; null for a mapping.
    virtual const QByteArray *heapBytes() const { return nullptr; }
    bool fileBacked = false;
};

namespace {

struct HeapStorage final : TCByteBlock::Storage
{
    explicit HeapStorage(QByteArray b)
        : bytes(std::move(b))
    { }
    const QByteArray *heapBytes() const override { return &bytes; }
    QByteArray bytes;
};

struct MappedStorage final : TCByteBlock::Storage
{
    MappedStorage(void *a, std::size_t l)
        : address(a)
        , length(l)
    {
        fileBacked = true;
    }
    // Runs when the last block or slice is gone, and unmaps the whole file even if only a small
    // slice was still in use.
    ~MappedStorage() override { ::munmap(address, length); }
    void *address;
    std::size_t length;
};

} // namespace

TCByteBlock::TCByteBlock(std::shared_ptr<const Storage> storage, const char *data, std::size_t size)
    : m_storage(std::move(storage))
    , m_data(data)
    , m_size(size)
{ }

TCByteBlock TCByteBlock::fromByteArray(QByteArray bytes)
{
    auto storage = std::make_shared<HeapStorage>(std::move(bytes));
    // Taken from the array inside the storage, after the move, so the pointer refers to what the
    // block keeps alive. Empty input still gives a non-null block.
    const char *data = storage->bytes.constData();
    const std::size_t size = static_cast<std::size_t>(storage->bytes.size());
    return TCByteBlock(std::move(storage), data, size);
}

TCByteBlock TCByteBlock::copy(const void *data, std::size_t size)
{
    return fromByteArray(QByteArray(static_cast<const char *>(data), static_cast<qsizetype>(size)));
}

bool TCByteBlock::isFileBacked() const
{
    return m_storage && m_storage->fileBacked;
}

TCByteBlock TCByteBlock::slice(std::size_t offset, std::size_t length) const
{
    // Comparing with the remainder avoids overflow. For 10 bytes, offset 4 and the largest size_t
    // as length, offset + length would wrap to 3 and pass; here the limit is 6.
    if (!m_storage || offset > m_size || length > m_size - offset)
        return {};
    return TCByteBlock(m_storage, m_data + offset, length);
}

TCByteBlock TCByteBlock::slice(std::size_t offset) const
{
    // Checked before the subtraction below, which would wrap for an offset past the end.
    if (offset > m_size)
        return {};
    return slice(offset, m_size - offset);
}

QByteArray TCByteBlock::toByteArray() const
{
    if (const QByteArray *heap = m_storage ? m_storage->heapBytes() : nullptr) {
        // Only a block that covers the entire array can share it; a shorter slice has to be
        // copied.
        if (m_data == heap->constData() && m_size == static_cast<std::size_t>(heap->size()))
            return *heap;
    }
    return QByteArray(m_data, static_cast<qsizetype>(m_size));
}

bool operator==(const TCByteBlock &a, const TCByteBlock &b)
{
    // An empty but valid block therefore differs from a null one.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.m_size == b.m_size && (a.m_size == 0 || std::memcmp(a.m_data, b.m_data, a.m_size) == 0);
}

bool TCIsMappableFileSystem(long fileSystemType)
{
    // Keeps the low 32 bits, since a type with its top bit set may arrive sign-extended:
    // 0xFFFFFFFF9123683E becomes 0x9123683E and matches btrfs.
    switch (static_cast<unsigned long>(fileSystemType) & 0xffffffffUL) {
    case 0xEF53: // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
    case 0xF2F52010: // f2fs
    case 0x2FC12FC1: // zfs
    case 0x794C7630: // overlay (containers; its layers are local)
    case 0x3153464A: // jfs
    case 0x52654973: // reiserfs
    case 0xCA451A4E: // bcachefs
        return true;
    default:
        return false;
    }
}

TCByteBlock TCMapRegularFile(const QString &path, qint64 maxBytes, TesselError *error, TCMapping mapping)
{
    using namespace TCFilesInternal;
    struct stat status
    { };
    const int fd = openRegularFile(path, maxBytes, &status, error);
    if (fd < 0)
        return {};

    bool map = mapping == TCMapping::Automatic && status.st_size > 0;
    if (map) {
        struct statfs fileSystem
        { };
        // Asks about the open descriptor, not the path, so the answer concerns the very file that
        // will be mapped. If the query fails, the file is read.
        map = ::fstatfs(fd, &fileSystem) == 0 && TCIsMappableFileSystem(static_cast<long>(fileSystem.f_type));
    }
    if (map) {
        const std::size_t length = static_cast<std::size_t>(status.st_size);
        void *address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
        if (address != MAP_FAILED) {
            ::close(fd);
            // The mapping outlasts the closed descriptor; from here the storage owns it and unmaps
            // it.
            auto storage = std::make_shared<const MappedStorage>(address, length);
            return TCByteBlock(std::move(storage), static_cast<const char *>(address), length);
        }
        // A file system that refuses to map still reads.
    }

    QByteArray bytes;
    const bool ok = readBounded(fd, path, maxBytes, status.st_size, &bytes, error);
    ::close(fd);
    if (!ok)
        return {};
    return TCByteBlock::fromByteArray(std::move(bytes));
}
