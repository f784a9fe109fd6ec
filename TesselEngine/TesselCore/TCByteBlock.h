#pragma once

#include "TesselError.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <cstddef>
#include <memory>

/// How TCMapRegularFile gets the bytes.
enum class TCMapping {
    Automatic, ///< map when the file lives on a local file system, else read
    Read, ///< always read into heap storage (for files that may be rewritten in place)
};

/// Immutable bytes: heap storage, a read-only mapping of a file, or a slice of another block that
/// keeps the storage alive. The bytes are never written once a block exists, so blocks are shared
/// freely between threads (copies are cheap and atomic-counted) instead of copying the bytes.
///
/// A default block is null; a block of zero bytes may still be valid (an empty file). A mapped
/// block reads the file's pages on demand: if another program truncates the file while it is
/// mapped, reading past the new end raises SIGBUS. Files the system writes are replaced by rename,
/// never truncated, so their mappings stay whole; remote file systems are read instead, since
/// their pages can stall or vanish under a mapping.
class TCByteBlock
{
public:
    TCByteBlock() = default;

    /// Shares the bytes of `bytes` (implicit sharing; nothing is copied).
    static TCByteBlock fromByteArray(QByteArray bytes);
    /// Copies `size` bytes from `data`.
    static TCByteBlock copy(const void *data, std::size_t size);

    bool isNull() const { return !m_storage; }
    bool isEmpty() const { return m_size == 0; }
    const char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    /// True when the bytes are mapped from a file (also for a slice of a mapped block).
    bool isFileBacked() const;

    /// `length` bytes from `offset`, sharing this block's storage; a null block when the range
    /// does not lie inside this block.
    TCByteBlock slice(std::size_t offset, std::size_t length) const;
    /// The bytes from `offset` to the end; null when `offset` is past the end.
    TCByteBlock slice(std::size_t offset) const;

    /// A copy of the bytes (for heap storage the whole block is shared, not copied).
    QByteArray toByteArray() const;
    /// A view of the bytes, valid while this block (or a copy of it) lives.
    QByteArrayView view() const { return QByteArrayView(m_data, static_cast<qsizetype>(m_size)); }
    /// The bytes as a QByteArray without copying (QByteArray::fromRawData), for interfaces that
    /// take one; valid while this block lives. Writing to it copies first, as for any raw array.
    QByteArray rawByteArray() const { return QByteArray::fromRawData(m_data, static_cast<qsizetype>(m_size)); }

    /// Byte-wise equality; a null block equals only a null block.
    friend bool operator==(const TCByteBlock &a, const TCByteBlock &b);

    struct Storage;

private:
    friend TCByteBlock TCMapRegularFile(const QString &, qint64, TesselError *, TCMapping);
    TCByteBlock(std::shared_ptr<const Storage> storage, const char *data, std::size_t size);

    std::shared_ptr<const Storage> m_storage;
    const char *m_data = nullptr;
    std::size_t m_size = 0;
};

/// The bytes of the regular file at `path`, with the checks of TCReadRegularFile (a regular file,
/// at most `maxBytes` bytes, refusals naming the file). Mapped only where statfs names a local file
/// system (ext2/3/4, xfs, btrfs, tmpfs, ramfs, f2fs, zfs, overlay, ...); elsewhere, and for empty
/// files (which cannot be mapped), a bounded read. Answers a null block on failure.
TCByteBlock TCMapRegularFile(
    const QString &path, qint64 maxBytes, TesselError *error = nullptr, TCMapping mapping = TCMapping::Automatic);

/// Whether a statfs f_type names a local file system whose files are safe to map.
bool TCIsMappableFileSystem(long fileSystemType);
