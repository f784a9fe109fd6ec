#pragma once

#include "TesselApp/Spectral/FFTCellRange.h"
#include "TesselApp/Spectral/FFTEditorGeometry.h"
#include "TesselApp/Spectral/FFTSoftMask.h"

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <optional>
#include <utility>
#include <vector>

/// Draws a soft mask as a translucent white fill whose opacity follows the weights: premultiplied
/// RGBA bytes, one pixel per point, rows top to bottom.
namespace FFTSoftFillImage {

/// The half-open pixel columns that show the closed frame range, one pixel of margin each side.
std::pair<int, int> pixelColumns(FFTClosedRange frames, const FFTEditorGeometry &geometry, double scale);
/// The closed bin range each pixel row covers, top row first.
using RowBins = std::vector<std::pair<std::int64_t, std::int64_t>>;
RowBins rowBins(const FFTEditorGeometry &geometry, double scale, int height);
/// Clears and redraws the columns; true when any pixel took a weight.
bool render(const FFTSoftMask &mask, const FFTEditorGeometry &geometry, double scale, QByteArray &pixels, int width,
    int height, std::pair<int, int> columns);
/// The same with the rows' bins already worked out for this geometry, scale and height.
bool render(const FFTSoftMask &mask, const FFTEditorGeometry &geometry, double scale, QByteArray &pixels, int width,
    int height, std::pair<int, int> columns, const RowBins &rows);
/// An image over a copy of the bytes; nothing unless they hold exactly width × height pixels.
std::optional<QImage> image(const QByteArray &pixels, int width, int height);

} // namespace FFTSoftFillImage

/// The last soft fill image and its pixels. During a brush stroke the canvas announces the frames
/// each dab changed, and only the pixel columns showing them are drawn again. Main thread only.
class FFTSoftFillCache
{
public:
    /// The mask changed only within `frames`, starting from `from`; anything else redraws whole.
    void noteChanged(FFTClosedRange frames, const FFTSoftMask *from);
    /// Forgets any pending range: the next image is drawn whole.
    void invalidate()
    {
        m_pending.reset();
        m_needsWhole = true;
    }
    std::optional<QImage> image(const FFTSoftMask &mask, const FFTEditorGeometry &geometry);
    /// Clears the image and pixels; what is pending stays.
    void reset();

    int width() const { return m_width; }
    int height() const { return m_height; }
    const QByteArray &pixels() const { return m_pixels; }
    const std::optional<FFTClosedRange> &pending() const { return m_pending; }
    bool needsWhole() const { return m_needsWhole; }
    /// Draws since the cache was made, and the columns the last one covered (for tests and benchmarks).
    int renderCount() const { return m_renderCount; }
    std::pair<int, int> lastColumns() const { return m_lastColumns; }

private:
    std::optional<FFTSoftMask> m_mask;
    std::optional<FFTEditorGeometry> m_geometry;
    std::optional<QImage> m_cached;
    QByteArray m_pixels;
    int m_width = 0;
    int m_height = 0;
    std::optional<FFTClosedRange> m_pending;
    bool m_needsWhole = false;
    int m_renderCount = 0;
    std::pair<int, int> m_lastColumns{0, 0};
    FFTSoftFillImage::RowBins m_rowBins;
};
