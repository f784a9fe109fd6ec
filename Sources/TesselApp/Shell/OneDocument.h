#pragma once

#include "TesselApp/Shell/RecentDocuments.h"

#include <TesselCore/TesselError.h>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <optional>

class DocumentController;
class DocumentRecord;
struct DocumentOpenFailure;

/// The policy of one open document: New first closes the open document and only then makes
/// another; Open… and the Open Recent entries read and check the file first and give up the open
/// document only for one that opens; a document window that comes up closes every other one.
/// Opening reads the file once in the background (so a file still being written is waited for off
/// the main thread), then reads its document on the main thread, and retries once, half a second
/// later, when the first attempt finds the file unreadable. A failed open that leaves no document
/// makes a new untitled one, as the start-up does. Main thread.
class OneDocument : public QObject
{
    Q_OBJECT

public:
    explicit OneDocument(DocumentController &controller, QObject *parent = nullptr);
    ~OneDocument() override;

    /// The instance the application made (the latest one alive), or none.
    static OneDocument *shared();

    DocumentController &controller() const { return m_controller; }
    /// Set when the first document window has come up; never reset.
    bool hasLaunched() const { return m_hasLaunched; }
    /// Gated by `hasLaunched`.
    RecentDocuments &recentDocuments() { return m_recentDocuments; }
    /// Whether an open or new request, or a save, is between its start and its end.
    bool isRequestRunning() const;

    /// Runs the Open panel and opens the first chosen file.
    void openDocument();
    /// The one way to open a file.
    void open(const QString &path);
    /// Closes the open document, then makes a new untitled one; a refused close makes nothing.
    void newDocument();
    /// Closes the open document as New does, then runs `make`, which takes in the next one; `then`
    /// learns whether the close went ahead.
    void replaceOpenDocument(std::function<void()> make, std::function<void(bool)> then = {});
    /// Closes every open document except `keeping`, one after another; `then` gets true once no
    /// other remains, false as soon as one refuses.
    void closeOpenDocument(DocumentRecord *keeping, std::function<void(bool)> then);
    /// A document window came up (its show hook): marks the application launched, refreshes the
    /// recent list and closes every other document. `record` may be none.
    void documentWindowShown(DocumentRecord *record);

    /// An error of the document domain with the corrupt-file code.
    static bool isUnreadable(const TesselError &error);
    /// The name a Save panel's name field should get, or none to leave it alone.
    static std::optional<QString> proposedSaveName(
        const QString &panelName, const std::optional<QString> &displayName, const std::optional<QString> &filePath);

signals:
    void hasLaunchedChanged();
    /// A close or the end of a request left no document while no request runs.
    void noDocumentLeft();

private:
    using Clock = std::chrono::steady_clock;
    struct OpenRequest
    {
        QString path;
        Clock::time_point start;
        bool hadOpen = false;
    };

    void settleThenOpen(const OpenRequest &request, bool retryOnFailure);
    /// Logs a failed read; retries an unreadable first attempt, otherwise shows the failure.
    void failed(const OpenRequest &request, const DocumentOpenFailure &failure, bool retryOnFailure);
    void finishRequest();
    void checkForNoDocumentLeft();

    DocumentController &m_controller;
    RecentDocuments m_recentDocuments;
    bool m_hasLaunched = false;
    int m_runningRequests = 0;
};
