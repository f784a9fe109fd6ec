/*
 * Takes documents from file to record to window and back, and holds the process's list of open
 * ones. Opening reads a file into a document, wraps it in a record, lists it, and then has the
 * presenter show it. Background saves pass through one slot, `m_saveInFlight`: the main thread
 * takes a snapshot, a worker stages the document's file, and the main thread puts the files in
 * place. Requests that arrive meanwhile wait in `m_afterSave` and run in order. Callbacks can
 * close records, so code that resumes later holds a `QPointer` and looks the record up in
 * `m_records` again.
 */
#include "TesselApp/Shell/DocumentController.h"

#include "TesselApp/Document/DocumentFileWrapper.h"
#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Shell/DocumentFileChecks.h"
#include "TesselApp/Shell/DocumentSaveWriting.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Shell/OneDocument.h"

#include <TesselCore/TCArray.h>
#include <TesselCore/TCFiles.h>
#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselUserDefaults.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <cerrno>

namespace {

// Gives records, lookups and the recent list one spelling of a path, so plain string comparison
// works. It needs no existing file, which lets a Save As destination pass through as well.
// Symbolic links are not resolved: a file reached through a link counts as a different path.
QString absolutePath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

// One background save from snapshot to result. The watcher's callback and `m_saveInFlight` share
// it, so it survives whichever lets go first.
struct DocumentController::SaveRun
{
    // Goes null if the record is deleted during the write; `endSave` then discards the staged
    // files instead of touching the document.
    QPointer<DocumentRecord> record;
    QString file;
    DocumentController::Done done;
    /// Takes a failure instead of the alert, when set.
    std::function<void(const TesselError &)> failed;
    /// The state the document was read at, for the clean state once the file is in place.
    QPointer<TCUndoManager> undo;
    std::shared_ptr<const TCUndoManager::StateMark> mark;
    // Filled on the main thread while the root is taken, and committed or discarded there too; the
    // worker has no access to it.
    StagedCacheData cache;
    // Shared with the worker, which keeps it alive by its own reference until its run returns.
    std::shared_ptr<DocumentSaveWriting> writing;
    QFuture<void> future;
    // Set by the first `endSave`. A save ended early by `close` or `finishSaving` is still
    // reported by its watcher later, and that second call must do nothing.
    bool ended = false;
};

// MARK: DocumentRecord

DocumentRecord::DocumentRecord(std::unique_ptr<TesselDocument> document, std::optional<QString> path, QObject *parent)
    : QObject(parent)
    , m_document(std::move(document))
    , m_path(std::move(path))
{ }

// Defined here because the header only forward-declares `TesselDocument`, and `unique_ptr` needs
// the complete type to delete it.
DocumentRecord::~DocumentRecord() = default;

QString DocumentRecord::displayName() const
{
    return m_path ? QFileInfo(*m_path).fileName() : QStringLiteral("Untitled");
}

// Null in two phases of a record's life: before its window has supplied a manager, and after
// `close` has released the document. Callers have to check.
TCUndoManager *DocumentRecord::undoManager() const
{
    return m_document ? m_document->undoManager.data() : nullptr;
}

// Without an undo manager there is nothing to count changes, so the record counts as unedited and
// would close without a question.
bool DocumentRecord::isEdited() const
{
    const TCUndoManager *undo = undoManager();
    return undo != nullptr && undo->isEdited();
}

// MARK: DocumentController

DocumentController::DocumentController(DocumentWindowPresenter &presenter, QObject *parent)
    : QObject(parent)
    , m_presenter(presenter)
    // Not owning: the controller outlives its installation and removes it when it goes.
    , m_reporterHandle(std::shared_ptr<void>(), static_cast<DocumentChangeReporter *>(this))
{
    DocumentChangeReporter::install(m_reporterHandle);
}

// Saves end before the records close, so a write already started still reaches its file. No save
// question is asked here: whoever destroys the controller has to settle unsaved changes first.
DocumentController::~DocumentController()
{
    // Uninstalls only its own handle; a reporter installed later by someone else stays in place.
    if (DocumentChangeReporter::installed() == m_reporterHandle)
        DocumentChangeReporter::install(nullptr);
    finishSaving();
    // Iterates over a copy, since `close` removes each record from `m_records`. A record that a
    // callback closed earlier in the loop is skipped by the check at the top of `close`.
    const QList<DocumentRecord *> records = m_records;
    for (DocumentRecord *record : records)
        close(*record);
}

FilePanelService *DocumentController::filePanels() const
{
    return m_filePanels != nullptr ? m_filePanels : FilePanelService::installed();
}

QList<DocumentRecord *> DocumentController::documents() const
{
    return m_records;
}

// Untitled records have no path and never match. The others match because their paths went through
// `absolutePath` before they were stored.
DocumentRecord *DocumentController::documentForPath(const QString &path) const
{
    const QString wanted = absolutePath(path);
    for (DocumentRecord *record : m_records) {
        if (record->path() && *record->path() == wanted)
            return record;
    }
    return nullptr;
}

// MARK: Opening and making

void DocumentController::openDocumentWithContentsOfPath(
    const QString &path, bool display, const OpenCompletion &completion)
{
    const QString file = absolutePath(path);
    // A file that is already open is not read again: a second record for the same path would let
    // two documents save over each other. The existing record is reported as a success.
    if (DocumentRecord *open = documentForPath(file)) {
        if (display)
            m_presenter.bringToFront(*open);
        if (completion)
            completion(open, nullptr);
        return;
    }
    DocumentOpenFailure failure;
    std::unique_ptr<TesselDocument> document = readDocument(file, failure);
    if (!document) {
        if (completion)
            completion(nullptr, &failure);
        return;
    }
    DocumentRecord &record = adoptDocument(std::move(document), file, display);
    if (completion)
        completion(&record, nullptr);
}

// Direct route for one call on one thread: gathers the facts about the file, then leaves all
// judging to the overload below. `contents` stays empty when the bounded read refuses, for
// instance above 1 << 30 = 1,073,741,824 bytes.
std::unique_ptr<TesselDocument> DocumentController::readDocument(const QString &path, DocumentOpenFailure &failure)
{
    DocumentFileReading reading;
    reading.file = absolutePath(path);
    const QFileInfo info(reading.file);
    reading.exists = info.exists();
    if (reading.exists) {
        reading.isRegularFile = info.isFile();
        reading.isDirectory = info.isDir();
        QByteArray bytes;
        if (TCReadRegularFile(reading.file, maximumReadBytes, &bytes))
            reading.contents = std::move(bytes);
    }
    return readDocument(reading, failure);
}

// Touches no controller state, which is what lets a worker call it. A missing file gives a reading
// with `exists` false, and a failed read one without contents; neither is an error until
// `readDocument` looks at it.
DocumentFileReading DocumentController::readFileAhead(const QString &path, std::optional<QByteArray> bytes)
{
    DocumentFileReading reading;
    reading.file = absolutePath(path);
    const QFileInfo info(reading.file);
    reading.exists = info.exists();
    if (!reading.exists)
        return reading;
    reading.isRegularFile = info.isFile();
    reading.isDirectory = info.isDir();
    if (bytes) {
        // Parsed before the move on the next line, which leaves `bytes` without its data.
        reading.parsed = TesselDocument::readAhead(*bytes);
        reading.contents = std::move(bytes);
    }
    return reading;
}

// Checks run from the plainest cause to the most detailed: missing file, then a path that is
// neither file nor folder, then the reader's own verdict. On the first two, `failure` carries the
// same text as error and as suggestion; afterwards `TesselDocument::open` fills it in.
std::unique_ptr<TesselDocument> DocumentController::readDocument(
    const DocumentFileReading &reading, DocumentOpenFailure &failure)
{
    const QFileInfo info(reading.file);
    // A recovery copy is shown under its document's name; the messages below use this name too.
    const QString name = reading.shownName.value_or(info.fileName());
    if (!reading.exists) {
        const QString text = QStringLiteral("The file \u201C") + name
            + QStringLiteral("\u201D could not be opened because there is no such file.");
        failure = DocumentOpenFailure{TesselError(TesselDocumentErrorDomain, NoSuchFileErrorCode, text), text};
        return nullptr;
    }
    // Said before any reading: a pipe or a device is no document, and its own name says why.
    if (!reading.isRegularFile && !reading.isDirectory) {
        // When the check finds no fault to name, control falls through and the reader decides.
        if (const std::optional<QString> fault = DocumentFileChecks::notRegularFault(reading.file)) {
            const QString text = QStringLiteral("The file \u201C") + name
                + QStringLiteral("\u201D could not be opened because it ") + *fault + u'.';
            failure = DocumentOpenFailure{TesselError(TesselDocumentErrorDomain, NotRegularFileErrorCode, text), text};
            return nullptr;
        }
    }

    // The reader's own direct read and its messages cover what the bounded read refuses, so a
    // refusal hands over the file's name and kind without contents.
    DocumentFileWrapper wrapper;
    wrapper.fileName = name;
    wrapper.isRegularFile = reading.isRegularFile;
    wrapper.isDirectory = reading.isDirectory;
    wrapper.contents = reading.contents;
    // The model parsed ahead is passed only together with the contents it was made from.
    std::unique_ptr<TesselDocument> document = TesselDocument::open(
        wrapper, &failure.error, &failure.recoverySuggestion, reading.contents ? reading.parsed : nullptr);
    if (!document)
        return nullptr;
    return document;
}

// Does not check whether the path is open already; `openDocumentWithContentsOfPath` does that
// before it reads. The record is listed and announced before its window exists, so slots of
// `recordAdded` find no undo manager from the window yet.
DocumentRecord &DocumentController::adoptDocument(
    std::unique_ptr<TesselDocument> document, const QString &path, bool display)
{
    const QString file = absolutePath(path);
    auto *record = new DocumentRecord(std::move(document), file, this);
    addRecord(record);
    noteNewRecentDocument(file);
    emit documentsChanged();
    if (display)
        showDocument(*record);
    return *record;
}

void DocumentController::addRecord(DocumentRecord *record)
{
    m_records.append(record);
    emit recordAdded(*record);
}

DocumentRecord &DocumentController::newDocument()
{
    auto *record = new DocumentRecord(std::make_unique<TesselDocument>(), std::nullopt, this);
    addRecord(record);
    emit documentsChanged();
    showDocument(*record);
    return *record;
}

// Unlike `adoptDocument`, leaves the recent list alone; the path enters it once a save has
// succeeded.
DocumentRecord &DocumentController::adoptRecoveredDocument(
    std::unique_ptr<TesselDocument> document, const std::optional<QString> &path)
{
    std::optional<QString> file;
    if (path)
        file = absolutePath(*path);
    auto *record = new DocumentRecord(std::move(document), file, this);
    addRecord(record);
    emit documentsChanged();
    // Has to come before the change count below: the window supplies the undo manager, and without
    // one the change would not be counted and the document would look clean.
    showDocument(*record);
    // What the copy holds was never saved: it counts as an edit until Save writes it.
    if (TCUndoManager *undo = record->undoManager())
        undo->updateChangeCount(TCUndoManager::ChangeDone);
    return *record;
}

// The signal follows the presenter's call because its slots rely on the undo manager that the
// window brings.
void DocumentController::showDocument(DocumentRecord &record)
{
    m_presenter.showDocument(record);
    emit recordShown(record);
}

// MARK: Closing

void DocumentController::canCloseDocument(DocumentRecord &record, Done callback)
{
    // Closed some other way meanwhile: nothing is left to keep.
    whenNoSaveRunsFor(
        record, [this, callback](DocumentRecord &still) { decideClose(still, callback); },
        [callback] { callback(true); });
}

// Calls back once with whether closing may go on and closes nothing itself. The callback can run
// before this returns or much later, depending on the presenter's answer.
void DocumentController::decideClose(DocumentRecord &record, Done callback)
{
    // The document's own windows decide what they hold first; a refusal keeps the document open.
    if (record.hasDocument() && !DocumentWindowRegistry::shared().settle(record.document())) {
        callback(false);
        return;
    }
    // Asked after the windows have settled, so an edit made while settling is counted.
    if (!record.isEdited()) {
        callback(true);
        return;
    }
    const QPointer<DocumentRecord> asked(&record);
    const QString question
        = QStringLiteral("Save the changes to \"") + record.displayName() + QStringLiteral("\" before closing?");
    m_presenter.askToSaveChanges(
        record, question, [this, asked, callback](DocumentWindowPresenter::CloseAnswer answer) {
            // Both tests are needed. A closed record stays allocated until its `deleteLater` is
            // handled, so the pointer alone could still be set for a record that is no longer
            // listed.
            if (!asked || !m_records.contains(asked.data())) {
                // Closed some other way meanwhile: nothing is left to keep.
                callback(true);
                return;
            }
            switch (answer) {
            case DocumentWindowPresenter::CloseAnswer::save:
                // The callback gets the save's result: a failed write or a cancelled Save As
                // answers false and keeps the document open.
                save(*asked, callback);
                return;
            case DocumentWindowPresenter::CloseAnswer::discard:
                callback(true);
                return;
            case DocumentWindowPresenter::CloseAnswer::cancel:
                callback(false);
                return;
            }
        });
}

// Closes without asking; `canCloseDocument` is where the question belongs. Calling it for a record
// that is no longer listed does nothing, so nested calls from callbacks are harmless.
void DocumentController::close(DocumentRecord &record)
{
    if (!m_records.contains(&record))
        return;
    // Its save in flight ends first: the files are whole, and what the save still does with the
    // document (its cache records) has it. What runs after that save may close the record itself.
    while (m_saveInFlight && m_saveInFlight->record == &record) {
        // A loop rather than a single call, because ending one save runs the waiting actions, and
        // one of these may start another save of the same record.
        const std::shared_ptr<SaveRun> run = m_saveInFlight;
        endSave(run);
    }
    if (!m_records.contains(&record))
        return;
    emit recordClosing(record);
    // Looked up after the signal, since a slot may have closed this record or changed its position
    // in the list.
    const qsizetype at = m_records.indexOf(&record);
    if (at < 0)
        return;
    // Unlisted before any window closes, so a window that calls `close` again on its way out
    // returns at the first check.
    m_records.removeAt(at);
    if (record.hasDocument())
        DocumentWindowRegistry::shared().closeAll(record.document());
    m_presenter.closeWindow(record);
    // Done while the document still exists: once it is reset, `undoManager()` returns null and the
    // actions could not be reached through the record.
    if (TCUndoManager *undo = record.undoManager())
        undo->removeAllActions();
    // The document goes now, so its players and timers stop; the record itself may still be on
    // the stack of whoever asked.
    record.m_document.reset();
    record.deleteLater();
    emit documentsChanged();
    emit documentClosed();
}

// MARK: Saving

void DocumentController::save(DocumentRecord &record, Done done)
{
    // `done` gets false when the record is closed while the request waits its turn.
    whenNoSaveRunsFor(
        record, [this, done](DocumentRecord &still) { saveNow(still, done); },
        [done] {
            if (done)
                done(false);
        });
}

void DocumentController::saveAs(DocumentRecord &record, Done done)
{
    whenNoSaveRunsFor(
        record, [this, done](DocumentRecord &still) { saveAsNow(still, done); },
        [done] {
            if (done)
                done(false);
        });
}

void DocumentController::saveNow(DocumentRecord &record, Done done)
{
    if (!record.path()) {
        saveAsNow(record, std::move(done));
        return;
    }
    startSave(record, *record.path(), std::move(done));
}

// Runs the panel, then saves through the same path as Save. With no panel service, a cancelled
// panel or an empty choice, nothing is written, no alert is shown and `done` gets false.
void DocumentController::saveAsNow(DocumentRecord &record, Done done)
{
    FilePanelService *panels = filePanels();
    std::optional<QString> chosen;
    if (panels != nullptr) {
        FilePanelService::SaveRequest request;
        const QString displayName = record.displayName();
        request.proposedName
            = OneDocument::proposedSaveName(displayName, displayName, record.path()).value_or(displayName);
        request.startFolder = FilePanelService::startFolderFor(record.path());
        request.nameFilters = {documentNameFilter()};
        request.defaultSuffix = QStringLiteral("tessel");
        chosen = panels->chooseSaveDestination(request);
    }
    if (!chosen || chosen->isEmpty()) {
        if (done)
            done(false);
        return;
    }
    // The extension is added before the refusal checks in `startSave`, so they look at the file
    // that will really be written: a choice of "/docs/plan" is checked as "/docs/plan.tessel".
    startSave(record, withDocumentExtension(absolutePath(*chosen)), std::move(done));
}

// Sets `readOnly` only for a refusal by file mode, the one case in which `startSave` offers Save
// As instead of an alert.
std::optional<TesselError> DocumentController::saveRefusal(const QString &file, bool *readOnly)
{
    if (readOnly != nullptr)
        *readOnly = false;
    const QString shown = QStringLiteral("\u201C") + file + QStringLiteral("\u201D ");
    if (const std::optional<QString> fault = DocumentFileChecks::notRegularFault(file)) {
        // A folder in the way is the writer's to name.
        if (!QFileInfo(file).isDir())
            return TesselError(TesselDocumentErrorDomain, EINVAL,
                shown + *fault + QStringLiteral("; a document is saved only into a regular file."));
    }
    // The mode is shown in octal, padded to four digits: 292 prints as "444" and is shown as
    // "0444".
    if (const std::optional<unsigned> mode = DocumentFileChecks::readOnlyMode(file)) {
        if (readOnly != nullptr)
            *readOnly = true;
        return TesselError(TesselDocumentErrorDomain, EACCES,
            shown + QStringLiteral("is read-only (mode ") + QString::number(*mode, 8).rightJustified(4, u'0')
                + QStringLiteral(") and was left as it is."));
    }
    return std::nullopt;
}

void DocumentController::saveInBackground(DocumentRecord &record, const QString &path, Failed finished)
{
    // Shared by the two callbacks below. `failed` is called before `done`, so the error is already
    // stored when `finished` reads it; after a successful save it is still empty.
    auto failure = std::make_shared<std::optional<TesselError>>();
    whenNoSaveRunsFor(
        record,
        [this, path, finished, failure](DocumentRecord &still) {
            startSave(
                still, path, [finished, failure](bool) { finished(*failure); },
                [failure](const TesselError &error) { *failure = error; });
        },
        [finished] {
            finished(TesselError(TesselDocumentErrorDomain, ECANCELED,
                QStringLiteral("The document was closed before it could be saved.")));
        });
}

// Expects that no save is in flight, which `whenNoSaveRunsFor` ensures for its callers. Either
// ends at once through `failed`, an alert or the offer, or fills `m_saveInFlight` and returns
// while the worker writes.
void DocumentController::startSave(
    DocumentRecord &record, const QString &file, Done done, std::function<void(const TesselError &)> failed)
{
    bool readOnly = false;
    // Checked before the document is read, so a refused save has staged nothing that needs
    // discarding.
    if (const std::optional<TesselError> refusal = saveRefusal(absolutePath(file), &readOnly)) {
        if (failed) {
            failed(*refusal);
            if (done)
                done(false);
            return;
        }
        if (!readOnly) {
            alertSaveFailure(record, *refusal);
            if (done)
                done(false);
            return;
        }
        const QPointer<DocumentRecord> asked(&record);
        m_presenter.offerSaveAs(record,
            QStringLiteral("The document \"") + record.displayName()
                + QStringLiteral("\" could not be saved because its file is read-only."),
            refusal->message() + QStringLiteral(" Save As\u2026 saves the document under another name."),
            [this, asked, done](bool saveAs) {
                if (saveAs && asked && m_records.contains(asked.data())) {
                    // `this->` is required: the lambda's parameter `saveAs` hides the method of
                    // the same name.
                    this->saveAs(*asked, done);
                    return;
                }
                if (done)
                    done(false);
            });
        return;
    }
    auto run = std::make_shared<SaveRun>();
    run->record = &record;
    run->file = absolutePath(file);
    run->done = std::move(done);
    run->failed = std::move(failed);
    // What reads the live document runs here (the session record, the cache files, the root
    // value); the property list's writing and the document file's staging are the worker's.
    TesselError error;
    std::optional<TCDictionary> root = record.document().snapshotRoot(run->file, &error, &run->cache);
    if (!root) {
        // A failed snapshot may already have staged cache files; they are dropped before the
        // failure is reported.
        run->cache.discard();
        if (run->failed)
            run->failed(error);
        else
            alertSaveFailure(record, error);
        if (run->done)
            run->done(false);
        return;
    }
    run->undo = record.undoManager();
    // Taken on the main thread straight after the root, with no return to the event loop in
    // between, so the mark and the root describe the same state. Edits made from here on are not
    // in the file.
    if (run->undo)
        run->mark = run->undo->markCurrentState();
    run->writing = std::make_shared<DocumentSaveWriting>();
    run->writing->file = run->file;
    run->writing->root = std::move(*root);
    // Set before the worker starts, so from here on new save and close requests queue up.
    m_saveInFlight = run;
    auto *watcher = new QFutureWatcher<void>(this);
    // Connected before `setFuture`, so that even a worker that finishes immediately is noticed.
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, run] {
        watcher->deleteLater();
        endSave(run);
    });
    // Captures only the writing, neither the run nor the record, so the worker cannot reach the
    // live document.
    run->future = QtConcurrent::run([writing = run->writing] { writing->run(); });
    watcher->setFuture(run->future);
}

// Ends a save exactly once, whether the watcher, `close` or `finishSaving` gets here first. Order
// matters: wait for the worker, free the slot, put the files in place, report to `done`, then let
// the waiting actions run.
void DocumentController::endSave(std::shared_ptr<SaveRun> run)
{
    if (run->ended)
        return;
    run->ended = true;
    // Returns at once when the watcher called; otherwise blocks the main thread until the worker
    // is through. `staged` and `error` may be read only after this.
    run->future.waitForFinished();
    // Freed before any callback runs, so `done` sees no save in flight and may start the next one.
    if (m_saveInFlight == run)
        m_saveInFlight.reset();
    DocumentSaveWriting &writing = *run->writing;
    DocumentRecord *record = run->record.data();
    bool written = false;
    if (record != nullptr && record->hasDocument()) {
        // Put in place here, cache files first as `saveTo` does: the main thread writes into the
        // same cache folder outside saves, and the cache records are the document's.
        TesselError error = writing.error;
        // `&&` stops at the first failure: the document is not renamed into place unless the cache
        // files went in, and `error` is the one from the step that failed.
        written = writing.staged && run->cache.commit(&error) && writing.document.commit(&error);
        if (written) {
            adoptSave(*record, run->file, true, run.get());
        } else {
            writing.document.discard();
            run->cache.discard();
            if (run->failed)
                run->failed(error);
            else
                alertSaveFailure(*record, error);
        }
    } else {
        // The document is gone, so there is nothing to adopt and no window for an alert; the
        // staged files are dropped.
        writing.document.discard();
        run->cache.discard();
    }
    if (run->done)
        run->done(written);
    // Runs after `done`; if that started another save, the queue stays as it is until that one
    // ends.
    runActionsAfterSave();
}

// Also ends saves that were only waiting. With one save in flight and a second queued, ending the
// first starts the second, and the loop then ends that one too.
void DocumentController::finishSaving()
{
    while (m_saveInFlight) {
        const std::shared_ptr<SaveRun> run = m_saveInFlight;
        endSave(run);
    }
}

void DocumentController::whenNoSaveRuns(std::function<void()> action)
{
    // An empty slot is not enough: with actions still queued, a new one goes to the back, or it
    // would overtake requests made earlier.
    if (!m_saveInFlight && m_afterSave.empty()) {
        action();
        return;
    }
    m_afterSave.push_back(std::move(action));
}

// Exactly one of the two callbacks runs. The record is held weakly because it can be closed, or
// even deleted, while the action waits.
void DocumentController::whenNoSaveRunsFor(
    DocumentRecord &record, std::function<void(DocumentRecord &)> action, std::function<void()> closedMeanwhile)
{
    const QPointer<DocumentRecord> waiting(&record);
    whenNoSaveRuns([this, waiting, action = std::move(action), closedMeanwhile = std::move(closedMeanwhile)] {
        if (waiting && m_records.contains(waiting.data()))
            action(*waiting);
        else
            closedMeanwhile();
    });
}

void DocumentController::runActionsAfterSave()
{
    // In order, until one of them starts another save: the rest wait for that one.
    while (!m_saveInFlight && !m_afterSave.empty()) {
        const std::function<void()> action = std::move(m_afterSave.front());
        // Removed from the queue before it runs. The action may queue more work or come back here
        // through `finishSaving`, and would run twice if it were still at the front.
        m_afterSave.pop_front();
        action();
    }
}

bool DocumentController::saveTo(DocumentRecord &record, const QString &path, bool adopt, TesselError *failure)
{
    // Never beside a save in flight: both would write the same files.
    const QPointer<DocumentRecord> saving(&record);
    // Ending that save runs callbacks and queued actions, which may close this very record; hence
    // the weak pointer and the check after it.
    finishSaving();
    if (!saving || !saving->hasDocument()) {
        TesselError::set(failure, TesselDocumentErrorDomain, ECANCELED,
            QStringLiteral("The document was closed before it could be saved."));
        return false;
    }
    const QString file = absolutePath(path);
    if (const std::optional<TesselError> refusal = saveRefusal(file)) {
        if (failure != nullptr) {
            *failure = *refusal;
            return false;
        }
        alertSaveFailure(record, *refusal);
        return false;
    }
    TesselError error;
    // Every file of the save is written and synced before any is renamed into place, cache files
    // first: a save that fails (a full disk, a vanished folder) replaces none of them, and one
    // killed midway is old or new, with the cache never older than the document.
    StagedCacheData cache;
    TCStagedFile document;
    const std::optional<QByteArray> bytes = record.document().snapshot(file, &error, &cache);
    if (!bytes || !document.stage(file, {QByteArrayView(*bytes)}, &error) || !cache.commit(&error)
        || !document.commit(&error)) {
        document.discard();
        cache.discard();
        // A caller that passes `failure` takes over the reporting; otherwise the user gets an
        // alert.
        if (failure != nullptr) {
            *failure = error;
            return false;
        }
        alertSaveFailure(record, error);
        return false;
    }
    // No run is passed: reading and writing happened in this one call, so the current state is the
    // one in the file.
    adoptSave(record, file, adopt, nullptr);
    return true;
}

// Without `adopt` the file is an extra copy: path and edited state stay as they were, and only the
// recent list takes note of it.
void DocumentController::adoptSave(DocumentRecord &record, const QString &file, bool adopt, const SaveRun *run)
{
    if (adopt) {
        // Compared before the path is overwritten. An untitled record has no path, which differs
        // from any file, so its first save counts as a move.
        const bool moved = record.path() != file;
        record.m_path = file;
        if (TCUndoManager *undo = record.undoManager()) {
            // Edits made while the file was written keep the document edited; undoing them
            // comes back to what the file holds.
            if (run != nullptr && run->mark && run->undo == undo)
                undo->markClean(*run->mark);
            else
                undo->markClean();
        }
        // Sent last, so that slots see the new path and the clean mark already in place.
        if (moved)
            emit record.locationChanged();
    }
    noteNewRecentDocument(file);
}

void DocumentController::alertSaveFailure(DocumentRecord &record, const TesselError &error)
{
    m_presenter.presentAlert(&record,
        QStringLiteral("The document \"") + record.displayName() + QStringLiteral("\" could not be saved."),
        error.message(), {});
}

QString DocumentController::withDocumentExtension(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // "plan.txt" keeps its name, while "plan" becomes "plan.tessel" and ".notes", whose only dot
    // is at 0, becomes ".notes.tessel". A dot at the very end is no extension either.
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    if (dot > 0 && dot < name.size() - 1)
        return path;
    return path + QStringLiteral(".tessel");
}

QString DocumentController::documentNameFilter()
{
    return QStringLiteral("Tessel documents (*.tessel)");
}

// MARK: Recent documents

QStringList DocumentController::recentDocumentPaths() const
{
    // The stored value is not taken on trust: anything but an array gives an empty list, and
    // entries that are not text, not absolute or repeated are skipped. Whether the files still
    // exist is not checked.
    const TCValue stored = TesselUserDefaults::standard().value(QString::fromLatin1(recentDocumentsKey));
    QStringList paths;
    if (!stored.isArray())
        return paths;
    for (const TCValue &entry : stored.array()) {
        if (!entry.isText() || !QFileInfo(entry.text()).isAbsolute() || paths.contains(entry.text()))
            continue;
        paths.append(entry.text());
        if (paths.size() == maximumRecentDocuments)
            break;
    }
    return paths;
}

// Moves a path already listed to the front instead of repeating it. A new path on a full list
// makes eleven entries, and the loop below stores the first ten, dropping the oldest.
void DocumentController::noteNewRecentDocument(const QString &path)
{
    const QString file = absolutePath(path);
    QStringList paths = recentDocumentPaths();
    paths.removeAll(file);
    paths.prepend(file);
    TCArray stored;
    for (qsizetype i = 0; i < paths.size() && i < maximumRecentDocuments; ++i)
        stored.append(TCValue(paths[i]));
    TesselUserDefaults::standard().setValue(QString::fromLatin1(recentDocumentsKey), TCValue(std::move(stored)));
}

void DocumentController::clearRecentDocuments()
{
    TesselUserDefaults::standard().removeValue(QString::fromLatin1(recentDocumentsKey));
}

// MARK: Change reports

void DocumentController::reportChangeDoneOnFirstOpenDocument()
{
    // Records and undo managers belong to the controller's thread, so a call from another thread
    // is queued there and returns before the change is counted.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this] { reportChangeDoneOnFirstOpenDocument(); }, Qt::QueuedConnection);
        return;
    }
    if (m_records.isEmpty())
        return;
    // The first record is the one open longest. If it has no undo manager yet, the change is not
    // counted.
    if (TCUndoManager *undo = m_records.first()->undoManager())
        undo->updateChangeCount(TCUndoManager::ChangeDone);
}
