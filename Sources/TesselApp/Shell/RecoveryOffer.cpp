/*
 * Walks through the recovery copies of ended runs one question at a time, driven by the answers
 * and not by a loop. askNext shows a question, and its answer discards the copy, leaves it or
 * sends it to recover, after which askNext runs again until finish. The locks on the ended runs
 * are taken when the list is made and held until finish or destruction.
 */
#include "TesselApp/Shell/RecoveryOffer.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Shell/DocumentAutosave.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/OneDocument.h"

#include <TesselCore/TCFiles.h>

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <memory>

RecoveryOffer::RecoveryOffer(OneDocument &oneDocument, DocumentAutosave &autosave, QObject *parent)
    : QObject(parent)
    , m_oneDocument(oneDocument)
    , m_autosave(autosave)
{ }

RecoveryOffer::~RecoveryOffer()
{
    // Covers an offer destroyed before its last answer; after finish there is nothing left to
    // release. The autosave object is used here, so it must outlive this one.
    m_autosave.store().releaseEndedRuns();
}

QString RecoveryOffer::question(const RecoveryStore::Copy &copy)
{
    return QStringLiteral("\u201C") + copy.displayName
        + QStringLiteral("\u201D had changes that were not saved when Tessel last ended.");
}

QString RecoveryOffer::detail(const RecoveryStore::Copy &copy)
{
    const QDateTime local = copy.written.toLocalTime();
    const QString where = copy.originalPath
        ? QStringLiteral("to be saved to \u201C") + *copy.originalPath + QStringLiteral("\u201D")
        : QStringLiteral("as an untitled document");
    return QStringLiteral("A recovery copy was written at ") + local.toString(QStringLiteral("HH:mm:ss"))
        + QStringLiteral(" on ") + local.toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(". Recover opens it with those changes, ") + where
        + QStringLiteral("; Discard deletes the copy; Decide Later keeps it for the next start.");
}

void RecoveryOffer::start()
{
    if (m_started)
        return;
    m_started = true;
    m_copies = m_autosave.store().copiesOfEndedRuns();
    m_running = true;
    askNext();
}

void RecoveryOffer::askNext()
{
    // With no copies, finish runs inside start(), so finished() must be connected before start()
    // is called.
    if (m_next >= m_copies.size()) {
        finish();
        return;
    }
    // The index moves on before the question is shown, so no copy is asked about twice, and the
    // local value is what the callback captures.
    const RecoveryStore::Copy copy = m_copies[m_next++];
    DocumentController &controller = m_oneDocument.controller();
    DocumentRecord *shown = controller.documents().isEmpty() ? nullptr : controller.documents().first();
    const QPointer<RecoveryOffer> self(this);
    controller.presenter().offerRecovery(
        shown, question(copy), detail(copy), [self, copy](DocumentWindowPresenter::RecoveryAnswer answer) {
            if (!self)
                return;
            switch (answer) {
            case DocumentWindowPresenter::RecoveryAnswer::recover:
                self->recover(copy);
                return;
            case DocumentWindowPresenter::RecoveryAnswer::discard:
                self->m_autosave.store().discard(copy);
                break;
            case DocumentWindowPresenter::RecoveryAnswer::later:
                break;
            }
            // The next question in a turn of its own: the box that answered is still closing.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->askNext();
            });
        });
}

void RecoveryOffer::recover(const RecoveryStore::Copy &copy)
{
    DocumentController &controller = m_oneDocument.controller();
    DocumentFileReading reading;
    {
        QByteArray bytes;
        // Stays empty when the file cannot be read; the failure then surfaces through readDocument
        // like that of damaged contents.
        std::optional<QByteArray> contents;
        if (TCReadRegularFile(copy.file, DocumentController::maximumReadBytes, &bytes))
            contents = std::move(bytes);
        reading = DocumentController::readFileAhead(copy.file, std::move(contents));
    }
    // The copy's file is named by an id, so the name the user knows is put in its place.
    reading.shownName = copy.displayName;
    DocumentOpenFailure failure;
    auto document = std::make_shared<std::unique_ptr<TesselDocument>>(controller.readDocument(reading, failure));
    TesselError taken;
    // The order matters: take runs only for a document that could be read, so an unreadable copy
    // stays with its ended run and can be offered again.
    if (!*document || !m_autosave.store().take(copy, &taken)) {
        const QPointer<RecoveryOffer> self(this);
        controller.presenter().presentAlert(nullptr,
            QStringLiteral("The recovery copy of \"") + copy.displayName + QStringLiteral("\" could not be opened."),
            *document ? taken.message() : failure.recoverySuggestion, [self] {
                if (self)
                    self->askNext();
            });
        return;
    }
    const QPointer<RecoveryOffer> self(this);
    // The first callback runs only if the open document was closed, and ties the new record to the
    // copy's id. The second runs after a refusal too, so the remaining questions still come.
    m_oneDocument.replaceOpenDocument(
        [self, &controller, document, copy] {
            DocumentRecord &record = controller.adoptRecoveredDocument(std::move(*document), copy.originalPath);
            if (self)
                self->m_autosave.adoptCopy(record, copy.id);
        },
        [self](bool) {
            if (self)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->askNext();
                });
        });
}

void RecoveryOffer::finish()
{
    m_running = false;
    m_autosave.store().releaseEndedRuns();
    emit finished();
}
