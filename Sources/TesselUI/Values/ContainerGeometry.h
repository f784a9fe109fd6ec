#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

/// The plane of a container, time across and one value up, mapped onto the points of its canvas
/// (origin top left, y downwards) and back. Drawing, hit zones, grids and guides all go through it,
/// so that they agree.
struct ContainerGeometry
{
    struct SecondsRange
    {
        double lower = 0;
        double upper = 0;

        friend bool operator==(const SecondsRange &, const SecondsRange &) = default;
    };
    /// The values shown from one edge of the canvas to the other.
    using ValueRange = SecondsRange;

    /// A cyclic value axis (channel-like values), anchored at `base`.
    struct ValueCycle
    {
        double base = 0;
        double period = 0;

        friend bool operator==(const ValueCycle &, const ValueCycle &) = default;
    };

    double pixelsPerSecond = 40;
    /// The time at the left edge, before `timeShift`.
    double scrollSeconds = 0;
    QSizeF size;
    ValueRange valueWindow{0, 1};
    double timeShift = 0;
    double valueShift = 0;
    std::optional<ValueCycle> valueCycle;
    /// Larger values lower on the canvas.
    bool flipsValueAxis = false;

    /// Zooms, heights and spans at or below the smallest positive normal double are raised to it,
    /// so that nothing divides by zero.
    static double guarded(double divisor)
    {
        constexpr double floor = std::numeric_limits<double>::min();
        return divisor <= floor ? floor : divisor;
    }
    double effectivePixelsPerSecond() const { return guarded(pixelsPerSecond); }
    double effectiveHeight() const { return guarded(size.height()); }
    double effectiveSpan() const { return guarded(valueWindow.upper - valueWindow.lower); }

    /// The seconds the width shows; the upper bound never lies below the lower one.
    SecondsRange visibleSeconds() const
    {
        const double lower = scrollSeconds - timeShift;
        const double upper = lower + size.width() / effectivePixelsPerSecond();
        return {lower, upper < lower ? lower : upper};
    }

    double x(double forTime) const { return effectivePixelsPerSecond() * (timeShift + forTime - scrollSeconds); }
    double time(double forX) const { return scrollSeconds - timeShift + forX / effectivePixelsPerSecond(); }
    double width(double forDuration) const { return effectivePixelsPerSecond() * forDuration; }
    double duration(double forWidth) const { return forWidth / effectivePixelsPerSecond(); }

    double y(double forValue) const
    {
        const double shifted = forValue + valueShift;
        const double e = flipsValueAxis ? shifted - valueWindow.lower : valueWindow.upper - shifted;
        return effectiveHeight() * e / effectiveSpan();
    }
    double value(double forY) const
    {
        const double f = effectiveSpan() * (forY / effectiveHeight());
        return (flipsValueAxis ? valueWindow.lower + f : valueWindow.upper - f) - valueShift;
    }
    /// Dragging down lowers the value on an unflipped axis.
    double valueDelta(double forDY) const
    {
        const double sign = flipsValueAxis ? 1 : -1;
        return effectiveSpan() * (sign * forDY / effectiveHeight());
    }
    double dyDelta(double forValue) const
    {
        const double sign = flipsValueAxis ? 1 : -1;
        return effectiveHeight() * (forValue / effectiveSpan() * sign);
    }

    /// `value` folded into the cycle when there is one with a positive period.
    double wrappedIntoCycle(double value) const
    {
        if (!valueCycle || !(valueCycle->period > 0))
            return value;
        return channel(value, valueCycle->period);
    }

    /// `value` counted from 1 within `period`: a period below 2 (or not a number) gives 1; values
    /// between p and p + 1 stay; period 2 folds back (1 → 2 → 1).
    static double channel(double value, double period)
    {
        if (!(period >= 2))
            return 1;
        double c = std::fmod(value - 1, period);
        if (c < 0)
            c += period;
        c = c >= period ? 1 : c + 1;
        if (c >= period + 1)
            c = 1;
        if (period == 2 && c > 2)
            return 4 - c;
        return c;
    }

    /// The same mapping at scroll 0, and the horizontal offset that puts the drawing back.
    struct Frozen;
    Frozen frozenAtZeroScroll() const;

    /// A card: `fixedWidth` makes a square of side `barHeight` centred on (start, value); otherwise
    /// the bar's bottom edge lies on the value and it is never narrower than 1 point.
    QRectF rect(double start, double duration, double value, double barHeight, bool fixedWidth) const
    {
        const double w = cardWidth(duration, barHeight, fixedWidth);
        const double x0 = effectivePixelsPerSecond() * (start + timeShift - scrollSeconds);
        const double y0 = y(value);
        if (fixedWidth)
            return QRectF(x0 - w / 2, y0 - barHeight / 2, w, barHeight);
        return QRectF(x0, y0 - barHeight, w, barHeight);
    }

    /// An event's card: its own box height when it has one; a range card spans both values and is
    /// never thinner than `barHeight`.
    template <typename Event> QRectF rect(const Event &event, double barHeight, bool fixedWidth) const
    {
        if (!event.secondValue)
            return rect(event.start, event.duration, event.value, event.boxHeight.value_or(barHeight), fixedWidth);
        const double w = cardWidth(event.duration, barHeight, fixedWidth);
        const double x0 = effectivePixelsPerSecond() * (event.start + timeShift - scrollSeconds);
        const double y1 = y(event.value);
        const double y2 = y(*event.secondValue);
        const double height = std::max(barHeight, std::abs(y1 - y2));
        return QRectF(x0, std::max(y1, y2) - height, w, height);
    }

    friend bool operator==(const ContainerGeometry &, const ContainerGeometry &) = default;

private:
    double cardWidth(double duration, double barHeight, bool fixedWidth) const
    {
        if (fixedWidth)
            return barHeight;
        const double w = effectivePixelsPerSecond() * duration;
        return w <= 1 ? 1 : w;
    }
};

struct ContainerGeometry::Frozen
{
    ContainerGeometry geometry;
    double offset = 0;
};

inline ContainerGeometry::Frozen ContainerGeometry::frozenAtZeroScroll() const
{
    ContainerGeometry copy = *this;
    copy.scrollSeconds = 0;
    return {copy, -(scrollSeconds * effectivePixelsPerSecond())};
}
