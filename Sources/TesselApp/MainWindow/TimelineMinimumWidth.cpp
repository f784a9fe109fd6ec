/*
 * Holds one process-wide width and announces it only when a finite, non-negative, different value
 * arrives.
 */
#include "TesselApp/MainWindow/TimelineMinimumWidth.h"

#include <cmath>

TimelineMinimumWidth &TimelineMinimumWidth::shared()
{
    static TimelineMinimumWidth width;
    return width;
}

void TimelineMinimumWidth::setValue(double width)
{
    if (!std::isfinite(width) || width < 0 || width == m_value)
        return;
    m_value = width;
    emit changed();
}
