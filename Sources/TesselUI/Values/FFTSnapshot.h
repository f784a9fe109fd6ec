#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

/// One short-time spectrum as the views draw it: frame-major float32 magnitudes (frame f, bin b
/// at float f × binCount + b, machine byte order) with the geometry of its frames and bins.
/// Copies share the magnitude bytes.
struct FFTSnapshot
{
    /// A closed range of frames.
    using FrameRange = std::pair<std::int64_t, std::int64_t>;

    double start = 0;
    double duration = 0;
    double sampleRate = 0;
    double fftSize = 0;
    double hopSize = 0;
    std::int64_t binCount = 0;
    std::int64_t frameCount = 0;
    QByteArray magnitudes;
    float maxMagnitude = 0;
    std::optional<QString> midColourHex;
    std::optional<QString> highColourHex;
    /// 0: unversioned, the bytes decide equality.
    std::int64_t contentVersion = 0;
    /// Frames changed since `changedSinceVersion`; absent: any frame may have changed.
    std::optional<FrameRange> changedFrames;
    std::int64_t changedSinceVersion = 0;
    /// Keeps borrowed magnitude bytes (a read-only file mapping) alive as long as a copy of the
    /// snapshot lives; null when `magnitudes` owns its bytes. Never part of equality.
    std::shared_ptr<const void> magnitudeOwner;

    FFTSnapshot() = default;
    FFTSnapshot(double start, double duration, double sampleRate, double fftSize, double hopSize, std::int64_t binCount,
        std::int64_t frameCount, QByteArray magnitudes, float maxMagnitude, std::optional<QString> midColourHex,
        std::optional<QString> highColourHex, std::int64_t contentVersion)
        : start(start)
        , duration(duration)
        , sampleRate(sampleRate)
        , fftSize(fftSize)
        , hopSize(hopSize)
        , binCount(binCount)
        , frameCount(frameCount)
        , magnitudes(std::move(magnitudes))
        , maxMagnitude(maxMagnitude)
        , midColourHex(std::move(midColourHex))
        , highColourHex(std::move(highColourHex))
        , contentVersion(contentVersion)
    { }

    static const FFTSnapshot &empty()
    {
        static const FFTSnapshot value;
        return value;
    }

    bool isEmpty() const { return frameCount == 0 || binCount == 0 || !(maxMagnitude > 0); }

    double frequency(std::int64_t bin) const
    {
        if (!(fftSize > 0))
            return 0;
        return sampleRate * static_cast<double>(bin) / fftSize;
    }

    /// Fractional MIDI pitch of a bin; negative infinity for bin 0 or without a window size.
    double pitch(std::int64_t bin, double referenceHz) const
    {
        const double f = frequency(bin);
        if (!(fftSize > 0) || !(f > 0))
            return -std::numeric_limits<double>::infinity();
        return 69 + 12 * std::log2(f / referenceHz);
    }

    /// The left edge of a frame's column: columns are hopSize wide and centred on the centre of
    /// their analysis window, so neighbouring columns touch.
    double time(std::int64_t frame) const
    {
        if (!(sampleRate > 0))
            return start;
        return start + (hopSize * static_cast<double>(frame) + (fftSize - hopSize) * 0.5) / sampleRate;
    }

    /// The frame whose column holds `t`; not clamped to the frame range, but kept inside the
    /// 64-bit range (a non-finite or far-off time gives the nearest end, NaN gives 0).
    std::int64_t frame(double t) const
    {
        if (!(sampleRate > 0) || !(hopSize > 0))
            return 0;
        const double index = std::floor((sampleRate * (t - start) - (fftSize - hopSize) * 0.5) / hopSize + 0.000001);
        if (std::isnan(index))
            return 0;
        // 2^63 is exactly representable; anything at or past it saturates.
        constexpr double limit = 9223372036854775808.0;
        if (index >= limit)
            return std::numeric_limits<std::int64_t>::max();
        if (index < -limit)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(index);
    }

    /// 0 outside the frame and bin range, and past the end of a buffer shorter than promised.
    float magnitude(std::int64_t frame, std::int64_t bin) const
    {
        if (frame < 0 || bin < 0 || frame >= frameCount || bin >= binCount)
            return 0;
        const auto floats = static_cast<std::uint64_t>(magnitudes.size()) / 4;
        const auto f = static_cast<std::uint64_t>(frame);
        const auto b = static_cast<std::uint64_t>(bin);
        const auto perFrame = static_cast<std::uint64_t>(binCount);
        // Checked by division, so a frame count the buffer does not hold cannot overflow the product.
        if (b >= floats || f > (floats - 1 - b) / perFrame)
            return 0;
        const std::uint64_t position = f * perFrame + b;
        float value;
        std::memcpy(&value, magnitudes.constData() + position * 4, sizeof value);
        return value;
    }

    /// Equal geometry, peak and colours; the magnitudes and versions take no part.
    bool sameShape(const FFTSnapshot &other) const
    {
        return start == other.start && duration == other.duration && sampleRate == other.sampleRate
            && fftSize == other.fftSize && hopSize == other.hopSize && binCount == other.binCount
            && frameCount == other.frameCount && maxMagnitude == other.maxMagnitude
            && midColourHex == other.midColourHex && highColourHex == other.highColourHex;
    }

    /// Scalars, then colours; a versioned snapshot is decided by its version, an unversioned pair by
    /// its bytes, which are read only when the two buffers are not the same storage.
    friend bool operator==(const FFTSnapshot &a, const FFTSnapshot &b)
    {
        if (!a.sameShape(b))
            return false;
        if (a.contentVersion != 0 || b.contentVersion != 0)
            return a.contentVersion == b.contentVersion;
        const qsizetype size = a.magnitudes.size();
        if (size != b.magnitudes.size())
            return false;
        if (size == 0 || a.magnitudes.constData() == b.magnitudes.constData())
            return true;
        return std::memcmp(a.magnitudes.constData(), b.magnitudes.constData(), static_cast<std::size_t>(size)) == 0;
    }
};
