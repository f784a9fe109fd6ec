#pragma once

#include "Values/InspectorRow.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

#include <optional>
#include <utility>

/// One line of the gutter: from the row that feeds a parameter link (or the row nearest a drag) to
/// the row that reads it (or the dragged row).
struct SelfLinkConnector
{
    QString targetKey;
    QString sourceKey;
    int targetIndex = 0;
    int sourceIndex = 0;
    bool isDrag = false;

    QString id() const { return targetKey + QStringLiteral("->") + sourceKey; }
    int low() const { return std::min(targetIndex, sourceIndex); }
    int high() const { return std::max(targetIndex, sourceIndex); }
    friend bool operator==(const SelfLinkConnector &, const SelfLinkConnector &) = default;
};

struct SelfLinkLane
{
    SelfLinkConnector connector;
    int lane = 0;
    friend bool operator==(const SelfLinkLane &, const SelfLinkLane &) = default;
};

/// The gutter left of the inspector's rows, in which a line joins each row to the row of the same
/// object it reads; overlapping spans get lanes of their own. Pure functions of the rows, the
/// measured row frames and the drag.
namespace InspectorSelfLinkGutter {

using Frames = QMap<QString, QRectF>;

/// The links of the rows (the dragged row's own hidden while it is dragged), then the drag's line.
QList<SelfLinkConnector> connectors(const QList<InspectorRow> &rows, const std::optional<QString> &draggingKey,
    const std::optional<QString> &dragSourceKey);
/// The key of the frame whose middle is nearest `y`, leaving `excluding` out; a later frame wins
/// only when strictly nearer.
std::optional<QString> nearestRow(double y, const Frames &frames, const QString &excluding);
/// The row nearest the drag: from the cursor, else from the dragged row's bottom edge.
std::optional<QString> dragSourceKey(
    const std::optional<QString> &draggingKey, const std::optional<QPointF> &cursor, const Frames &frames);
/// One lane per (low, high) pair, in order: the first lane whose spans it only touches or misses.
QList<int> lanes(const QList<std::pair<int, int>> &spans);
/// The connectors sorted by low end ascending, high end descending, with their lanes.
QList<SelfLinkLane> laneAssignments(const QList<SelfLinkConnector> &connectors);
int laneCount(const QList<SelfLinkLane> &assignments);
/// 5 per lane + 4; 0 without lanes.
double gutterWidth(int laneCount);
double laneX(int lane);

/// A link's line from the target row's start to its lane, along it and into the source row.
QPainterPath linkPath(const QRectF &target, const QRectF &source, int lane);
/// The arrow head pointing into a row at its line start.
QPainterPath arrowHead(const QRectF &row);
/// The drag's line from the dragged row to the row under the cursor, else to the cursor's height.
QPainterPath dragPath(const QRectF &dragged, const QPointF &cursor, const Frames &frames, const QString &draggedKey,
    const QList<SelfLinkLane> &assignments);

} // namespace InspectorSelfLinkGutter
