/*
 * Works out where a frame cache file goes, how many bytes it will take and what frame size it
 * gets, without touching the disk. Both size estimates reduce their input to a pixel byte count
 * and a frame count, then share one formula for the two formats. Their arithmetic clamps to the
 * 64-bit limits, so a huge input yields a huge estimate and not a wrapped, small or negative one.
 */
#include "VideoFrameCachePlanning.h"

#include <cmath>
#include <limits>

namespace VideoFrameCachePlanning {

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

std::int64_t saturatedProduct(std::int64_t a, std::int64_t b)
{
    std::int64_t result = 0;
    if (!__builtin_mul_overflow(a, b, &result))
        return result;
    // A product that overflows has no zero factor, so the signs alone tell which limit it passed.
    return (a < 0) == (b < 0) ? int64Max : int64Min;
}

std::int64_t saturatedSum(std::int64_t a, std::int64_t b)
{
    std::int64_t result = 0;
    if (!__builtin_add_overflow(a, b, &result))
        return result;
    // A sum overflows only when both operands have the same sign, so looking at b is enough.
    return b > 0 ? int64Max : int64Min;
}

std::int64_t byteSize(std::int64_t pixelBytes, std::int64_t frames, VideoFrameCacheFormat format)
{
    const std::int64_t header = 64;
    if (format == VideoFrameCacheFormat::raw)
        return saturatedSum(header, pixelBytes);
    // For 640 × 360 RGB and 100 frames, pixelBytes is 69,120,000 and the JPEG estimate 64 + 1,200
    // + 6,912,000 = 6,913,264.
    return saturatedSum(saturatedSum(header, saturatedProduct(12, frames)), pixelBytes / 10);
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

} // namespace

QString cacheURL(const QString &sourcePath, const QString &localDirectory, const QString &objectID)
{
    const QString suffix = QLatin1Char('.') + QLatin1String(fileExtension);
    if (!localDirectory.isEmpty() && isPlainFileName(objectID)) {
        if (localDirectory.endsWith(QLatin1Char('/')))
            return localDirectory + objectID + suffix;
        return localDirectory + QLatin1Char('/') + objectID + suffix;
    }
    QString path = sourcePath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Without a slash lastIndexOf gives -1, so the name starts at 0. In "/a.b/clip" the dot at 2
    // lies before the name at 5, so the folder's dot cuts nothing off.
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A name's leading dot starts a hidden name, not an extension.
    if (dot > nameStart)
        path.truncate(dot);
    return path + suffix;
}

std::int64_t estimatedByteSize(double sourceDuration, double sourceFrameRate, std::int64_t targetWidth,
    std::int64_t targetHeight, VideoFrameCacheFormat format)
{
    const double product = std::ceil(sourceDuration * sourceFrameRate);
    std::int64_t frames = 0;
    // Casting a double of 2^63 or more to int64 is undefined, hence the clamp. NaN fails both
    // comparisons and leaves 0 frames.
    if (product >= 9223372036854775808.0)
        frames = int64Max;
    else if (product > 0)
        frames = static_cast<std::int64_t>(product);
    const std::int64_t pixelBytes
        = saturatedProduct(saturatedProduct(saturatedProduct(targetWidth, targetHeight), 3), frames);
    return byteSize(pixelBytes, frames, format);
}

std::int64_t estimatedByteSize(std::int64_t width, std::int64_t height, std::int64_t frameCount,
    std::int64_t bytesPerPixel, VideoFrameCacheFormat format)
{
    const std::int64_t pixelBytes
        = saturatedProduct(saturatedProduct(saturatedProduct(width, height), bytesPerPixel), frameCount);
    return byteSize(pixelBytes, frameCount, format);
}

VideoFrameCacheDimensions targetDimensions(std::int64_t sourceWidth, std::int64_t sourceHeight, std::int64_t maxWidth)
{
    if (maxWidth <= 0)
        return {0, 0};
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return {maxWidth, maxWidth};
    const std::int64_t width = std::min(sourceWidth, maxWidth);
    // From the width before it is made even: 1001 × 1000 at 2000 is 1000 × 1000, not 1000 × 998.
    const double exact = std::round(double(sourceHeight) * double(width) / double(sourceWidth));
    const std::int64_t height = exact >= 9223372036854775808.0 ? int64Max : static_cast<std::int64_t>(exact);
    // A 1280 × 720 source at maxWidth 500 gives 281.25, rounded to 281, and so 500 × 280.
    return {width - width % 2, height <= 2 ? 2 : height - height % 2};
}

} // namespace VideoFrameCachePlanning
