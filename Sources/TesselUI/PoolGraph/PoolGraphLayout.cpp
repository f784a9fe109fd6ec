/*
 * Places a connection graph's nodes in two stages: a seeded force simulation finds a rough
 * arrangement, then a relaxation pushes apart what still collides. positions() runs the simulation
 * and hands its points to untangle(), which takes any map from ids to points. Both turn ids into
 * indexes once, up front, and then work on plain arrays. capsule() and cordPoints() supply the
 * shapes that untangle() measures, with curve and arrow geometry taken from PoolGraphEdgeFan.
 * Random numbers come from a generator seeded by the config, so a repeated run draws the same
 * sequence.
 */
#include "PoolGraph/PoolGraphLayout.h"

#include "PoolGraph/PoolGraphEdgeFan.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace PoolGraphLayout {

namespace {

double length(QPointF v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y());
}

// Repeatable random source for the start points and for separating coincident ones. The seed must
// not be zero: shifting and xoring zero gives zero again, so unit() would return 0 for ever.
class XorShift
{
public:
    explicit XorShift(std::uint64_t seed)
        : m_state(seed)
    { }
    // Keeps the top 53 bits of the new state, as many as a double holds exactly, and scales them
    // by 2^-53, so the result is at least 0 and below 1.
    double unit()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<double>(m_state >> 11) * 0x1.0p-53;
    }

private:
    std::uint64_t m_state;
};

// A node is a child when some containment edge ends at it, however many do; the set may hold ids
// that are no node of the graph.
QSet<QString> childIDs(const PoolConnectionGraph &graph)
{
    QSet<QString> children;
    for (const PoolGraphEdge &edge : graph.edges)
        if (edge.kind == PoolGraphEdge::Kind::containment)
            children.insert(edge.to);
    return children;
}

// Containment edges are left out so that they do not count as parallels in the fan. untangle()
// then finds no offset for them and falls back to 0.
QList<PoolGraphEdge> fannedEdges(const PoolConnectionGraph &graph)
{
    QList<PoolGraphEdge> fanned;
    for (const PoolGraphEdge &edge : graph.edges)
        if (edge.kind != PoolGraphEdge::Kind::containment)
            fanned.append(edge);
    return fanned;
}

} // namespace

// The values are positional, so reordering Config's members changes what they mean. The direction
// need not have unit length, since positions() normalises it.
Config Config::application()
{
    return Config{300, 130, 60, 18000, 0.02, 0.008, QSizeF(900, 640), 0xC0FFEE, QPointF(0.45, 0.9), 0.03};
}

// The rectangle is centred on the point: a child at (100, 50) covers x 55 to 145 and y 42 to 58.
QRectF capsule(QPointF center, bool isChild)
{
    const double w = isChild ? 90 : 130;
    const double h = isChild ? 16 : 20;
    return QRectF(center.x() - w / 2, center.y() - h / 2, w, h);
}

// Returns samples + 1 points with both ends included; samples must be above zero because it is the
// divisor. A containment cord is straight, ignores the offset and stops at the back of its arrow
// head instead of at the target's centre.
QList<QPointF> cordPoints(QPointF from, QPointF to, const PoolGraphEdge &edge, double offset, int samples)
{
    QList<QPointF> points;
    points.reserve(samples + 1);
    if (edge.kind == PoolGraphEdge::Kind::containment) {
        const QPointF back = PoolGraphEdgeFan::containmentArrow(from, to).back;
        for (int k = 0; k <= samples; ++k)
            points.append(from + (back - from) * (static_cast<double>(k) / samples));
    } else {
        for (int k = 0; k <= samples; ++k)
            points.append(PoolGraphEdgeFan::curvePoint(from, to, offset, static_cast<double>(k) / samples));
    }
    return points;
}

Positions positions(const PoolConnectionGraph &graph, const Config &config)
{
    if (graph.nodes.isEmpty())
        return {};
    const qsizetype count = graph.nodes.size();
    QHash<QString, qsizetype> indexOf;
    // With a repeated id the last node wins, here and when the result map is filled.
    for (qsizetype i = 0; i < count; ++i)
        indexOf.insert(graph.nodes[i].id, i);

    // The order of draws is part of the result: an extra unit() call anywhere shifts every later
    // number and so changes the layout.
    XorShift generator(config.seed);
    const double w = config.canvasSize.width();
    const double h = config.canvasSize.height();
    const QPointF centre(w / 2, h / 2);
    const double radius = std::min(w, h) * 0.35;
    std::vector<QPointF> points(static_cast<size_t>(count));
    // Start points lie in a ring around the centre. A 900 by 640 canvas gives a radius of 224, so
    // r runs from 67.2 to just under 224.
    for (QPointF &point : points) {
        const double angle = generator.unit() * 2 * M_PI;
        const double r = radius * (0.3 + 0.7 * generator.unit());
        point = QPointF(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
    }

    struct Spring
    {
        size_t from;
        size_t to;
        bool containment;
    };
    std::vector<Spring> springs;
    for (const PoolGraphEdge &edge : graph.edges) {
        const auto from = indexOf.constFind(edge.from);
        const auto to = indexOf.constFind(edge.to);
        // Edges with an end that is no node exert no force.
        if (from != indexOf.cend() && to != indexOf.cend())
            springs.push_back(Spring{
                static_cast<size_t>(*from), static_cast<size_t>(*to), edge.kind == PoolGraphEdge::Kind::containment});
    }
    // The lower bound keeps a zero direction from dividing by zero; it then stays zero.
    const QPointF direction = config.containmentDirection / std::max(length(config.containmentDirection), 0.01);

    std::vector<QPointF> forces(points.size());
    for (std::int64_t iteration = 0; iteration < config.iterations; ++iteration) {
        // Forces are summed from the positions of the previous iteration and applied together at
        // the end, so the order of nodes and edges does not favour one of them.
        std::fill(forces.begin(), forces.end(), QPointF(0, 0));
        for (size_t i = 0; i + 1 < points.size(); ++i)
            for (size_t j = i + 1; j < points.size(); ++j) {
                QPointF d = points[i] - points[j];
                double q = d.x() * d.x() + d.y() * d.y();
                // Points closer than 0.1 have no usable direction, so a random one is drawn; the
                // added 0.01 keeps q above zero.
                if (q < 0.01) {
                    const double u = generator.unit();
                    const double v = generator.unit();
                    d = QPointF(2 * u - 1, 2 * v - 1);
                    q = d.x() * d.x() + d.y() * d.y() + 0.01;
                }
                // The unit vector times repulsion / q makes the push fall with the square of the
                // distance: twice as far apart is a quarter of the force.
                const QPointF f = (d / std::sqrt(q)) * (config.repulsion / q);
                forces[i] += f;
                forces[j] -= f;
            }
        for (const Spring &spring : springs) {
            const QPointF delta = points[spring.to] - points[spring.from];
            const double l = std::max(length(delta), 0.01);
            const double rest = spring.containment ? config.containmentIdealEdgeLength : config.idealEdgeLength;
            // The sign follows l - rest: a stretched spring pulls its ends together, a compressed
            // one drives them apart.
            const QPointF f = (delta / l) * (config.attraction * (l - rest));
            forces[spring.from] += f;
            forces[spring.to] -= f;
            if (spring.containment) {
                // Containment also draws the child towards a spot at rest length from its parent
                // along the set direction. The parent gets the opposite force, so the pair as a
                // whole is not propelled.
                const QPointF target = points[spring.from] + direction * config.containmentIdealEdgeLength;
                const QPointF g = (target - points[spring.to]) * config.containmentDirectionStrength;
                forces[spring.to] += g;
                forces[spring.from] -= g;
            }
        }
        for (size_t i = 0; i < points.size(); ++i)
            forces[i] += (centre - points[i]) * config.centeringStrength;
        for (size_t i = 0; i < points.size(); ++i)
            points[i] += forces[i];
    }

    Positions start;
    for (qsizetype i = 0; i < count; ++i)
        start.insert(graph.nodes[i].id, points[static_cast<size_t>(i)]);
    // The simulation treats nodes as points; their capsules, cords and label widths are first
    // considered here.
    return untangle(start, graph, 400);
}

// Repeats three corrections, capsule against capsule, capsule against cord, and room for labels,
// until a pass moves nothing or the passes run out, so some collisions may remain. Nodes without a
// point in the given map are ignored, and the result has the same ids as that map.
Positions untangle(const Positions &given, const PoolConnectionGraph &graph, int passes)
{
    // The working points by index: the graph's nodes with a point in graph order, then any other id of
    // the given map (edge ends that are no node are still moved by the steps that name them).
    QHash<QString, int> indexOf;
    std::vector<QString> ids;
    for (const PoolGraphNode &node : graph.nodes)
        if (given.contains(node.id) && !indexOf.contains(node.id)) {
            indexOf.insert(node.id, static_cast<int>(ids.size()));
            ids.push_back(node.id);
        }
    // Indexes below nodeCount are graph nodes. The others are never tested as obstacles and are
    // reached just through links and rooms, so the order in which the map yields them does not
    // matter.
    const int nodeCount = static_cast<int>(ids.size());
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        if (!indexOf.contains(it.key())) {
            indexOf.insert(it.key(), static_cast<int>(ids.size()));
            ids.push_back(it.key());
        }
    std::vector<QPointF> points;
    points.reserve(ids.size());
    for (const QString &id : ids)
        points.push_back(given.value(id));
    const QSet<QString> children = childIDs(graph);
    std::vector<char> isChild(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        isChild[i] = children.contains(ids[i]) ? 1 : 0;
    const QHash<QString, double> offsets = PoolGraphEdgeFan::offsetsByEdgeID(fannedEdges(graph));

    struct Link
    {
        // Points into graph.edges, which must stay unchanged while the links are in use.
        const PoolGraphEdge *edge;
        int from;
        int to;
        double offset;
    };
    std::vector<Link> links;
    for (const PoolGraphEdge &edge : graph.edges) {
        const auto from = indexOf.constFind(edge.from);
        const auto to = indexOf.constFind(edge.to);
        if (from != indexOf.cend() && to != indexOf.cend())
            links.push_back(Link{&edge, *from, *to, offsets.value(edge.id(), 0)});
    }

    struct LabelPair
    {
        QString a;
        QString b;
        double width = 0;
    };
    // Sorted by code point so that the room steps run in a fixed order; each step moves points
    // that later ones read.
    std::map<QString, LabelPair, decltype(&codePointLess)> pairs(&codePointLess);
    for (const PoolGraphEdge &edge : graph.edges) {
        if (edge.label.isEmpty() || edge.from == edge.to)
            continue;
        // The smaller id comes first, so edges running either way between two nodes share one
        // entry, which keeps the widest estimate. Ten characters give 10 * 4.6 + 6 = 52, and later
        // a room of 104.
        const QString key = codePointLess(edge.from, edge.to) ? edge.from + u'|' + edge.to : edge.to + u'|' + edge.from;
        const double estimate = static_cast<double>(PoolGraphEdgeFan::labelCharacterCount(edge.label)) * 4.6 + 6;
        auto found = pairs.find(key);
        if (found == pairs.end())
            pairs.emplace(key, LabelPair{edge.from, edge.to, estimate});
        else
            found->second = LabelPair{edge.from, edge.to, std::max(found->second.width, estimate)};
    }
    struct Room
    {
        int a;
        int b;
        double room;
    };
    std::vector<Room> rooms;
    for (const auto &[key, pair] : pairs) {
        const auto a = indexOf.constFind(pair.a);
        const auto b = indexOf.constFind(pair.b);
        if (a != indexOf.cend() && b != indexOf.cend())
            rooms.push_back(Room{*a, *b, pair.width + 40 + 12});
    }

    // Reads the current points, so each check sees the moves made earlier in the same pass.
    auto capsuleOf = [&](int i) { return capsule(points[static_cast<size_t>(i)], isChild[static_cast<size_t>(i)]); };
    auto move = [&](int i, QPointF by) { points[static_cast<size_t>(i)] += by; };
    QList<QPointF> cord;

    for (int pass = 0; pass < passes; ++pass) {
        bool moved = false;
        for (int i = 0; i < nodeCount; ++i)
            for (int j = i + 1; j < nodeCount; ++j) {
                // Padding of 8 on each side keeps capsules 16 apart along at least one axis.
                const QRectF a = capsuleOf(i).adjusted(-8, -8, 8, 8);
                const QRectF b = capsuleOf(j).adjusted(-8, -8, 8, 8);
                const double overlapX = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
                if (overlapX <= 0)
                    continue;
                const double overlapY = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
                if (overlapY <= 0)
                    continue;
                const QPointF pi = points[static_cast<size_t>(i)];
                const QPointF pj = points[static_cast<size_t>(j)];
                // Separates along the axis with the smaller overlap. Two 20-high capsules with
                // centres 30 apart vertically overlap by 6 when padded; each moves 3.5, which
                // leaves them 1 clear.
                if (overlapY <= overlapX) {
                    const double s = overlapY * 0.5 + 0.5;
                    const double sign = pi.y() <= pj.y() ? -1 : 1;
                    move(i, QPointF(0, sign * s));
                    move(j, QPointF(0, -sign * s));
                } else {
                    const double s = overlapX * 0.5 + 0.5;
                    const double sign = pi.x() < pj.x() ? -1 : 1;
                    move(i, QPointF(sign * s, 0));
                    move(j, QPointF(-sign * s, 0));
                }
                moved = true;
            }

        for (const Link &link : links) {
            const QPointF from = points[static_cast<size_t>(link.from)];
            const QPointF to = points[static_cast<size_t>(link.to)];
            // Sampled once per link and pass: the end moves made below reach the cord in the next
            // pass.
            cord = cordPoints(from, to, *link.edge, link.offset, 48);
            const QPointF delta = to - from;
            const double deltaLength = length(delta);
            const QPointF normal
                = deltaLength > 0.0001 ? QPointF(-delta.y() / deltaLength, delta.x() / deltaLength) : QPointF(0, 1);
            double lowX = cord.first().x(), highX = lowX, lowY = cord.first().y(), highY = lowY;
            for (QPointF s : cord) {
                lowX = std::min(lowX, s.x());
                highX = std::max(highX, s.x());
                lowY = std::min(lowY, s.y());
                highY = std::max(highY, s.y());
            }
            for (int id = 0; id < nodeCount; ++id) {
                if (id == link.from || id == link.to)
                    continue;
                const QPointF p = points[static_cast<size_t>(id)];
                const QRectF r = capsule(p, isChild[static_cast<size_t>(id)]);
                // Further than the clearance from the samples' bounds is further from every sample.
                if (r.left() - highX > 13 || lowX - r.right() > 13 || r.top() - highY > 13 || lowY - r.bottom() > 13)
                    continue;
                double best = std::numeric_limits<double>::infinity();
                QPointF nearest;
                QPointF sample;
                for (QPointF s : cord) {
                    // Clamping gives the capsule's nearest point to the sample, which is the
                    // sample itself when it lies inside.
                    const QPointF q(std::clamp(s.x(), r.left(), r.right()), std::clamp(s.y(), r.top(), r.bottom()));
                    const double d = length(s - q);
                    if (d < best) {
                        best = d;
                        nearest = q;
                        sample = s;
                    }
                }
                if (best >= 12.75)
                    continue;
                QPointF v = nearest - sample;
                // A sample inside the capsule gives no direction, so the way towards the node's
                // centre is used, or the cord's normal if the two coincide.
                if (length(v) < 0.5) {
                    v = p - sample;
                    if (length(v) < 0.5)
                        v = normal;
                }
                const double push = (12.75 - best) + 0.5;
                const QPointF u = v / std::max(length(v), 0.001);
                // The node takes most of the push and the link's ends yield a little the other
                // way. At a distance of 4.75 the push is 8.5: the node moves 6.8 and each end
                // 0.85.
                move(id, (u * push) * 0.8);
                move(link.from, (-u * push) * 0.1);
                move(link.to, (-u * push) * 0.1);
                moved = true;
            }
        }

        for (const Room &pair : rooms) {
            const QRectF a = capsuleOf(pair.a);
            const QRectF b = capsuleOf(pair.b);
            const double gapX = std::max(0.0, std::max(a.left() - b.right(), b.left() - a.right()));
            const double gapY = std::max(0.0, std::max(a.top() - b.bottom(), b.top() - a.bottom()));
            // Straight distance between the capsules, zero if they touch or overlap.
            const double gap = std::sqrt(gapX * gapX + gapY * gapY);
            if (gap >= pair.room)
                continue;
            const QPointF delta = points[static_cast<size_t>(pair.b)] - points[static_cast<size_t>(pair.a)];
            const double l = length(delta);
            const QPointF u = l < 0.5 ? QPointF(1, 0) : delta / l;
            // Closes about half of the shortfall per pass: with room 104 and gap 64 each node
            // moves 10.25. The constant 0.25 keeps the last steps from shrinking to nothing.
            const double s = (pair.room - gap) * 0.25 + 0.25;
            move(pair.a, -u * s);
            move(pair.b, u * s);
            moved = true;
        }
        if (!moved)
            break;
    }
    Positions working = given;
    for (size_t i = 0; i < ids.size(); ++i)
        working.insert(ids[i], points[i]);
    return working;
}

} // namespace PoolGraphLayout
