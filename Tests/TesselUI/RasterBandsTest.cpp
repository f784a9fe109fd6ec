// Painting a tall area band by band: the bands cover it row for row, and a translucent fill or an
// overlay image painted per band leaves the same pixels as one call over the whole area.
#include "Style/RasterBands.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace {

// Splits areas into horizontal bands and checks that they tile the area exactly, then paints the
// same translucent content once in bands and once whole and compares the images. The second test
// builds on the first property: with blending, a row covered twice or left out would change its
// pixels.
TEST(RasterBands, CoverEveryRowOnceInBandsOfAtMost64)
{
    struct Case
    {
        QRect area;
        int bands;
    };
    // The last area has 264 rows: four bands of 64 make 256 and a fifth takes the remaining 8. It
    // also starts at a negative top, so bands must count from the area's own top and not from
    // zero.
    for (const Case &c : {Case{QRect(), 0}, Case{QRect(0, 0, 10, 1), 1}, Case{QRect(5, 3, 10, 64), 1},
             Case{QRect(5, 3, 10, 65), 2}, Case{QRect(0, -7, 1600, 264), 5}}) {
        const QList<QRect> bands = RasterBands::of(c.area);
        ASSERT_EQ(bands.size(), c.bands) << c.area.height();
        int next = c.area.top();
        for (const QRect &band : bands) {
            EXPECT_EQ(band.top(), next);
            EXPECT_LE(band.height(), RasterBands::rowsPerBand);
            EXPECT_EQ(band.left(), c.area.left());
            EXPECT_EQ(band.width(), c.area.width());
            // QRect::bottom() is the last row inside the rectangle, so the next band starts one
            // below it.
            next = band.bottom() + 1;
        }
        if (!bands.isEmpty()) {
            EXPECT_EQ(next, c.area.bottom() + 1);
        }
    }
}

// An opaque pattern that varies in both directions, because an overlay's result depends on what is
// underneath and a flat backdrop could hide misplaced rows.
QImage background(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba((x * 7) % 256, (y * 3) % 256, (x + y) % 256, 255));
    return image;
}

TEST(RasterBands, BandedBlendsLeaveTheSamePixelsAsOneCall)
{
    const QSize size(1600, 300);
    const QRect area(0, 10, 1600, 264);
    QImage texture(size, QImage::Format_ARGB32_Premultiplied);
    texture.fill(qRgba(40, 90, 200, 255));
    const auto paint = [&](bool banded) {
        QImage image = background(size);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor veil(10, 20, 30, 4);
        if (banded)
            for (const QRect &band : RasterBands::of(area))
                painter.fillRect(QRectF(band), veil);
        else
            painter.fillRect(QRectF(area), veil);
        // Applies to the image only; the veil above was painted at full opacity with its own alpha
        // of 4.
        painter.setOpacity(0.3);
        painter.setCompositionMode(QPainter::CompositionMode_Overlay);
        if (banded) {
            for (const QRect &band : RasterBands::of(area)) {
                // Each call replaces the previous band's clip. The image keeps the same origin
                // throughout, so its pixels fall in the same places as in the single call.
                painter.setClipRegion(QRegion(band));
                painter.drawImage(QPointF(0, 0), texture);
            }
        } else {
            painter.setClipRegion(QRegion(area));
            painter.drawImage(QPointF(0, 0), texture);
        }
        painter.end();
        return image;
    };
    const QImage whole = paint(false);
    // Rules out a paint that does nothing, which would make the two images equal as well.
    EXPECT_NE(whole, background(size));
    EXPECT_EQ(paint(true), whole);
}

} // namespace
