/*
 * Holds the guide lines' positions and formats times and durations as text for them.
 */
#include "TesselApp/Timeline/GuideXTracker.h"

#include <cmath>
#include <limits>

void GuideXTracker::set(std::optional<double> start, std::optional<double> end)
{
    // An unchanged pair emits nothing, so canvases may write on every event without causing
    // redraws.
    if (m_start == start && m_end == end)
        return;
    m_start = start;
    m_end = end;
    emit changed();
}

namespace {

// Minutes that no 64-bit count holds, or no number at all, read as a dash.
bool hasMinutes(double magnitude)
{
    // Guards the cast in minutesAndSeconds, which is undefined for a value outside the 64-bit
    // range.
    return std::isfinite(magnitude) && magnitude / 60 < double(std::numeric_limits<qint64>::max());
}

QString signOf(double seconds)
{
    return seconds < -1e-9 ? QStringLiteral("-") : QString();
}

QString minutesAndSeconds(double magnitude)
{
    // 75.5 gives 1 minute and 15.5 left over, so "1:15.500".
    const auto minutes = static_cast<qint64>(magnitude / 60);
    return QString::asprintf("%lld:%06.3f", static_cast<long long>(minutes), magnitude - 60.0 * double(minutes));
}

} // namespace

QString guidePreciseTimeLabel(double seconds)
{
    const double a = std::fabs(seconds);
    if (!hasMinutes(a))
        return QStringLiteral("\u2014");
    return signOf(seconds) + minutesAndSeconds(a);
}

QString guideDurationLabel(double seconds)
{
    const double a = std::fabs(seconds);
    if (!hasMinutes(a))
        return QStringLiteral("\u2014");
    // 59 reads "59.000", 60 reads "1:00.000".
    if (a / 60 >= 1)
        return signOf(seconds) + minutesAndSeconds(a);
    return signOf(seconds) + QString::asprintf("%.3f", a);
}
