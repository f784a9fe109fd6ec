/*
 * Computes the geometry of the pool graph's links: how parallel edges fan out, the curve of a
 * cord, the arrowhead for containment and the places of the labels. offsetsByEdgeID gives an edge
 * its sideways offset, and curvePoint turns two end points and such an offset into a cubic curve,
 * which the label placing samples. Arrows and labels are both placed by trying many candidates and
 * keeping the cheapest by a summed penalty, where the earlier candidate wins a tie. The functions
 * hold no state between calls.
 */
#include "PoolGraph/PoolGraphEdgeFan.h"

#include "PoolGraph/PoolGraphLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace PoolGraphEdgeFan {

namespace {

double length(QPointF v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y());
}

double dot(QPointF a, QPointF b)
{
    return a.x() * b.x() + a.y() * b.y();
}

/// Minimum edges in, maximum edges out.
bool containsPoint(const QRectF &r, QPointF p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

QRectF grown(const QRectF &r, double by)
{
    return QRectF(r.x() - by, r.y() - by, r.width() + 2 * by, r.height() + 2 * by);
}

/// The area two rectangles share, or none when they do not overlap (touching is not overlapping).
std::optional<double> overlapArea(const QRectF &a, const QRectF &b)
{
    const double w = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    const double h = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    if (w <= 0 || h <= 0)
        return std::nullopt;
    return w * h;
}

QRectF centred(QPointF c, double w, double h)
{
    return QRectF(c.x() - w / 2, c.y() - h / 2, w, h);
}

double distanceToRect(QPointF p, const QRectF &r)
{
    const double x = std::clamp(p.x(), r.left(), r.right());
    const double y = std::clamp(p.y(), r.top(), r.bottom());
    return length(p - QPointF(x, y));
}

/// Whether two rectangles meet, edges included: the pruning tests below must never leave out a neighbour.
bool meets(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// Needs at least one point, since it starts from first().
QRectF boundsOf(const QList<QPointF> &points)
{
    double minX = points.first().x(), maxX = minX, minY = points.first().y(), maxY = minY;
    for (QPointF p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

/// Rectangles filed by the 48-point cells of a region that they meet. `meeting` answers, in ascending
/// order, every rectangle that could overlap a query: sums over them run in list order, as over the list.
class RectGrid
{
public:
    // Keeps a reference to the list, which must outlive the grid and stay unchanged, as the cells
    // hold indices into it. An empty region still gets one cell.
    RectGrid(const QRectF &region, const QList<QRectF> &rects)
        : m_region(region)
        , m_rects(rects)
        , m_columns(std::max(1, static_cast<int>(std::ceil(region.width() / cellSize))))
        , m_rows(std::max(1, static_cast<int>(std::ceil(region.height() / cellSize))))
        , m_cells(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows))
    {
        for (int i = 0; i < rects.size(); ++i)
            forCells(rects[i], [&](std::vector<int> &cell) { cell.push_back(i); });
    }

    const QRectF &rect(int i) const { return m_rects[i]; }

    void meeting(const QRectF &query, std::vector<int> &out) const
    {
        out.clear();
        forCells(query, [&](const std::vector<int> &cell) { out.insert(out.end(), cell.cbegin(), cell.cend()); });
        // A rectangle spanning several cells was collected once per cell; sorting restores list
        // order and lets unique drop the repeats.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    static constexpr double cellSize = 48;

    int column(double x) const
    {
        // Positions outside the region fall into the border cells, for filing and for queries
        // alike, so overlapping rectangles still share a cell. In a wide region starting at 0, x =
        // 100 gives column 2 and x = -5 column 0.
        return std::clamp(static_cast<int>(std::floor((x - m_region.left()) / cellSize)), 0, m_columns - 1);
    }
    int row(double y) const
    {
        return std::clamp(static_cast<int>(std::floor((y - m_region.top()) / cellSize)), 0, m_rows - 1);
    }
    template <typename Cells, typename Visit>
    static void visit(Cells &cells, int columns, int c0, int c1, int r0, int r1, Visit &&each)
    {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                each(cells[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)]);
    }
    template <typename Visit> void forCells(const QRectF &r, Visit &&each)
    {
        visit(m_cells, m_columns, column(r.left()), column(r.right()), row(r.top()), row(r.bottom()), each);
    }
    template <typename Visit> void forCells(const QRectF &r, Visit &&each) const
    {
        visit(m_cells, m_columns, column(r.left()), column(r.right()), row(r.top()), row(r.bottom()), each);
    }

    QRectF m_region;
    const QList<QRectF> &m_rects;
    int m_columns;
    int m_rows;
    std::vector<std::vector<int>> m_cells;
};

double segmentDistance(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double l2 = dot(ab, ab);
    // The nearest point is a + ab * s with s held to the segment: for p = (3, 4), a = (0, 0), b =
    // (10, 0), s is 0.3 and the distance 4. A segment of no length uses a itself.
    double s = l2 > 0 ? dot(p - a, ab) / l2 : 0;
    s = std::clamp(s, 0.0, 1.0);
    return length(p - (a + ab * s));
}

} // namespace

QRectF ContainmentArrow::bounds() const
{
    const double minX = std::min({tip.x(), left.x(), right.x()});
    const double maxX = std::max({tip.x(), left.x(), right.x()});
    const double minY = std::min({tip.y(), left.y(), right.y()});
    const double maxY = std::max({tip.y(), left.y(), right.y()});
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

// Centres the fan on 0: three edges get -spacing, 0 and spacing, two get half a spacing on either
// side. A count of 0 gives an empty list.
QList<double> offsets(qsizetype count)
{
    QList<double> result;
    if (count == 1)
        result.append(0);
    else
        for (qsizetype j = 0; j < count; ++j)
            result.append((static_cast<double>(j) - static_cast<double>(count - 1) / 2) * spacing);
    return result;
}

// Edges between the same two nodes form one group whichever way they point, because the smaller id
// comes first in the key. Within a group the offsets follow the order of the edge list.
QHash<QString, double> offsetsByEdgeID(const QList<PoolGraphEdge> &edges)
{
    QList<QString> keys;
    QHash<QString, QList<qsizetype>> groups;
    for (qsizetype i = 0; i < edges.size(); ++i) {
        const PoolGraphEdge &edge = edges[i];
        const QString key = edge.from < edge.to ? edge.from + u'|' + edge.to : edge.to + u'|' + edge.from;
        auto found = groups.find(key);
        if (found == groups.end()) {
            keys.append(key);
            found = groups.insert(key, {});
        }
        found->append(i);
    }
    QHash<QString, double> result;
    for (const QString &key : keys) {
        const QList<qsizetype> &members = groups[key];
        const QList<double> fan = offsets(members.size());
        for (qsizetype j = 0; j < members.size(); ++j)
            result.insert(edges[members[j]].id(), fan[j]);
    }
    return result;
}

QPointF perpendicular(QPointF from, QPointF to)
{
    const QPointF d = to - from;
    const double l = length(d);
    return l > 0.0001 ? QPointF(-d.y() / l, d.x() / l) : QPointF(0, 1);
}

double controlReach(QPointF from, QPointF to)
{
    // Half the horizontal gap, at least 40: a gap of 200 gives 100, a gap of 30 gives 40, so cords
    // between nearly stacked nodes still leave and arrive sideways.
    return std::max(std::abs(to.x() - from.x()) * 0.5, 40.0);
}

// A cubic Bézier curve whose two control points move by the offset while its ends stay put. At t =
// 0.5 the control points weigh 3/8 each, so an offset of 20 moves the middle by 15.
QPointF curvePoint(QPointF from, QPointF to, double offset, double t)
{
    const double reach = controlReach(from, to);
    const QPointF n = perpendicular(from, to);
    const QPointF p1 = QPointF(from.x() + reach, from.y()) + n * offset;
    const QPointF p2 = QPointF(to.x() - reach, to.y()) + n * offset;
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * t * u * u;
    const double c = 3 * t * t * u;
    const double d = t * t * t;
    return QPointF(
        a * from.x() + b * p1.x() + c * p2.x() + d * to.x(), a * from.y() + b * p1.y() + c * p2.y() + d * to.y());
}

double preferredT(double offset)
{
    // An edge without offset starts its label in the middle; others shift along the curve by their
    // place in the fan, and the clamp keeps them off the ends.
    return std::clamp(0.5 + (offset / spacing) * alongPerSpacing, 0.15, 0.85);
}

QPointF labelPoint(QPointF from, QPointF to, double offset)
{
    return curvePoint(from, to, offset, preferredT(offset));
}

qsizetype labelCharacterCount(const QString &label)
{
    qsizetype count = 0;
    for (auto it = label.cbegin(); it != label.cend(); ++it) {
        if (it->isHighSurrogate() && it + 1 != label.cend() && (it + 1)->isLowSurrogate())
            ++it;
        ++count;
    }
    return count;
}

QSizeF labelSize(const QString &label)
{
    // An estimate from the character count, with no font measured: ten characters give 52 by 12.
    return QSizeF(static_cast<double>(labelCharacterCount(label)) * 4.6 + 6, 12);
}

QRectF nodeRect(const QString &, QPointF center, bool isChild)
{
    return grown(PoolGraphLayout::capsule(center, isChild), 3);
}

ContainmentArrow containmentArrowFromTip(QPointF from, QPointF tip)
{
    const QPointF d = tip - from;
    // The floor of 0.001 avoids dividing by zero; when both points coincide u is zero and the head
    // collapses into the tip.
    const QPointF u = d / std::max(length(d), 0.001);
    // From (0, 0) to a tip at (20, 0) the back is (13, 0) and the side corners are (13, 5) and
    // (13, -5).
    const QPointF back = tip - u * 7;
    const QPointF side(-u.y(), u.x());
    return ContainmentArrow{tip, back, back + side * 5, back - side * 5};
}

ContainmentArrow containmentArrow(QPointF from, QPointF to)
{
    const QPointF d = to - from;
    const QPointF u = d / std::max(length(d), 0.001);
    return containmentArrowFromTip(from, to - u * 10);
}

double distance(QPointF point, const Cord &polyline)
{
    if (polyline.isEmpty())
        return std::numeric_limits<double>::infinity();
    double best = length(point - polyline.first());
    for (qsizetype i = 1; i < polyline.size(); ++i)
        best = std::min(best, segmentDistance(point, polyline[i - 1], polyline[i]));
    return best;
}

// Tries tips around the child's capsule outline, widened by arrowTipGap, and keeps the one with
// the least penalty. Running into the child costs 100000 a time, a missing point of clearance to a
// node or cord 1000, and a point away from the straight line to the child's centre 1. So clearance
// far outweighs a straight approach, which mainly decides between otherwise free tips.
ContainmentArrow containmentArrow(
    QPointF from, const QRectF &child, const QList<Cord> &cords, const QList<QRectF> &others)
{
    const QRectF g = grown(child, arrowTipGap);
    const double r = g.height() / 2;
    QList<QPointF> candidates;
    // Tips along the straight top and bottom, 2 apart; a child narrower than high gets none here
    // and relies on the round ends below.
    for (double x = g.left() + r; x <= g.right() - r; x += 2) {
        candidates.append(QPointF(x, g.top()));
        candidates.append(QPointF(x, g.bottom()));
    }
    const double midY = g.center().y();
    for (int i = 0; i <= 16; ++i) {
        // Takes 17 angles from -90 to 90 degrees: i = 0 is the top of each round end, i = 8 its
        // outermost point, i = 16 the bottom.
        const double theta = i * M_PI / 16 - M_PI / 2;
        candidates.append(QPointF(g.right() - r + r * std::cos(theta), midY + r * std::sin(theta)));
        candidates.append(QPointF(g.left() + r - r * std::cos(theta), midY + r * std::sin(theta)));
    }

    // Every tip lies within g, every probe within 19 of its tip and every shaft sample between `from` and
    // a back 7 from its tip: cords and nodes further than their clearance from those regions add nothing
    // to any cost, so they are left out (the rest keep their order, and the sums stay the same).
    // Within a cord only the segments near the region count: a distance below the clearance is the
    // least over them, and a minimum does not depend on the order it is taken in.
    struct Segment
    {
        QPointF a;
        QPointF b;
        QRectF bounds;
    };
    using Segments = std::vector<Segment>;
    std::vector<Segments> nearCords;
    // 19 is the 7 from tip to back plus the furthest probe, 12 behind the back; the extra 1 is
    // slack.
    const QRectF probeRegion = grown(g, 19 + arrowTipCordClearance + 1);
    for (const Cord &cord : cords) {
        if (cord.isEmpty() || !meets(boundsOf(cord), probeRegion))
            continue;
        Segments near;
        if (cord.size() == 1)
            near.push_back(Segment{cord.first(), cord.first(), QRectF(cord.first(), QSizeF(0, 0))});
        for (qsizetype i = 1; i < cord.size(); ++i)
            if (const QRectF bounds = boundsOf({cord[i - 1], cord[i]}); meets(bounds, probeRegion))
                near.push_back(Segment{cord[i - 1], cord[i], bounds});
        if (!near.empty())
            nearCords.push_back(std::move(near));
    }
    // Per candidate, only segments within 30 of its tip can come within a clearance of a probe.
    std::vector<const Segment *> reachable;
    // Reads the reachable list by reference: it must be refilled for each tip and cord before this
    // is called.
    const auto distanceTo = [&reachable](QPointF p) {
        double best = std::numeric_limits<double>::infinity();
        for (const Segment *segment : reachable)
            best = std::min(best, segmentDistance(p, segment->a, segment->b));
        return best;
    };
    const QRectF backs = grown(g, 7);
    const QRectF shaftRegion = grown(boundsOf({backs.topLeft(), backs.bottomRight(), from}), 12.75 + 1);
    QList<QRectF> nearOthers;
    for (const QRectF &o : others)
        if (meets(o, shaftRegion))
            nearOthers.append(o);

    const QPointF centre = child.center();
    const double radius = child.height() / 2;
    const QPointF axisA(child.left() + radius, centre.y());
    const QPointF axisB(child.right() - radius, centre.y());
    auto inside = [&](QPointF p) {
        // std::clamp needs an upper bound not below the lower one, which a child narrower than
        // high would break without the max.
        const double x = std::clamp(p.x(), axisA.x(), std::max(axisA.x(), axisB.x()));
        return length(p - QPointF(x, centre.y())) < radius;
    };
    const QPointF towardCentre = centre - from;
    const QPointF v = towardCentre / std::max(length(towardCentre), 0.001);

    auto cost = [&](QPointF p) {
        double total = 0;
        const double d = length(p - from);
        const QPointF u = (p - from) / std::max(d, 0.001);
        const ContainmentArrow head = containmentArrowFromTip(from, p);
        if (d > 0.001) {
            // Walks the shaft in steps of 2 and stops about 1 before the tip; the break charges a
            // crossing of the child once, however long it is.
            for (double s = 0; s < d - 1; s += 2)
                if (inside(from + u * s)) {
                    total += 100000;
                    break;
                }
        }
        for (QPointF corner : {head.left, head.right, head.back})
            if (inside(corner))
                total += 100000;
        if (!others.isEmpty()) {
            // Every sample lies on the shaft: nodes further than the clearance from its bounds add nothing.
            const QRectF shaft = grown(boundsOf({from, head.back}), 12.75 + 1);
            QList<const QRectF *> reached;
            for (const QRectF &o : nearOthers)
                if (meets(o, shaft))
                    reached.append(&o);
            // Each sample pays for itself, so a shaft running along a node costs more than one
            // passing a corner. A sample 10 away from a node adds 2.75 * 1000 = 2750.
            for (double f = 0; f <= 1 && !reached.isEmpty(); f += 0.02) {
                const QPointF s = from + (head.back - from) * f;
                for (const QRectF *near : reached) {
                    const QRectF &o = *near;
                    const double dist = distanceToRect(s, o);
                    if (dist < 12.75)
                        total += (12.75 - dist) * 1000;
                }
            }
        }
        QList<QPointF> probes;
        for (int k = 1; k <= 6; ++k)
            probes.append(head.back - u * (2.0 * k));
        probes.append({head.left, head.right, head.back, (head.left + p) / 2, (head.right + p) / 2});
        const QRectF tipRegion(p.x() - 30, p.y() - 30, 60, 60);
        for (const Segments &cord : nearCords) {
            reachable.clear();
            for (const Segment &segment : cord)
                if (meets(segment.bounds, tipRegion))
                    reachable.push_back(&segment);
            if (reachable.empty())
                continue;
            const double tipDistance = distanceTo(p);
            if (tipDistance < arrowTipCordClearance)
                total += (arrowTipCordClearance - tipDistance) * 1000;
            for (QPointF probe : probes) {
                const double dist = distanceTo(probe);
                if (dist < arrowCordClearance)
                    total += (arrowCordClearance - dist) * 1000;
            }
        }
        // Adds how far the tip lies off the ray from the start to the child's centre: with v = (1,
        // 0), a tip at (30, 4) from the start adds 4. A tip behind the start is measured to the
        // start itself.
        const double k = std::max(0.0, dot(p - from, v));
        total += length(p - (from + v * k));
        return total;
    };

    QPointF winner = candidates.isEmpty() ? centre : candidates.first();
    double best = std::numeric_limits<double>::infinity();
    for (QPointF candidate : candidates) {
        const double c = cost(candidate);
        if (c < best) {
            best = c;
            winner = candidate;
        }
    }
    return containmentArrowFromTip(from, winner);
}

// Gives small squares along a cord near both its ends, for labels to keep off. The ends are taken
// where the curve leaves the node rectangles, and the squares reach cordEndClearance from there,
// measured along the sampled curve.
QList<QRectF> cordEndZones(
    QPointF from, QPointF to, double offset, const std::optional<QRectF> &fromRect, const std::optional<QRectF> &toRect)
{
    constexpr int last = 200;
    QList<QPointF> samples;
    samples.reserve(last + 1);
    for (int i = 0; i <= last; ++i)
        samples.append(curvePoint(from, to, offset, static_cast<double>(i) / last));
    int start = 0;
    if (fromRect) {
        start = 0;
        for (int i = 0; i <= last; ++i)
            if (!containsPoint(*fromRect, samples[i])) {
                start = i;
                break;
            }
    }
    int end = last;
    if (toRect) {
        int found = -1;
        for (int i = last; i >= 0; --i)
            if (!containsPoint(*toRect, samples[i])) {
                found = i;
                break;
            }
        if (found >= 0)
            end = found;
        else if (start >= last)
            return {};
    }
    if (start >= end)
        return {};
    QList<QRectF> zones;
    double run = 0;
    zones.append(centred(samples[start], 6, 6));
    for (int i = start + 1; i < end; ++i) {
        run += length(samples[i] - samples[i - 1]);
        if (run > cordEndClearance)
            break;
        zones.append(centred(samples[i], 6, 6));
    }
    run = 0;
    zones.append(centred(samples[end], 6, 6));
    for (int i = end - 1; i > start; --i) {
        run += length(samples[i] - samples[i + 1]);
        if (run > cordEndClearance)
            break;
        zones.append(centred(samples[i], 6, 6));
    }
    return zones;
}

// Places labels one after another in request order. Each tries its preferred spot, then spots
// along its own curve, then spots pushed sideways, and takes the first that costs nothing, else
// the cheapest seen. A placed label becomes an obstacle for later ones, so the order of requests
// can change the result.
QHash<QString, QPointF> labelPositions(
    const QList<LabelRequest> &requests, const QList<QRectF> &obstacleList, const QHash<QString, Cord> &cords)
{
    QList<QRectF> obstacles = obstacleList;
    for (const LabelRequest &request : requests)
        obstacles.append(cordEndZones(request.from, request.to, request.offset, request.fromRect, request.toRect));

    // Cord boxes in ascending key order, so that the sums repeat from run to run: one list, each key
    // owning a range of it, filed once in a grid.
    std::map<QString, const Cord *, decltype(&codePointLess)> ordered(&codePointLess);
    // QHash iterates in an order that can differ between runs, and adding doubles in another order
    // can change the last bits and so the winner.
    for (auto it = cords.cbegin(); it != cords.cend(); ++it)
        ordered.emplace(it.key(), &it.value());
    QList<QRectF> allBoxes;
    QHash<QString, std::pair<int, int>> ranges;
    for (const auto &[key, cordPointer] : ordered) {
        const Cord &cord = *cordPointer;
        const int first = static_cast<int>(allBoxes.size());
        for (qsizetype i = 1; i < cord.size(); ++i) {
            const QPointF a = cord[i - 1];
            const QPointF step = cord[i] - a;
            // Pieces of at most 3, so the 3 by 3 boxes leave no gaps: a step of 10 gives four
            // boxes, 2.5 apart. The segment's end is covered by the next segment or by the box
            // added after the loop.
            const int n = std::max(1, static_cast<int>(std::ceil(length(step) / 3)));
            for (int k = 0; k < n; ++k)
                allBoxes.append(centred(a + step * (static_cast<double>(k) / n), 3, 3));
        }
        if (!cord.isEmpty())
            allBoxes.append(centred(cord.last(), 3, 3));
        ranges.insert(key, {first, static_cast<int>(allBoxes.size())});
    }
    QList<QPointF> corners;
    for (const QRectF &box : allBoxes)
        corners << box.topLeft() << box.bottomRight();
    const RectGrid boxGrid(corners.isEmpty() ? QRectF() : boundsOf(corners), allBoxes);

    QHash<QString, QPointF> result;
    for (const LabelRequest &request : requests) {
        const QSizeF size = labelSize(request.label);
        auto rectAt = [&](double t) {
            return centred(curvePoint(request.from, request.to, request.offset, t), size.width(), size.height());
        };
        // Every candidate lies in the curve's control hull moved at most 72 sideways: rectangles outside
        // that region add nothing to any cost, so they are left out (the rest keep their order).
        const double reach = controlReach(request.from, request.to);
        const QPointF bow = perpendicular(request.from, request.to) * request.offset;
        const QRectF hull
            = boundsOf({request.from, request.to, QPointF(request.from.x() + reach, request.from.y()) + bow,
                QPointF(request.to.x() - reach, request.to.y()) + bow});
        // 72 is the furthest sideways move tried below, 24 steps of 3.
        const double reachX = size.width() / 2 + 72 + labelMargin + 1;
        const double reachY = size.height() / 2 + 72 + labelMargin + 1;
        const QRectF region = hull.adjusted(-reachX, -reachY, reachX, reachY);
        // The request's own cord is left out of the box sums.
        const std::pair<int, int> own = ranges.value(request.edgeID, {0, 0});
        QList<QRectF> nearObstacles;
        for (const QRectF &o : obstacles)
            if (meets(o, region))
                nearObstacles.append(o);
        const RectGrid obstacleGrid(region, nearObstacles);
        std::vector<int> indices;
        auto sum = [&indices](const QRectF &rect, const RectGrid &grid, double margin, std::pair<int, int> skipped) {
            const QRectF wide = grown(rect, margin);
            grid.meeting(wide, indices);
            double total = 0;
            for (const int i : indices) {
                // The pair {0, 0} skips nothing; it serves for obstacles and for an edge without a
                // cord.
                if (i >= skipped.first && i < skipped.second)
                    continue;
                const QRectF &o = grid.rect(i);
                const std::optional<double> outer = overlapArea(wide, o);
                if (!outer)
                    continue;
                // Overlap with the widened label costs its area, and overlap with the label itself
                // adds 1000 times its area. The floors give slivers weight: sharing 0.1 by 0.1
                // with the label adds 1000, not 10.
                total += std::max(0.5, *outer);
                if (const std::optional<double> inner = overlapArea(rect, o))
                    total += 1000 * std::max(1.0, *inner);
            }
            return total;
        };
        auto cost = [&](const QRectF &rect) {
            // The own cord is skipped because the label sits on it, yet its end zones still count
            // as obstacles.
            return sum(rect, obstacleGrid, labelMargin, {0, 0}) + sum(rect, boxGrid, cordMargin, own);
        };

        const double t0 = preferredT(request.offset);
        QRectF best = rectAt(t0);
        double bestCost = cost(best);
        auto consider = [&](const QRectF &rect) {
            const double c = cost(rect);
            if (c < bestCost) {
                bestCost = c;
                best = rect;
            }
            // Costs are sums of positive terms, so at 0 nothing better can follow and the search
            // ends.
            return bestCost <= 0;
        };
        bool done = bestCost <= 0;
        // Steps outwards from the preferred spot, so a free spot close to it wins. The preferred t
        // lies between 0.15 and 0.85, and 76 steps of 0.0125 make 0.95, enough to reach both
        // limits from there.
        for (int j = 1; j <= 76 && !done; ++j)
            for (double t : {t0 + 0.0125 * j, t0 - 0.0125 * j})
                if (!done && t >= 0.03 && t <= 0.97)
                    done = consider(rectAt(t));
        if (!done) {
            const double side = request.offset < 0 ? -1 : 1;
            const QPointF n = perpendicular(request.from, request.to);
            static constexpr double parameters[] = {0.5, 0.55, 0.45, 0.6, 0.4, 0.65, 0.35, 0.7, 0.3};
            // Grows the sideways distance from 3 to 72 and tries all nine curve spots at one
            // distance before going further; the side given by the offset's sign comes first.
            for (int m = 1; m <= 24 && !done; ++m)
                for (double s : parameters) {
                    if (done)
                        break;
                    const QRectF base = rectAt(s);
                    for (double direction : {side, -side}) {
                        if (done)
                            break;
                        done = consider(base.translated(n * (direction * 3 * m)));
                    }
                }
        }
        obstacles.append(best);
        result.insert(request.edgeID, best.center());
    }
    return result;
}

} // namespace PoolGraphEdgeFan

// Compares by code point, where QString's own operator compares UTF-16 units. U+1F600 sorts after
// U+FF5E here, but before it by units, as its first unit is 0xD83D.
bool codePointLess(const QString &a, const QString &b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}
