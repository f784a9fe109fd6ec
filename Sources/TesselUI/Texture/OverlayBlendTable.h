#pragma once

#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <array>

/// The paper texture's overlay blend at one opacity, as a table of the raster engine's own results:
/// over an opaque pixel every channel depends only on its own byte and the grey byte laid over it,
/// so 256 × 256 entries give the engine's pixels exactly, at a few lookups a pixel instead of its
/// generic blend.
class OverlayBlendTable
{
public:
    /// The table for an opacity and a target format, made once by blending every byte pair with the
    /// engine. Main thread only.
    static const OverlayBlendTable &shared(double opacity, QImage::Format format);

    /// Whether `blend` can lay onto an image of this format.
    static bool supports(QImage::Format format);

    unsigned char channel(unsigned char below, unsigned char grey) const { return m_table[grey * 256 + below]; }

    /// Lays the grey texture (its pixel 0,0 at `origin` in target pixels) over the target inside
    /// `region` (target pixels). Touches nothing and answers false when a pixel there is not opaque.
    bool blend(QImage &target, const QImage &texture, QPoint origin, const QRegion &region) const;

private:
    OverlayBlendTable(double opacity, QImage::Format format);

    std::array<unsigned char, 256 * 256> m_table{};
};
