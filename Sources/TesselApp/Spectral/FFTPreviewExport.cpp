/*
 * Resynthesises a session chunk by chunk through one FFTPreviewRenderer, interleaves the channels
 * and streams them to libsndfile. QTemporaryFile owns the partial file until the rename, so an
 * early return deletes it. Peak memory depends on the chunk size and not on the signal length,
 * apart from what the session holds.
 */
#include "TesselApp/Spectral/FFTPreviewExport.h"

#include "TesselApp/Spectral/FFTPreviewRenderer.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

std::int64_t FFTPreviewExport::chunkSize(std::int64_t hopSize)
{
    // A hop of 256 gives 16384 samples; a hop of 32 gives 2048, which is raised to 4096. A hop
    // below 1 counts as 1.
    const std::int64_t hops = 64 * std::max<std::int64_t>(hopSize, 1);
    return hops > 4095 ? hops : 4096;
}

std::optional<QString> FFTPreviewExport::write(const std::shared_ptr<FFTEditSession> &session,
    const QString &destination, const std::function<void(double)> &progress)
{
    if (!session || !session->canPreview())
        return notPlayableText;
    // With no solo selection, the renderer leaves every bin as it is.
    const FFTPreviewRenderer renderer{session, std::nullopt};
    const auto &shape = session->shape();
    const std::int64_t total = renderer.totalSamples();
    const int channels = static_cast<int>(std::max<std::int64_t>(session->channelCount(), 1));
    const QString extension = QFileInfo(destination).suffix().toLower();
    const bool aiff = extension == QStringLiteral("aiff") || extension == QStringLiteral("aif");

    // A temporary file in the destination's folder, so the final rename stays on one file system.
    QTemporaryFile temporary(QFileInfo(destination).absolutePath() + QStringLiteral("/.")
        + QFileInfo(destination).fileName() + QStringLiteral(".XXXXXX.partial"));
    temporary.setAutoRemove(true);
    if (!temporary.open())
        return temporary.errorString();
    const QString temporaryPath = temporary.fileName();
    // Closing keeps the file and its name, so libsndfile can open it by path.
    temporary.close();

    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(shape.sampleRate));
    info.channels = channels;
    // AIFF's own byte order is big-endian: asking libsndfile for it explicitly gives an AIFC with 'in24'
    // samples, which sox cannot read.
    info.format = (aiff ? SF_FORMAT_AIFF : SF_FORMAT_WAV) | SF_FORMAT_PCM_24;
    SNDFILE *file = sf_open(QFile::encodeName(temporaryPath).constData(), SFM_WRITE, &info);
    if (!file)
        return QString::fromUtf8(sf_strerror(nullptr));
    // The error text must be built before this closes the handle, as sf_strerror(file) reads from
    // it.
    const auto fail = [&](const QString &text) {
        sf_close(file);
        return std::optional<QString>(text);
    };
    const std::int64_t chunk = chunkSize(shape.hopSize);
    std::vector<float> interleaved;
    try {
        // Holds at least one frame, even when total is 0 and the loop below never runs.
        interleaved.resize(static_cast<std::size_t>(std::min(chunk, std::max<std::int64_t>(total, 1)) * channels));
    } catch (const std::bad_alloc &) {
        return fail(bufferText);
    }
    for (std::int64_t p = 0; p < total;) {
        const std::int64_t n = std::min(total - p, chunk);
        for (int c = 0; c < channels; ++c) {
            // Returns exactly n values, zeros where nothing could be rendered, so the copy stays
            // in bounds. With two channels, sample 3 of channel 1 lands at index 7.
            const std::vector<float> samples = renderer.render(p, p + n, c);
            for (std::int64_t i = 0; i < n; ++i)
                interleaved[static_cast<std::size_t>(i * channels + c)] = samples[static_cast<std::size_t>(i)];
        }
        // Counts frames, not floats, so a full write returns n for any channel count.
        if (sf_writef_float(file, interleaved.data(), n) != n)
            return fail(QString::fromUtf8(sf_strerror(file)));
        p += n;
        if (progress)
            progress(static_cast<double>(p) / static_cast<double>(total));
    }
    // Closing finishes the header and can still fail, so it is checked before the destination is
    // replaced.
    if (sf_close(file) != 0)
        return QString::fromUtf8(sf_strerror(nullptr));
    // QTemporaryFile creates its file for the owner alone; this lets others read the result.
    QFile::setPermissions(temporaryPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(destination).constData()) != 0)
        return QStringLiteral("couldn't move the finished file into place: ")
            + QString::fromLocal8Bit(std::strerror(errno));
    // The file now lives under the destination's name, so there is nothing left to remove.
    temporary.setAutoRemove(false);
    return std::nullopt;
}
