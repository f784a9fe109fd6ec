#pragma once

#include "Values/ContainerGeometry.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

/// The ladder of steps between time labels and grid lines, in seconds.
inline constexpr std::array<double, 22> timeIntervalLadder{
    0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 3600};

/// The smallest step of the ladder that keeps labels at least `minLabelSpacing` points apart.
inline double niceTimeInterval(double pixelsPerSecond, double minLabelSpacing)
{
    const double ideal = minLabelSpacing / std::max(pixelsPerSecond, std::numeric_limits<double>::min());
    for (const double step : timeIntervalLadder)
        if (step >= ideal)
            return step;
    return timeIntervalLadder.back();
}

/// A tick's time as minutes and seconds; the ruler shows them joined by a colon.
struct TimeRulerLabel
{
    QString minutes;
    QString seconds;

    QString text() const { return minutes + u':' + seconds; }
    friend bool operator==(const TimeRulerLabel &, const TimeRulerLabel &) = default;
};

inline TimeRulerLabel timeRulerLabel(double seconds, double step)
{
    const QString sign = seconds < -1e-9 ? QStringLiteral("-") : QString();
    const double a = std::fabs(seconds);
    char buffer[64];
    if (step < 1) {
        const double m = std::trunc(a / 60);
        const int decimals = step < 0.01 ? 3 : (step < 0.1 ? 2 : 1);
        std::snprintf(buffer, sizeof buffer, "%0*.*f", decimals + 3, decimals, a - 60 * m);
        return {sign + QString::number(m, 'f', 0), QString::fromLatin1(buffer)};
    }
    const double n = std::round(a);
    const double minutes = std::floor(n / 60);
    std::snprintf(buffer, sizeof buffer, "%02.0f", n - 60 * minutes);
    return {sign + QString::number(minutes, 'f', 0), QString::fromLatin1(buffer)};
}

/// One drawn tick of the ruler: where its mark stands, its label and where the label's centre is.
struct RulerTick
{
    double x = 0;
    QString text;
    double labelCentreX = 0;
    double tickLength = 0;

    friend bool operator==(const RulerTick &, const RulerTick &) = default;
};

inline constexpr double rulerLabelSpacing = 56;
inline constexpr double rulerEdgeZone = 60;

/// The ruler's marks 9 points long, shorter on a low ruler, never below 3.
inline double rulerTickLength(double height)
{
    return std::max(3.0, std::min(9.0, height - 12));
}

/// The ticks a ruler of this geometry and height draws, left to right. `textWidth` measures a label
/// and is asked only for labels within the edge zones, where they may have to be pulled inside.
/// Tick i stands at t0 + i·step, at most ⌈width⌉ + 3 are considered, and a geometry that is not
/// finite draws none: an accumulated time far from 0 would stop advancing.
inline QList<RulerTick> rulerTicks(
    const ContainerGeometry &geometry, double height, const std::function<double(const QString &)> &textWidth = {})
{
    QList<RulerTick> ticks;
    const double width = geometry.size.width();
    if (!std::isfinite(geometry.pixelsPerSecond) || !std::isfinite(geometry.scrollSeconds)
        || !std::isfinite(geometry.timeShift) || !std::isfinite(width) || width < 0)
        return ticks;
    const double step = niceTimeInterval(geometry.pixelsPerSecond, rulerLabelSpacing);
    const ContainerGeometry::SecondsRange range = geometry.visibleSeconds();
    const double first = step * std::floor(range.lower / step);
    const double last = range.upper + step;
    const double length = rulerTickLength(height);
    const long long bound = (long long)std::ceil(width) + 3;
    for (long long i = 0; i < bound; ++i) {
        const double t = first + double(i) * step;
        if (!(t <= last))
            break;
        const double x = geometry.x(t);
        if (x < -1 || x > width + 1)
            continue;
        RulerTick tick{x, timeRulerLabel(t, step).text(), x, length};
        if (x < rulerEdgeZone || x > width - rulerEdgeZone) {
            const double half = (textWidth ? textWidth(tick.text) : 0) / 2;
            tick.labelCentreX = std::min(std::max(x, half + 1), width - half - 1);
        }
        ticks.append(tick);
    }
    return ticks;
}
