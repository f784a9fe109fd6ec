/*
 * Keeps the application at one open document by chaining open, new and close steps through
 * callbacks, since a close may be refused. An open reads the file on a pool thread, checks it back
 * on the main thread, and only then closes the old document and adopts the new one. The counter
 * m_runningRequests spans that whole path, the retry and the failure alert included, and goes down
 * in finishRequest. While it is above zero noDocumentLeft is held back, so the gap between two
 * documents does not pass for an empty application.
 */
#include "TesselApp/Shell/OneDocument.h"

#include "TesselApp/Document/DocumentOpenSource.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/FilePanelService.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace {

OneDocument *s_shared = nullptr;

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

OneDocument::OneDocument(DocumentController &controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_recentDocuments([&controller] { return controller.recentDocumentPaths(); }, [this] { return m_hasLaunched; })
{
    // The newest instance takes the shared slot; the destructor clears it only if it still points
    // at that instance, so destroying an older one leaves a newer one in place.
    s_shared = this;
    connect(&m_controller, &DocumentController::documentClosed, this, &OneDocument::checkForNoDocumentLeft);
}

OneDocument::~OneDocument()
{
    if (s_shared == this)
        s_shared = nullptr;
}

OneDocument *OneDocument::shared()
{
    return s_shared;
}

// MARK: Requests

void OneDocument::openDocument()
{
    FilePanelService *panels = FilePanelService::installed();
    if (panels == nullptr)
        return;
    FilePanelService::OpenRequest request;
    request.allowsMultipleFiles = true;
    request.nameFilters = {DocumentController::documentNameFilter()};
    const QStringList chosen = panels->chooseFilesToOpen(request);
    if (chosen.isEmpty())
        return;
    open(chosen.first());
}

void OneDocument::open(const QString &path)
{
    // Made absolute first, so that a relative path names the same file in the lookup, the
    // background read and the log.
    const QString file = QFileInfo(path).absoluteFilePath();
    // A file that is already open is only brought forward: nothing is read, and no request is
    // counted.
    if (DocumentRecord *record = m_controller.documentForPath(file)) {
        m_controller.presenter().bringToFront(*record);
        return;
    }
    OpenRequest request{file, Clock::now(), !m_controller.documents().isEmpty()};
    qCDebug(DocumentOpenLog, "open %s: another document open: %s", qUtf8Printable(file), boolText(request.hadOpen));
    // Counted once here and not again by the retry, which calls settleThenOpen directly; the
    // matching finishRequest comes after the close step or after the failure alert is dismissed.
    ++m_runningRequests;
    settleThenOpen(request, true);
}

void OneDocument::newDocument()
{
    replaceOpenDocument([this] { m_controller.newDocument(); });
}

void OneDocument::replaceOpenDocument(std::function<void()> make, std::function<void(bool)> then)
{
    // A request from the start: the close leaves no document for a moment, which is no reason to quit.
    ++m_runningRequests;
    const QPointer<OneDocument> self(this);
    closeOpenDocument(nullptr, [self, make = std::move(make), then = std::move(then)](bool closed) {
        if (!self)
            return;
        // The order matters: make runs first, so that the check in finishRequest finds the new
        // document, and the caller's then still runs inside the request.
        if (closed)
            make();
        if (then)
            then(closed);
        self->finishRequest();
    });
}

// Works as a recursion through callbacks: it picks the first document other than the kept one,
// asks, closes it and calls itself. With A, B and C open and B kept, it closes A, then C, then
// finds nothing left and reports true. The list is read afresh in each round because closing
// changes it.
void OneDocument::closeOpenDocument(DocumentRecord *keeping, std::function<void(bool)> then)
{
    DocumentRecord *next = nullptr;
    for (DocumentRecord *record : m_controller.documents()) {
        if (record != keeping) {
            next = record;
            break;
        }
    }
    // With nothing to close, then runs before this call returns, so callers must be ready for a
    // synchronous answer.
    if (next == nullptr) {
        then(true);
        return;
    }
    // The answer may come much later, so the owner and both records are held weakly and tested
    // again before use.
    const QPointer<OneDocument> self(this);
    const QPointer<DocumentRecord> closing(next);
    const QPointer<DocumentRecord> kept(keeping);
    const bool keptGiven = keeping != nullptr;
    m_controller.canCloseDocument(*next, [self, closing, kept, keptGiven, then](bool shouldClose) {
        if (!self)
            return;
        if (!shouldClose) {
            then(false);
            return;
        }
        // A document that went away while the question was open counts as closed, and the sweep
        // goes on.
        if (closing)
            self->m_controller.close(*closing);
        // A kept document that went meanwhile keeps nothing: the sweep must not take another for it.
        if (keptGiven && !kept) {
            then(false);
            return;
        }
        self->closeOpenDocument(kept.data(), then);
    });
}

void OneDocument::documentWindowShown(DocumentRecord *record)
{
    const QPointer<DocumentRecord> shown(record);
    const bool given = record != nullptr;
    // The work waits for the next turn of the event loop, where the record may be gone; with this
    // as the context object, the timer does nothing once the OneDocument is destroyed.
    QTimer::singleShot(0, this, [this, shown, given] {
        if (!m_hasLaunched) {
            m_hasLaunched = true;
            emit hasLaunchedChanged();
        }
        // Comes after m_hasLaunched is set, because the list's fetch gate reads that flag and the
        // very first refresh would otherwise be turned away.
        m_recentDocuments.refresh();
        if (given && shown && shown->hasDocument())
            DocumentWindowRegistry::shared().link(*shown, shown->document());
        // A window whose document has been closed since keeps nothing: sweeping for it would
        // close the document that replaced it.
        if (given && shown && m_controller.documents().contains(shown.data()))
            closeOpenDocument(shown.data(), [](bool) {});
    });
}

// MARK: Settling and opening

void OneDocument::settleThenOpen(const OpenRequest &request, bool retryOnFailure)
{
    // What the pool thread hands to the main thread: the byte count, which stays -1 when the read
    // gave nothing, and the reading that the document is made from.
    struct Settled
    {
        qint64 bytes = -1;
        DocumentFileReading reading;
    };
    // Each attempt gets a watcher of its own, which deletes itself once its result has been taken.
    auto *watcher = new QFutureWatcher<std::shared_ptr<Settled>>(this);
    connect(watcher, &QFutureWatcher<std::shared_ptr<Settled>>::finished, this, [this, watcher, request,
                                                                                  retryOnFailure] {
        const std::shared_ptr<Settled> settled = watcher->result();
        watcher->deleteLater();
        const auto seconds = [&request] { return std::chrono::duration<double>(Clock::now() - request.start).count(); };
        const QByteArray path = request.path.toUtf8();
        qCDebug(DocumentOpenLog, "open %s: settled, %lld bytes, after %.3fs", path.constData(),
            static_cast<long long>(settled->bytes), seconds());

        // The file is read and checked before the open document is given up, so a damaged file
        // costs nothing.
        DocumentOpenSource::note(request.path);
        DocumentOpenFailure failure;
        // The unique pointer sits inside a shared one because the callbacks below are stored in
        // std::function, which needs copyable captures; adoptDocument later moves the document
        // out.
        auto document = std::make_shared<std::unique_ptr<TesselDocument>>(
            DocumentController::readDocument(settled->reading, failure));
        // The note covers just the readDocument call and is cleared before either outcome is
        // handled.
        DocumentOpenSource::note(std::nullopt);
        if (!*document) {
            failed(request, failure, retryOnFailure);
            return;
        }
        // The window is built in a turn of its own: with the document's own set-up, a large one
        // would hold the event loop for both at once.
        const QPointer<OneDocument> self(this);
        QTimer::singleShot(0, this, [self, request, document] {
            self->closeOpenDocument(nullptr, [self, request, document](bool closed) {
                if (!self)
                    return;
                const QByteArray path = request.path.toUtf8();
                const auto seconds
                    = [&request] { return std::chrono::duration<double>(Clock::now() - request.start).count(); };
                qCDebug(DocumentOpenLog, "open %s: close step %s after %.3fs", path.constData(),
                    closed ? "done" : "cancelled", seconds());
                // A refused close is no failure: the freshly read document is dropped with the
                // last callback that holds it, no alert is shown, and the request still ends.
                if (closed) {
                    self->m_controller.adoptDocument(std::move(*document), request.path, true);
                    qCDebug(DocumentOpenLog, "open %s: opened after %.3fs", path.constData(), seconds());
                }
                self->finishRequest();
            });
        });
    });
    const QString path = request.path;
    // The read waits for writers of the file; its bytes are the document's, read into a model
    // here so that the main thread only takes the model in.
    watcher->setFuture(QtConcurrent::run([path]() -> std::shared_ptr<Settled> {
        auto settled = std::make_shared<Settled>();
        std::optional<QByteArray> bytes = DocumentOpenSource::coordinatedRead(path);
        settled->bytes = bytes ? qint64(bytes->size()) : qint64(-1);
        settled->reading = DocumentController::readFileAhead(path, std::move(bytes));
        return settled;
    }));
}

void OneDocument::failed(const OpenRequest &request, const DocumentOpenFailure &failure, bool retryOnFailure)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - request.start).count();
    // Only a first attempt can be retried, since the second call passes false; an error other than
    // the corrupt-file one goes straight to the alert.
    const bool willRetry = retryOnFailure && isUnreadable(failure.error);
    qCCritical(DocumentOpenLog, "open %s failed after %.3fs (another document was open: %s, will retry: %s): %s",
        qUtf8Printable(request.path), seconds, boolText(request.hadOpen), boolText(willRetry),
        qUtf8Printable(failure.error.description()));
    if (willRetry) {
        // The same request is passed on with its original start, so the times logged for the
        // second attempt include the first one and the half-second pause.
        QTimer::singleShot(500, this, [this, request] { settleThenOpen(request, false); });
        return;
    }
    const QString text = QStringLiteral("The document \"") + QFileInfo(request.path).fileName()
        + QStringLiteral("\" could not be opened.");
    const QPointer<OneDocument> self(this);
    // The request stays counted until the alert is dismissed, so noDocumentLeft cannot be emitted
    // while the message is still up.
    m_controller.presenter().presentAlert(nullptr, text, failure.recoverySuggestion, [self] {
        if (!self)
            return;
        // With nothing left open, the application shows what it shows at start-up.
        if (self->m_controller.documents().isEmpty())
            self->m_controller.newDocument();
        self->finishRequest();
    });
}

bool OneDocument::isRequestRunning() const
{
    // A save counts as running here although it never touches the request counter.
    return m_runningRequests > 0 || m_controller.isSaving();
}

void OneDocument::finishRequest()
{
    if (m_runningRequests > 0)
        --m_runningRequests;
    checkForNoDocumentLeft();
}

void OneDocument::checkForNoDocumentLeft()
{
    // Called both when a document closes and when a request ends, because either can be the later
    // of the two events. With one request still running, an empty document list stays silent until
    // finishRequest brings the counter to 0.
    if (m_runningRequests == 0 && m_controller.documents().isEmpty())
        emit noDocumentLeft();
}

// MARK: Rules

bool OneDocument::isUnreadable(const TesselError &error)
{
    return error.domain() == TesselDocumentErrorDomain && error.code() == TesselDocument::CorruptFileErrorCode;
}

// Replaces the field's text only for a document without a file whose field is empty or merely
// repeats the display name. With the display name "Notes", both "Notes" and "Notes.tessel" give
// the placeholder, while "Budget.tessel" differs and is left alone.
std::optional<QString> OneDocument::proposedSaveName(
    const QString &panelName, const std::optional<QString> &displayName, const std::optional<QString> &filePath)
{
    static const QString placeholder = QStringLiteral("Untitled.tessel");
    if (filePath)
        return std::nullopt;
    if (panelName.isEmpty())
        return placeholder;
    if (!displayName)
        return std::nullopt;
    if (panelName == *displayName)
        return placeholder;
    // The field's name without its extension, the way a path loses it: a leading dot starts no extension.
    const qsizetype dot = panelName.lastIndexOf(u'.');
    // A dot at index 0, as in ".tessel", fails this test, so such a name is never cut down to an
    // empty one.
    if (dot > 0 && panelName.left(dot) == *displayName)
        return placeholder;
    return std::nullopt;
}
