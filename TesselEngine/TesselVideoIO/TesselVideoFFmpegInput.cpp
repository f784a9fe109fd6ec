/*
 * Opens local media files through FFmpeg and answers questions about their streams: which one is
 * the video, its size, rotation and rate, and how long the file lasts. A caller starts with
 * openInput, whose probing fills in the stream parameters that the other functions read from the
 * context or its streams. Those functions keep no state.
 */
#include "TesselVideoFFmpegInput.h"

extern "C" {
#include <libavutil/display.h>
}

#include <TesselCore/TCFFmpegLogging.h>

#include <QtCore/QFile>

#include <cmath>
#include <limits>

namespace TesselVideoFFmpeg {

FormatContextPointer openInput(const QString &path, int *avError)
{
    // FFmpeg's own warnings go to the log, never straight to the terminal.
    TCInstallFFmpegLogging(&av_log_set_callback);
    // "file:" keeps names such as "concat:a|b" or "http:x" from selecting another protocol, and
    // the whitelist keeps playlists and references inside a file from reaching out to the network.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext *raw = nullptr;
    int rc = avformat_open_input(&raw, url.constData(), nullptr, &options);
    // FFmpeg leaves the entries it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (rc < 0) {
        *avError = rc;
        return nullptr;
    }
    // Ownership passes to the smart pointer here, so the early return below closes the input. A
    // failed avformat_open_input leaves nothing to close.
    FormatContextPointer context(raw);
    rc = avformat_find_stream_info(context.get(), nullptr);
    if (rc < 0) {
        *avError = rc;
        return nullptr;
    }
    *avError = 0;
    return context;
}

int firstVideoStream(const AVFormatContext *context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

bool hasAudioStream(const AVFormatContext *context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return true;
    }
    return false;
}

// The nine entries stay owned by the stream, so the pointer must not outlive its context. Side
// data shorter than 36 bytes counts as no matrix.
static const int32_t *displayMatrix(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return nullptr;
    return reinterpret_cast<const int32_t *>(data);
}

DisplayTransform displayTransform(const AVStream *stream)
{
    DisplayTransform transform;
    if (const int32_t *matrix = displayMatrix(stream)) {
        // These entries are 16.16 fixed point, so 65536 means 1.0. Index 2 is skipped because each
        // row of three ends in a perspective term.
        transform.a = matrix[0] / 65536.0;
        transform.b = matrix[1] / 65536.0;
        transform.c = matrix[3] / 65536.0;
        transform.d = matrix[4] / 65536.0;
    }
    return transform;
}

int clockwiseQuarterTurns(const AVStream *stream)
{
    const int32_t *matrix = displayMatrix(stream);
    if (!matrix)
        return 0;
    const double counterClockwise = av_display_rotation_get(matrix);
    // A matrix with a zero scale has no angle and yields NaN, which is treated as upright.
    if (!std::isfinite(counterClockwise))
        return 0;
    double theta = -std::round(counterClockwise);
    // Brings the angle into 0 to 359: a counterclockwise 90 arrives as -90 and becomes 270, so 3
    // turns. An angle of 359 rounds to 4 turns, which the remainder below folds back to 0.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    return static_cast<int>(std::lround(theta / 90)) % 4;
}

NaturalSize naturalSize(const AVStream *stream)
{
    const AVCodecParameters *parameters = stream->codecpar;
    NaturalSize size{double(parameters->width), double(parameters->height)};
    const AVRational aspect = parameters->sample_aspect_ratio;
    // An unknown aspect has a zero numerator and leaves the width alone. With 4:3, a coded 1440 ×
    // 1080 becomes 1920 × 1080.
    if (aspect.num > 0 && aspect.den > 0)
        size.width = size.width * aspect.num / aspect.den;
    return size;
}

NaturalSize uprightSize(const AVStream *stream)
{
    const NaturalSize natural = naturalSize(stream);
    const DisplayTransform t = displayTransform(stream);
    // A quarter turn has a = d = 0 and b, c = ±1, so 1920 × 1080 becomes 1080 × 1920; the absolute
    // values drop the sign.
    return {
        std::fabs(t.a * natural.width + t.c * natural.height), std::fabs(t.b * natural.width + t.d * natural.height)};
}

double nominalFrameRate(const AVStream *stream)
{
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 0;
    return static_cast<double>(static_cast<float>(av_q2d(rate)));
}

double durationSeconds(const AVFormatContext *context)
{
    if (context->duration == AV_NOPTS_VALUE)
        return std::numeric_limits<double>::quiet_NaN();
    // FFmpeg counts this duration in microseconds: 2500000 gives 2.5.
    return static_cast<double>(context->duration) / AV_TIME_BASE;
}

QString errorText(int avError)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(avError, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

} // namespace TesselVideoFFmpeg
