/*
 * Reads a video's header from its container alone: it checks that the path can be reached, opens
 * the demuxer, picks the first video stream, makes sure a decoder exists for it, and then gathers
 * duration, frame rate, upright size and the presence of audio. Each step needs the one before it,
 * and the first failure sets the error and ends the call.
 */
#include "TesselVideoDecode.h"

#include "TesselVideoFFmpegInput.h"
#include "TesselVideoIOError.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>

std::optional<TesselVideoFileHeader> TesselVideoDecode::readHeader(const QString &path, TesselError *error)
{
    if (!TesselVideoCheckReachable(path, error))
        return std::nullopt;

    int avError = 0;
    const TesselVideoFFmpeg::FormatContextPointer context = TesselVideoFFmpeg::openInput(path, &avError);
    // A failed open and a file without video both end as -1; the null context tells them apart
    // when the message is built.
    const int index = context ? TesselVideoFFmpeg::firstVideoStream(context.get()) : -1;
    if (index < 0) {
        // A file no demuxer opens gets FFmpeg's reason, the one ffprobe prints for it.
        QString message = QStringLiteral("no video track found");
        if (!context)
            message += QStringLiteral(" \u2014 ") + TesselVideoFFmpeg::errorText(avError);
        TesselError::set(error, QString::fromLatin1(TesselVideoIOErrorDomain), TesselVideoIOErrorNoVideoTrack, message);
        return std::nullopt;
    }

    const AVStream *stream = context->streams[index];
    // Only looks the decoder up; none is opened.
    if (!avcodec_find_decoder(stream->codecpar->codec_id)) {
        TesselError::set(error, QString::fromLatin1(TesselVideoIOErrorDomain), TesselVideoIOErrorNoVideoTrack,
            QStringLiteral("no decoder opens its video track (%1)")
                .arg(QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id))));
        return std::nullopt;
    }
    double duration = TesselVideoFFmpeg::durationSeconds(context.get());
    // Infinity or NaN becomes 0, so the header carries a finite duration.
    if (!std::isfinite(duration))
        duration = 0;
    const TesselVideoFFmpeg::NaturalSize upright = TesselVideoFFmpeg::uprightSize(stream);
    // Truncated toward zero, as the displayed size is computed in floating point: 1279.6 is 1279.
    return TesselVideoFileHeader(duration, TesselVideoFFmpeg::nominalFrameRate(stream),
        static_cast<long long>(upright.width), static_cast<long long>(upright.height),
        TesselVideoFFmpeg::hasAudioStream(context.get()));
}
