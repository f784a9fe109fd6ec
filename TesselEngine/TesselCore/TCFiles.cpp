#include "TCFiles.h"
#include "TCFilesInternal.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<int(TCFileStep)> &failureInjection()
{
    static std::function<int(TCFileStep)> injection;
    return injection;
}

// Answers the injected errno for a step (0 when the step should run).
int injected(TCFileStep step)
{
    const auto &injection = failureInjection();
    return injection ? injection(step) : 0;
}

void closeKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(std::min<qint64>(size, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Temporary names stay within NAME_MAX however long the destination's name is.
QByteArray temporaryName(const QByteArray &folder, const QByteArray &fileName)
{
    const QByteArray stem = fileName.left(200);
    const quint64 random = QRandomGenerator::global()->generate64();
    return folder + "/." + stem + ".tmp-" + QByteArray::number(random, 36);
}

} // namespace

namespace TCFilesInternal {

QString errnoText(int code)
{
    char buffer[256];
    // GNU strerror_r answers a pointer that may or may not be the buffer.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

void setFileError(TesselError *error, int code, const QString &action, const QString &path, const QString &reason)
{
    TesselError::set(
        error, TCFileErrorDomain(), code, QStringLiteral("%1 \u201c%2\u201d: %3.").arg(action, path, reason));
}

int openRegularFile(const QString &path, qint64 maxBytes, struct stat *status, TesselError *error)
{
    const QString action = QStringLiteral("Couldn't read");
    const QByteArray name = QFile::encodeName(path);
    // Answers whether the status describes a file we may read; sets the error when not.
    auto acceptable = [&](const struct stat &s) {
        if (S_ISDIR(s.st_mode)) {
            setFileError(error, EISDIR, action, path, QStringLiteral("it is a folder, not a file"));
            return false;
        }
        if (!S_ISREG(s.st_mode)) {
            setFileError(error, EINVAL, action, path, QStringLiteral("it is not a regular file"));
            return false;
        }
        if (s.st_size > maxBytes) {
            setFileError(error, EFBIG, action, path,
                QStringLiteral("it has %1 bytes, more than the %2 bytes allowed")
                    .arg(qint64(s.st_size))
                    .arg(std::max<qint64>(maxBytes, 0)));
            return false;
        }
        return true;
    };
    auto systemFailure = [&] {
        const int code = errno;
        setFileError(error, code, action, path, errnoText(code));
        return -1;
    };

    // Checked before opening: opening a device may already do something (rewind a tape, block).
    if (::stat(name.constData(), status) != 0)
        return systemFailure();
    if (!acceptable(*status))
        return -1;
    // O_NONBLOCK: should the path turn into a fifo meanwhile, opening it must not hang.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return systemFailure();
    if (::fstat(fd, status) != 0) {
        closeKeepingErrno(fd);
        return systemFailure();
    }
    if (!acceptable(*status)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool readBounded(int fd, const QString &path, qint64 maxBytes, qint64 sizeHint, QByteArray *out, TesselError *error)
{
    maxBytes = std::max<qint64>(maxBytes, 0);
    // One byte past the bound tells a file that grew while being read from one that fits exactly.
    const qint64 ceiling = maxBytes + 1;
    QByteArray buffer;
    buffer.resize(std::clamp<qint64>(sizeHint + 1, 1, ceiling));
    qint64 total = 0;
    for (;;) {
        if (total == buffer.size()) {
            if (buffer.size() >= ceiling)
                break;
            buffer.resize(std::min<qint64>(ceiling, buffer.size() * 2 + 4096));
        }
        const ssize_t got = ::read(fd, buffer.data() + total, static_cast<size_t>(buffer.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            setFileError(error, code, QStringLiteral("Couldn't read"), path, errnoText(code));
            return false;
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total > maxBytes) {
        setFileError(error, EFBIG, QStringLiteral("Couldn't read"), path,
            QStringLiteral("it grew past the %1 bytes allowed while it was read").arg(maxBytes));
        return false;
    }
    buffer.truncate(total);
    if (out)
        *out = std::move(buffer);
    return true;
}

} // namespace TCFilesInternal

using namespace TCFilesInternal;

QString TCFileErrorDomain()
{
    return QStringLiteral("de.dravolt.tessel.core");
}

void TCSetFileFailureInjection(std::function<int(TCFileStep)> injection)
{
    failureInjection() = std::move(injection);
}

bool TCWriteFileAtomically(const QString &path, const QByteArray &bytes, TesselError *error)
{
    const QString action = QStringLiteral("Couldn't save");
    auto fail = [&](int code) {
        setFileError(error, code, action, path, errnoText(code));
        return false;
    };
    if (path.isEmpty()) {
        setFileError(error, ENOENT, action, path, QStringLiteral("no file name was given"));
        return false;
    }

    // Replace what a link points at rather than the link itself.
    QString destination = path;
    {
        const QFileInfo info(path);
        if (info.isSymLink()) {
            const QString target = info.canonicalFilePath();
            if (!target.isEmpty())
                destination = target;
        }
    }
    const QFileInfo destinationInfo(destination);
    const QByteArray destinationName = QFile::encodeName(destination);
    const QByteArray folder = QFile::encodeName(destinationInfo.absolutePath());

    struct stat existing
    { };
    const bool exists = ::stat(destinationName.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        setFileError(error, EISDIR, action, path, QStringLiteral("a folder of that name is in the way"));
        return false;
    }

    QByteArray temporary;
    int fd = -1;
    if (const int code = injected(TCFileStep::CreateTemporary))
        return fail(code);
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName(folder, QFile::encodeName(destinationInfo.fileName()));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(errno);

    auto abandon = [&](int code) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.constData());
        return fail(code);
    };

    if (exists) {
        // Best effort: a file keeps its mode, and its owner when we may set it.
        (void)::fchmod(fd, existing.st_mode & 07777);
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            (void)::fchown(fd, existing.st_uid, existing.st_gid);
    }

    if (const int code = injected(TCFileStep::Write))
        return abandon(code);
    if (!writeAll(fd, bytes.constData(), bytes.size()))
        return abandon(errno);

    if (const int code = injected(TCFileStep::Sync))
        return abandon(code);
    if (::fsync(fd) != 0)
        return abandon(errno);

    if (const int code = injected(TCFileStep::Close))
        return abandon(code);
    // close can report a deferred write error (network file systems): it counts.
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR)
        return abandon(errno);

    if (const int code = injected(TCFileStep::Rename))
        return abandon(code);
    if (::rename(temporary.constData(), destinationName.constData()) != 0)
        return abandon(errno);

    int code = injected(TCFileStep::SyncFolder);
    if (code == 0) {
        const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) {
            code = errno;
        } else {
            // Some file systems cannot sync a folder at all; that is no failure of ours.
            if (::fsync(folderFd) != 0 && errno != EINVAL && errno != ENOTSUP)
                code = errno;
            closeKeepingErrno(folderFd);
        }
    }
    if (code != 0) {
        // The new contents are in place, but whether the rename survives a crash is unknown.
        TesselError::set(error, TCFileErrorDomain(), code,
            QStringLiteral("\u201c%1\u201d was saved, but its folder couldn't be synced to disk: %2.")
                .arg(path, errnoText(code)));
        return false;
    }
    return true;
}

bool TCReadRegularFile(const QString &path, qint64 maxBytes, QByteArray *out, TesselError *error)
{
    struct stat status
    { };
    const int fd = openRegularFile(path, maxBytes, &status, error);
    if (fd < 0)
        return false;
    const bool ok = readBounded(fd, path, maxBytes, status.st_size, out, error);
    ::close(fd);
    return ok;
}

QString TCUnreachableFileMessage(const QString &path)
{
    struct stat status;
    const QByteArray encoded = QFile::encodeName(path);
    if (!encoded.isEmpty() && ::stat(encoded.constData(), &status) == 0)
        return {};
    const int code = encoded.isEmpty() ? ENOENT : errno;
    char buffer[256];
    QString reason = QString::fromLocal8Bit(strerror_r(code, buffer, sizeof buffer));
    if (reason.isEmpty())
        reason = QStringLiteral("unknown reason");
    return QStringLiteral("file not reachable (is the volume it's on connected?) \u2014 %1").arg(reason);
}
