/*
 * Carries an FFT object of a document from the request to edit it, through analysis and copying,
 * to an edit session in the installed presenter, and carries saved planes back into the object and
 * out to disk. Entry runs as a chain of callbacks: make sure the document is saved, check memory,
 * obtain a working copy, open a session, show it. An FFT that is already edited is worked on
 * directly; any other is copied first. File writes run on a thread pool and their outcome returns
 * through the application's event loop. Objects that may vanish in between are held by weak
 * pointers.
 */
#include "TesselApp/Spectral/DocumentSpectral.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselObjectDataCache.h"
#include "TesselApp/Functions/AnalysisRegeneration.h"
#include "TesselApp/Functions/TesselBatchItemFunctionContext.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Shell/DocumentController.h"

#include "TesselAudioIO/TesselWindow.h"
#include "TesselCore/ObjectModel/FFT.h"
#include "TesselCore/TCUndoManager.h"

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include <algorithm>

#include <unistd.h>

namespace {

// One presenter serves all documents; the pointer is not owned, and null means no editor can be
// shown.
FFTEditorPresenter *installedPresenter = nullptr;

std::uint64_t systemPhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it can't tell; the result is then 0, which memoryRefusal reads
    // as unknown and lets pass.
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
}

QString gigabytes(std::uint64_t bytes)
{
    // The divisor is 2 to the power of 30, so 1610612736 bytes read as "1.5 GB".
    return QString::asprintf("%.1f GB", static_cast<double>(bytes) / 1073741824.0);
}

} // namespace

DocumentSpectral &DocumentSpectral::of(TesselDocument &document)
{
    // The facet is a direct child of its document, so it is found again here without a separate
    // table and is destroyed with the document.
    if (auto *facet = document.findChild<DocumentSpectral *>(QString(), Qt::FindDirectChildrenOnly))
        return *facet;
    return *new DocumentSpectral(document);
}

void DocumentSpectral::followSaveAs(DocumentController &controller)
{
    // Only records added after this call get a save handler; a document without one can't be saved
    // from here, and askToSaveDocumentFirst then answers false.
    QObject::connect(&controller, &DocumentController::recordAdded, &controller, [&controller](DocumentRecord &record) {
        of(record.document()).saveAs
            = [&controller, guard = QPointer<DocumentRecord>(&record)](std::function<void(bool)> done) {
                  // The record can be gone by the time the handler is called; the waiting caller
                  // still gets its answer.
                  if (!guard)
                      return done(false);
                  controller.saveAs(*guard, std::move(done));
              };
    });
}

// The memory probe is a replaceable function, set here to the system's figure.
DocumentSpectral::DocumentSpectral(TesselDocument &document)
    : QObject(&document)
    , physicalMemory(systemPhysicalMemory)
    , m_document(document)
{ }

DocumentSpectral::~DocumentSpectral()
{
    // Writes still running are waited for, so the files are complete before the facet is gone.
    // Nothing here may use the document, whose own part is already destroyed when it deletes its
    // children.
    waitForWrites();
}

void DocumentSpectral::setPresenter(FFTEditorPresenter *presenter)
{
    installedPresenter = presenter;
}

FFTEditorPresenter *DocumentSpectral::presenter()
{
    return installedPresenter;
}

QString DocumentSpectral::nameOf(const TesselObject &object, const QString &fallback)
{
    const TCValue name = object.valueForKey(u"name");
    return name.isText() ? name.text() : fallback;
}

std::uint64_t DocumentSpectral::planeBytes(const FFT &fft)
{
    // Counts the mix planes and the planes of each channel, magnitudes and phases alike.
    std::uint64_t total = fft.magnitudeData().size() + fft.phaseData().size();
    for (const TCByteBlock &plane : fft.channelMagnitudeData())
        total += plane.size();
    for (const TCByteBlock &plane : fft.channelPhaseData())
        total += plane.size();
    return total;
}

std::optional<QString> DocumentSpectral::memoryRefusal(const FFT &fft) const
{
    const std::uint64_t total = planeBytes(fft);
    const std::uint64_t memory = physicalMemory ? physicalMemory() : 0;
    // Memory must hold the planes twice over. With 8 GB, a spectrum of 4 GB passes (8 >= 8) and
    // one of 5 GB is refused (8 < 10).
    if (memory == 0 || memory >= 2 * total)
        return std::nullopt;
    return nameOf(fft, QStringLiteral("This FFT")) + QStringLiteral(" is ") + gigabytes(total)
        + QStringLiteral(" of spectrum; the editor keeps it in memory and this computer has ") + gigabytes(memory)
        + QStringLiteral(". Analyse at a lower overlap to edit it.");
}

// MARK: Entry

void DocumentSpectral::editFFT(const QString &objectID, std::function<void()> done)
{
    // Without a folder beside the document the edited planes would have nowhere to go, so editing
    // waits until the document is saved. If it isn't, done still runs.
    if (!TesselObjectDataCache::directoryURL(m_document.currentDocumentURL())) {
        askToSaveDocumentFirst([this, objectID, done](bool saved) {
            if (saved)
                continueEditing(objectID, true, done);
            else if (done)
                done();
        });
        return;
    }
    continueEditing(objectID, true, std::move(done));
}

void DocumentSpectral::continueEditing(const QString &objectID, bool, std::function<void()> done)
{
    // Each way out of this method goes through finish, so a caller waiting on done isn't left
    // hanging by a refusal.
    auto finish = [done] {
        if (done)
            done();
    };
    if (FFTEditorPresenter *p = presenter()) {
        // Only one FFT is open for editing at a time. A request for the one already open passes
        // this check and goes on to show it.
        if (const auto open = p->openEditor(); open && open->objectID != objectID) {
            p->bringOpenEditorToFront(QStringLiteral("Save or discard \"") + open->name + QStringLiteral("\" first."));
            return finish();
        }
    }
    const auto requested = std::dynamic_pointer_cast<FFT>(m_document.objectIndex().value(objectID));
    // False when only the phase is lacking: the editor then opens at once on the magnitudes and
    // the phase is computed in the background. Otherwise a missing analysis is made before the
    // editor opens.
    const bool analysingMissingPhase = !(requested && ObjectTreeQueries::needsPhaseOnly(*requested));
    // Refused before any copy or analysis, so a spectrum too big for memory never doubles first.
    if (requested) {
        if (auto refusal = memoryRefusal(*requested)) {
            m_document.notices().setFunctionNotice(*refusal);
            return finish();
        }
    }
    workingCopyForFFTEditing(objectID, analysingMissingPhase,
        [this, requested, analysingMissingPhase, finish](std::optional<WorkingCopy> copy) {
            if (!copy)
                return finish();
            // An analysis may have changed the sizes: checked again.
            if (auto refusal = memoryRefusal(*copy->object)) {
                // Only a copy made by this request is taken away again; an FFT that was already
                // being edited holds the user's work and stays.
                if (copy->wasCreated)
                    m_document.pool().deleteTreeNode(copy->object->uuid(), false);
                m_document.notices().setFunctionNotice(*refusal);
                return finish();
            }
            std::shared_ptr<FFTEditSession> session = makeEditSession(copy->object);
            if (!session) {
                m_document.notices().setFunctionNotice(
                    QStringLiteral("That FFT's analysis can't be edited (its shape doesn't add up)."));
                return finish();
            }
            const QString name = nameOf(*copy->object, QStringLiteral("FFT"));
            FFTEditorPresenter *p = presenter();
            if (!p)
                return finish();
            p->show(m_document, session, name, copy->wasCreated);
            // The objects differ only when a new copy was made. The original is then analysed and
            // its phase handed to the copy, whose magnitudes may by now have been edited.
            if (!analysingMissingPhase && copy->object != requested) {
                completePhaseInBackground(requested, copy->object);
                return finish();
            }
            if (!session->canPreview()) {
                const auto &shape = session->shape();
                // Chooses the wording only. A hop of 1024 with an FFT size of 1024 counts as
                // lacking overlap under any window but the rectangular one, where the frames join
                // without it and the missing phase is named instead.
                const bool unplayable = shape.frameCount < 1 || shape.hopSize < 1 || shape.fftSize < 1
                    || (shape.window != TesselWindowRectangular && shape.hopSize >= shape.fftSize);
                m_document.notices().setFunctionNotice(QStringLiteral("Editing ") + name
                    + (unplayable ? QStringLiteral(" — analysed without overlap, so it can't be played.")
                                  : QStringLiteral(" — no phase, so it can't be played.")));
            }
            finish();
        });
}

void DocumentSpectral::askToSaveDocumentFirst(std::function<void(bool)> done)
{
    m_document.notices().setFunctionNotice(
        QStringLiteral("Save this document first — an edited spectrum is stored beside it."));
    if (!saveAs)
        return done(false);
    QPointer<TesselDocument> document(&m_document);
    saveAs([document, done](bool) {
        // The flag the handler passes is not used; what counts is whether the document is still
        // there and now has a folder to store in.
        done(document && TesselObjectDataCache::directoryURL(document->currentDocumentURL()).has_value());
    });
}

void DocumentSpectral::analyse(const std::shared_ptr<FFT> &fft, const QString &message, std::function<void(bool)> done)
{
    const TCValue audioName = fft->audioFile();
    // The analysis needs the sound the FFT was made from. With no name, or no such file in the
    // document, done gets false and no progress entry is opened.
    TesselObjectPtr audio = audioName.isText() && !audioName.text().isEmpty()
        ? m_document.objectData().audioFileNamed(audioName.text())
        : nullptr;
    if (!audio)
        return done(false);
    const QString label = nameOf(*fft, QStringLiteral("FFT"));
    DocumentLoadProgress &progress = DocumentLoadProgress::shared();
    const QUuid entry = progress.begin(label, message);
    progress.update(entry, std::nullopt, 0, 1000);
    auto context = std::make_shared<TesselBatchItemFunctionContext>(entry, 0, 1, label);
    QPointer<DocumentSpectral> self(this);
    AnalysisRegeneration::regenerateFFT(
        m_document, fft, audio, context, [self, entry, done](const std::optional<QString> &error) {
            // Finished before the check on self, so the progress entry disappears even if the
            // document was closed during the analysis.
            DocumentLoadProgress::shared().finish(entry);
            // The callbacks passed as done capture the facet, so they must not run once it is
            // destroyed.
            if (self)
                done(!error);
        });
}

void DocumentSpectral::workingCopyForFFTEditing(
    const QString &objectID, bool analysingMissingPhase, std::function<void(std::optional<WorkingCopy>)> done)
{
    const auto fft = std::dynamic_pointer_cast<FFT>(m_document.objectIndex().value(objectID));
    if (!fft)
        return done(std::nullopt);
    const bool noMagnitudes = fft->magnitudeData().size() == 0;
    // An edited FFT is never analysed again, since fresh planes would replace the edits.
    const bool analyseFirst
        = (noMagnitudes || (analysingMissingPhase && fft->phaseData().isNull())) && !fft->isEdited();
    // The success flag is ignored: after a failed analysis an FFT that still has magnitudes can be
    // edited, and one without them is refused below.
    auto proceed = [this, fft, done](bool) {
        if (fft->magnitudeData().size() == 0) {
            m_document.notices().setFunctionNotice(QStringLiteral("That FFT has no analysis to edit."));
            return done(std::nullopt);
        }
        // Handed out as it is, with wasCreated false, so later requests go on with the same edits
        // and pile up no copies.
        if (fft->isEdited())
            return done(WorkingCopy{fft, false});
        auto copy = std::dynamic_pointer_cast<FFT>(fft->copy());
        if (!copy)
            return done(std::nullopt);
        const TCValue name = fft->valueForKey(u"name");
        // The copy of "bell" is named "bell_edit"; an FFT without a text name gives "fft_edit".
        copy->setValueForKey(
            TCValue((name.isText() ? name.text() : QStringLiteral("fft")) + QStringLiteral("_edit")), TCKey("name"));
        // The mark is what makes the next request for this copy take the early return above.
        copy->setIsEdited(true);
        m_document.model().objects().push_back(copy);
        // The copy was appended to the model's list directly, so the index has to be reset before
        // it can be found by its identifier. The pool refreshes and the selection follow for the
        // same reason.
        m_document.resetObjectIndex();
        DocumentPool &pool = m_document.pool();
        pool.treeRefresh();
        pool.structureRefresh();
        pool.setSelectedTreeNodeIDs({copy->uuid()});
        if (TCUndoManager *undo = m_document.undoManager) {
            // The undo step keeps the identifier and a guarded document, not the copy itself, so
            // it doesn't hold the planes in memory and does nothing once the document is gone.
            QPointer<TesselDocument> document(&m_document);
            const QString id = copy->uuid();
            undo->registerUndo(this, [document, id] {
                if (document)
                    document->pool().deleteTreeNode(id, false);
            });
            undo->setActionName(QStringLiteral("Edit FFT"));
        }
        done(WorkingCopy{copy, true});
    };
    if (analyseFirst)
        analyse(fft, QStringLiteral("Analysing…"), proceed);
    else
        proceed(false);
}

std::shared_ptr<FFTEditSession> DocumentSpectral::makeEditSession(const std::shared_ptr<FFT> &fft)
{
    std::shared_ptr<FFTEditSession> session = FFTEditSession::open(fft);
    if (!session)
        return nullptr;
    // The session is shared with the presenter and can outlive this facet, so its handlers check
    // that the facet is still there.
    QPointer<DocumentSpectral> self(this);
    session->didFlush = [self](const QString &id) {
        if (self)
            self->noteFFTDataEdited(id);
    };
    // Held weakly, so the handler doesn't keep a deleted FFT alive; a save after its deletion
    // returns false.
    std::weak_ptr<FFT> object = fft;
    session->saveHandler = [self, object](const TCByteBlock &magnitudes, const std::optional<TCByteBlock> &phases,
                               const std::optional<FFTEditSession::ChannelPlanes> &channels) {
        const auto target = object.lock();
        return self && target && self->saveEditedFFT(target, magnitudes, phases, channels);
    };
    return session;
}

void DocumentSpectral::noteFFTDataEdited(const QString &objectID)
{
    // The canvas keeps cached data by object identifier, which would go on showing the spectrum
    // from before the edit.
    m_document.canvas().fftCache.remove(objectID);
    m_document.pool().valueRefresh();
}

// True means the object has been updated and the write queued, not that the file is written. A
// failed write is reported later as an error message in the document's notices.
bool DocumentSpectral::saveEditedFFT(const std::shared_ptr<FFT> &fft, const TCByteBlock &magnitudes,
    const std::optional<TCByteBlock> &phases, const std::optional<FFTEditSession::ChannelPlanes> &channels)
{
    const auto folder = TesselObjectDataCache::directoryURL(m_document.currentDocumentURL());
    // Checked before any setter runs, so a refused save leaves the object as it was.
    if (!folder || magnitudes.size() == 0)
        return false;
    fft->setMagnitudeData(magnitudes);
    if (phases)
        fft->setPhaseData(*phases);
    if (channels) {
        fft->setChannelMagnitudeData(channels->magnitudes);
        fft->setChannelPhaseData(channels->phases);
    }
    fft->setIsEdited(true);
    noteFFTDataEdited(fft->uuid());

    const QString name = nameOf(*fft, QStringLiteral("FFT"));
    const double sampleRate = fft->sampleRate();
    const QString id = fft->uuid();
    // Read back from the object after the update, so channel planes it already had are written too
    // when this save brings none. An empty list stays nullopt.
    std::optional<std::vector<TCByteBlock>> channelMagnitudes;
    std::optional<std::vector<TCByteBlock>> channelPhases;
    if (!fft->channelMagnitudeData().empty())
        channelMagnitudes = fft->channelMagnitudeData();
    if (!fft->channelPhaseData().empty())
        channelPhases = fft->channelPhaseData();
    const TCByteBlock phasePlane = phases.value_or(TCByteBlock());
    const QUuid entry = DocumentLoadProgress::shared().begin(name, QStringLiteral("Saving the spectrum…"));
    DocumentLoadProgress::shared().update(entry, std::nullopt, 0, 1000);
    QPointer<TesselDocument> document(&m_document);
    const QString target = *folder;
    // Finished futures are dropped at each save, so the list holds little more than the writes
    // under way.
    std::erase_if(m_writes, [](const QFuture<void> &write) { return write.isFinished(); });
    // The blocks are immutable: later edits make new ones, so these are what the save saw.
    m_writes.push_back(QtConcurrent::run(QThreadPool::globalInstance(), [=] {
        // The worker uses only values copied into the lambda and touches neither the facet nor the
        // FFT, both of which may change or go while it writes.
        QString error;
        const bool written = TesselObjectDataCache::writeFFT(
            sampleRate, magnitudes, phasePlane, channelMagnitudes, channelPhases, id, target, &error);
        // Progress and notices are handled back on the application's thread. The guarded document
        // is looked at only there, and the progress entry is finished even when the document has
        // closed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [document, entry, written, error, name] {
                DocumentLoadProgress::shared().finish(entry);
                if (!written && document)
                    document->notices().setErrorMessage(
                        QStringLiteral("Couldn't save the spectrum of ") + name + QStringLiteral(" — ") + error);
            },
            Qt::QueuedConnection);
    }));
    return true;
}

void DocumentSpectral::waitForWrites()
{
    // This blocks until the files are done, but the queued completion callbacks still need the
    // event loop and run afterwards.
    for (QFuture<void> &write : m_writes)
        write.waitForFinished();
    m_writes.clear();
}

std::size_t DocumentSpectral::outstandingWrites() const
{
    // Finished futures linger in the list until the next save, so its length alone would count too
    // many.
    return static_cast<std::size_t>(
        std::count_if(m_writes.begin(), m_writes.end(), [](const QFuture<void> &w) { return !w.isFinished(); }));
}

// MARK: Phases

void DocumentSpectral::completePhaseInBackground(
    const std::shared_ptr<FFT> &original, const std::shared_ptr<FFT> &target)
{
    if (!original || !target)
        return;
    // Weak, as the user may delete the copy while the analysis runs; the result is then dropped.
    std::weak_ptr<FFT> weakTarget = target;
    analyse(original, QStringLiteral("Analysing for playback…"), [this, original, weakTarget](bool ok) {
        const auto target = weakTarget.lock();
        // Each magnitude needs its phase, so the plane is taken only when both have the same size.
        // An analysis that came out in another shape is discarded.
        if (!ok || !target || original->phaseData().isNull()
            || original->phaseData().size() != target->magnitudeData().size())
            return;
        adoptPhase(original, target);
    });
}

void DocumentSpectral::adoptPhase(const std::shared_ptr<FFT> &source, const std::shared_ptr<FFT> &target)
{
    target->setPhaseData(source->phaseData());
    // Channel planes carry the mix's edits only while the mix is the source's own: an edited mix
    // beside unedited channels would play and export without the edits.
    const bool mixUnedited = target->magnitudeData().toByteArray() == source->magnitudeData().toByteArray();
    // Channels the target already has are left alone.
    if (target->channelMagnitudeData().empty() && !source->channelMagnitudeData().empty() && mixUnedited) {
        target->setChannelMagnitudeData(source->channelMagnitudeData());
        target->setChannelPhaseData(source->channelPhaseData());
    }
    FFTEditorPresenter *p = presenter();
    if (!p)
        return;
    const auto open = p->openEditor();
    // The phase is on the object by now; with no editor open on it there is no session to renew,
    // and the next opening picks the phase up.
    if (!open || open->objectID != target->uuid())
        return;
    // A new session is opened on the completed object and offered in place of the one that began
    // without a phase.
    std::shared_ptr<FFTEditSession> session = makeEditSession(target);
    if (!session)
        return;
    // If the presenter declines the swap, the running editor goes on with its old session and the
    // user is told to open it again.
    if (!p->replaceSession(target->uuid(), session))
        m_document.notices().setFunctionNotice(nameOf(*target, QStringLiteral("The FFT"))
            + QStringLiteral(" can be played once its editor is opened again."));
}
