/*
 * Remembers one pending path under a mutex and hands it out by file name; a lookup does not use it
 * up.
 */
#include "TesselApp/Document/DocumentOpenSource.h"

#include <TesselCore/TCFiles.h>

#include <QtCore/QFileInfo>

#include <mutex>

Q_LOGGING_CATEGORY(DocumentOpenLog, "de.dravolt.tessel.documentOpen")

namespace {
std::mutex s_pendingMutex;
std::optional<QString> s_pending;
} // namespace

void DocumentOpenSource::note(const std::optional<QString> &path)
{
    const std::lock_guard lock(s_pendingMutex);
    s_pending = path;
}

std::optional<QString> DocumentOpenSource::url(const std::optional<QString> &fileName)
{
    const std::lock_guard lock(s_pendingMutex);
    // A pending "/a/b.x" matches "b.x", but neither "B.x" nor "a/b.x".
    if (!s_pending || !fileName || QFileInfo(*s_pending).fileName() != *fileName)
        return std::nullopt;
    return s_pending;
}

std::optional<QByteArray> DocumentOpenSource::coordinatedRead(const QString &path, TesselError *error)
{
    QByteArray bytes;
    // The bound passed is 2^30 = 1073741824 bytes; a failed read gives none.
    if (!TCReadRegularFile(path, qint64(1) << 30, &bytes, error))
        return std::nullopt;
    return bytes;
}
