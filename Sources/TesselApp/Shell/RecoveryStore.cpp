/*
 * Keeps recovery copies in one folder: a document file and a side file for each copy, and a lock
 * file for each run. A live run holds an flock on its lock file, so a lock that can be taken means
 * that the run has ended. prepareWrite gathers what a write needs and Writing::run carries it out
 * later, while copiesOfEndedRuns locks the ended runs and lists what they left. Those locks stay
 * in m_endedRuns until releaseEndedRuns, which keeps two running instances from offering the same
 * copies.
 */
#include "TesselApp/Shell/RecoveryStore.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TCIdentifier.h>
#include <TesselCore/TCPropertyList.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 largestSideFile = 64 * 1024;

// A copy with id X is X.tessel plus X.plist; lock files are named by the run's id instead, so
// several copies can share one.
const QString copySuffix = QStringLiteral(".tessel");
const QString sideSuffix = QStringLiteral(".plist");
const QString lockSuffix = QStringLiteral(".lock");

// The inode number alone is unique only within one device, so both are compared.
bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Opens and locks `path` without waiting, creating it when missing; -1 when a live holder has it.
/// A lock taken on a file that was removed meanwhile is no lock on the name: it is tried again.
int lockWithoutWaiting(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 10; ++attempt) {
        // O_CLOEXEC matters for the lock: an flock lasts as long as any descriptor of the same
        // open file, so a program started from here would otherwise keep it held. O_NOFOLLOW makes
        // a symbolic link in the lock's place fail to open.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0)
            return -1;
        int locked = -1;
        // Only an interrupted call is repeated; a lock held elsewhere fails at once because of
        // LOCK_NB.
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
        if (locked != 0) {
            ::close(fd);
            return -1;
        }
        struct stat opened
        { };
        struct stat named
        { };
        // Compares the opened file with the one the name leads to now. If inode 7 was opened, then
        // removed, and the name now belongs to inode 9, the lock on 7 guards nothing, so it is
        // closed and the loop opens the name again.
        if (::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0 && sameFile(opened, named))
            return fd;
        ::close(fd);
    }
    return -1;
}

struct SideValues
{
    QString run;
    std::optional<QString> originalPath;
    QString displayName;
    QDateTime written;
};

QByteArray encodeSide(const SideValues &values, TesselError *error)
{
    TCDictionary side;
    side.insert(TCKey(QStringLiteral("run")), TCValue(values.run));
    // The key is left out for an untitled document, and readSide turns its absence back into an
    // empty optional.
    if (values.originalPath)
        side.insert(TCKey(QStringLiteral("path")), TCValue(*values.originalPath));
    side.insert(TCKey(QStringLiteral("name")), TCValue(values.displayName));
    side.insert(TCKey(QStringLiteral("written")), TCValue(values.written));
    return TCPropertyList::writeXML(TCValue(std::move(side)), error);
}

// Gives nothing for a file that is too large, is not a dictionary, or lacks a valid run, name or
// date; callers skip such an entry.
std::optional<SideValues> readSide(const QString &path)
{
    QByteArray bytes;
    if (!TCReadRegularFile(path, largestSideFile, &bytes))
        return std::nullopt;
    const TCValue value = TCPropertyList::read(bytes);
    if (!value.isDictionary())
        return std::nullopt;
    const TCDictionary &side = value.dictionary();
    const TCValue run = side.value(QStringLiteral("run"));
    const TCValue name = side.value(QStringLiteral("name"));
    const TCValue written = side.value(QStringLiteral("written"));
    const TCValue storedPath = side.value(QStringLiteral("path"));
    // The run's id names a file of the folder: only an id of the canonical form is taken.
    if (!run.isText() || !TCIsIdentifier(run.text()) || !name.isText() || !written.isDate())
        return std::nullopt;
    SideValues values;
    values.run = run.text();
    values.displayName = name.text();
    values.written = written.dateTime();
    // A missing or relative path does not reject the side file; the copy is then offered as an
    // untitled document.
    if (storedPath.isText() && QFileInfo(storedPath.text()).isAbsolute())
        values.originalPath = storedPath.text();
    return values;
}

} // namespace

void RecoveryStore::Writing::run()
{
    document.run();
    // Nothing has been committed at this point, so a failed staging leaves the copy and side file
    // already in place untouched.
    if (!document.staged) {
        error = document.error;
        return;
    }
    // The copy first: a side file never names a copy older than the time it gives.
    written = document.document.commit(&error) && TCWriteFileAtomically(sideFile, side, &error);
}

QString RecoveryStore::defaultFolder(const QProcessEnvironment &environment)
{
    QString state = environment.value(QStringLiteral("XDG_STATE_HOME"));
    // A relative value is ignored like a missing one: "/data/state" gives
    // "/data/state/Tessel/Recovery", while "state" falls back to the folder under the home
    // directory.
    if (state.isEmpty() || !QFileInfo(state).isAbsolute())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/Tessel/Recovery"));
}

// Touches no disk: the folder and the lock are made by ensureOwnLock, at the first write or take.
RecoveryStore::RecoveryStore(QString folder)
    : m_folder(QDir::cleanPath(std::move(folder)))
    , m_run(TCMakeIdentifier())
{ }

RecoveryStore::~RecoveryStore()
{
    releaseEndedRuns();
    if (m_ownLock >= 0)
        letGo(m_run, m_ownLock);
}

QString RecoveryStore::copyFile(const QString &id) const
{
    return m_folder + u'/' + id + copySuffix;
}

QString RecoveryStore::sideFile(const QString &id) const
{
    return m_folder + u'/' + id + sideSuffix;
}

QString RecoveryStore::lockFile(const QString &run) const
{
    return m_folder + u'/' + run + lockSuffix;
}

bool RecoveryStore::ensureFolder(TesselError *error) const
{
    if (!QDir().mkpath(m_folder)) {
        TesselError::set(error, TCFileErrorDomain(), EACCES,
            QStringLiteral("The recovery folder \u201C") + m_folder + QStringLiteral("\u201D could not be made."));
        return false;
    }
    // The copies hold whole documents: they are the user's alone.
    (void)::chmod(QFile::encodeName(m_folder).constData(), 0700);
    return true;
}

// Takes the run's lock once and keeps the descriptor for the life of the store. It must be held
// before any side file names this run, or another instance could take the run for an ended one.
bool RecoveryStore::ensureOwnLock(TesselError *error)
{
    if (m_ownLock >= 0)
        return true;
    if (!ensureFolder(error))
        return false;
    m_ownLock = lockWithoutWaiting(lockFile(m_run));
    if (m_ownLock < 0) {
        TesselError::set(error, TCFileErrorDomain(), errno,
            QStringLiteral("The recovery folder \u201C") + m_folder + QStringLiteral("\u201D could not be locked."));
        return false;
    }
    return true;
}

// Does no document writing itself; the returned object holds the paths, contents and side data, so
// its run() needs nothing from the store. Null means that the lock or the side data failed.
std::shared_ptr<RecoveryStore::Writing> RecoveryStore::prepareWrite(const QString &id, TCDictionary root,
    const std::optional<QString> &originalPath, const QString &displayName, const QDateTime &written,
    TesselError *error)
{
    if (!ensureOwnLock(error))
        return nullptr;
    auto writing = std::make_shared<Writing>();
    writing->document.file = copyFile(id);
    writing->document.root = std::move(root);
    writing->sideFile = sideFile(id);
    writing->side = encodeSide(SideValues{m_run, originalPath, displayName, written}, error);
    if (writing->side.isEmpty())
        return nullptr;
    return writing;
}

bool RecoveryStore::remove(const QString &id)
{
    // The side file first: a listing never finds one that names a copy already gone.
    QFile::remove(sideFile(id));
    QFile::remove(copyFile(id));
    // What a writer killed mid-copy left beside them.
    TCRemoveAbandonedTemporariesOf(sideFile(id));
    TCRemoveAbandonedTemporariesOf(copyFile(id));
    // Judged by what is left and not by the removals, so an id that never had files also counts as
    // removed.
    return !QFileInfo::exists(sideFile(id)) && !QFileInfo::exists(copyFile(id));
}

// A result of 0 or more is a held descriptor that the caller owns and must hand to letGo, either
// directly or through m_endedRuns.
int RecoveryStore::holdIfEnded(const QString &run) const
{
    return lockWithoutWaiting(lockFile(run));
}

// Reads the side files anew each time, because take and discard change which run they name or
// whether they exist.
bool RecoveryStore::hasCopiesOf(const QString &run) const
{
    const QStringList sides = QDir(m_folder).entryList({u'*' + sideSuffix}, QDir::Files | QDir::Hidden);
    return std::any_of(sides.begin(), sides.end(), [&](const QString &name) {
        const std::optional<SideValues> values = readSide(m_folder + u'/' + name);
        return values && values->run == run;
    });
}

void RecoveryStore::letGo(const QString &run, int descriptor)
{
    // Removed while still locked, so that no one takes a lock on a name about to go.
    if (!hasCopiesOf(run))
        QFile::remove(lockFile(run));
    ::close(descriptor);
}

// The first pass collects copies and locks their runs; the second clears lock files that belong to
// no copy. Runs still alive are left out of both, as their locks cannot be taken.
QList<RecoveryStore::Copy> RecoveryStore::copiesOfEndedRuns()
{
    QList<Copy> copies;
    const QDir dir(m_folder);
    const QStringList sides = dir.entryList({u'*' + sideSuffix}, QDir::Files | QDir::Hidden);
    for (const QString &name : sides) {
        const QString id = name.chopped(sideSuffix.size());
        const std::optional<SideValues> values = readSide(m_folder + u'/' + name);
        if (!values || values->run == m_run)
            continue;
        // A run with several copies is locked only once. A second open of the same lock file would
        // conflict with the first even within this process, and the run's later copies would be
        // skipped as if it were alive.
        if (!m_endedRuns.contains(values->run)) {
            const int held = holdIfEnded(values->run);
            if (held < 0)
                continue;
            m_endedRuns.insert(values->run, held);
        }
        const QString file = copyFile(id);
        // A side file without its copy is passed over, but its run stays locked until the release.
        if (!QFileInfo(file).isFile())
            continue;
        copies.append(Copy{id, file, values->originalPath, values->displayName, values->written});
    }
    // Locks of ended runs that left no copy (killed between their lock and their first copy).
    const QStringList locks = dir.entryList({u'*' + lockSuffix}, QDir::Files | QDir::Hidden);
    for (const QString &name : locks) {
        const QString run = name.chopped(lockSuffix.size());
        // The id check leaves alone lock files whose names this store could not have made.
        if (run == m_run || m_endedRuns.contains(run) || !TCIsIdentifier(run))
            continue;
        const int held = holdIfEnded(run);
        if (held >= 0)
            letGo(run, held);
    }
    std::sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) { return a.written > b.written; });
    return copies;
}

// Moves a copy to this run by rewriting its side file with the new run id; the document file stays
// where it is. From then on, listings in this store skip it as its own, and other instances are
// held off by this run's lock.
bool RecoveryStore::take(const Copy &copy, TesselError *error)
{
    if (!ensureOwnLock(error))
        return false;
    TesselError encodeError;
    const QByteArray side
        = encodeSide(SideValues{m_run, copy.originalPath, copy.displayName, copy.written}, &encodeError);
    if (side.isEmpty()) {
        if (error != nullptr)
            *error = encodeError;
        return false;
    }
    return TCWriteFileAtomically(sideFile(copy.id), side, error);
}

bool RecoveryStore::discard(const Copy &copy)
{
    return remove(copy.id);
}

void RecoveryStore::releaseEndedRuns()
{
    // letGo removes the lock file of a run whose copies were all taken or discarded, and keeps it
    // where some were left for later. The map is cleared afterwards because its descriptors are
    // now closed, which also makes a second call harmless.
    for (auto it = m_endedRuns.cbegin(); it != m_endedRuns.cend(); ++it)
        letGo(it.key(), it.value());
    m_endedRuns.clear();
}
