/*
 * Turns a video into a frame cache by asking a source for one picture per frame time and handing
 * each to a stream writer. The path overload only opens the source and translates one error; the
 * other does the work. The writer is created after the first picture arrives, because that
 * picture's size becomes the size of the cache. From then on a failure cancels the writer, and
 * only a successful finish completes the file.
 */
#include "VideoFrameCacheGenerator.h"

#include "VideoFrameCacheError.h"
#include "VideoFrameCacheStreamWriter.h"
#include "VideoFrameStretch.h"

#include <TesselVideoIO/TesselVideoFrameSource.h>
#include <TesselVideoIO/TesselVideoIOError.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace VideoFrameCacheGenerator {

namespace {

// The frame source takes int sizes, and a plain cast could wrap: 5000000000 becomes 2147483647
// here.
int clampToInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

} // namespace

bool generate(const QString &sourcePath, std::int64_t targetWidth, std::int64_t targetHeight,
    const QString &destination, VideoFrameCacheFormat format, const Progress &progress, TesselError *error)
{
    // Collected locally because the code has to be examined even when the caller passes no error
    // object.
    TesselError openError;
    std::unique_ptr<TesselVideoFrameSource> source = TesselVideoFrameSource::open(sourcePath, &openError);
    if (!source) {
        // Codes are unique only within a domain, so both are compared. A missing video track is
        // re-reported in the generator's own domain; other open errors are passed on unchanged.
        if (openError.code() == TesselVideoIOErrorNoVideoTrack
            && openError.domain() == QLatin1String(TesselVideoIOErrorDomain)) {
            VideoFrameCacheGeneratorError::set(error, VideoFrameCacheGeneratorError::noVideoTrack, openError.message());
        } else if (error) {
            *error = openError;
        }
        return false;
    }
    return generate(*source, sourcePath, targetWidth, targetHeight, destination, format, progress, error);
}

bool generate(TesselVideoFrameSource &source, const QString &sourceName, std::int64_t targetWidth,
    std::int64_t targetHeight, const QString &destination, VideoFrameCacheFormat format, const Progress &progress,
    TesselError *error)
{
    const double nominal = source.nominalFrameRate();
    const double rate = nominal > 0 ? nominal : 24.0;
    // Rounding up gives a last, partly filled interval its own frame: 2.02 seconds at 24 frames
    // per second is 48.48, so 49 frames.
    const double frames = std::ceil(rate * source.duration());
    // Catches both infinity and NaN, which must not reach the integer conversion below, where
    // their result would be undefined.
    if (!std::isfinite(frames)) {
        TesselError::set(error, QString::fromLatin1(TesselVideoDecodeErrorDomain),
            TesselVideoDecodeErrorUnknownDuration,
            QStringLiteral("Couldn't build a preview of \u201c%1\u201d: its duration is unknown, so its "
                           "frames cannot be counted.")
                .arg(sourceName));
        return false;
    }
    // Beyond the 32-bit frame count of the file; the writer refuses it.
    const std::int64_t frameCount
        = frames > double(std::numeric_limits<std::uint32_t>::max()) ? std::int64_t(1) << 32 : std::int64_t(frames);

    // With no frames there is no picture to take a size from, so the header gets the target size
    // and the file is finished at once.
    if (frameCount <= 0) {
        std::unique_ptr<VideoFrameCacheStreamWriter> writer
            = VideoFrameCacheStreamWriter::create(targetWidth, targetHeight, 0, rate, format, destination, error);
        if (!writer)
            return false;
        if (!writer->finish(error)) {
            writer->cancel();
            return false;
        }
        return true;
    }

    // Set before the first frame is requested, since that frame's size is fixed for the whole
    // cache.
    source.setMaximumSize(clampToInt(targetWidth), clampToInt(targetHeight));
    std::int64_t width = targetWidth;
    std::int64_t height = targetHeight;
    std::unique_ptr<VideoFrameCacheStreamWriter> writer;
    TesselVideoFrame frame;
    QByteArray fitted;
    // Captures the writer by reference, as it is still null here. A failure on the first picture
    // therefore has nothing to cancel, while later ones drop the partial file.
    const auto fail = [&writer] {
        if (writer)
            writer->cancel();
        return false;
    };

    for (std::int64_t i = 0; i < frameCount; ++i) {
        if (!source.frameAt(TesselVideoFrameSource::frameTime600(i, rate), frame, error))
            return fail();
        // A first picture without a positive size leaves the target size in force.
        if (i == 0) {
            if (frame.width > 0 && frame.height > 0) {
                width = frame.width;
                height = frame.height;
            }
            writer = VideoFrameCacheStreamWriter::create(width, height, frameCount, rate, format, destination, error);
            if (!writer)
                return false;
        }
        // A view, not a copy: `frame` and `fitted` live outside the loop, so the bytes stay valid
        // until append, and their buffers can be reused.
        QByteArrayView bytes(reinterpret_cast<const char *>(frame.rgb.data()), qsizetype(frame.rgb.size()));
        if (frame.width != width || frame.height != height) {
            // A frame of another size than the first: drawn stretched into the cache's frame.
            fitted.resize(qsizetype(writer->expectedFrameSize()));
            // The pixel count is checked before stretching, which reads rows of width × 3 bytes
            // without gaps: a 640 × 360 picture must have exactly 691200 bytes.
            if (frame.rgb.size() != std::size_t(frame.width) * std::size_t(frame.height) * 3
                || !VideoFrameStretch::stretchRGB(frame.rgb.data(), frame.width, frame.height,
                    std::size_t(frame.width) * 3, reinterpret_cast<std::uint8_t *>(fitted.data()), int(width),
                    int(height))) {
                VideoFrameCacheGeneratorError::set(error, VideoFrameCacheGeneratorError::couldNotCreateBitmapContext,
                    QStringLiteral("Couldn't build a preview of \u201c%1\u201d: frame %2 (%3 \u00d7 %4 pixels) "
                                   "couldn't be drawn at %5 \u00d7 %6 pixels.")
                        .arg(sourceName)
                        .arg(i + 1)
                        .arg(frame.width)
                        .arg(frame.height)
                        .arg(width)
                        .arg(height));
                return fail();
            }
            bytes = fitted;
        }
        if (!writer->append(bytes, error))
            return fail();
        // The default callback is empty, and calling an empty std::function throws. The fraction
        // reaches 1 before finish has run, so it does not yet mean that the file is complete.
        if (progress)
            progress(double(i + 1) / double(frameCount));
    }
    if (!writer->finish(error))
        return fail();
    return true;
}

} // namespace VideoFrameCacheGenerator
