#pragma once

#include "Values/ContainerEvent.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

/// The eased fraction of a segment's progression at u ∈ [0, 1]; the application hands in the
/// object model's.
using AutomationEasing = std::function<double(double u, const std::optional<QString> &shape, double exponent)>;

/// A preset progression offered on a segment.
struct AutomationPreset
{
    QString title;
    QString shape;
    double exponent = 1;
};

inline const QList<AutomationPreset> &automationPalette()
{
    static const QList<AutomationPreset> presets{{QStringLiteral("Linear"), QStringLiteral("power"), 1.0},
        {QStringLiteral("Exponent 2"), QStringLiteral("power"), 2.0},
        {QStringLiteral("Exponent 0.5"), QStringLiteral("power"), 0.5},
        {QStringLiteral("S-Curve (smooth)"), QStringLiteral("sCurve"), 2.0},
        {QStringLiteral("S-Curve (steep)"), QStringLiteral("sCurve"), 6.0}};
    return presets;
}

/// Intervals a segment is cut into: about one per 2 pt of width, rounded up to a power of two
/// so that small zoom changes reuse cached samples; 2 … 1024.
inline int automationSampleCount(double pixelsPerSecond, double span)
{
    const double raw = pixelsPerSecond * span * 0.5;
    if (!std::isfinite(raw))
        return raw > 0 ? 1024 : 2;
    if (raw < 2)
        return 2;
    int c = raw > 799 ? 800 : int(raw);
    if (c <= 2)
        return 2;
    int count = 4;
    while (count < c)
        count *= 2;
    return count >= 1023 ? 1024 : count;
}

/// Points in time order; a stable sort, and none at all when already sorted.
inline ContainerEvents automationSortedPoints(const ContainerEvents &events)
{
    const auto earlier = [](const ContainerEvent &a, const ContainerEvent &b) { return a.start < b.start; };
    if (std::is_sorted(events.cbegin(), events.cend(), earlier))
        return events;
    ContainerEvents sorted = events;
    std::stable_sort(sorted.begin(), sorted.end(), earlier);
    return sorted;
}

/// The half-open range of segments overlapping lower … upper, by two bisections.
inline std::pair<qsizetype, qsizetype> automationVisibleSegments(
    const ContainerEvents &points, double lower, double upper)
{
    const qsizetype n = points.size();
    if (n < 2)
        return {0, 0};
    const auto before = std::lower_bound(
        points.cbegin(), points.cend(), lower, [](const ContainerEvent &p, double t) { return p.start < t; });
    qsizetype first = before == points.cbegin() ? 0 : qsizetype(before - points.cbegin()) - 1;
    if (first >= n - 1)
        return {first, first};
    const auto after = std::upper_bound(
        points.cbegin() + first, points.cend(), upper, [](double t, const ContainerEvent &p) { return t < p.start; });
    const qsizetype end = after == points.cend() ? n - 1 : qsizetype(after - points.cbegin());
    return {first, std::max(first, end)};
}

/// A segment's hit rectangle: its box at least 8 pt high, 11 pt free at each end so that the point
/// cards beneath stay reachable; none for a segment 22 pt wide or less.
inline std::optional<QRectF> automationSegmentHitRect(double x1, double y1, double x2, double y2)
{
    const double left = std::min(x1, x2);
    const double top = std::min(y1, y2);
    const double width = std::max(std::fabs(x2 - x1), 1.0);
    const double height = std::max(std::max(y1, y2) - top, 8.0);
    const double hitLeft = left + 11;
    const double hitWidth = (left + width - 11) - hitLeft;
    if (!(hitWidth > 0))
        return std::nullopt;
    return QRectF(hitLeft, top, hitWidth, height);
}

/// The exponent after a bending travel `ty` (down positive): each 100 pt multiplies or divides by
/// ten, towards the pointer; 0.01 … 99.999.
inline double automationBentExponent(double startExponent, double ty, bool flipped, const QString &shape, bool rising)
{
    double a = flipped ? -ty : ty;
    if (shape == u"power" && rising)
        a = -a;
    const double exponent = std::pow(10.0, std::log10(std::max(startExponent, 0.01)) - 0.01 * a);
    if (!(exponent > 0.01))
        return 0.01;
    return std::min(exponent, 99.999);
}
