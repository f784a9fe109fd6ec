#pragma once

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <map>
#include <memory>
#include <optional>

class DocumentController;
class DocumentRecord;
class RecoveryStore;

/// Keeps a recovery copy of every edited document of the controller in the store: written a few
/// seconds after the last edit, and no later than `longestDelay` after the first edit the copy lacks
/// while editing goes on. The main thread only takes the document's root (as Save does); a worker
/// writes it through the Save's writer and atomic steps. Nothing is written while the document is
/// unchanged since its copy, and the copy goes when the document is clean again (saved, or undone to
/// what its file holds) or closes. Main thread.
class DocumentAutosave : public QObject
{
    Q_OBJECT

public:
    static constexpr int quietDelay = 3000;
    static constexpr int longestDelay = 30000;
    /// How long one turn spends making the objects' saved forms before a copy's root is taken.
    static constexpr int preparingSliceMilliseconds = 4;

    DocumentAutosave(DocumentController &controller, RecoveryStore &store, QObject *parent = nullptr);
    /// Waits for a write in flight; the copies stay (the records' closes remove theirs).
    ~DocumentAutosave() override;

    RecoveryStore &store() const { return m_store; }
    /// Tests shorten the delays (milliseconds).
    void setDelays(int quiet, int longest);

    /// The id of the record's copy in the store, when it has one on disk or on its way.
    std::optional<QString> copyID(const DocumentRecord &record) const;
    /// Whether a copy of the record is being prepared or written.
    bool isWriting(const DocumentRecord &record) const;
    /// The record was opened from the store's copy `id`, which it now owns; what it shows is that
    /// copy, so nothing is written before the next edit.
    void adoptCopy(DocumentRecord &record, const QString &id);
    /// Starts the record's copy now when it is edited and changed since its copy (what the timers
    /// do): its objects' forms a slice a turn, then the root and the worker; false when nothing was
    /// started.
    bool writeNow(DocumentRecord &record);

signals:
    /// A copy's write ended: `written` false when it failed (logged).
    void copyWritten(DocumentRecord &record, bool written);

private:
    struct Follow;
    void follow(DocumentRecord &record);
    void forget(DocumentRecord &record);
    void changed(Follow &follow);
    void prepareSlice(DocumentRecord &record);
    void startWrite(Follow &follow, DocumentRecord &record);
    void finished(Follow &follow, bool written);
    void removeCopy(Follow &follow);
    static bool unchangedSinceCopy(const Follow &follow);

    DocumentController &m_controller;
    RecoveryStore &m_store;
    int m_quietDelay = quietDelay;
    int m_longestDelay = longestDelay;
    std::map<const DocumentRecord *, std::unique_ptr<Follow>> m_follows;
};
