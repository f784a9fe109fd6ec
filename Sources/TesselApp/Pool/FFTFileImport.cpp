#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/PoolFileRead.h"

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>

#include <QtCore/QFileInfo>

namespace {

// The reader maps the file where it can. The imported object outlives the import and the file is
// the user's, which any program may truncate in place: a mapped plane would then fault on read.
TCByteBlock owned(const TCByteBlock &plane)
{
    return plane.isFileBacked() ? TCByteBlock::copy(plane.data(), plane.size()) : plane;
}

std::vector<TCByteBlock> owned(const std::vector<TCByteBlock> &planes)
{
    std::vector<TCByteBlock> copies;
    copies.reserve(planes.size());
    for (const TCByteBlock &plane : planes)
        copies.push_back(owned(plane));
    return copies;
}

} // namespace

std::shared_ptr<FFT> DocumentPool::readFFTFile(const QString &path, TesselError *error)
{
    // The reader already copies the stored values (but identity and offsets), the planes, rate and
    // bin count into a new FFT with its own id, and marks it edited.
    const std::shared_ptr<FFT> fft = TesselFFTFileFormat::readFFT(path, error);
    if (!fft)
        return nullptr;
    fft->setMagnitudeData(owned(fft->magnitudeData()));
    fft->setPhaseData(owned(fft->phaseData()));
    fft->setChannelMagnitudeData(owned(fft->channelMagnitudeData()));
    fft->setChannelPhaseData(owned(fft->channelPhaseData()));
    fft->setIsEdited(true);
    return fft;
}

std::optional<QString> DocumentPool::importFFTFile(const QString &path)
{
    PoolFileRead read(path);
    read.fft = readFFTFile(path, &read.error);
    return takeInFFTFile(read);
}

std::optional<QString> DocumentPool::takeInFFTFile(const PoolFileRead &read)
{
    const QString &path = read.path;
    const std::shared_ptr<FFT> &fft = read.fft;
    if (!fft) {
        m_document.notices().setFunctionNotice(read.error.message());
        return std::nullopt;
    }
    const TCValue nameValue = fft->valueForKey(u"name");
    const QString name = nameValue.isText() ? nameValue.text() : QFileInfo(path).completeBaseName();
    const QString quoted = u'"' + name + u'"';
    const bool hasPhase = !fft->phaseData().isNull() && !fft->phaseData().isEmpty();
    m_document.notices().setFunctionNotice(hasPhase
            ? QStringLiteral("Added ") + quoted + QStringLiteral(" (") + QString::number(fft->frameCount())
                + QStringLiteral(" frames \u00d7 ") + QString::number(fft->binCount()) + QStringLiteral(" bins).")
            : QStringLiteral("Added ") + quoted
                + QStringLiteral(" \u2014 it carries no phase, so it can be looked at and edited but not played."));
    addGeneratedResult(fft, name, true);
    return fft->uuid();
}
