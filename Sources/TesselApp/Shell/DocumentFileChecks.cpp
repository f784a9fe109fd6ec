/*
 * Inspects what stands at a document path through POSIX calls, answering in values and raising no
 * errors of its own. One check looks first at the path itself and then, for a link, at its target;
 * the other follows links at once and judges only a regular file's permission to be written.
 * Neither opens the file.
 */
#include "TesselApp/Shell/DocumentFileChecks.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    return QStringLiteral("not a file");
}

} // namespace

std::optional<QString> DocumentFileChecks::notRegularFault(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat own
    { };
    // Any lstat failure counts as no fault here, not only a missing file, so an unreachable path
    // is left to whoever opens it.
    if (::lstat(name.constData(), &own) != 0)
        return std::nullopt;
    struct stat target
    { };
    if (!S_ISLNK(own.st_mode)) {
        if (S_ISREG(own.st_mode))
            return std::nullopt;
        return QStringLiteral("is ") + kindOf(own.st_mode) + QStringLiteral(", not a regular file");
    }
    // A link that leads nowhere is written as a new file where it points, as the writer does.
    if (::stat(name.constData(), &target) != 0 || S_ISREG(target.st_mode))
        return std::nullopt;
    return QStringLiteral("is a link to \u201C") + QFileInfo(path).symLinkTarget() + QStringLiteral("\u201D, ")
        + kindOf(target.st_mode) + QStringLiteral(", not a regular file");
}

std::optional<unsigned> DocumentFileChecks::readOnlyMode(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status
    { };
    if (::stat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Tested apart from access() because access() grants root a write that the bits withhold. Mode
    // 0100444 has none of the three write bits, and the mask 07777 drops the file type, giving
    // 0444.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return unsigned(status.st_mode & 07777);
    // A read-only disk is the writer's to tell: the file's own bits do not refuse it.
    if (::access(name.constData(), W_OK) != 0 && errno == EACCES)
        return unsigned(status.st_mode & 07777);
    return std::nullopt;
}
