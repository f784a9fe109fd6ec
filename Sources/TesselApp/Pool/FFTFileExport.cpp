/*
 * Exports an FFT object in a chain of steps: phase analysis if needed, a copy of the contents, the
 * write on a worker, and the report back in the document's thread. The future handed to the caller
 * gives true only once the file is written, and false after a refusal or a failed write.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselObjectDataCache.h"

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QFileInfo>
#include <QtCore/QPromise>

namespace {

// `error` is filled only when `written` is false.
struct WriteOutcome
{
    bool written = false;
    QString error;
};

} // namespace

// Magnitudes are required, phase is not: an FFT without phase can still be exported.
bool DocumentPool::canExportFFTFile(const QString &objectID) const
{
    const auto fft = std::dynamic_pointer_cast<FFT>(m_document.objectIndex().value(objectID));
    return fft && !fft->magnitudeData().isNull() && !fft->magnitudeData().isEmpty();
}

QFuture<bool> DocumentPool::exportFFTFile(const QString &objectID, const QString &path)
{
    // Shared because the promise can't be copied, yet must live until the last continuation has
    // answered.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> done = promise->future();
    const auto fft = std::dynamic_pointer_cast<FFT>(m_document.objectIndex().value(objectID));
    // The cast gives null for an unknown id as well as for another kind of object. The caller then
    // gets a future that is already finished.
    if (!fft) {
        m_document.notices().setFunctionNotice(QStringLiteral("Only an FFT can be exported as an FFT file."));
        promise->addResult(false);
        promise->finish();
        return done;
    }
    analyseForPhaseIfNeeded(fft, QStringLiteral("Analysing for the FFT file\u2026"))
        .then(&m_document, [this, fft, path, promise] {
            const QString fileName = QFileInfo(path).fileName();
            // The writer gets a copy taken here: the spectral editor, a recompute or a delete may
            // change or free the object's planes while the file is written.
            TesselFFTFileContents contents = TesselFFTFileFormat::contentsOf(*fft);
            const TCValue name = fft->valueForKey(u"name");
            const QString shown = name.isText() ? name.text() : QStringLiteral("FFT");
            // Asked now, because `contents` is moved into the worker below.
            const bool hasPhase = !contents.phases.isNull() && !contents.phases.isEmpty();
            const QUuid entry
                = DocumentLoadProgress::shared().begin(fileName, QStringLiteral("Writing the FFT file\u2026"));
            // Copied here, so that the worker never reads the member.
            std::function<void()> probe = fftFileWriteProbe;
            // Captures no `this`: the worker has only its own copy of the contents and the path.
            QtConcurrent::run([contents = std::move(contents), path, probe] {
                if (probe)
                    probe();
                TesselError error;
                WriteOutcome outcome;
                outcome.written = TesselFFTFileFormat::writeContents(contents, path, &error);
                if (!outcome.written)
                    outcome.error = error.message();
                return outcome;
            }).then(&m_document, [this, promise, entry, path, fileName, shown, hasPhase](const WriteOutcome &outcome) {
                // Comes before the outcome is looked at, so the progress entry ends after a
                // failure too.
                DocumentLoadProgress::shared().finish(entry);
                if (!outcome.written) {
                    m_document.notices().setFunctionNotice(outcome.error);
                    promise->addResult(false);
                    promise->finish();
                    return;
                }
                // The size shown is that of the file on disk, not of the planes in memory.
                const QFileInfo written(path);
                const qint64 bytes = written.exists() ? written.size() : 0;
                QString notice = QStringLiteral("Exported \"") + shown + QStringLiteral("\" (")
                    + TesselObjectDataCache::formattedByteCount(bytes) + QStringLiteral(") to ") + fileName + u'.';
                // Still a success; the notice only adds what the file lacks.
                if (!hasPhase)
                    notice += QStringLiteral(
                        " Its recording isn't in the pool, so the file carries no phase and won't play.");
                m_document.notices().setFunctionNotice(notice);
                promise->addResult(true);
                promise->finish();
            });
        });
    return done;
}
