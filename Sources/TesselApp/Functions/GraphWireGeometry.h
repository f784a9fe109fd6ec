#pragma once

#include <QtCore/QPointF>
#include <QtGui/QPainterPath>

/// The shape of one wire of the graph canvas: a cubic curve that leaves the output to the right and
/// enters the input from the left, and the 14-point band around it that takes clicks.
namespace GraphWireGeometry {

constexpr double bandWidth = 14;

/// How far the control points lie beside the ends: half the horizontal distance, at least 40.
double bend(const QPointF &from, const QPointF &to);
QPainterPath path(const QPointF &from, const QPointF &to);
/// The curve stroked 14 points wide with flat caps.
QPainterPath hitBand(const QPointF &from, const QPointF &to);

} // namespace GraphWireGeometry
