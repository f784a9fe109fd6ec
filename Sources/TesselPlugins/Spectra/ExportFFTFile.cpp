/*
 * Writes the FFT on the "source" input to a path obtained from the function context. perform()
 * refuses a wrong or empty input before it asks for a path, so nobody chooses a file for an export
 * that cannot happen. The writing itself is left to TesselFFTFileFormat, and the closing notice
 * depends on whether the FFT holds phase data.
 */
#include "TesselPlugins/Spectra/ExportFFTFile.h"

#include "TesselPlugins/Conventions/TesselFunctionSupport.h"

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>

#include <QtCore/QFileInfo>

std::vector<TesselInputDescriptor> ExportFFTFile::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("FFT"))};
}

bool ExportFFTFile::worksOnSelection() const
{
    return false;
}

bool ExportFFTFile::needsFFTPhase() const
{
    return true;
}

void ExportFFTFile::perform()
{
    const auto fft = std::dynamic_pointer_cast<FFT>(objectForPurpose(QStringLiteral("source")));
    if (!fft) {
        TesselReportError(*this, QStringLiteral("the input is not an FFT"));
        return;
    }
    if (fft->magnitudeData().isEmpty()) {
        TesselReportError(*this, QStringLiteral("that FFT has no analysis to export"));
        return;
    }
    const auto context = this->context();
    if (!context)
        return;
    // An absent or empty path ends the function quietly: nothing is written and no error is
    // reported.
    const std::optional<QString> path = context->requestOutputFileOfType(TesselFFTFileFormat::pathExtension());
    if (!path || path->isEmpty())
        return;
    context->reportIndeterminateTask(QStringLiteral("Writing the FFT file…"));
    TesselError error;
    const bool written = TesselFFTFileFormat::writeFFT(*fft, *path, &error);
    // Progress ends before the result is examined, so the failure path closes it too.
    context->endProgress();
    if (!written) {
        const QString reason = error.message();
        TesselReportError(*this,
            QStringLiteral("could not save — %1").arg(reason.isEmpty() ? QStringLiteral("unknown error") : reason));
        return;
    }
    const QString fileName = QFileInfo(*path).fileName();
    // Missing phase does not fail the export; it only changes the notice.
    if (fft->phaseData().isEmpty())
        context->reportNotice(QStringLiteral("Exported to %1 — its audio file isn't in the pool, so the file carries "
                                             "no phase and won't play")
                                  .arg(fileName));
    else
        context->reportNotice(QStringLiteral("Exported to %1").arg(fileName));
}
