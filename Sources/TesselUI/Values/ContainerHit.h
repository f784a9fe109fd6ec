#pragma once

#include "Values/ContainerEvent.h"
#include "Values/ContainerGeometry.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

/// The width of the edge bands of every container canvas.
inline constexpr double containerResizeEdgeTolerance = 6.0;
/// The card height outside callers assume for a lane without its own configuration.
inline constexpr double containerDefaultBarHeight = 8.0;

/// The card under a point and the zone of it the point is in.
struct ContainerHit
{
    enum class Zone {
        resizeEnd,
        resizeSecondValue,
        resizeFirstValue,
        body,
        empty,
    };

    Zone zone = Zone::empty;
    /// Empty for `empty`.
    QString id;

    static ContainerHit empty() { return {}; }
    bool isEvent() const { return zone != Zone::empty; }

    friend bool operator==(const ContainerHit &, const ContainerHit &) = default;
};

namespace ContainerHitDetail {
inline double hitHeight(const ContainerEvent &event, double barHeight, std::optional<double> foldedBarHeight)
{
    if (event.isFolded)
        return foldedBarHeight.value_or(barHeight + 4);
    return event.boxHeight.value_or(barHeight);
}

/// Minimum edges in, maximum edges out.
inline bool contains(const QRectF &r, QPointF p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}
/// How far ahead of the band scan a card is fetched.
inline constexpr qsizetype bandPrefetchDistance = 16;
} // namespace ContainerHitDetail

/// The event drawn on top at `point` (the list is scanned from its end), its zone decided on the
/// card itself while containment uses the card grown by `hitPadding`.
inline ContainerHit containerHitTest(QPointF point, const ContainerEvents &events, const ContainerGeometry &geometry,
    double barHeight, std::optional<double> foldedBarHeight, double hitPadding, double edgeTolerance, bool fixedWidth,
    bool topEdgeResizes, bool bottomEdgeResizes)
{
    using namespace ContainerHitDetail;
    const double pps = geometry.effectivePixelsPerSecond();
    const ContainerEvent *cards = events.constData();
    for (qsizetype i = events.size() - 1; i >= 0; --i) {
        // As in the band scan: a long list outruns the caches.
        if (i >= bandPrefetchDistance)
            __builtin_prefetch(&cards[i - bandPrefetchDistance].start);
        const ContainerEvent &event = cards[i];
        if (!fixedWidth) {
            // Most cards lie left or right of the point: decided on x alone.
            const double x0 = pps * (event.start + geometry.timeShift - geometry.scrollSeconds);
            const double w = std::max(pps * event.duration, 1.0);
            if (!(point.x() >= x0 - hitPadding && point.x() < x0 + w + hitPadding))
                continue;
        }
        const QRectF r = geometry.rect(event, hitHeight(event, barHeight, foldedBarHeight), fixedWidth);
        if (!contains(r.adjusted(-hitPadding, -hitPadding, hitPadding, hitPadding), point))
            continue;
        const double tol = edgeTolerance;
        ContainerHit::Zone zone = ContainerHit::Zone::body;
        if ((event.secondValue || topEdgeResizes) && r.height() >= 3
            && point.y() <= r.top() + std::min(r.height() / 2, tol))
            zone = ContainerHit::Zone::resizeSecondValue;
        else if (bottomEdgeResizes && event.secondValue && r.height() >= 2 * tol + 6 && point.y() >= r.bottom() - tol)
            zone = ContainerHit::Zone::resizeFirstValue;
        else if (!fixedWidth && r.width() >= 3 && point.x() >= r.right() - std::min(r.width() / 2, tol))
            zone = ContainerHit::Zone::resizeEnd;
        return {zone, event.id};
    }
    return ContainerHit::empty();
}

/// The ids of the events whose cards (without padding) meet the band, dragged in any direction.
inline QSet<QString> containerEventsEnclosed(const QRectF &band, const ContainerEvents &events,
    const ContainerGeometry &geometry, double barHeight, std::optional<double> foldedBarHeight, bool fixedWidth)
{
    using namespace ContainerHitDetail;
    const QRectF area = band.normalized();
    QSet<QString> ids;
    // Growing the table step by step costs more than the whole scan.
    ids.reserve(std::min<qsizetype>(events.size() / 8 + 16, 1 << 14));
    const double pps = geometry.effectivePixelsPerSecond();
    const ContainerEvent *cards = events.constData();
    const qsizetype count = events.size();
    for (qsizetype i = 0; i < count; ++i) {
        // A long list outruns the caches: the card a few places on is fetched while this one is tested.
        if (i + bandPrefetchDistance < count)
            __builtin_prefetch(&cards[i + bandPrefetchDistance].start);
        const ContainerEvent &event = cards[i];
        if (!fixedWidth) {
            const double x0 = pps * (event.start + geometry.timeShift - geometry.scrollSeconds);
            const double w = std::max(pps * event.duration, 1.0);
            if (!(x0 < area.right() && area.left() < x0 + w))
                continue;
        }
        const QRectF r = geometry.rect(event, hitHeight(event, barHeight, foldedBarHeight), fixedWidth);
        // Open intersection: touching edges do not meet, as with the platform's rectangles.
        if (r.left() < area.right() && area.left() < r.right() && r.top() < area.bottom() && area.top() < r.bottom())
            ids.insert(event.id);
    }
    return ids;
}
