#pragma once

#include <QtCore/QPointF>

#include <cmath>

/// What a time-axis view does with a scroll over it.
enum class TimelineScrollClaim { horizontal, vertical, pass };

struct TimelineScrollDecision
{
    TimelineScrollClaim claim = TimelineScrollClaim::pass;
    double delta = 0;

    friend bool operator==(const TimelineScrollDecision &, const TimelineScrollDecision &) = default;
};

namespace TimelineScrollGesture {

/// A wheel's deltas in points: the precise ones when the device gives them, else one notch (15°)
/// as 15 points. Shift turns a purely vertical wheel sideways.
inline QPointF deltas(QPointF pixelDelta, QPointF angleDelta, bool shift)
{
    QPointF d = pixelDelta.isNull() ? angleDelta / 8 : pixelDelta;
    if (shift && d.x() == 0 && d.y() != 0)
        d = QPointF(d.y(), 0);
    return d;
}

/// Mostly horizontal (strictly) is claimed as horizontal; a vertical one only with a handler and
/// a vertical delta; everything else passes to the views below.
inline TimelineScrollDecision classify(double dx, double dy, bool hasVerticalHandler)
{
    if (std::fabs(dy) < std::fabs(dx) && dx != 0)
        return {TimelineScrollClaim::horizontal, dx};
    if (hasVerticalHandler && dy != 0)
        return {TimelineScrollClaim::vertical, dy};
    return {};
}

/// The pinch a Ctrl+wheel stands for: one notch (15 points) magnifies by a tenth, up zooms in.
/// Whichever axis turned counts, since some systems turn a wheel with Shift held sideways.
inline double wheelMagnification(QPointF pixelDelta, QPointF angleDelta)
{
    const QPointF d = deltas(pixelDelta, angleDelta, false);
    return (d.y() != 0 ? d.y() : d.x()) / 150;
}

/// A pinch of exactly 0 passes.
inline bool claimsMagnify(double magnification)
{
    return magnification != 0;
}

} // namespace TimelineScrollGesture
