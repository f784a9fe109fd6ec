#include "TCFiles.h"
#include "TCFilesInternal.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<int(TCFileStep)> &failureInjection()
{
    static std::function<int(TCFileStep)> injection;
    return injection;
}

std::function<void(TCFileStep, const QString &)> &stepObserver()
{
    static std::function<void(TCFileStep, const QString &)> observer;
    return observer;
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
QByteArray temporaryPrefix(const QByteArray &fileName)
{
    return "." + fileName.left(200) + ".tmp-";
}

QByteArray defaultTemporaryName(const QByteArray &folder, const QByteArray &fileName)
{
    const quint64 random = QRandomGenerator::global()->generate64();
    return folder + "/" + temporaryPrefix(fileName) + QByteArray::number(random, 36);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

void TCSetFileStepObserver(std::function<void(TCFileStep, const QString &)> observer)
{
    stepObserver() = std::move(observer);
}

void TCObserveFileStep(TCFileStep step, const QString &path)
{
    if (const auto &observer = stepObserver())
        observer(step, path);
}

int TCCreateLockedTemporary(const std::function<QByteArray()> &nextName, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = nextName();
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Where the file system has no such locks the file goes unlocked, and no cleaner can
        // lock it either, so it is never taken for abandoned.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) { }
        // A cleaner may have removed the file between its creation and the lock: then the name
        // no longer leads to it, and another name is tried.
        struct stat opened
        { };
        struct stat named
        { };
        if (::fstat(fd, &opened) == 0 && ::stat(candidate.constData(), &named) == 0 && sameFile(opened, named)) {
            if (name != nullptr)
                *name = candidate;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

int TCRemoveAbandonedTemporaries(const QString &folder, const std::function<bool(const QByteArray &name)> &isTemporary)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || !isTemporary(name))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        // The lock is free only when no writer holds the file open; it is checked to be the
        // file the name still leads to, since a writer may just have renamed it into place.
        struct stat opened
        { };
        struct stat named
        { };
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named)
            && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

int TCRemoveAbandonedTemporariesOf(const QString &path)
{
    const QFileInfo info(path);
    const QByteArray prefix = temporaryPrefix(QFile::encodeName(info.fileName()));
    return TCRemoveAbandonedTemporaries(info.absolutePath(),
        [&](const QByteArray &name) { return name.startsWith(prefix) && name.size() > prefix.size(); });
}

bool TCWriteFileAtomically(const QString &path, const QByteArray &bytes, TesselError *error)
{
    TCStagedFile file;
    return file.stage(path, {QByteArrayView(bytes)}, error) && file.commit(error);
}

TCStagedFile::~TCStagedFile()
{
    discard();
}

void TCStagedFile::discard()
{
    if (m_keeper < 0)
        return;
    ::unlink(m_temporary.constData());
    ::close(m_keeper);
    m_keeper = -1;
}

bool TCStagedFile::stage(const QString &path, const std::vector<QByteArrayView> &pieces, TesselError *error,
    const std::function<QByteArray()> &temporaryName)
{
    discard();
    m_path = path;
    m_step = TCFileStep::CreateTemporary;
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
    m_destination = QFile::encodeName(destination);
    m_folder = QFile::encodeName(destinationInfo.absolutePath());

    struct stat existing
    { };
    const bool exists = ::stat(m_destination.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        setFileError(error, EISDIR, action, path, QStringLiteral("a folder of that name is in the way"));
        return false;
    }
    // A rename would put the file in place of a pipe, a socket or a device, which is never what a
    // writer of files means.
    if (exists && !S_ISREG(existing.st_mode)) {
        setFileError(error, EINVAL, action, path, QStringLiteral("it is not a regular file and is not replaced"));
        return false;
    }

    const QByteArray fileName = QFile::encodeName(destinationInfo.fileName());
    TCObserveFileStep(TCFileStep::CreateTemporary, path);
    if (const int code = injected(TCFileStep::CreateTemporary))
        return fail(code);
    if (!temporaryName)
        TCRemoveAbandonedTemporariesOf(destinationInfo.absoluteFilePath());
    const QByteArray folder = m_folder;
    int fd = TCCreateLockedTemporary(temporaryName ? temporaryName : std::function<QByteArray()>([&] {
        return defaultTemporaryName(folder, fileName);
    }),
        &m_temporary);
    if (fd < 0)
        return fail(errno);

    auto abandon = [&](int code) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(m_temporary.constData());
        if (m_keeper >= 0)
            ::close(m_keeper);
        m_keeper = -1;
        return fail(code);
    };

    if (exists) {
        // Best effort: a file keeps its mode, and its owner when we may set it.
        (void)::fchmod(fd, existing.st_mode & 07777);
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            (void)::fchown(fd, existing.st_uid, existing.st_gid);
    }

    m_step = TCFileStep::Write;
    TCObserveFileStep(TCFileStep::Write, path);
    if (const int code = injected(TCFileStep::Write))
        return abandon(code);
    for (const QByteArrayView piece : pieces)
        if (!writeAll(fd, piece.data(), piece.size()))
            return abandon(errno);

    m_step = TCFileStep::Sync;
    TCObserveFileStep(TCFileStep::Sync, path);
    if (const int code = injected(TCFileStep::Sync))
        return abandon(code);
    if (::fsync(fd) != 0)
        return abandon(errno);

    m_step = TCFileStep::Close;
    TCObserveFileStep(TCFileStep::Close, path);
    if (const int code = injected(TCFileStep::Close))
        return abandon(code);
    // Holds the lock, so that no cleaner takes the file, until it has its final name.
    m_keeper = ::dup(fd);
    if (m_keeper < 0)
        return abandon(errno);
    // close can report a deferred write error (network file systems): it counts.
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR)
        return abandon(errno);
    return true;
}

bool TCStagedFile::commit(TesselError *error)
{
    if (m_keeper < 0) {
        setFileError(error, EINVAL, QStringLiteral("Couldn't save"), m_path, QStringLiteral("nothing was staged"));
        return false;
    }
    const QString path = m_path;
    auto abandon = [&](int code) {
        discard();
        setFileError(error, code, QStringLiteral("Couldn't save"), path, errnoText(code));
        return false;
    };
    m_step = TCFileStep::Rename;
    TCObserveFileStep(TCFileStep::Rename, path);
    if (const int code = injected(TCFileStep::Rename))
        return abandon(code);
    if (::rename(m_temporary.constData(), m_destination.constData()) != 0)
        return abandon(errno);
    ::close(m_keeper);
    m_keeper = -1;

    m_step = TCFileStep::SyncFolder;
    TCObserveFileStep(TCFileStep::SyncFolder, path);
    int code = injected(TCFileStep::SyncFolder);
    if (code == 0) {
        const int folderFd = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
