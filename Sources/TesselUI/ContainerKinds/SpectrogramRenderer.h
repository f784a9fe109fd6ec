#pragma once

#include "Values/ContainerGeometry.h"
#include "Values/FFTAxisScale.h"
#include "Values/FFTSnapshot.h"

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <array>
#include <optional>
#include <utility>

/// Spectrogram pixels: each magnitude's level below the loudest, on a ramp from low over mid to
/// high, written as non-premultiplied R, G, B, A bytes. Pure: it works on copies and never
/// touches a buffer it was handed in (a shared one is copied first).
namespace SpectrogramRenderer {

using RGB = std::array<double, 3>;

struct Request
{
    FFTSnapshot snapshot;
    FFTAxisScale scale = FFTAxisScale::log;
    /// Begins at the image's left edge; its size is the image's in pixels; no shift, no cycle, unflipped.
    ContainerGeometry geometry;
    double floorDB = -78;
    double contrast = 1;
    double referenceHz = 440;
    RGB low{0, 0, 0};
    RGB mid{0, 0, 0};
    RGB high{1, 1, 1};
    int width = 0;
    int height = 0;
    /// Half-open column range to draw.
    std::pair<int, int> columns{0, 0};
    /// Pixels to patch; used only when exactly width × height × 4 bytes and not all columns are drawn.
    std::optional<QByteArray> into;
};

struct Result
{
    QByteArray pixels;
    QImage image;
};

/// The bins a frequency span covers, DC never among them; none when the span maps to none.
std::optional<std::pair<std::int64_t, std::int64_t>> binRange(double loHz, double hiHz, const FFTSnapshot &snapshot);

std::optional<Result> render(const Request &request);

} // namespace SpectrogramRenderer
