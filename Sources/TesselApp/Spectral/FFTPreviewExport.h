#pragma once

#include "TesselApp/Spectral/FFTEditSession.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

/// Writes what the preview plays of a session, the whole signal and every channel, as a 24-bit WAV,
/// or AIFF for the extensions "aif" and "aiff". The file is written beside the destination and
/// renamed into place only when complete, so a failure keeps what was there.
namespace FFTPreviewExport {

inline const QString notPlayableText = QStringLiteral("this spectrum cannot be played, so there is nothing to export");
inline const QString bufferText = QStringLiteral("couldn't allocate the write buffer");

/// Samples per chunk: 64 hops when that is above 4095, else 4096.
std::int64_t chunkSize(std::int64_t hopSize);

/// None on success, else the text shown after "Couldn't export the audio preview — ". Any thread;
/// `progress` is called on it once per chunk, ending with 1.
std::optional<QString> write(const std::shared_ptr<FFTEditSession> &session, const QString &destination,
    const std::function<void(double)> &progress = {});

} // namespace FFTPreviewExport
