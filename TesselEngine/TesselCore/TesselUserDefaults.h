#pragma once

#include "TCValue.h"
#include "TesselError.h"

#include <QtCore/QObject>
#include <QtCore/QReadWriteLock>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QFileSystemWatcher;
class QThreadPool;
class QTimer;
class TesselUserDefaultsNotifier;

/// The application's typed settings store: text keys to property-list values, kept in a binary
/// property list (by default "$XDG_CONFIG_HOME/Tessel/de.dravolt.tessel.plist", or a suite file at
/// any absolute path).
///
/// Value kinds stay apart exactly as the file holds them: true is a boolean, 5 an integer, 5.0 a
/// real. Nothing is registered as a default: a key that was never written is absent, and every
/// reader applies its own fallback. The typed readers below convert only where no information is
/// lost (see `exactBool` and its siblings), so a damaged or foreign value reads as absent.
///
/// Threads: reads and writes may come from any thread. The object itself lives on the main thread,
/// where the coalesced file writes, the folder watcher and the `changed` signal run.
///
/// File writes are coalesced: the first write after a flush schedules one atomic file write about
/// `flushDelayMilliseconds` later, and `flush()` writes at once (it also runs when the application is
/// about to quit and when the store is destroyed). The coalesced write runs on a thread of the store's
/// own: a synced file write can take seconds on a busy disk, and the main thread must not wait for it. Outside writes
/// to the file (another process, usually through an atomic rename) are seen through a watcher on the folder and
/// reloaded; keys written in this process and not yet flushed keep their in-process values across such a reload.
///
/// A damaged file is logged under "de.dravolt.tessel.preferences", the store starts empty, and the
/// file is moved aside as "<name>.damaged" before the store first writes its own.
class TesselUserDefaults : public QObject
{
    Q_OBJECT

public:
    static constexpr int flushDelayMilliseconds = 100;
    /// Files above this size are refused as damaged rather than read.
    static constexpr qint64 maximumFileBytes = 64 * 1024 * 1024;

    /// Opens the store kept at `absolutePath` (a suite). A missing file is an empty store; the file
    /// and its folder are created by the first write.
    explicit TesselUserDefaults(const QString &absolutePath, QObject *parent = nullptr);
    ~TesselUserDefaults() override;

    /// "$XDG_CONFIG_HOME/Tessel/de.dravolt.tessel.plist" (QStandardPaths' generic config location).
    static QString defaultPath();

    /// The process's standard store: the one set with `setStandard`, else the store at
    /// `defaultPath()`, opened on first use and moved to the main thread.
    static TesselUserDefaults &standard();
    static std::shared_ptr<TesselUserDefaults> standardStore();
    /// Makes `store` answer as the standard store from now on; null goes back to the default file
    /// (opened again on the next `standard()`). The store replaced is flushed first. Meant for
    /// start-up (before anything reads settings) and for tests: a reference obtained from
    /// `standard()` earlier must not be used afterwards.
    static void setStandard(std::shared_ptr<TesselUserDefaults> store);
    /// `setStandard` with a new store at an absolute suite path.
    static std::shared_ptr<TesselUserDefaults> redirectStandardToSuite(const QString &absolutePath);

    /// Values given on the command line as "-Key value" pairs: held in memory only, they win over
    /// stored values on every read of every store (also after a redirect) and are never written.
    /// YES/NO/true/false (any case) are Booleans, whole-number text an integer, other number text a
    /// real, anything else text. Answers the arguments that are not part of a pair, in order.
    static QStringList installArgumentOverlay(const QStringList &arguments);
    /// Replaces the overlay (empty: none).
    static void setArgumentOverlay(const TCDictionary &overlay);
    static TCDictionary argumentOverlay();
    /// The value a "-Key value" argument stands for.
    static TCValue argumentValue(const QString &text);

    /// Announces the changes of every store on the main thread, for observers that follow whichever
    /// store is standard at the time of a change.
    static TesselUserDefaultsNotifier &notifier();

    QString path() const { return m_path; }

    // Reading. Every reader may run on any thread.

    /// The value given on the command line, else the stored value, else null.
    TCValue value(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;
    /// A snapshot of every key and value.
    TCDictionary dictionaryRepresentation() const;

    /// The stored value as a boolean, integer or real by `exactBool`, `exactInteger`, `exactReal`;
    /// none when absent or not exactly convertible.
    std::optional<bool> boolValue(const QString &key) const { return exactBool(value(key)); }
    std::optional<qint64> integerValue(const QString &key) const { return exactInteger(value(key)); }
    std::optional<double> realValue(const QString &key) const { return exactReal(value(key)); }
    /// The store's string reading (`stringReading`): text as it is, numbers and booleans as text.
    std::optional<QString> stringValue(const QString &key) const { return stringReading(value(key)); }
    /// Only a stored text; a number does not count.
    std::optional<QString> strictStringValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;

    // Writing. Each write is seen at once by every reader, announced by `changed` and flushed to the
    // file with the next coalesced write.

    /// Stores the value; null removes the key.
    void setValue(const QString &key, const TCValue &value);
    void setBool(const QString &key, bool value) { setValue(key, TCValue(value)); }
    void setInteger(const QString &key, qint64 value) { setValue(key, TCValue(static_cast<long long>(value))); }
    void setReal(const QString &key, double value) { setValue(key, TCValue(value)); }
    void setString(const QString &key, const QString &value) { setValue(key, TCValue(value)); }
    void setData(const QString &key, const QByteArray &value) { setValue(key, TCValue(value)); }
    /// Removes the key; removing an absent key still counts as a write.
    void removeValue(const QString &key);

    /// Writes pending changes to the file now (on the calling thread). Answers false, with the
    /// error, when the file could not be written; the changes then stay pending.
    bool flush(TesselError *error = nullptr);
    /// Whether changes are waiting for a file write.
    bool hasPendingChanges() const;
    /// How many times this store has written its file (for diagnostics and tests).
    quint64 fileWriteCount() const { return m_fileWriteCount.load(); }

    // Exact conversion: one rule for every reader of settings.

    /// A boolean; the integer 0 or 1; the real 0.0 or 1.0. Anything else is none.
    static std::optional<bool> exactBool(const TCValue &value);
    /// An integer within the signed 64-bit range; a boolean as 0 or 1; a real with a whole value
    /// inside the signed 64-bit range. Anything else (3.5, NaN, infinity, text) is none.
    static std::optional<qint64> exactInteger(const TCValue &value);
    /// A real; an integer that a double represents exactly; a boolean as 0.0 or 1.0.
    static std::optional<double> exactReal(const TCValue &value);
    /// Text as it is; an integer as its decimal text, a real as its shortest round-trip text ("5",
    /// "5.5"), a boolean as "1" or "0". Dates, data, arrays and dictionaries are none.
    static std::optional<QString> stringReading(const TCValue &value);

signals:
    /// After every write made in this process (from any thread) and after a reload caused by an
    /// outside write; always delivered queued, on the main thread.
    void changed();

private:
    struct FileSignature
    {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNanoseconds = 0;
        friend bool operator==(const FileSignature &, const FileSignature &) = default;
    };

    static FileSignature signatureOf(const QString &path);
    /// Reads the file; false with the fault when it exists and cannot be used.
    bool readFile(TCDictionary *out, FileSignature *signature, TesselError *error) const;
    void loadInitially();
    void noteWrite(const QString &key);
    void announceChange();
    void scheduleFlush();
    /// `flush` for callers that have nobody to report to.
    void flushLogging();
    /// The coalesced write, handed to the writer thread.
    void flushInBackground();
    void watchFolder();
    void folderChanged();
    void reloadIfChangedOutside();
    /// With m_flushMutex held: reads the file when it is not the one last written or read, keeping
    /// the in-process values of unflushed keys. Answers whether the values were replaced.
    bool absorbOutsideChange();

    const QString m_path;

    mutable QReadWriteLock m_lock;
    TCDictionary m_values; // guarded by m_lock
    QSet<QString> m_unflushedKeys; // guarded by m_lock
    bool m_moveAsideBeforeWrite = false; // guarded by m_lock
    std::mutex m_flushMutex; // one file write at a time
    FileSignature m_knownSignature; // guarded by m_flushMutex: the file as last written or read
    std::atomic<bool> m_flushScheduled{false};
    std::atomic<quint64> m_fileWriteCount{0};

    /// One thread at most; it ends a while after its last write.
    std::unique_ptr<QThreadPool> m_writer;
    QTimer *m_flushTimer = nullptr;
    QTimer *m_reloadTimer = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
};

/// Emits `storeChanged` right after the `changed` signal of any store.
class TesselUserDefaultsNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void storeChanged(TesselUserDefaults *store);
};
