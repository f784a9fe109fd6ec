/*
 * Plain value types that carry a spectrogram render from request to result. A key describes the
 * wanted look, a job adds the stretch of time and the pixel size to render, and a cached render
 * keeps the finished pixels with the key and extent they were made for, so that a later key can be
 * compared with it.
 */
#pragma once

#include "Values/FFTAxisScale.h"
#include "Values/FFTSnapshot.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <optional>
#include <utility>

/// Everything that decides how a spectrogram render looks.
struct SpectrogramRenderKey
{
    using Window = std::pair<double, double>;

    FFTSnapshot snapshot;
    FFTAxisScale scale = FFTAxisScale::log;
    double floorDB = -78;
    double contrast = 1;
    double referenceHz = 440;
    QColor low;
    QColor mid;
    QColor high;
    double pixelsPerSecond = 0;
    Window valueWindow;
    double timeShift = 0;
    int height = 0;

    friend bool operator==(const SpectrogramRenderKey &, const SpectrogramRenderKey &) = default;

    /// Equal but for the zoom (pixels per second, value window, height) and the magnitudes.
    bool matchesIgnoringZoom(const SpectrogramRenderKey &o) const
    {
        // Fields are listed by hand, so a new key field is ignored here until it is added, while
        // the defaulted == picks it up by itself. Keys that differ only in pixelsPerSecond, say
        // 100 and 200, match here but are not equal.
        const FFTSnapshot &a = snapshot;
        const FFTSnapshot &b = o.snapshot;
        return a.start == b.start && a.duration == b.duration && a.sampleRate == b.sampleRate && a.fftSize == b.fftSize
            && a.hopSize == b.hopSize && a.binCount == b.binCount && a.frameCount == b.frameCount
            && a.maxMagnitude == b.maxMagnitude && a.midColourHex == b.midColourHex
            && a.highColourHex == b.highColourHex && scale == o.scale && floorDB == o.floorDB && contrast == o.contrast
            && referenceHz == o.referenceHz && low == o.low && mid == o.mid && high == o.high
            && timeShift == o.timeShift;
    }
};

/// One request to the background renderer.
struct SpectrogramRenderJob
{
    SpectrogramRenderKey key;
    double startSeconds = 0;
    int width = 0;
    int forViewportWidth = 0;
    // Held apart from the key's own window and height, since a render with vertical overdraw
    // covers more than the visible values.
    SpectrogramRenderKey::Window valueWindow;
    int height = 0;
    std::optional<std::pair<int, int>> patchColumns;
    std::int64_t patchFromVersion = 0;

    friend bool operator==(const SpectrogramRenderJob &, const SpectrogramRenderJob &) = default;
};

/// The last finished render, with the premultiplied pixmap it is blitted from.
struct SpectrogramCachedRender
{
    QImage image;
    QPixmap pixmap;
    QByteArray pixels;
    SpectrogramRenderKey key;
    double startSeconds = 0;
    int width = 0;
    int forViewportWidth = 0;
    SpectrogramRenderKey::Window valueWindow;
    int height = 0;
};
