#pragma once

#include "TesselApp/Shell/RecoveryStore.h"

#include <QtCore/QList>
#include <QtCore/QObject>

class DocumentAutosave;
class OneDocument;

/// The offer of the recovery copies that runs which ended without saving left behind, made once
/// the first window is up: one question per copy, newest first (Recover, Discard, Decide Later). A
/// recovered copy opens in place of the open document, edited and at its original path, and stays
/// the document's copy until it is saved or closed; a discarded one goes; the rest wait for a later
/// start. Main thread.
class RecoveryOffer : public QObject
{
    Q_OBJECT

public:
    RecoveryOffer(OneDocument &oneDocument, DocumentAutosave &autosave, QObject *parent = nullptr);
    ~RecoveryOffer() override;

    /// Looks for copies and asks about each; once per run.
    void start();
    bool isRunning() const { return m_running; }

    /// The question and its detail for one copy.
    static QString question(const RecoveryStore::Copy &copy);
    static QString detail(const RecoveryStore::Copy &copy);

signals:
    /// Every copy found has been answered.
    void finished();

private:
    void askNext();
    void recover(const RecoveryStore::Copy &copy);
    void finish();

    OneDocument &m_oneDocument;
    DocumentAutosave &m_autosave;
    QList<RecoveryStore::Copy> m_copies;
    qsizetype m_next = 0;
    bool m_started = false;
    bool m_running = false;
};
