/*
 * Runs the regeneration of an FFT that still needs phase, from its audio file, and returns a
 * future for its end. A shared promise links that future to the completion callback, which also
 * closes the progress entry. With no FFT, no need or no source, the future comes back already
 * finished.
 */
#include "TesselApp/Pool/DocumentPool.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/AnalysisRegeneration.h"
#include "TesselApp/Functions/TesselBatchItemFunctionContext.h"

#include <TesselCore/ObjectModel/FFT.h>

#include <QtCore/QPromise>

QFuture<void> DocumentPool::analyseForPhaseIfNeeded(const std::shared_ptr<FFT> &fft, const QString &message)
{
    // QPromise cannot be copied, so the callback shares ownership of it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    const TesselObjectPtr source
        = fft && ObjectTreeQueries::needsPhaseOnly(*fft) ? audioFile(fft->valueForKey(u"audioFile").text()) : nullptr;
    if (!source) {
        promise->finish();
        return done;
    }
    const TCValue name = fft->valueForKey(u"name");
    const QString label = name.isText() ? name.text() : QStringLiteral("FFT");
    DocumentLoadProgress &progress = DocumentLoadProgress::shared();
    const QUuid entry = progress.begin(label, message);
    progress.update(entry, std::nullopt, std::nullopt, 1000);
    auto context = std::make_shared<TesselBatchItemFunctionContext>(entry, 0, 1, label);
    // The callback drops the error text: the future finishes after a failure too.
    AnalysisRegeneration::regenerateFFT(
        m_document, fft, source, context, [promise, entry](const std::optional<QString> &) {
            DocumentLoadProgress::shared().finish(entry);
            promise->finish();
        });
    return done;
}
