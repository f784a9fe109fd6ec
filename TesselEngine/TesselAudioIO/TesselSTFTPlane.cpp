#include "TesselSTFTPlane.h"
#include "TesselSTFT.h"

#include <TesselCore/TCIdentifier.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

std::optional<std::uint64_t> statvfsFreeSpace(const QString &folder)
{
    struct statvfs status
    { };
    if (::statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.f_bavail) * static_cast<std::uint64_t>(status.f_frsize);
}

std::mutex queryLock;
TesselSTFTPlane::FreeSpaceQuery freeSpaceQuery;

std::optional<std::uint64_t> freeSpace(const QString &folder)
{
    TesselSTFTPlane::FreeSpaceQuery query;
    {
        std::lock_guard lock(queryLock);
        query = freeSpaceQuery;
    }
    return query ? query(folder) : statvfsFreeSpace(folder);
}

/// Creates the folder and missing parents with mode 0700; failures show later, when the file
/// cannot be made.
void makeFolder(const QString &path)
{
    QString partial;
    for (const QString &component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        partial += QLatin1Char('/') + component;
        ::mkdir(QFile::encodeName(partial).constData(), 0700);
    }
}

/// An unnamed read-write file in `folder`: O_TMPFILE where the file system has it, else an
/// exclusive create under a fresh name that is unlinked at once, so the storage goes with the last
/// mapping, also after a crash.
int openUnnamedFile(const QString &folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    int fd = ::open(encoded.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    const QByteArray name = encoded + '/' + TCMakeIdentifier().toLatin1();
    fd = ::open(name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

bool isMappableFolder(const QString &folder)
{
    struct statfs status
    { };
    return ::statfs(QFile::encodeName(folder).constData(), &status) == 0
        && TCIsMappableFileSystem(static_cast<long>(status.f_type));
}

} // namespace

void TesselSTFTPlane::setFreeSpaceQuery(FreeSpaceQuery query)
{
    std::lock_guard lock(queryLock);
    freeSpaceQuery = std::move(query);
}

QString TesselSTFTPlane::folder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/Tessel/TesselSTFT");
}

TesselSTFTPlane TesselSTFTPlane::allocate(std::uint64_t length)
{
    TesselSTFTPlane plane;
    plane.m_size = length;
    if (length == 0) {
        plane.m_valid = true;
        return plane;
    }

    bool mapped = length >= TesselSTFT::mappedPlaneThreshold.load(std::memory_order_relaxed);
    const QString where = mapped ? folder() : QString();
    if (mapped) {
        makeFolder(where);
        // The finished plane is handed out through the foundation's file mapping, which reads (and so
        // copies) files on remote volumes; there the plane is better made on the heap at once.
        mapped = isMappableFolder(where);
    }

    if (!mapped) {
        if (length > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()))
            return {};
        try {
            plane.m_heap = QByteArray(static_cast<qsizetype>(length), '\0');
        } catch (const std::bad_alloc &) {
            return {};
        }
        plane.m_data = plane.m_heap.data();
        plane.m_valid = true;
        return plane;
    }

    if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())
        || length > std::numeric_limits<std::size_t>::max())
        return {};
    const std::optional<std::uint64_t> available = freeSpace(where);
    if (available && (length > UINT64_MAX - headroom || *available < length + headroom))
        return {};

    const int fd = openUnnamedFile(where);
    if (fd < 0)
        return {};
    // Reserve every block now: a sparse file would take its blocks only as the mapping is written,
    // and a disk filled meanwhile by other analyses would then end the process with SIGBUS.
    if (::posix_fallocate(fd, 0, static_cast<off_t>(length)) != 0) {
        ::close(fd);
        return {};
    }
    void *address = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        ::close(fd);
        return {};
    }
    plane.m_fd = fd;
    plane.m_data = static_cast<char *>(address);
    plane.m_valid = true;
    return plane;
}

TesselSTFTPlane::TesselSTFTPlane(TesselSTFTPlane &&other) noexcept
{
    *this = std::move(other);
}

TesselSTFTPlane &TesselSTFTPlane::operator=(TesselSTFTPlane &&other) noexcept
{
    if (this != &other) {
        release();
        m_valid = std::exchange(other.m_valid, false);
        m_size = std::exchange(other.m_size, 0);
        m_data = std::exchange(other.m_data, nullptr);
        m_fd = std::exchange(other.m_fd, -1);
        m_heap = std::move(other.m_heap);
        other.m_heap = QByteArray();
    }
    return *this;
}

TesselSTFTPlane::~TesselSTFTPlane()
{
    release();
}

void TesselSTFTPlane::release()
{
    if (m_fd >= 0) {
        ::munmap(m_data, static_cast<std::size_t>(m_size));
        ::close(m_fd);
    }
    m_fd = -1;
    m_data = nullptr;
    m_heap = QByteArray();
    m_valid = false;
    m_size = 0;
}

TCByteBlock TesselSTFTPlane::publish()
{
    if (!m_valid)
        return {};
    TCByteBlock block;
    if (m_fd < 0) {
        block = TCByteBlock::fromByteArray(std::move(m_heap));
    } else {
        // A second, read-only mapping of the same pages, owned by the block; the file has no name
        // left, so it is reached through its descriptor. The writable mapping and the descriptor
        // then go: the storage lives as long as the block.
        const QString path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
        block = TCMapRegularFile(path, static_cast<qint64>(m_size));
    }
    release();
    return block;
}
