/*
 * Steps down the area 64 rows at a time, so 150 rows give bands of 64, 64 and 22.
 */
#include "Style/RasterBands.h"

#include <algorithm>

QList<QRect> RasterBands::of(const QRect &area)
{
    QList<QRect> bands;
    if (area.isEmpty())
        return bands;
    for (int top = area.top(); top <= area.bottom(); top += rowsPerBand)
        bands << QRect(area.left(), top, area.width(), std::min(rowsPerBand, area.bottom() + 1 - top));
    return bands;
}
