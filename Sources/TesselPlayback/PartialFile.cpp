/*
 * Keeps unfinished output under a ".partial" name beside the destination, which stays untouched
 * until `commit` renames over it. Construction removes a leftover partial file, and destruction
 * removes one that was not committed. The first `commit` or `discard` settles the outcome: a later
 * `commit` fails and a later `discard` does nothing.
 */
#include "TesselPlayback/PartialFile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

PartialFile::PartialFile(QString destination)
    : m_destination(std::move(destination))
    , m_partial(m_destination + QStringLiteral(".partial"))
{
    ::unlink(QFile::encodeName(m_partial).constData());
}

PartialFile::~PartialFile()
{
    discard();
}

void PartialFile::discard()
{
    if (m_done)
        return;
    m_done = true;
    ::unlink(QFile::encodeName(m_partial).constData());
}

bool PartialFile::commit(QString *reason)
{
    if (m_done) {
        if (reason)
            *reason = QStringLiteral("the file was already finished");
        return false;
    }
    const QByteArray partial = QFile::encodeName(m_partial);
    const auto fail = [&](int code) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(code));
        discard();
        return false;
    };
    const int descriptor = ::open(partial.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return fail(errno);
    // The data is flushed before the rename, so that a crash cannot leave the final name on
    // incomplete contents.
    const bool synced = ::fsync(descriptor) == 0;
    // Saved at once because `close` may overwrite errno.
    const int syncError = errno;
    ::close(descriptor);
    if (!synced)
        return fail(syncError);
    if (::rename(partial.constData(), QFile::encodeName(m_destination).constData()) != 0)
        return fail(errno);
    m_done = true;
    // Syncing the folder makes the rename itself durable; failure here does not change the result,
    // since the file is already in place.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_destination).absolutePath());
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
