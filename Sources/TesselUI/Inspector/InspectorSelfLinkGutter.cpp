/*
 * Turns the rows' self links and a running drag into lines for the gutter: connectors pairs row
 * indices, laneAssignments sorts the pairs and packs them into lanes, and laneCount with
 * gutterWidth gives the room they take. The path functions then draw from the measured frames and
 * the lane numbers. No state is kept between calls. During a drag, dragSourceKey has to run before
 * connectors, which takes its answer as the source of the drag's line.
 */
#include "Inspector/InspectorSelfLinkGutter.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cmath>

namespace InspectorSelfLinkGutter {

QList<SelfLinkConnector> connectors(const QList<InspectorRow> &rows, const std::optional<QString> &draggingKey,
    const std::optional<QString> &dragSourceKey)
{
    QHash<QString, int> index;
    for (int i = 0; i < int(rows.size()); ++i)
        index.insert(rows.at(i).key, i);
    QList<SelfLinkConnector> made;
    for (int i = 0; i < int(rows.size()); ++i) {
        const InspectorRow &row = rows.at(i);
        if (draggingKey && row.key == *draggingKey)
            continue;
        // A source key that no listed row carries leaves the line without an end, so the link is
        // dropped.
        if (!row.parameterLinkSelfSourceKey || !index.contains(*row.parameterLinkSelfSourceKey))
            continue;
        const int source = index.value(*row.parameterLinkSelfSourceKey);
        // A row that names itself would give a span of no height.
        if (source == i)
            continue;
        made.append({row.key, *row.parameterLinkSelfSourceKey, i, source, false});
    }
    // The drag's source is picked from measured frames, which may still hold a row that has left
    // the list, so both keys are looked up again.
    if (draggingKey && index.contains(*draggingKey) && dragSourceKey && index.contains(*dragSourceKey))
        made.append({*draggingKey, *dragSourceKey, index.value(*draggingKey), index.value(*dragSourceKey), true});
    return made;
}

std::optional<QString> nearestRow(double y, const Frames &frames, const QString &excluding)
{
    std::optional<QString> best;
    double bestDistance = 0;
    // The map runs in key order, so of two equally near rows the one whose key sorts first wins:
    // with middles at 10 and 30 and y at 20, both are 10 away.
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        if (it.key() == excluding)
            continue;
        const double distance = std::abs(it.value().center().y() - y);
        if (!best || distance < bestDistance) {
            best = it.key();
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<QString> dragSourceKey(
    const std::optional<QString> &draggingKey, const std::optional<QPointF> &cursor, const Frames &frames)
{
    if (!draggingKey)
        return std::nullopt;
    // With rows 20 high at 0, 20 and 40 and the middle one dragged without a cursor, y is 40; the
    // other middles, 10 and 50, are 30 and 10 away, so the row below is taken.
    double y = 0;
    if (cursor)
        y = cursor->y();
    else if (frames.contains(*draggingKey))
        y = frames.value(*draggingKey).bottom();
    else
        return std::nullopt;
    return nearestRow(y, frames, *draggingKey);
}

QList<int> lanes(const QList<std::pair<int, int>> &spans)
{
    QList<QList<std::pair<int, int>>> placed;
    QList<int> answer;
    // Spans (0,3), (1,2), (3,5) get lanes 0, 1, 0: the second lies inside the first, while the
    // third starts at the row where the first ends and may share its lane.
    for (const auto &[low, high] : spans) {
        int chosen = -1;
        for (int lane = 0; lane < int(placed.size()) && chosen < 0; ++lane) {
            const bool fits = std::all_of(placed.at(lane).cbegin(), placed.at(lane).cend(),
                [low, high](const std::pair<int, int> &other) { return low >= other.second || other.first >= high; });
            if (fits)
                chosen = lane;
        }
        if (chosen < 0) {
            chosen = int(placed.size());
            placed.append(QList<std::pair<int, int>>());
        }
        placed[chosen].append({low, high});
        answer.append(chosen);
    }
    return answer;
}

QList<SelfLinkLane> laneAssignments(const QList<SelfLinkConnector> &connectors)
{
    QList<SelfLinkConnector> sorted = connectors;
    // From the same low row the longer span goes first and so gets the lower lane, further left,
    // with the shorter one between it and the rows: (0,4) runs at x 4.5 and (0,2) at 9.5. Equal
    // spans keep their incoming order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const SelfLinkConnector &a, const SelfLinkConnector &b) {
        if (a.low() != b.low())
            return a.low() < b.low();
        return a.high() > b.high();
    });
    QList<std::pair<int, int>> spans;
    for (const SelfLinkConnector &connector : sorted)
        spans.append({connector.low(), connector.high()});
    const QList<int> numbers = lanes(spans);
    QList<SelfLinkLane> made;
    for (int i = 0; i < int(sorted.size()); ++i)
        made.append({sorted.at(i), numbers.at(i)});
    return made;
}

int laneCount(const QList<SelfLinkLane> &assignments)
{
    // Starting at -1 makes an empty list count as 0 lanes.
    int highest = -1;
    for (const SelfLinkLane &assignment : assignments)
        highest = std::max(highest, assignment.lane);
    return highest + 1;
}

double gutterWidth(int laneCount)
{
    // The 2 on each side is a margin: two lanes take 14, with their lines at 4.5 and 9.5.
    return laneCount > 0 ? 5.0 * laneCount + 2 + 2 : 0;
}

double laneX(int lane)
{
    return 5.0 * lane + 2 + 2.5;
}

QPainterPath linkPath(const QRectF &target, const QRectF &source, int lane)
{
    const double x = laneX(lane);
    // The start, 6 inside the row, is the tip that arrowHead uses, so line and head meet.
    QPainterPath path(QPointF(target.left() + 6, target.center().y()));
    path.lineTo(x, target.center().y());
    path.lineTo(x, source.center().y());
    path.lineTo(source.left(), source.center().y());
    return path;
}

QPainterPath arrowHead(const QRectF &row)
{
    const QPointF tip(row.left() + 6, row.center().y());
    QPainterPath path(tip);
    path.lineTo(tip.x() - 4, tip.y() - 1.75);
    path.lineTo(tip.x() - 4, tip.y() + 1.75);
    path.closeSubpath();
    return path;
}

QPainterPath dragPath(const QRectF &dragged, const QPointF &cursor, const Frames &frames, const QString &draggedKey,
    const QList<SelfLinkLane> &assignments)
{
    // Lane 0 serves when the assignments hold no drag connector, as when no other row was found.
    double laneEdge = laneX(0);
    for (const SelfLinkLane &assignment : assignments)
        if (assignment.connector.isDrag) {
            laneEdge = laneX(assignment.lane);
            break;
        }
    double endY = cursor.y();
    double endX = laneEdge;
    // Only the cursor's height counts. The bottom edge is left out, so a cursor on the edge shared
    // by two rows hits the lower one alone.
    for (auto it = frames.cbegin(); it != frames.cend(); ++it)
        if (it.key() != draggedKey && it.value().top() <= cursor.y() && cursor.y() < it.value().bottom()) {
            endY = it.value().center().y();
            endX = it.value().left();
            break;
        }
    QPainterPath path(QPointF(dragged.left() + 6, dragged.center().y()));
    path.lineTo(laneEdge, dragged.center().y());
    path.lineTo(laneEdge, endY);
    // Off the rows endX is the lane itself, and the line stops there at the cursor's height; the
    // max keeps the last leg from running back to the left of the lane.
    path.lineTo(std::max(endX, laneEdge), endY);
    return path;
}

} // namespace InspectorSelfLinkGutter
