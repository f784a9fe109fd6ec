/*
 * Builds a wire's curve and its click band from the same two end points; the band strokes the very
 * curve path() returns, so the two stay in step.
 */
#include "TesselApp/Functions/GraphWireGeometry.h"

#include <QtGui/QPainterPathStroker>

#include <algorithm>
#include <cmath>

double GraphWireGeometry::bend(const QPointF &from, const QPointF &to)
{
    // Ends 200 apart give 100, ends 30 apart give 40; the minimum keeps a near-vertical wire
    // leaving sideways.
    return std::max(std::fabs(to.x() - from.x()) * 0.5, 40.0);
}

QPainterPath GraphWireGeometry::path(const QPointF &from, const QPointF &to)
{
    const double d = bend(from, to);
    QPainterPath curve(from);
    curve.cubicTo(QPointF(from.x() + d, from.y()), QPointF(to.x() - d, to.y()), to);
    return curve;
}

QPainterPath GraphWireGeometry::hitBand(const QPointF &from, const QPointF &to)
{
    QPainterPathStroker stroker;
    stroker.setWidth(bandWidth);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    return stroker.createStroke(path(from, to));
}
