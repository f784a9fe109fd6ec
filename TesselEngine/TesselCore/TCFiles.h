#pragma once

// Safe file writing and bounded reading. Every failure comes back as false plus a TesselError in
// the domain TCFileErrorDomain(), whose code is the errno value and whose message names the file.

#include "TesselError.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <functional>
#include <vector>

/// "de.dravolt.tessel.core".
QString TCFileErrorDomain();

/// Replaces the file at `path` with `bytes` so that a reader (or a crash) sees either the old
/// file or the whole new one: the bytes go to a temporary name in the same folder, are synced,
/// renamed over `path`, and the folder is synced. When anything fails before the rename the old
/// file stays as it was and the temporary file is removed. An existing file keeps its permission
/// bits; a symbolic link is followed, so the file it points at is replaced and the link stays. What is
/// there and is no regular file (a folder, a pipe, a socket, a device) is refused and left alone.
/// Temporary files of `path` left by a writer that died (a crash, a kill) are removed first.
bool TCWriteFileAtomically(const QString &path, const QByteArray &bytes, TesselError *error = nullptr);

/// The steps of TCWriteFileAtomically at which a test may inject a failure.
enum class TCFileStep { CreateTemporary, Write, Sync, Close, Rename, SyncFolder };

/// One atomic replacement in two steps, for a save that replaces several files together: `stage`
/// writes and syncs the new contents under a temporary name in the destination's folder (as
/// TCWriteFileAtomically does), `commit` renames them over the file and syncs the folder. What
/// was staged and never committed is removed by `discard` or when the object goes.
class TCStagedFile
{
public:
    TCStagedFile() = default;
    ~TCStagedFile();
    TCStagedFile(const TCStagedFile &) = delete;
    TCStagedFile &operator=(const TCStagedFile &) = delete;

    /// `temporaryName`, when given, names the temporary file (asked again while a name is taken)
    /// instead of ".NAME.tmp-…", whose abandoned siblings are removed first.
    bool stage(const QString &path, const std::vector<QByteArrayView> &pieces, TesselError *error = nullptr,
        const std::function<QByteArray()> &temporaryName = {});
    bool commit(TesselError *error = nullptr);
    void discard();
    bool isStaged() const { return m_keeper >= 0; }
    /// The step the last stage or commit reached: after a failure, the one that failed.
    TCFileStep step() const { return m_step; }

private:
    QString m_path;
    QByteArray m_destination;
    QByteArray m_folder;
    QByteArray m_temporary;
    int m_keeper = -1; ///< holds the temporary file's lock until it is renamed or removed
    TCFileStep m_step = TCFileStep::CreateTemporary;
};

/// Creates a new file for writing under a name from `nextName` (asked again while the name is
/// taken) and locks it for as long as a descriptor of it stays open, which tells a live writer's
/// temporary file from one whose writer died. Answers the descriptor, or -1 with errno set; the
/// name used goes to `name`. A writer keeps a descriptor open until its file is renamed into place.
int TCCreateLockedTemporary(const std::function<QByteArray()> &nextName, QByteArray *name);

/// Removes the files of `folder` whose names `isTemporary` accepts and whose writer is gone (no
/// open descriptor holds their lock); answers how many. Anything else in the folder is left alone.
int TCRemoveAbandonedTemporaries(const QString &folder, const std::function<bool(const QByteArray &name)> &isTemporary);
/// Removes the temporary files (".NAME.tmp-…") that atomic writes of `path` left when their writer
/// died; answers how many.
int TCRemoveAbandonedTemporariesOf(const QString &path);

/// Reads a whole file of at most `maxBytes` bytes into `out`. Refuses, naming the file: what is not
/// a regular file (a folder, a fifo, a device, a link to a folder), a file whose size is over the
/// bound (without reading it), and a file that grows past the bound while it is read.
bool TCReadRegularFile(const QString &path, qint64 maxBytes, QByteArray *out, TesselError *error = nullptr);

/// The message for a media file that cannot be reached, shared by the media readers: "file not
/// reachable (is the volume it's on connected?) — <reason>", or an empty text when `stat` finds
/// the file.
QString TCUnreachableFileMessage(const QString &path);

/// For tests and test drivers only: `observer` is told of each step of every atomic write (this
/// library's and the cache folder's) with the file being replaced, just before the step runs; it
/// may block, so that a test can act in the middle of a save. An empty function removes it.
void TCSetFileStepObserver(std::function<void(TCFileStep step, const QString &path)> observer);
/// Tells the observer, if one is set; writers of their own call it at their steps.
void TCObserveFileStep(TCFileStep step, const QString &path);

/// For tests only: `injection` is asked before each step and answers an errno value to fail that
/// step with, or 0 to let it run. An empty function removes the injection. Not thread-safe.
void TCSetFileFailureInjection(std::function<int(TCFileStep step)> injection);
