#pragma once

#include "Pool/PoolColumnsLayout.h"

#include <QtCore/QRectF>

#include <optional>

/// Where the cells of one pool line lie: the header and every row put their columns at the same
/// spans, so a row's content starts 10 pt in (plus 16 per depth and the 16 pt disclosure column
/// unless the pool is flat) and ends 10 pt before the trailing edge.
struct PoolRowGeometry
{
    static constexpr double leadingPadding = 10;
    static constexpr double trailingPadding = 10;
    static constexpr double indentPerDepth = 16;
    static constexpr double disclosureWidth = 16;
    static constexpr double disclosureHeight = 14;
    static constexpr double contentHeight = 16;
    static constexpr int rowHeight = 20;
    static constexpr int headerHeight = 22;

    /// The content, disclosure cell excluded, as the drop outline surrounds it.
    QRectF content;
    std::optional<QRectF> disclosure;
    std::optional<QRectF> type;
    QRectF name;
    std::optional<QRectF> start;
    std::optional<QRectF> duration;

    static PoolRowGeometry row(const QRectF &cell, int depth, bool flatPool, const PoolColumnsLayout &layout)
    {
        PoolRowGeometry geometry;
        double x = cell.left() + leadingPadding + indentPerDepth * depth;
        const double middle = cell.center().y();
        const double contentTop = middle - contentHeight / 2;
        if (!flatPool) {
            geometry.disclosure = QRectF(x, middle - disclosureHeight / 2, disclosureWidth, disclosureHeight);
            x += disclosureWidth;
        }
        geometry.content = QRectF(x, contentTop, std::max(0.0, cell.right() - trailingPadding - x), contentHeight);
        geometry.place(layout, x, geometry.content.width(), contentTop, contentHeight);
        return geometry;
    }

    static PoolRowGeometry header(const QRectF &cell, bool flatPool, const PoolColumnsLayout &layout)
    {
        PoolRowGeometry geometry;
        const double x = cell.left() + (flatPool ? leadingPadding : leadingPadding + disclosureWidth);
        geometry.content = QRectF(x, cell.top(), std::max(0.0, cell.right() - trailingPadding - x), cell.height());
        geometry.place(layout, x, geometry.content.width(), cell.top(), cell.height());
        return geometry;
    }

private:
    void place(const PoolColumnsLayout &layout, double x, double width, double top, double height)
    {
        const QList<PoolColumnsLayout::Span> spans = layout.spans(width);
        qsizetype next = 0;
        const auto take = [&] {
            const PoolColumnsLayout::Span span = spans.value(next++);
            return QRectF(x + span.x, top, span.width, height);
        };
        if (layout.columns.type)
            type = take();
        name = take();
        if (layout.columns.start)
            start = take();
        if (layout.columns.duration)
            duration = take();
    }
};
