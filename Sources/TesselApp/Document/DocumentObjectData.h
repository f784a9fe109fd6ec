#pragma once

#include "TesselApp/Document/TesselObjectDataCache.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCArray.h>
#include <TesselCore/TCByteBlock.h>
#include <TesselCore/TCFiles.h>

#include <QtCore/QHash>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TesselDocument;
class Envelope;
class FFT;

/// Unused files found in the document's cache folder, largest first.
struct StaleCacheReport
{
    QUuid id;
    QString directory;
    QList<TesselObjectDataCache::StaleFile> files;

    QStringList fileURLs() const;
    friend bool operator==(const StaleCacheReport &a, const StaleCacheReport &b) { return a.id == b.id; }
};
Q_DECLARE_METATYPE(StaleCacheReport)

/// The cache files of one save, written and synced under temporary names, with the records of
/// what they hold: `commit` puts them in place just before the document file, so that a save that
/// fails before then replaces none of them. Dropped uncommitted, it removes its temporary files.
struct StagedCacheData
{
    std::vector<std::unique_ptr<TCStagedFile>> files;
    std::vector<std::function<void()>> records;
    /// The cache folder when this save made it: a save that fails takes it away again.
    std::optional<QString> madeFolder;
    bool commit(TesselError *error);
    /// Removes what was staged, and the folder when this save made it and left it empty.
    void discard();
};

/// The object data kept beside the document file: writing what changed since it was last
/// written, bringing it back after opening, and the files of that folder nobody owns. Main thread.
class DocumentObjectData : public QObject
{
    Q_OBJECT

public:
    struct WrittenData
    {
        QString folder;
        /// Held, so that no other buffer can take these addresses while the record stands.
        std::vector<TCByteBlock> buffers;
    };
    struct WrittenCurve
    {
        QString folder;
        TCArray curve;
    };

    enum class HydrationKind { envelope, fft, pitchContour };

    explicit DocumentObjectData(TesselDocument &document);
    ~DocumentObjectData() override;

    /// Writes the data of every object that changed since it was last written into `folder`.
    /// An object counts as written only once its file is; a failure sets the document's
    /// `errorMessage` and `failure` to the first file that failed and why. True when nothing failed.
    /// With `staged` the files wait there for the save to commit them.
    bool writeCachedDataForAllObjects(
        const QString &folder, QString *failure = nullptr, StagedCacheData *staged = nullptr);
    bool pitchCurveNeedsWriting(const QString &objectID, const TCArray &curve, const QString &folder) const;
    bool cacheNeedsWriting(
        const QString &objectID, const std::vector<TCByteBlock> &blocks, const QString &folder) const;
    /// The buffers whose identity decides whether an envelope or FFT needs writing (an unedited
    /// spectrum is stored by its magnitudes alone); empty for other objects and for empty data.
    static std::vector<TCByteBlock> cachedBlocks(const TesselObject &object);
    /// After a cache file was written outside a save (re-analysis): records it when the object
    /// still holds exactly `buffers`, else forgets a record of that folder, whose file now holds
    /// other data, so that the next save writes the object again.
    void noteWrittenOutsideSave(
        const TesselObject &object, const QString &folder, const std::vector<TCByteBlock> &buffers, bool written);
    /// Cache writes started outside a save that have not reported back yet.
    int cacheWritesInFlight = 0;

    /// Fills the objects that came without their data from the cache folder of `documentURL`,
    /// re-analysing envelopes and unedited spectra that have no usable file; `completion` runs on
    /// the main thread once done. Files are read and decoded on pool threads; the tree is walked
    /// and the objects filled on the main thread.
    void hydrateCachedDataIfNeeded(const std::optional<QString> &documentURL, std::function<void()> completion = {});
    /// On a pool thread removes what writes that died left in the folder (and, given the document's
    /// path, beside the document), then lists the folder and publishes a report when it found anything.
    void scanForStaleCacheFiles(const QString &folder, QStringList liveObjectIDs,
        std::function<void()> completion = {}, const std::optional<QString> &documentPath = std::nullopt);
    /// The acceptance of the stale-cache report: its files go to the Trash.
    void trashStaleCacheFiles();

    /// The audio file object of that name, as the pool's lookup finds it.
    TesselObjectPtr audioFileNamed(const QString &name) const;
    /// Clears the document's function notice after `after`, if it still holds `text` then.
    void dismissNotice(const QString &text, std::chrono::milliseconds after);

    bool hasLoadedObjectData = false;
    QHash<QString, WrittenData> writtenCacheData;
    QHash<QString, WrittenCurve> writtenPitchCurves;
    /// Every folder written into, in order.
    QStringList writtenFolders;

signals:
    void hasLoadedObjectDataChanged();

private:
    struct HydrationRun;
    void writeObject(const TesselObject &object, const QString &folder, QStringList &failed, QString &firstFailure);
    void startJobs(const std::shared_ptr<HydrationRun> &run);
    void runJob(const std::shared_ptr<HydrationRun> &run);
    void reanalyse(const std::shared_ptr<HydrationRun> &run);
    void nextJob(const std::shared_ptr<HydrationRun> &run);
    void finishRun(const std::shared_ptr<HydrationRun> &run);

    TesselDocument &m_document;
    QList<QUuid> m_openProgressEntries;
    StagedCacheData *m_staging = nullptr; ///< while a save's writes are staged
};
