/*
 * Keeps the bulk data of envelopes, spectra and pitch contours in cache files beside the model. A
 * save walks the object tree, skips data recorded as written to the same folder and writes the
 * rest, at once or staged for a later commit. Loading lists the objects without data, scans the
 * folder for stale files, then handles one job after another: a pool thread decodes the file, this
 * object's thread stores the result, and a missing spectrum or envelope may be analysed again.
 * Both halves share the records of written data, which must match what the files hold.
 */
#include "TesselApp/Document/DocumentObjectData.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/AnalysisRegeneration.h"
#include "TesselApp/Functions/TesselBatchItemFunctionContext.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>
#include <typeinfo>

Q_LOGGING_CATEGORY(ObjectDataLog, "de.dravolt.tessel.objectData")

using namespace TesselObjectDataCache;

namespace {

/// Cache files are mapped whole; the bound only keeps a damaged size from asking for the impossible.
constexpr qint64 maximumCacheFileBytes = qint64(1) << 40;

// Names are untyped values, so a missing or non-text name falls back to the given text.
QString textOrDefault(const TCValue &value, const QString &fallback)
{
    return value.isText() ? value.text() : fallback;
}

/// What a pool thread made of one cache file.
struct DecodedFile
{
    // True when the file could be mapped and fits its object. This alone decides whether the data
    // is used.
    bool readable = false;
    // Only the member belonging to the job's kind is filled: samples for an envelope, the spectrum
    // for an FFT, the curve for a pitch contour.
    TCByteBlock samples;
    std::optional<FFTCacheData> spectrum;
    std::vector<double> curve;
    /// Why a file that was read does not fit its object; it is then not used.
    std::optional<QString> misfit;
};

// Runs on a pool thread and so works from the path, the kind and the expected bin count alone,
// never from the object itself.
DecodedFile decodeFile(const QString &path, DocumentObjectData::HydrationKind kind, std::uint64_t binCount)
{
    DecodedFile decoded;
    const TCByteBlock bytes = TCMapRegularFile(path, maximumCacheFileBytes);
    // A file that cannot be mapped returns without a misfit: it counts as missing and is not
    // reported as damaged.
    if (bytes.isNull())
        return decoded;
    decoded.readable = true;
    switch (kind) {
    case DocumentObjectData::HydrationKind::envelope:
        decoded.samples = unpackEnvelope(bytes);
        decoded.misfit = envelopeMisfit(decoded.samples);
        break;
    case DocumentObjectData::HydrationKind::fft:
        decoded.spectrum = unpackFFTCacheData(bytes);
        // A file that does not unpack has no spectrum to check, so it gets a reason of its own. A
        // spectrum without a misfit is therefore always set, which the code storing it relies on.
        decoded.misfit = decoded.spectrum ? spectrumMisfit(*decoded.spectrum, binCount)
                                          : std::optional<QString>(QStringLiteral("it is no spectrum file"));
        break;
    case DocumentObjectData::HydrationKind::pitchContour:
        decoded.curve = unpackDoubles(bytes);
        // A value takes 8 bytes: 24 bytes hold three, while 20 leave a remainder of 4 and the file
        // is refused.
        if (bytes.size() % 8 != 0)
            decoded.misfit = QStringLiteral("%1 bytes are no whole number of values").arg(bytes.size());
        else if (std::any_of(decoded.curve.begin(), decoded.curve.end(), [](double v) { return !std::isfinite(v); }))
            decoded.misfit = QStringLiteral("it holds a value that is not a finite number");
        break;
    }
    // Clearing the flag keeps the decoded data out of the object while the reason survives for the
    // notice.
    if (decoded.misfit)
        decoded.readable = false;
    return decoded;
}

QString extensionFor(DocumentObjectData::HydrationKind kind)
{
    switch (kind) {
    case DocumentObjectData::HydrationKind::envelope:
        return QStringLiteral("tenv");
    case DocumentObjectData::HydrationKind::fft:
        return QStringLiteral("tfft");
    case DocumentObjectData::HydrationKind::pitchContour:
        break;
    }
    return QStringLiteral("tpitch");
}

} // namespace

QStringList StaleCacheReport::fileURLs() const
{
    QStringList urls;
    QString base = directory;
    if (!base.endsWith(u'/'))
        base += u'/';
    for (const TesselObjectDataCache::StaleFile &file : files)
        urls.append(base + file.name);
    return urls;
}

// The state of one load, shared by the callbacks that carry it from step to step and freed with
// the last of them.
struct DocumentObjectData::HydrationRun
{
    std::optional<QString> documentURL;
    std::optional<QString> folder;
    // Objects found without data, in tree order. The list is complete before the first job starts
    // and does not change afterwards.
    std::vector<std::pair<HydrationKind, TesselObjectPtr>> jobs;
    // Filled only when there is a cache folder, and handed over to the stale file scan.
    QStringList liveIDs;
    QUuid progressID;
    // Names of edited FFTs whose spectrum could not be loaded; they are left empty.
    QStringList missingNames;
    /// "“name” (why)" of each file that did not fit its object.
    QStringList misfits;
    // The job being worked on; `nextJob()` alone moves it.
    std::size_t index = 0;
    std::function<void()> completion;
};

DocumentObjectData::DocumentObjectData(TesselDocument &document)
    : m_document(document)
{ }

DocumentObjectData::~DocumentObjectData()
{
    // A document closed while its data is still coming back takes its progress entry with it;
    // the run's remaining steps never arrive.
    for (const QUuid &id : std::as_const(m_openProgressEntries))
        DocumentLoadProgress::shared().finish(id);
}

// MARK: Writing

bool DocumentObjectData::pitchCurveNeedsWriting(
    const QString &objectID, const TCArray &curve, const QString &folder) const
{
    // Storage is compared, not values: a curve with equal numbers in new storage is written again,
    // and one still sharing the recorded storage is skipped without reading it.
    const auto it = writtenPitchCurves.constFind(objectID);
    return it == writtenPitchCurves.constEnd() || it->folder != folder || !it->curve.sharesStorageWith(curve);
}

bool DocumentObjectData::cacheNeedsWriting(
    const QString &objectID, const std::vector<TCByteBlock> &blocks, const QString &folder) const
{
    const auto it = writtenCacheData.constFind(objectID);
    // A record for another folder does not count, so saving into a new folder writes everything
    // there.
    if (it == writtenCacheData.constEnd() || it->folder != folder || it->buffers.size() != blocks.size())
        return true;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Address and size stand for the content, which spares comparing large blocks byte by
        // byte. It relies on changed data arriving in a new block.
        if (it->buffers[i].data() != blocks[i].data() || it->buffers[i].size() != blocks[i].size())
            return true;
    }
    return false;
}

// Lists the blocks that identify an object's cached data. The order matters, as the records are
// compared position by position.
std::vector<TCByteBlock> DocumentObjectData::cachedBlocks(const TesselObject &object)
{
    if (const auto *fft = dynamic_cast<const FFT *>(&object)) {
        if (fft->magnitudeData().isEmpty())
            return {};
        std::vector<TCByteBlock> blocks{fft->magnitudeData()};
        // Phases and channels belong to the file only for an edited FFT. `writeObject()` applies
        // the same condition, and the two must stay alike or the record would not describe the
        // file.
        if (fft->isEdited()) {
            if (!fft->phaseData().isNull())
                blocks.push_back(fft->phaseData());
            blocks.insert(blocks.end(), fft->channelMagnitudeData().begin(), fft->channelMagnitudeData().end());
            blocks.insert(blocks.end(), fft->channelPhaseData().begin(), fft->channelPhaseData().end());
        }
        return blocks;
    }
    // A pitch contour yields nothing here, since its curve is tracked in `writtenPitchCurves`.
    if (dynamic_cast<const PitchContour *>(&object) == nullptr) {
        if (const auto *envelope = dynamic_cast<const Envelope *>(&object);
            envelope && !envelope->sampleData().isEmpty())
            return {envelope->sampleData()};
    }
    return {};
}

void DocumentObjectData::noteWrittenOutsideSave(
    const TesselObject &object, const QString &folder, const std::vector<TCByteBlock> &buffers, bool written)
{
    if (!written)
        return;
    const QString id = object.uuid();
    const std::vector<TCByteBlock> current = cachedBlocks(object);
    // The object may have received other data since these buffers were written, so they are
    // compared with what it holds now.
    const bool same = current.size() == buffers.size()
        && std::equal(current.begin(), current.end(), buffers.begin(),
            [](const TCByteBlock &a, const TCByteBlock &b) { return a.data() == b.data() && a.size() == b.size(); });
    if (same) {
        writtenCacheData.insert(id, WrittenData{folder, buffers});
        return;
    }
    // The file now holds something other than the object does, so a record for this folder would
    // mislead the next save into skipping it. A record for a different folder is left alone.
    if (const auto it = writtenCacheData.find(id); it != writtenCacheData.end() && it->folder == folder)
        writtenCacheData.erase(it);
}

bool StagedCacheData::commit(TesselError *error)
{
    // The first failure returns before any record is made, so no object is taken as written and a
    // later save tries them again.
    for (const std::unique_ptr<TCStagedFile> &file : files)
        if (!file->commit(error))
            return false;
    // Run once all files are in place; each one notes what its file now holds.
    for (const std::function<void()> &record : records)
        record();
    files.clear();
    records.clear();
    return true;
}

void StagedCacheData::discard()
{
    files.clear();
    records.clear();
    // `rmdir` removes only an empty folder, so one that has files in it stays.
    if (madeFolder)
        QDir().rmdir(*madeFolder);
    madeFolder.reset();
}

bool DocumentObjectData::writeCachedDataForAllObjects(const QString &folder, QString *failure, StagedCacheData *staged)
{
    writtenFolders.append(folder);
    // Noted before anything is written, and only if the folder does not exist yet, so that
    // `discard()` never touches a folder that was there before.
    if (staged != nullptr && !staged->madeFolder && !QFileInfo(folder).isDir())
        staged->madeFolder = folder;
    // What a save that was killed or crashed left behind goes before new files are written.
    removeAbandonedWrites(folder);
    QStringList failed;
    QString firstFailure;
    // `writeObject()` reads this member to choose between staging and writing in place; it is set
    // only for the duration of the walk.
    m_staging = staged;
    for (const TesselObjectPtr &object : m_document.model().objects())
        writeObject(*object, folder, failed, firstFailure);
    m_staging = nullptr;
    if (failed.isEmpty())
        return true;
    // The caller gets the first failure with its cause, while the notice below sums up all of
    // them.
    if (failure != nullptr)
        *failure = firstFailure;
    const QString what = failed.size() == 1
        ? QStringLiteral("the data of \"") + failed.first() + u'"'
        : QStringLiteral("the data of ") + QString::number(failed.size()) + QStringLiteral(" objects");
    // The promise of another attempt holds because a failed write leaves no record, so the data
    // still counts as unwritten.
    m_document.notices().setErrorMessage(QStringLiteral("Couldn't write ") + what
        + QStringLiteral(" into the cache folder \"") + folder
        + QStringLiteral("\". It will be written again at the next save."));
    return false;
}

void DocumentObjectData::writeObject(
    const TesselObject &object, const QString &folder, QStringList &failed, QString &firstFailure)
{
    // A staged save fails as a whole at its first failure, so nothing more is written for it:
    // a write into a vanished folder would otherwise make the folder anew.
    if (m_staging != nullptr && !failed.isEmpty())
        return;
    // A plain object holds no data of its own: the events of a large piece, tens of thousands,
    // are passed without a look at their values, which held the save's turn.
    if (typeid(object) == typeid(TesselObject)) {
        for (const TesselObjectPtr &child : object.subObjects())
            writeObject(*child, folder, failed, firstFailure);
        return;
    }
    // Each file is written in place, or staged for the save to commit; what it holds is recorded
    // once it is in place.
    const auto stagedFile = [this]() -> TCStagedFile * {
        if (m_staging == nullptr)
            return nullptr;
        // Each call adds one staged file, and the matching `finish()` takes that same file off
        // again on failure. The two must therefore stay paired, with no other file staged in
        // between.
        m_staging->files.push_back(std::make_unique<TCStagedFile>());
        return m_staging->files.back().get();
    };
    const auto finish = [this, &failed](bool written, const QString &label, std::function<void()> record) {
        if (!written) {
            if (m_staging != nullptr)
                m_staging->files.pop_back();
            failed.append(label);
        } else if (m_staging != nullptr) {
            // For a staged save the record waits for `commit()`; made now, it would claim a file
            // that may still be discarded.
            m_staging->records.push_back(std::move(record));
        } else {
            record();
        }
    };
    const QString id = object.uuid();
    const QString label = textOrDefault(object.valueForKey(u"name"), id);
    // The id becomes the file name, so an object with an unusable id is not written; its children
    // are still visited below.
    if (isUsableObjectID(id)) {
        QString errorText;
        if (const auto *contour = dynamic_cast<const PitchContour *>(&object)) {
            const TCValue curveValue = contour->pitchContour();
            // An empty curve writes nothing.
            if (curveValue.isArray() && !curveValue.array().isEmpty()) {
                const TCArray curve = curveValue.array();
                if (pitchCurveNeedsWriting(id, curve, folder)) {
                    std::vector<double> values;
                    values.reserve(static_cast<std::size_t>(curve.size()));
                    for (const TCValue &value : curve)
                        values.push_back(value.realValue());
                    const bool written = writeFileAtomically(
                        folder, id + QStringLiteral(".tpitch"), packDoubles(values), &errorText, stagedFile());
                    // Everything is captured by value, because in a staged save this runs long
                    // after the locals are gone.
                    finish(written, label, [this, id, folder, curve] {
                        writtenPitchCurves.insert(id, WrittenCurve{folder, curve});
                    });
                }
            }
        } else if (const auto *envelope = dynamic_cast<const Envelope *>(&object)) {
            const TCByteBlock &samples = envelope->sampleData();
            if (!samples.isEmpty() && cacheNeedsWriting(id, {samples}, folder)) {
                const bool written = writeFileAtomically(
                    folder, id + QStringLiteral(".tenv"), envelopeFileBytes(samples), &errorText, stagedFile());
                finish(written, label, [this, id, folder, samples] {
                    writtenCacheData.insert(id, WrittenData{folder, {samples}});
                });
            }
        }
        if (const auto *fft = dynamic_cast<const FFT *>(&object)) {
            std::vector<TCByteBlock> blocks = cachedBlocks(*fft);
            if (!blocks.empty() && cacheNeedsWriting(id, blocks, folder)) {
                const bool edited = fft->isEdited();
                // An unedited FFT is stored with its magnitudes alone; phases and channel data are
                // passed only for an edited one.
                const bool written
                    = writeFFT(fft->sampleRate(), fft->magnitudeData(), edited ? fft->phaseData() : TCByteBlock(),
                        edited ? std::optional(fft->channelMagnitudeData()) : std::nullopt,
                        edited ? std::optional(fft->channelPhaseData()) : std::nullopt, id, folder, &errorText,
                        stagedFile());
                finish(written, label, [this, id, folder, blocks = std::move(blocks)]() mutable {
                    writtenCacheData.insert(id, WrittenData{folder, std::move(blocks)});
                });
            }
        }
        // Only the first message is kept for the caller, but each failure is logged.
        if (!errorText.isEmpty() && firstFailure.isEmpty())
            firstFailure
                = QStringLiteral("Couldn't write the data of \"") + label + QStringLiteral("\" to ") + errorText + u'.';
        if (!errorText.isEmpty())
            qCWarning(ObjectDataLog, "Writing the cached data of %s into %s failed: %s", qUtf8Printable(label),
                qUtf8Printable(folder), qUtf8Printable(errorText));
    }
    for (const TesselObjectPtr &child : object.subObjects())
        writeObject(*child, folder, failed, firstFailure);
}

// MARK: Hydration

void DocumentObjectData::hydrateCachedDataIfNeeded(
    const std::optional<QString> &documentURL, std::function<void()> completion)
{
    // Must come first: the cache folder below is derived from the document's current URL.
    m_document.setCurrentDocumentURL(documentURL);
    m_document.csound().prepareCsoundInBackground();

    auto run = std::make_shared<HydrationRun>();
    run->documentURL = documentURL;
    run->folder = directoryURL(m_document.currentDocumentURL());
    run->completion = std::move(completion);

    // The ids are only listed here: the set the folder is compared with is made on the worker, as
    // hashing every id of a large piece would hold the window.
    const std::function<void(const TesselObjectPtr &)> walk = [&](const TesselObjectPtr &object) {
        if (run->folder)
            run->liveIDs.append(object->uuid());
        // Contours are tested before envelopes, so a contour gets a pitch job and never an
        // envelope job as well.
        if (const auto *contour = dynamic_cast<const PitchContour *>(object.get())) {
            const TCValue curve = contour->pitchContour();
            // An empty curve is loaded like a missing one, whereas envelopes and spectra are
            // loaded only when their data is null.
            if (!curve.isArray() || curve.array().isEmpty())
                run->jobs.emplace_back(HydrationKind::pitchContour, object);
        } else if (const auto *envelope = dynamic_cast<const Envelope *>(object.get())) {
            if (envelope->sampleData().isNull())
                run->jobs.emplace_back(HydrationKind::envelope, object);
        }
        if (const auto *fft = dynamic_cast<const FFT *>(object.get())) {
            if (fft->magnitudeData().isNull())
                run->jobs.emplace_back(HydrationKind::fft, object);
        }
        for (const TesselObjectPtr &child : object->subObjects())
            walk(child);
    };
    for (const TesselObjectPtr &object : m_document.model().objects())
        walk(object);

    // With a folder the jobs wait for the scan to end; without one there is nothing to scan, and
    // each job goes straight to its fallback.
    if (run->folder) {
        QPointer<DocumentObjectData> self(this);
        // `std::exchange` moves the ids out and leaves the run an empty list, so the worker gets
        // the only copy.
        scanForStaleCacheFiles(
            *run->folder, std::exchange(run->liveIDs, {}),
            [self, run] {
                if (self)
                    self->startJobs(run);
            },
            documentURL);
    } else {
        startJobs(run);
    }
}

void DocumentObjectData::startJobs(const std::shared_ptr<HydrationRun> &run)
{
    // With nothing to load, no progress entry is opened and the run ends at once.
    if (run->jobs.empty()) {
        finishRun(run);
        return;
    }
    const QString fileName = run->documentURL ? QFileInfo(*run->documentURL).fileName() : QStringLiteral("Untitled");
    DocumentLoadProgress &progress = DocumentLoadProgress::shared();
    run->progressID = progress.begin(fileName, QStringLiteral("Loading cached data\u2026"));
    // Remembered so that the destructor can close the entry if the document goes away midway.
    m_openProgressEntries.append(run->progressID);
    // Each job counts 1000 units, which leaves room for progress within a job: three jobs make
    // 3000, and after the first the bar stands at 1000.
    progress.update(run->progressID, std::nullopt, std::nullopt, qint64(run->jobs.size()) * 1000);
    runJob(run);
}

// Handles one job, or closes the run when none is left. Each path through a job leads to
// `nextJob()`, which calls back here, so the jobs run strictly one after another.
void DocumentObjectData::runJob(const std::shared_ptr<HydrationRun> &run)
{
    if (run->index >= run->jobs.size()) {
        DocumentLoadProgress::shared().finish(run->progressID);
        m_openProgressEntries.removeAll(run->progressID);
        if (run->missingNames.size() == 1)
            m_document.notices().setFunctionNotice(u'"' + run->missingNames.first()
                + QStringLiteral("\" was edited and its cached spectrum is missing \u2014 it is empty, and was not "
                                 "re-analysed."));
        else if (run->missingNames.size() > 1)
            m_document.notices().setFunctionNotice(QString::number(run->missingNames.size())
                + QStringLiteral(" edited FFTs have no cached spectrum \u2014 they are empty, and were not "
                                 "re-analysed."));
        if (!run->misfits.isEmpty()) {
            const QString dropped = (run->misfits.size() == 1
                    ? QStringLiteral("The cached data of ") + run->misfits.first()
                        + QStringLiteral(" did not fit it and was not used")
                    : QString::number(run->misfits.size()) + QStringLiteral(" cache files did not fit their objects ")
                        + QStringLiteral("and were not used: ") + run->misfits.join(QStringLiteral("; ")))
                + QStringLiteral(" \u2014 each is analysed again from its audio file where the pool holds it.");
            // Setting a notice replaces the one before, so the earlier text, such as the one about
            // missing spectra just above, is put in front.
            const std::optional<QString> earlier = m_document.notices().functionNotice();
            m_document.notices().setFunctionNotice(earlier ? *earlier + u' ' + dropped : dropped);
        }
        finishRun(run);
        return;
    }
    const auto &[kind, object] = run->jobs[run->index];
    // Empty when there is no cache folder or no path could be made for this id.
    const std::optional<QString> path
        = run->folder ? cacheFilePath(*run->folder, object->uuid(), extensionFor(kind)) : std::nullopt;
    // Kind and object are copied because the callback runs after this function has returned.
    const HydrationKind jobKind = kind;
    const TesselObjectPtr target = object;
    // Decides what becomes of the job: usable data is stored, a contour or an edited FFT without
    // it stays empty, and anything else goes to `reanalyse()`.
    const auto apply = [this, run, jobKind, target](const DecodedFile &decoded) {
        if (decoded.misfit) {
            const QString name = textOrDefault(target->valueForKey(u"name"), target->uuid());
            qCWarning(ObjectDataLog, "The cached data of %s does not fit it: %s", qUtf8Printable(name),
                qUtf8Printable(*decoded.misfit));
            run->misfits.append(QStringLiteral("\u201C") + name + QStringLiteral("\u201D (") + *decoded.misfit
                + u')');
        }
        if (decoded.readable) {
            switch (jobKind) {
            case HydrationKind::envelope:
                std::static_pointer_cast<Envelope>(target)->setSampleData(decoded.samples);
                break;
            case HydrationKind::fft: {
                auto fft = std::static_pointer_cast<FFT>(target);
                const FFTCacheData &data = *decoded.spectrum;
                fft->setMagnitudeData(data.magnitudeData);
                fft->setPhaseData(data.phaseData);
                // A file without channel data clears the object's channels.
                fft->setChannelMagnitudeData(data.channelMagnitudes.value_or(std::vector<TCByteBlock>()));
                fft->setChannelPhaseData(data.channelPhases.value_or(std::vector<TCByteBlock>()));
                fft->setSampleRate(data.sampleRate);
                const TCValue size = fft->fftSize();
                // A size of 1024 gives 1024 / 2 + 1 = 513 bins, and no size gives 1. A negative
                // result, as from -8 (-4 + 1 = -3), is stored as 0.
                const std::int64_t bins = size.isNull() ? 1 : size.integerValue() / 2 + 1;
                fft->setBinCount(bins < 0 ? 0 : static_cast<std::uint64_t>(bins));
                break;
            }
            case HydrationKind::pitchContour: {
                TCArray curve;
                curve.reserve(static_cast<qsizetype>(decoded.curve.size()));
                for (const double value : decoded.curve)
                    curve.append(TCValue(value));
                std::static_pointer_cast<PitchContour>(target)->setPitchContour(curve);
                break;
            }
            }
            // The file holds what the object now holds: a save leaves it alone until the data changes.
            if (run->folder) {
                if (const auto contour = std::dynamic_pointer_cast<PitchContour>(target))
                    writtenPitchCurves.insert(
                        target->uuid(), WrittenCurve{*run->folder, contour->pitchContour().array()});
                else if (std::vector<TCByteBlock> blocks = cachedBlocks(*target); !blocks.empty())
                    writtenCacheData.insert(target->uuid(), WrittenData{*run->folder, std::move(blocks)});
            }
            nextJob(run);
            return;
        }
        // A pitch contour is not analysed again here.
        if (jobKind == HydrationKind::pitchContour) {
            nextJob(run);
            return;
        }
        // A fresh analysis could not bring back the edits, so the FFT is left empty and named in
        // the closing notice.
        if (jobKind == HydrationKind::fft && std::static_pointer_cast<FFT>(target)->isEdited()) {
            run->missingNames.append(textOrDefault(target->valueForKey(u"name"), QStringLiteral("FFT")));
            nextJob(run);
            return;
        }
        reanalyse(run);
    };
    if (!path) {
        // An unreadable result without a misfit takes the same way as a missing file.
        apply(DecodedFile{});
        return;
    }
    const QString file = *path;
    // The count the file is checked against: a size of 2048 gives 1025. It stays 0 when the size
    // is no number or the result lies outside 1 to 2^30; the range test also turns away NaN before
    // the conversion to an integer.
    std::uint64_t binCount = 0;
    if (jobKind == HydrationKind::fft)
        if (const TCValue size = std::static_pointer_cast<FFT>(target)->fftSize(); size.isNumber())
            if (const double bins = std::floor(size.realValue() / 2) + 1; bins >= 1 && bins <= double(1u << 30))
                binCount = std::uint64_t(bins);
    // The worker receives copies only. Passing `this` as context brings the result back to this
    // object's thread and drops it if the object is gone by then.
    QtConcurrent::run([file, jobKind, binCount] {
        return decodeFile(file, jobKind, binCount);
    }).then(this, [apply](const DecodedFile &decoded) { apply(decoded); });
}

// Rebuilds an FFT or an envelope from the audio file it names. Contours never arrive here, so any
// kind other than `fft` is an envelope.
void DocumentObjectData::reanalyse(const std::shared_ptr<HydrationRun> &run)
{
    const auto &[kind, object] = run->jobs[run->index];
    const TCValue audioName = kind == HydrationKind::fft ? std::static_pointer_cast<FFT>(object)->audioFile()
                                                         : std::static_pointer_cast<Envelope>(object)->audioFile();
    const TesselObjectPtr audioFile
        = audioName.isText() && !audioName.text().isEmpty() ? audioFileNamed(audioName.text()) : nullptr;
    // Without a file name, or with a name the pool does not know, the object stays empty and the
    // run goes on.
    if (!audioFile) {
        nextJob(run);
        return;
    }
    const QString label = textOrDefault(
        object->valueForKey(u"name"), kind == HydrationKind::fft ? QStringLiteral("FFT") : QStringLiteral("Envelope"));
    // The position and the number of jobs let the analysis report its share of the whole run under
    // the same progress entry.
    auto context = std::make_shared<TesselBatchItemFunctionContext>(
        run->progressID, qint64(run->index), qint64(run->jobs.size()), label);
    // The analysis logs its own failure; the next job runs all the same.
    QPointer<DocumentObjectData> self(this);
    const auto next = [self, run](const std::optional<QString> &) {
        if (self)
            self->nextJob(run);
    };
    if (kind == HydrationKind::fft)
        AnalysisRegeneration::regenerateFFT(
            m_document, std::static_pointer_cast<FFT>(object), audioFile, context, next);
    else
        AnalysisRegeneration::regenerateEnvelope(
            m_document, std::static_pointer_cast<Envelope>(object), audioFile, context, next);
}

void DocumentObjectData::nextJob(const std::shared_ptr<HydrationRun> &run)
{
    // Counts the job just ended, hence the 1 added before the index moves: ending job 0 reports
    // 1000.
    DocumentLoadProgress::shared().update(run->progressID, std::nullopt, qint64(run->index + 1) * 1000, std::nullopt);
    ++run->index;
    runJob(run);
}

void DocumentObjectData::finishRun(const std::shared_ptr<HydrationRun> &run)
{
    // Set before the signal and the completion, so whoever reacts to either already sees the data
    // as loaded.
    hasLoadedObjectData = true;
    emit hasLoadedObjectDataChanged();
    if (run->completion)
        run->completion();
}

TesselObjectPtr DocumentObjectData::audioFileNamed(const QString &name) const
{
    return m_document.pool().audioFile(name);
}

void DocumentObjectData::dismissNotice(const QString &text, std::chrono::milliseconds after)
{
    // The text is compared, so a newer notice outlives the timer of an older one; the timer dies
    // with the document.
    QTimer::singleShot(after, this, [this, text] {
        if (m_document.notices().functionNotice() == text)
            m_document.notices().setFunctionNotice(std::nullopt);
    });
}

// MARK: Stale files

void DocumentObjectData::scanForStaleCacheFiles(const QString &folder, QStringList liveObjectIDs,
    std::function<void()> completion, const std::optional<QString> &documentPath)
{
    // The worker holds the only list of ids and frees it: tens of thousands of them, let go of on
    // this thread, held the window's turn that took the data in.
    QtConcurrent::run([folder, liveObjectIDs = std::move(liveObjectIDs), documentPath] {
        // A save killed midway leaves its temporaries; they go now, not at the next save.
        if (documentPath)
            TCRemoveAbandonedTemporariesOf(*documentPath);
        // Clearing up comes before listing, so what is removed here cannot turn up in the report
        // of stale files.
        removeAbandonedWrites(folder);
        return staleFiles(folder, QSet<QString>(liveObjectIDs.cbegin(), liveObjectIDs.cend()));
    }).then(this, [this, folder, completion](const QList<StaleFile> &files) {
        // A folder without stale files leaves the present report as it is.
        if (!files.isEmpty())
            m_document.notices().setStaleCacheReport(
                QVariant::fromValue(StaleCacheReport{QUuid::createUuid(), folder, files}));
        // Called whether or not anything stale was found: loading the cached data waits for it.
        if (completion)
            completion();
    });
}

void DocumentObjectData::trashStaleCacheFiles()
{
    const QVariant stored = m_document.notices().staleCacheReport();
    // Nothing happens when no report is pending, as after an earlier call has cleared it.
    if (!stored.canConvert<StaleCacheReport>())
        return;
    const StaleCacheReport report = stored.value<StaleCacheReport>();
    const qint64 count = moveToTrash(report.fileURLs());
    // The report goes whatever the outcome. The message gives the number actually moved, which may
    // be smaller than the number listed.
    m_document.notices().setStaleCacheReport(QVariant());
    if (count < 1)
        m_document.notices().setErrorMessage(QStringLiteral("Couldn't move those files to the Trash."));
    else if (count == 1)
        m_document.notices().setFunctionNotice(QStringLiteral("Moved 1 unused file to the Trash."));
    else
        m_document.notices().setFunctionNotice(
            QStringLiteral("Moved ") + QString::number(count) + QStringLiteral(" unused files to the Trash."));
}
