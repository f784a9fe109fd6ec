#pragma once

#include "Values/PoolConnectionGraph.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <optional>

/// The geometry of the connection graph's edges: parallel edges fanned apart, the cord curve, label spots,
/// containment arrow heads and label placement. Pure arithmetic, the same inputs give the same outputs.
namespace PoolGraphEdgeFan {

inline constexpr double spacing = 30;
inline constexpr double alongPerSpacing = 0.2;
inline constexpr double labelMargin = 6;
inline constexpr double cordMargin = 2;
inline constexpr double cordEndClearance = 20;
inline constexpr double arrowTipGap = 2;
inline constexpr double arrowCordClearance = 6;
inline constexpr double arrowTipCordClearance = 10;

struct ContainmentArrow
{
    QPointF tip;
    QPointF back;
    QPointF left;
    QPointF right;

    /// The smallest rectangle holding the tip and the base corners.
    QRectF bounds() const;
    friend bool operator==(const ContainmentArrow &, const ContainmentArrow &) = default;
};

struct LabelRequest
{
    QString edgeID;
    QString label;
    QPointF from;
    QPointF to;
    double offset = 0;
    std::optional<QRectF> fromRect;
    std::optional<QRectF> toRect;
};

using Cord = QList<QPointF>;

QList<double> offsets(qsizetype count);
QHash<QString, double> offsetsByEdgeID(const QList<PoolGraphEdge> &edges);
QPointF perpendicular(QPointF from, QPointF to);
double controlReach(QPointF from, QPointF to);
QPointF curvePoint(QPointF from, QPointF to, double offset, double t);
double preferredT(double offset);
QPointF labelPoint(QPointF from, QPointF to, double offset);
QSizeF labelSize(const QString &label);
QRectF nodeRect(const QString &label, QPointF center, bool isChild);
ContainmentArrow containmentArrowFromTip(QPointF from, QPointF tip);
ContainmentArrow containmentArrow(QPointF from, QPointF to);
ContainmentArrow containmentArrow(
    QPointF from, const QRectF &child, const QList<Cord> &cords, const QList<QRectF> &others);
double distance(QPointF point, const Cord &polyline);
QList<QRectF> cordEndZones(QPointF from, QPointF to, double offset, const std::optional<QRectF> &fromRect,
    const std::optional<QRectF> &toRect);
QHash<QString, QPointF> labelPositions(
    const QList<LabelRequest> &requests, const QList<QRectF> &obstacles, const QHash<QString, Cord> &cords);

/// The number of characters of a label, counted as code points.
qsizetype labelCharacterCount(const QString &label);

} // namespace PoolGraphEdgeFan

/// Orders ids by Unicode code points (QString's own order compares UTF-16 units).
bool codePointLess(const QString &a, const QString &b);
