#include "TesselVideoDecode.h"

#include "TesselVideoFFmpegInput.h"
#include "TesselVideoIOError.h"

#include <cmath>

std::optional<TesselVideoFileHeader> TesselVideoDecode::readHeader(const QString &path, TesselError *error)
{
    if (!TesselVideoCheckReachable(path, error))
        return std::nullopt;

    int avError = 0;
    const TesselVideoFFmpeg::FormatContextPointer context = TesselVideoFFmpeg::openInput(path, &avError);
    const int index = context ? TesselVideoFFmpeg::firstVideoStream(context.get()) : -1;
    if (index < 0) {
        TesselError::set(error, QString::fromLatin1(TesselVideoIOErrorDomain), TesselVideoIOErrorNoVideoTrack,
            QStringLiteral("no video track found"));
        return std::nullopt;
    }

    const AVStream *stream = context->streams[index];
    double duration = TesselVideoFFmpeg::durationSeconds(context.get());
    if (!std::isfinite(duration))
        duration = 0;
    const TesselVideoFFmpeg::NaturalSize upright = TesselVideoFFmpeg::uprightSize(stream);
    // Truncated toward zero, as the displayed size is computed in floating point: 1279.6 is 1279.
    return TesselVideoFileHeader(duration, TesselVideoFFmpeg::nominalFrameRate(stream),
        static_cast<long long>(upright.width), static_cast<long long>(upright.height),
        TesselVideoFFmpeg::hasAudioStream(context.get()));
}
