#pragma once

#include "TesselApp/Shell/DocumentSaveWriting.h"

#include <TesselCore/TCDictionary.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <memory>
#include <optional>

/// The recovery copies of edited documents, in a folder of their own. A copy is two files named by
/// its id: "<id>.tessel", the document's bytes as Save writes them, and "<id>.plist", what the offer
/// names (the document's path or name, when the copy was written) and the run that wrote it. Each
/// run that writes copies holds a lock on "<run>.lock" for as long as it lives; a copy whose run's
/// lock nobody holds was left by a run that ended without cleaning up (a crash, a kill) and is
/// offered at a later start. The lock, not a process id, tells: it goes with the process however it
/// ends and cannot be mistaken for a newer process of the same number. Main thread, except a
/// `Writing`'s `run`.
class RecoveryStore
{
public:
    /// One copy of an ended run.
    struct Copy
    {
        QString id;
        /// The copy's document file.
        QString file;
        /// Where the document lived; none while it was untitled.
        std::optional<QString> originalPath;
        /// The name its window showed.
        QString displayName;
        QDateTime written;
    };

    /// Everything one copy's write needs, for a worker: the document file staged and renamed into
    /// place through the Save's writer, then its side file.
    struct Writing
    {
        DocumentSaveWriting document;
        QString sideFile;
        QByteArray side;
        TesselError error;
        bool written = false;

        void run();
    };

    /// "$XDG_STATE_HOME/Tessel/Recovery", the state folder being ~/.local/state when unset or relative.
    static QString defaultFolder(const QProcessEnvironment &environment);

    /// Nothing is made in `folder` before the first copy is written.
    explicit RecoveryStore(QString folder);
    /// Lets go of this run's lock; the lock file goes too when none of the run's copies is left.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore &) = delete;
    RecoveryStore &operator=(const RecoveryStore &) = delete;

    const QString &folder() const { return m_folder; }
    /// This run's id, as the side files name it.
    const QString &runID() const { return m_run; }
    QString copyFile(const QString &id) const;

    /// A write of `root` as the copy `id` of this run, for a worker; none (with `error`) when the
    /// folder or this run's lock cannot be made.
    std::shared_ptr<Writing> prepareWrite(const QString &id, TCDictionary root,
        const std::optional<QString> &originalPath, const QString &displayName, const QDateTime &written,
        TesselError *error = nullptr);
    /// Removes a copy's files; true when none is left.
    bool remove(const QString &id);

    /// The copies of ended runs, newest first. Their runs' locks are held from here until
    /// `releaseEndedRuns`, so that a Tessel started meanwhile does not offer them too.
    QList<Copy> copiesOfEndedRuns();
    /// Makes an offered copy this run's own (no longer offered anywhere), for the document opened
    /// from it; its later writes replace it.
    bool take(const Copy &copy, TesselError *error = nullptr);
    /// Removes an offered copy.
    bool discard(const Copy &copy);
    /// Lets go of the ended runs `copiesOfEndedRuns` held: the copies left are offered again at a
    /// later start, and the lock of a run none of whose copies is left goes.
    void releaseEndedRuns();

private:
    QString sideFile(const QString &id) const;
    QString lockFile(const QString &run) const;
    bool ensureFolder(TesselError *error) const;
    bool ensureOwnLock(TesselError *error);
    /// Locks `run`'s lock file when no live run holds it; the descriptor, or -1.
    int holdIfEnded(const QString &run) const;
    /// Whether a side file still names `run`.
    bool hasCopiesOf(const QString &run) const;
    void letGo(const QString &run, int descriptor);

    QString m_folder;
    QString m_run;
    int m_ownLock = -1;
    QHash<QString, int> m_endedRuns;
};
