#pragma once

#include "TesselApp/Document/DocumentChangeReporter.h"

#include <TesselCore/ObjectModel/TesselDocumentModel.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class FilePanelService;
class TCUndoManager;
class TesselDocument;
struct DocumentOpenAhead;

/// One document the controller holds: the document, where its file is, and the name its window
/// shows. Owned by the controller; its identity is the record's address.
class DocumentRecord : public QObject
{
    Q_OBJECT

public:
    DocumentRecord(std::unique_ptr<TesselDocument> document, std::optional<QString> path, QObject *parent);
    ~DocumentRecord() override;

    /// Valid until the controller closes the record.
    TesselDocument &document() const { return *m_document; }
    bool hasDocument() const { return m_document != nullptr; }
    /// The absolute path of the document file; none while untitled.
    const std::optional<QString> &path() const { return m_path; }
    /// The file name, or "Untitled".
    QString displayName() const;
    /// The document's undo manager (given by its window), when it has one.
    TCUndoManager *undoManager() const;
    /// Whether the undo manager's change count differs from the clean state.
    bool isEdited() const;

signals:
    /// The document was saved under a new path.
    void locationChanged();

private:
    friend class DocumentController;
    std::unique_ptr<TesselDocument> m_document;
    std::optional<QString> m_path;
};

/// What opening takes from a document's file before the document exists: whether the file is
/// there and what kind, its bytes when they could be read, and their reading into a model when it
/// was made ahead (`DocumentController::readFileAhead`, on a worker).
struct DocumentFileReading
{
    QString file;
    /// The name the document goes by when it is not the file's own (a recovery copy's).
    std::optional<QString> shownName;
    bool exists = false;
    bool isRegularFile = false;
    bool isDirectory = false;
    std::optional<QByteArray> contents;
    /// The open worked out of `contents` ahead (`TesselDocument::readAhead`).
    std::shared_ptr<DocumentOpenAhead> parsed;
};

/// Why a document could not be opened: the error, and the text the user is shown beside it.
struct DocumentOpenFailure
{
    TesselError error;
    QString recoverySuggestion;
};

/// Windows, questions and alerts of the document controller. The window layer implements it;
/// tests script it, so that opening, saving and closing run without a display.
class DocumentWindowPresenter
{
public:
    enum class CloseAnswer { save, discard, cancel };
    enum class RecoveryAnswer { recover, discard, later };

    virtual ~DocumentWindowPresenter() = default;

    /// Makes and shows the window of a record that was just opened or made. The window gives the
    /// document its undo manager.
    virtual void showDocument(DocumentRecord &record) = 0;
    virtual void bringToFront(DocumentRecord &record) = 0;
    /// The record's window goes; called before its document is released.
    virtual void closeWindow(DocumentRecord &record) = 0;
    /// Asks whether to save the record's changes before it closes; `answer` runs once, possibly later.
    virtual void askToSaveChanges(
        DocumentRecord &record, const QString &question, std::function<void(CloseAnswer)> answer)
        = 0;
    /// Shows an alert, attached to the record's window when one is given; `dismissed` runs once it
    /// has been closed.
    virtual void presentAlert(
        DocumentRecord *record, const QString &text, const QString &informativeText, std::function<void()> dismissed)
        = 0;
    /// Says why the record's file was not written over and offers Save As; `answer` gets true for
    /// Save As. Without a window of its own it is an alert, answered false.
    virtual void offerSaveAs(
        DocumentRecord &record, const QString &text, const QString &informativeText, std::function<void(bool)> answer)
    {
        presentAlert(&record, text, informativeText, [answer] { answer(false); });
    }
    /// Offers a recovery copy left by a run that ended without saving: Recover, Discard or Decide
    /// Later, on the record's window when one is given. Without a window of its own it is decided later.
    virtual void offerRecovery(DocumentRecord *record, const QString &text, const QString &informativeText,
        std::function<void(RecoveryAnswer)> answer)
    {
        (void)record;
        (void)text;
        (void)informativeText;
        answer(RecoveryAnswer::later);
    }
};

/// The documents of the application and their files: opening, making, saving and closing them,
/// and the recent-document list. Main thread; headless (its windows come from the presenter).
class DocumentController : public QObject, public DocumentChangeReporter
{
    Q_OBJECT

public:
    /// The code of an open that failed because there is no file at the path.
    static constexpr long long NoSuchFileErrorCode = 260;
    /// The code of an open refused because the path leads to no regular file (a pipe, a device).
    static constexpr long long NotRegularFileErrorCode = 262;
    /// Files above this size are handed to the reader without contents.
    static constexpr qint64 maximumReadBytes = qint64(1) << 30;
    static constexpr int maximumRecentDocuments = 10;
    static constexpr const char *recentDocumentsKey = "recentDocuments";

    using OpenCompletion = std::function<void(DocumentRecord *record, const DocumentOpenFailure *failure)>;
    using Done = std::function<void(bool succeeded)>;
    /// The failure of a save, or none once its files are in place.
    using Failed = std::function<void(const std::optional<TesselError> &failure)>;

    /// Installs itself as the process's change reporter.
    explicit DocumentController(DocumentWindowPresenter &presenter, QObject *parent = nullptr);
    ~DocumentController() override;

    DocumentWindowPresenter &presenter() const { return m_presenter; }
    /// The panels used for Save As; the installed service unless one is set here (not owned).
    FilePanelService *filePanels() const;
    void setFilePanels(FilePanelService *panels) { m_filePanels = panels; }

    /// The open documents, oldest first.
    QList<DocumentRecord *> documents() const;
    DocumentRecord *documentForPath(const QString &path) const;

    /// Reads the file and opens its document; `completion` runs before this returns, with the
    /// record (also when it was open already) or with the failure.
    void openDocumentWithContentsOfPath(const QString &path, bool display, const OpenCompletion &completion);
    /// Reads and checks the file without taking its document in: the document, or none with the
    /// failure filled in.
    static std::unique_ptr<TesselDocument> readDocument(const QString &path, DocumentOpenFailure &failure);
    /// What `readDocument` takes from the file, on any thread: `bytes` are the file's as
    /// `TCReadRegularFile` gave them within `maximumReadBytes` (none when that read failed), read
    /// into a model here too.
    static DocumentFileReading readFileAhead(const QString &path, std::optional<QByteArray> bytes);
    /// `readDocument` of what was taken from the file already (main thread).
    static std::unique_ptr<TesselDocument> readDocument(
        const DocumentFileReading &reading, DocumentOpenFailure &failure);
    /// Takes in a document read from `path`: listed, on the recent list, and shown when `display`.
    DocumentRecord &adoptDocument(std::unique_ptr<TesselDocument> document, const QString &path, bool display);
    /// A new untitled document, shown.
    DocumentRecord &newDocument();
    /// Takes in a document read from a recovery copy: it lives at `path` (none: untitled), is shown
    /// and is edited, so that Save writes it there.
    DocumentRecord &adoptRecoveredDocument(
        std::unique_ptr<TesselDocument> document, const std::optional<QString> &path);

    /// Answers whether the record may close, once a save in flight has ended: at once when it is
    /// unchanged, otherwise after the save question (Save saves first, through Save As when
    /// untitled). The record is not closed.
    void canCloseDocument(DocumentRecord &record, Done callback);
    /// Closes the window and releases the document; a save of it in flight ends first.
    void close(DocumentRecord &record);

    /// Saves to the document's file, or through Save As while untitled. The file is written on a
    /// worker; `done` runs on the main thread once it is in place or has failed (the failure shown
    /// as an alert). Starts once a save in flight has ended.
    void save(DocumentRecord &record, Done done = {});
    /// Asks for a destination and saves there as `save` does; the document then lives at the new path.
    void saveAs(DocumentRecord &record, Done done = {});
    /// Writes the document to `path` before it returns and takes it as the document's location when
    /// `adopt` is set (a Save As); false when it could not be written, with the failure put in
    /// `failure` when one is given and shown as an alert otherwise. A save in flight ends first.
    bool saveTo(DocumentRecord &record, const QString &path, bool adopt, TesselError *failure = nullptr);
    /// `saveTo` with the writing on a worker, as `save` writes, the path taken as the document's
    /// location: `finished` runs on the main thread once the files are in place (with none) or
    /// with the failure, which is not shown. Starts once a save in flight has ended.
    void saveInBackground(DocumentRecord &record, const QString &path, Failed finished);
    /// Whether a save started by `save` or `saveAs` has not ended yet.
    bool isSaving() const { return m_saveInFlight != nullptr; }
    /// Waits for a save in flight and ends it here (what the application does before it exits).
    void finishSaving();

    /// `path` with ".tessel" appended when its file name has no extension.
    static QString withDocumentExtension(const QString &path);
    /// "Tessel documents (*.tessel)".
    static QString documentNameFilter();

    /// Absolute paths, newest first, no repeats, at most ten.
    QStringList recentDocumentPaths() const;
    void noteNewRecentDocument(const QString &path);
    void clearRecentDocuments();

    /// Counts a change made outside undo on the first open document.
    void reportChangeDoneOnFirstOpenDocument() override;

signals:
    void documentsChanged();
    /// A new record was listed, before its window shows.
    void recordAdded(DocumentRecord &record);
    /// The record's window was made: it has its undo manager.
    void recordShown(DocumentRecord &record);
    /// The record is about to close (cleanly: asked, saved or given up); its document is still there.
    void recordClosing(DocumentRecord &record);
    /// A record was closed and its document released.
    void documentClosed();

private:
    struct SaveRun;
    /// Takes a new record in: listed and announced.
    void addRecord(DocumentRecord *record);
    /// Runs `action` now when no save is in flight, else once it and the actions before it are done.
    void whenNoSaveRuns(std::function<void()> action);
    /// `whenNoSaveRuns` for one record: `action` with it while it is still listed, else `closedMeanwhile`.
    void whenNoSaveRunsFor(
        DocumentRecord &record, std::function<void(DocumentRecord &)> action, std::function<void()> closedMeanwhile);
    void runActionsAfterSave();
    /// Today's close decision, for a record no save of which is in flight.
    void decideClose(DocumentRecord &record, Done callback);
    void saveNow(DocumentRecord &record, Done done);
    void saveAsNow(DocumentRecord &record, Done done);
    /// Reads the document for a save to `file` here and leaves the writing to a worker; a file it
    /// must not replace is refused first (a read-only one with the offer of Save As). `failed`, when
    /// given, takes a failure or a refusal in place of the alert and the offer.
    void startSave(DocumentRecord &record, const QString &file, Done done,
        std::function<void(const TesselError &)> failed = {});
    /// Why the document must not be written to `file`, or none.
    static std::optional<TesselError> saveRefusal(const QString &file, bool *readOnly = nullptr);
    void showDocument(DocumentRecord &record);
    /// Puts the files of a save whose writing ended in place, then takes the result in.
    void endSave(std::shared_ptr<SaveRun> run);
    /// After a save's files are in place: the new location when `adopt`, the clean state (at the
    /// state the run read, for a save that ran on a worker), the recent list.
    void adoptSave(DocumentRecord &record, const QString &file, bool adopt, const SaveRun *run);
    void alertSaveFailure(DocumentRecord &record, const TesselError &error);

    DocumentWindowPresenter &m_presenter;
    FilePanelService *m_filePanels = nullptr;
    QList<DocumentRecord *> m_records;
    std::shared_ptr<DocumentChangeReporter> m_reporterHandle;
    std::shared_ptr<SaveRun> m_saveInFlight;
    std::deque<std::function<void()>> m_afterSave;
};
