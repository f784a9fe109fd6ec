/*
 * Turns dropped paths into pool objects in two phases. The read phase works from the paths alone
 * and yields one PoolFileRead per path; the take-in phase changes the document. importDroppedFiles
 * runs both within one call, while importDroppedFilesInBackground reads on a worker and takes in
 * once the reads are back. Both paths meet in takeInDroppedFiles, which hands the reads in drop
 * order to takeInDroppedFile and merges the messages that the single imports leave behind.
 */
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/FileReadProgress.h"
#include "TesselApp/Pool/MediaHeaderReaders.h"
#include "TesselApp/Pool/PoolFileDropKind.h"
#include "TesselApp/Pool/PoolFileRead.h"
#include "TesselApp/Document/ContinueWhile.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QPromise>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <utility>

namespace {

/// A regular file (after links) that this user can open and start to read, and that lives on no
/// kernel file system: devices, /proc and /sys never become pool objects.
bool isReadableRegularFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer, and O_NOCTTY
    // keeps a terminal device from becoming the controlling terminal. All later tests use this
    // descriptor, so they judge the very file that was opened, not whatever the path names a
    // moment later.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat status
    { };
    struct statfs fileSystem
    { };
    char first = 0;
    // The tests stop at the first failure. A folder opens read-only but fails S_ISREG. The
    // one-byte read catches files that open but can't be read; an empty file gives 0, not -1, and
    // so still passes.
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

// The result has three grades, which takeInDroppedFile tests in the same order: no kind, a kind
// but not readable, and readable. In the last grade a reader may still have failed; its reason is
// then in `error`.
PoolFileRead PoolFileRead::readDropped(const QString &path, const MediaHeaderReaders &readers)
{
    using Kind = PoolFileDropKind::Kind;
    PoolFileRead read(path);
    read.kind = PoolFileDropKind::kind(path);
    // A path without a kind is never opened, since the left side already decides.
    read.readable = read.kind && isReadableRegularFile(path);
    if (!read.readable)
        return read;
    switch (*read.kind) {
    case Kind::audio:
        read.audioHeader = readers.audioHeader(path, &read.error);
        break;
    case Kind::midi:
        read.midi = readers.midiSequence(path, &read.error);
        break;
    case Kind::musicXML:
        read.musicXML = readers.musicXMLSequence(path, &read.error);
        break;
    case Kind::fftFile:
        read.fft = DocumentPool::readFFTFile(path, &read.error);
        break;
    // Nothing is read ahead for these; takeInDroppedFile passes their path on to an importer of
    // their own.
    case Kind::video:
    case Kind::text:
    case Kind::other:
        break;
    }
    return read;
}

// Blocks the caller until the last file has been read.
QStringList DocumentPool::importDroppedFiles(const QStringList &paths)
{
    const std::shared_ptr<MediaHeaderReaders> readers = mediaHeaderReaders();
    std::vector<PoolFileRead> reads;
    reads.reserve(std::size_t(paths.size()));
    for (const QString &path : paths)
        reads.push_back(PoolFileRead::readDropped(path, *readers));
    return takeInDroppedFiles(reads);
}

// The future carries one result, the whole list, or none at all after a cancel. `counter` runs on
// the worker thread with files done and files in total: three paths give (1, 3), (2, 3), (3, 3).
QFuture<std::vector<PoolFileRead>> DocumentPool::readDroppedFilesInBackground(
    const QStringList &paths, CancelFlag cancel, std::function<void(qint64, qint64)> counter)
{
    // The readers travel with the task, so a document closed meanwhile cannot pull them away.
    return QtConcurrent::run([readers = mediaHeaderReaders(), paths, cancel, counter = std::move(counter)](
                                 QPromise<std::vector<PoolFileRead>> &promise) {
        std::vector<PoolFileRead> reads;
        reads.reserve(std::size_t(paths.size()));
        for (const QString &path : paths) {
            // A future with no result continues as a drop whose document went.
            if (cancel.isCancelled() || promise.isCanceled())
                return;
            reads.push_back(PoolFileRead::readDropped(path, *readers));
            // Calling an empty std::function would throw.
            if (counter)
                counter(qint64(reads.size()), paths.size());
        }
        promise.addResult(std::move(reads));
    });
}

void DocumentPool::importDroppedFilesInBackground(
    const QStringList &paths, std::function<void(const QStringList &)> done)
{
    // `done` is still called, at once and with no ids, and no progress is shown.
    if (paths.isEmpty()) {
        if (done)
            done({});
        return;
    }
    // cleanPath drops a trailing separator, after which fileName would be empty: "/music/Takes/"
    // shows as "Takes". Three paths show as "3 files".
    const QString name = paths.size() == 1 ? QFileInfo(QDir::cleanPath(paths.first())).fileName()
                                           : QString::number(paths.size()) + QStringLiteral(" files");
    auto progress = std::make_shared<FileReadProgress>(name, QStringLiteral("Reading the dropped files\u2026"));
    const CancelFlag cancel;
    progress->setCancel([cancel] { cancel.cancel(); });
    continueWhile(
        readDroppedFilesInBackground(paths, cancel, progress->counter()), this,
        [this, progress, cancel, done = std::move(done)](const std::vector<PoolFileRead> &reads) {
            progress->finish();
            // A cancel may come after the worker has delivered its list, so the flag is asked once
            // more before the pool changes. A cancelled drop never calls `done`.
            if (cancel.isCancelled())
                return;
            const QStringList ids = takeInDroppedFiles(reads);
            if (done)
                done(ids);
        },
        [progress] { progress->finish(); });
}

QStringList DocumentPool::takeInDroppedFiles(const std::vector<PoolFileRead> &reads)
{
    QStringList ids;
    QStringList folderNames;
    QStringList unreadableNames;
    // Each importer reports its refusal as the document's one error message; a drop of several
    // files gathers them, or only the last would reach the screen.
    DocumentNotices &notices = m_document.notices();
    QStringList refusals;
    QStringList dropNotices;
    for (const PoolFileRead &read : reads) {
        // The number of writes is compared, not the text: two files refused with the same words
        // would otherwise count as one refusal.
        const quint64 errorWrites = notices.errorMessageWrites();
        const std::optional<QString> noticeBefore = notices.functionNotice();
        takeInDroppedFile(read, ids, folderNames, unreadableNames);
        if (notices.errorMessageWrites() != errorWrites && notices.errorMessage())
            refusals.append(*notices.errorMessage());
        // So is what a sound's import notes (a file cut short); every other import's notice is the
        // last word of its own file only.
        if (notices.functionNotice() && notices.functionNotice() != noticeBefore
            && read.kind == PoolFileDropKind::Kind::audio)
            dropNotices.append(*notices.functionNotice());
    }
    // A single refusal stays as its importer wrote it. From two on, the joined text replaces the
    // last one.
    if (refusals.size() > 1)
        notices.setErrorMessage(refusals.join(QStringLiteral("\n\n")));
    if (!folderNames.isEmpty())
        dropNotices.append(quotedNames(folderNames) + QStringLiteral(" can't go into the pool: a folder doesn't."));
    if (!unreadableNames.isEmpty())
        dropNotices.append(quotedNames(unreadableNames)
            + QStringLiteral(" can't go into the pool: only files that exist and can be read can."));
    // Setting the notice replaces what the importers left, so it happens only when there is
    // something to say; otherwise the last importer's own notice stands.
    if (!dropNotices.isEmpty())
        notices.setFunctionNotice(dropNotices.join(u' '));
    // A drop that added nothing leaves the selection as it was.
    if (!ids.isEmpty())
        setSelectedTreeNodeIDs(QSet<QString>(ids.cbegin(), ids.cend()));
    return ids;
}

// Adds to exactly one of the lists, or to none when an importer refuses the file.
void DocumentPool::takeInDroppedFile(
    const PoolFileRead &read, QStringList &ids, QStringList &folderNames, QStringList &unreadableNames)
{
    using Kind = PoolFileDropKind::Kind;
    const QString &path = read.path;
    if (!read.kind) {
        // A trailing separator would leave no last component to name.
        folderNames.append(QFileInfo(QDir::cleanPath(path)).fileName());
        return;
    }
    if (!read.readable) {
        unreadableNames.append(path.isEmpty() ? path : QFileInfo(QDir::cleanPath(path)).fileName());
        return;
    }
    switch (*read.kind) {
    case Kind::audio:
        if (const QString id = takeInAudioFile(read); !id.isEmpty())
            ids.append(id);
        break;
    case Kind::video: {
        // The header arrives after this call; a document closed by then asks nothing.
        const QPointer<TesselDocument> document(&m_document);
        // The id is there at once, so the video is among the ids that the drop selects even before
        // its header is known.
        ids.append(importVideoFileInBackground(path, [document](const QString &id) {
            if (document)
                document->pool().promptAfterVideoImport(id);
        }));
        break;
    }
    case Kind::midi:
        if (const std::optional<QString> id = takeInMIDIFile(read))
            ids.append(*id);
        break;
    case Kind::musicXML:
        if (const std::optional<QString> id = takeInMusicXMLFile(read))
            ids.append(*id);
        break;
    case Kind::fftFile:
        if (const std::optional<QString> id = takeInFFTFile(read))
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
