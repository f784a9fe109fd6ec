#pragma once

#include <QtCore/QList>

#include <algorithm>

/// Which optional columns of the pool list are shown.
struct PoolColumns
{
    bool type = true;
    bool start = false;
    bool duration = true;

    friend bool operator==(const PoolColumns &, const PoolColumns &) = default;
};

/// The columns of one pool line: an optional Type column, the Name column taking what is left (never
/// below its minimum), and the optional Start and Duration columns sharing one width; 8 between
/// neighbours. The header and every row use the same widths, so their cells line up.
struct PoolColumnsLayout
{
    static constexpr double gap = 8;

    struct Span
    {
        double x = 0;
        double width = 0;

        friend bool operator==(const Span &, const Span &) = default;
    };

    PoolColumns columns;
    double typeWidth = 40;
    double timeWidth = 56;
    double nameMinimum = 56;

    /// One span per shown column (Type, Name, Start, Duration); columns that do not fit are cut at
    /// the trailing end, down to width 0, never below.
    QList<Span> spans(double available) const
    {
        QList<double> fixed;
        if (columns.type)
            fixed.append(typeWidth);
        if (columns.start)
            fixed.append(timeWidth);
        if (columns.duration)
            fixed.append(timeWidth);
        double taken = 0;
        for (double width : fixed)
            taken += width + gap;
        const double name = std::max(available - taken, nameMinimum);
        QList<double> widths;
        if (columns.type)
            widths.append(typeWidth);
        widths.append(name);
        if (columns.start)
            widths.append(timeWidth);
        if (columns.duration)
            widths.append(timeWidth);
        QList<Span> result;
        double x = 0;
        for (double width : widths) {
            result.append(Span{x, std::max(0.0, std::min(width, available - x))});
            x += width + gap;
        }
        return result;
    }

    /// Every column at its full width and the Name column at its minimum.
    double idealWidth() const
    {
        return nameMinimum + (columns.type ? typeWidth + gap : 0) + (columns.start ? timeWidth + gap : 0)
            + (columns.duration ? timeWidth + gap : 0);
    }
};
