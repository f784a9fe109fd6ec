#pragma once

#include <QtCore/QList>
#include <QtCore/QRect>

/// Cuts a tall area into bands of whole rows. The raster engine hands a blended fill or image of more
/// than 95 rows to its thread pool, and on a busy machine the hand-off costs far more than the blend;
/// painting band by band keeps it on the painting thread with the same pixels.
struct RasterBands
{
    static constexpr int rowsPerBand = 64;

    static QList<QRect> of(const QRect &area);
};
