/*
 * Checks a whole list of frames, then passes them in order to a stream writer and finishes it. An
 * empty list skips both loops and yields a cache that declares zero frames.
 */
#include "VideoFrameCacheWriter.h"

#include "VideoFrameCacheError.h"
#include "VideoFrameCacheStreamWriter.h"

namespace VideoFrameCacheWriter {

bool write(const std::vector<QByteArray> &frames, std::int64_t width, std::int64_t height, double frameRate,
    VideoFrameCacheFormat format, const QString &destination, TesselError *error)
{
    std::int64_t expected = 0;
    const bool sizeKnown = !__builtin_mul_overflow(width, height, &expected)
        && !__builtin_mul_overflow(expected, std::int64_t(3), &expected);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // On overflow expected holds a wrapped value, so the flag and not the number decides.
        // Sides of -2 and -2 multiply to a plausible 12 bytes and pass this check; create then
        // refuses the negative width.
        if (!sizeKnown || frames[i].size() != expected) {
            VideoFrameCacheError::set(error, VideoFrameCacheError::truncated,
                QStringLiteral("Frame %1 for the video frame cache \u201c%2\u201d has %3 bytes, "
                               "not the %4 of %5 \u00d7 %6 RGB pixels.")
                    .arg(i + 1)
                    .arg(destination)
                    .arg(frames[i].size())
                    .arg(expected)
                    .arg(width)
                    .arg(height));
            return false;
        }
    }
    std::unique_ptr<VideoFrameCacheStreamWriter> writer = VideoFrameCacheStreamWriter::create(
        width, height, std::int64_t(frames.size()), frameRate, format, destination, error);
    if (!writer)
        return false;
    for (const QByteArray &frame : frames) {
        if (!writer->append(frame, error)) {
            // Cancelling removes the partial file, whereas merely releasing the writer would leave
            // it on disk.
            writer->cancel();
            return false;
        }
    }
    if (!writer->finish(error)) {
        writer->cancel();
        return false;
    }
    return true;
}

} // namespace VideoFrameCacheWriter
