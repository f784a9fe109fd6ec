#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/PoolFileDropKind.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

/// A regular file (after links) that this user can open and start to read, and that lives on no
/// kernel file system: devices, /proc and /sys never become pool objects.
bool isReadableRegularFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat status
    { };
    struct statfs fileSystem
    { };
    char first = 0;
    const bool usable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::fstatfs(fd, &fileSystem) == 0
        && fileSystem.f_type != PROC_SUPER_MAGIC && fileSystem.f_type != SYSFS_MAGIC && ::pread(fd, &first, 1, 0) >= 0;
    ::close(fd);
    return usable;
}

QString quotedNames(const QStringList &names)
{
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString &name : names)
        quoted.append(u'"' + name + u'"');
    return quoted.join(QStringLiteral(", "));
}

} // namespace

QStringList DocumentPool::importDroppedFiles(const QStringList &paths)
{
    QStringList ids;
    QStringList folderNames;
    QStringList unreadableNames;
    // Each importer reports its refusal as the document's one error message; a drop of several
    // files gathers them, or only the last would reach the screen.
    DocumentNotices &notices = m_document.notices();
    QStringList refusals;
    QStringList dropNotices;
    for (const QString &path : paths) {
        const quint64 errorWrites = notices.errorMessageWrites();
        const std::optional<QString> noticeBefore = notices.functionNotice();
        importDroppedFile(path, ids, folderNames, unreadableNames);
        if (notices.errorMessageWrites() != errorWrites && notices.errorMessage())
            refusals.append(*notices.errorMessage());
        // So is what a sound's import notes (a file cut short); every other import's notice is the
        // last word of its own file only.
        if (notices.functionNotice() && notices.functionNotice() != noticeBefore
            && PoolFileDropKind::kind(path) == PoolFileDropKind::Kind::audio)
            dropNotices.append(*notices.functionNotice());
    }
    if (refusals.size() > 1)
        notices.setErrorMessage(refusals.join(QStringLiteral("\n\n")));
    if (!folderNames.isEmpty())
        dropNotices.append(quotedNames(folderNames) + QStringLiteral(" can't go into the pool: a folder doesn't."));
    if (!unreadableNames.isEmpty())
        dropNotices.append(quotedNames(unreadableNames)
            + QStringLiteral(" can't go into the pool: only files that exist and can be read can."));
    if (!dropNotices.isEmpty())
        notices.setFunctionNotice(dropNotices.join(u' '));
    if (!ids.isEmpty())
        setSelectedTreeNodeIDs(QSet<QString>(ids.cbegin(), ids.cend()));
    return ids;
}

void DocumentPool::importDroppedFile(
    const QString &path, QStringList &ids, QStringList &folderNames, QStringList &unreadableNames)
{
    using Kind = PoolFileDropKind::Kind;
    const std::optional<Kind> kind = PoolFileDropKind::kind(path);
    if (!kind) {
        // A trailing separator would leave no last component to name.
        folderNames.append(QFileInfo(QDir::cleanPath(path)).fileName());
        return;
    }
    if (!isReadableRegularFile(path)) {
        unreadableNames.append(path.isEmpty() ? path : QFileInfo(QDir::cleanPath(path)).fileName());
        return;
    }
    switch (*kind) {
    case Kind::audio:
        if (const QString id = importAudioFile(path); !id.isEmpty())
            ids.append(id);
        break;
    case Kind::video: {
        // The header arrives after this call; a document closed by then asks nothing.
        const QPointer<TesselDocument> document(&m_document);
        ids.append(importVideoFileInBackground(path, [document](const QString &id) {
            if (document)
                document->pool().promptAfterVideoImport(id);
        }));
        break;
    }
    case Kind::midi:
        if (const std::optional<QString> id = importMIDIFile(path))
            ids.append(*id);
        break;
    case Kind::musicXML:
        if (const std::optional<QString> id = importMusicXMLFile(path))
            ids.append(*id);
        break;
    case Kind::fftFile:
        if (const std::optional<QString> id = importFFTFile(path))
            ids.append(*id);
        break;
    case Kind::text:
        ids.append(importTextFile(path));
        break;
    case Kind::other:
        // One file per call, so each data file is its own undo step and notice.
        ids.append(importDataFiles(QStringList{path}));
        break;
    }
}
