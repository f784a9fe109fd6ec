#pragma once

#include <QtCore/QPoint>
#include <QtGui/QRegion>

#include <optional>

class QImage;
class QPainter;

/// The image a raster painter paints into, where a paint may read and write pixels itself: an
/// unshared 32-bit image, reached at whole device pixels, with no clip of the painter's own.
/// Anything else (a picture, a printer, a rotated or clipped painter) answers nothing.
struct RasterTarget
{
    QImage *image = nullptr;
    /// The device pixel of the painter's point 0,0.
    QPoint origin;
    /// Device pixels per point.
    double scale = 1;
    /// The engine's clip in device pixels; empty when there is none.
    QRegion systemClip;

    static std::optional<RasterTarget> of(QPainter &painter);
    /// On by default; off, nothing is reached directly and every paint goes through the engine
    /// (for tests that hold the direct paths against it).
    static void setEnabled(bool enabled);

    /// A region in the painter's points, in device pixels, within the image and the system clip;
    /// nothing when a part of it does not land on whole pixels.
    std::optional<QRegion> deviceRegion(const QRegion &points) const;
};
