#include "TesselApp/MainWindow/WindowMinimumWidth.h"

#include <algorithm>
#include <cmath>

double WindowMinimumWidth::kept(double kept, double measured, bool stable)
{
    if (kept > 0 && measured > 0 && measured < kept && !stable)
        return kept;
    return measured;
}

int WindowMinimumWidth::apply(
    const Shown &shown, double contentWidth, double besides, double timelineMinimum, std::optional<double> screenWidth)
{
    // No live resize is reported on X11 or Wayland: a still window is one whose width is unchanged.
    const bool stable = contentWidth == m_lastContentWidth;
    m_lastContentWidth = contentWidth;
    m_keptPool = kept(m_keptPool, shown.pool, stable);
    m_keptInspector = kept(m_keptInspector, shown.inspector, stable);
    double demand = m_splitDemand + besides;
    if (screenWidth)
        demand = std::min(demand, *screenWidth);
    return int(std::ceil(std::max(demand, timelineMinimum + m_keptPool + m_keptInspector + besides)));
}
