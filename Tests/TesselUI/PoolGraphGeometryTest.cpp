// The connection graph's colours, edge fan, scene and layout: fixed arithmetic, repeatable results.
#include "PoolGraph/PoolGraphColours.h"
#include "PoolGraph/PoolGraphEdgeFan.h"
#include "PoolGraph/PoolGraphLayout.h"
#include "PoolGraph/PoolGraphScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Kind = PoolGraphNode::Kind;
using EdgeKind = PoolGraphEdge::Kind;
namespace Fan = PoolGraphEdgeFan;

// The id doubles as the second field, so tests can name a node with one string; the kind is a
// plain sequence unless a test cares about it.
PoolGraphNode node(const QString &id, Kind kind = Kind::sequence)
{
    return PoolGraphNode{id, id, kind};
}

// The last field is left empty here. Tests that need a source file kind set sourceFileKind on the
// returned edge afterwards, because it takes part in the id and the colour.
PoolGraphEdge edge(const QString &from, const QString &to, EdgeKind kind, const QString &label = {})
{
    return PoolGraphEdge{from, to, kind, label, {}};
}

// Compares each axis on its own, so the tolerance is a per-coordinate bound and not a distance.
// The default only absorbs rounding; pass a larger one where the point itself may vary.
void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

TEST(PoolGraphColours, DimmingAndEdgeColours)
{
    struct Case
    {
        QColor in;
        double r, g, b;
    };
    // Each channel is mapped linearly from 0..1 onto 0.21..0.86, that is 0.21 + 0.65 * c: 0.05
    // gives 0.21 + 0.0325 = 0.2425. The third case also starts with alpha 0.3 to show that the
    // result is opaque whatever goes in.
    const Case cases[] = {{QColor::fromRgbF(0, 0, 0), 0.21, 0.21, 0.21}, {QColor::fromRgbF(1, 1, 1), 0.86, 0.86, 0.86},
        {QColor::fromRgbF(1, 0.05f, 1, 0.3f), 0.86, 0.2425, 0.86}};
    for (const Case &c : cases) {
        const QColor out = tesselDimmedLinkColour(c.in);
        // QColor keeps its channels as 16-bit integers, so values come back rounded by up to about
        // 1e-5; the tolerance has to stay above that.
        EXPECT_NEAR(out.redF(), c.r, 1e-4);
        EXPECT_NEAR(out.greenF(), c.g, 1e-4);
        EXPECT_NEAR(out.blueF(), c.b, 1e-4);
        EXPECT_EQ(out.alphaF(), 1.0f);
    }
    // The colour is optional: a containment edge yields none, while the link kinds below must each
    // yield one. Callers have to test the result before dereferencing it.
    EXPECT_FALSE(poolGraphEdgeColour(edge("a", "b", EdgeKind::containment)));
    for (EdgeKind kind : {EdgeKind::audioFileLink, EdgeKind::videoFileLink, EdgeKind::parameterLink,
             EdgeKind::aliasLink, EdgeKind::sourceFileLink})
        EXPECT_TRUE(poolGraphEdgeColour(edge("a", "b", kind)));
    PoolGraphEdge midi = edge("a", "b", EdgeKind::sourceFileLink);
    midi.sourceFileKind = Kind::midiFile;
    // For a source file link the colour follows sourceFileKind, not just the edge kind: the raw
    // colour of the file's kind, then dimmed.
    EXPECT_EQ(*poolGraphEdgeColour(midi), tesselDimmedLinkColour(rawColour(Kind::midiFile)));
    EXPECT_EQ(poolGraphNodeColour(Kind::alias), tesselDimmedLinkColour(QColor::fromRgbF(0.25f, 0.78f, 0.78f)));
}

TEST(PoolGraphEdgeIdentity, IdsAndHashes)
{
    const PoolGraphEdge a = edge("a", "b", EdgeKind::parameterLink, "pan");
    // The id is built as from->to#kind#label, so direction, kind and label all separate edges.
    // Offsets, cords and label positions are looked up by this string, and two edges with the same
    // id would share one entry.
    EXPECT_EQ(a.id(), "a->b#parameterLink#pan");
    EXPECT_NE(a.id(), edge("a", "b", EdgeKind::parameterLink, "volume").id());
    EXPECT_NE(a.id(), edge("b", "a", EdgeKind::parameterLink, "pan").id());
    EXPECT_EQ(a.id(), edge("a", "b", EdgeKind::parameterLink, "pan").id());
    PoolGraphEdge midi = edge("a", "b", EdgeKind::sourceFileLink);
    midi.sourceFileKind = Kind::midiFile;
    PoolGraphEdge text = midi;
    text.sourceFileKind = Kind::textFile;
    // A source file kind is added in brackets after the edge kind. The empty label still leaves
    // its closing '#', so the shape of the id does not depend on the label.
    EXPECT_EQ(midi.id(), "a->b#sourceFileLink(midiFile)#");
    EXPECT_NE(midi.id(), text.id());
    EXPECT_NE(midi, text);
    // Equal values built separately must hash alike, or lookups in QHash and QSet would miss them.
    // Unequal values may collide, so nothing is expected about those.
    EXPECT_EQ(qHash(a), qHash(edge("a", "b", EdgeKind::parameterLink, "pan")));
    EXPECT_EQ(qHash(node("x")), qHash(node("x")));
}

TEST(PoolGraphEdgeFan, OffsetsAndCurveParameters)
{
    // Offsets are 30 apart and centred on 0, that is (i - (n - 1) / 2) * 30. An odd count has a
    // middle edge at 0; an even count has none, so four edges give -45, -15, 15, 45.
    EXPECT_TRUE(Fan::offsets(0).isEmpty());
    EXPECT_EQ(Fan::offsets(1), QList<double>{0});
    EXPECT_EQ(Fan::offsets(2), (QList<double>{-15, 15}));
    EXPECT_EQ(Fan::offsets(3), (QList<double>{-30, 0, 30}));
    EXPECT_EQ(Fan::offsets(4), (QList<double>{-45, -15, 15, 45}));

    // Three of these edges join a and b, one of them in the opposite direction, and the c-d edge
    // sits between them in the list. The fan groups by unordered pair and keeps list order within
    // the group, hence -30, 0, 30, while c-d stays alone at 0.
    const QList<PoolGraphEdge> edges
        = {edge("a", "b", EdgeKind::parameterLink, "x"), edge("b", "a", EdgeKind::parameterLink, "x"),
            edge("c", "d", EdgeKind::aliasLink), edge("a", "b", EdgeKind::parameterLink, "y")};
    const QHash<QString, double> byID = Fan::offsetsByEdgeID(edges);
    EXPECT_EQ(byID.value(edges[0].id()), -30);
    EXPECT_EQ(byID.value(edges[1].id()), 0);
    EXPECT_EQ(byID.value(edges[3].id()), 30);
    EXPECT_EQ(byID.value(edges[2].id()), 0);

    struct TCase
    {
        double offset, t;
    };
    // The preferred place along the curve is 0.5 + offset / 150, held within 0.15..0.85. Offset
    // -15 gives 0.5 - 0.1 = 0.4; 52.5 just reaches 0.85, and 80 is clamped to it. Labels of
    // neighbouring edges in a fan are thus staggered.
    for (const TCase &c : {TCase{52.5, 0.85}, {80, 0.85}, {-52.5, 0.15}, {-15, 0.4}, {15, 0.6}, {0, 0.5}})
        EXPECT_NEAR(Fan::preferredT(c.offset), c.t, 1e-12) << c.offset;

    // Coincident points have no direction, so a fixed unit vector stands in and no division by
    // zero length occurs. It equals the normal of a rightward line, checked next.
    expectNear(Fan::perpendicular(QPointF(3, 3), QPointF(3, 3)), QPointF(0, 1));
    expectNear(Fan::perpendicular(QPointF(0, 0), QPointF(10, 0)), QPointF(0, 1));
    // With no direction to point in, the arrow collapses onto the shared point and its corners
    // remain finite.
    const Fan::ContainmentArrow same = Fan::containmentArrow(QPointF(5, 5), QPointF(5, 5));
    for (QPointF p : {same.tip, same.back, same.left, same.right})
        expectNear(p, QPointF(5, 5));
    // The tip stops 10 before the child's point and the back lies 7 further behind, at 83. The two
    // corners sit 5 to either side of the back; left is on the positive normal side, which is +y
    // for a rightward arrow.
    const Fan::ContainmentArrow straight = Fan::containmentArrow(QPointF(0, 0), QPointF(100, 0));
    expectNear(straight.tip, QPointF(90, 0));
    expectNear(straight.back, QPointF(83, 0));
    expectNear(straight.left, QPointF(83, 5));
    expectNear(straight.right, QPointF(83, -5));

    // Width is 4.6 per character plus 6 and height is fixed at 12, so no font is measured: "pan"
    // is 13.8 + 6 = 19.8 wide. An empty text keeps the 6 of padding.
    EXPECT_EQ(Fan::labelSize(QString()), QSizeF(6, 12));
    EXPECT_NEAR(Fan::labelSize("pan").width(), 3 * 4.6 + 6, 1e-12);
    // An empty polyline is infinitely far away, so it can never win a nearest-cord comparison. One
    // point is measured directly, and longer lists by segment: (5, 3) is 3 from the line although
    // both vertices are about 5.8 away.
    EXPECT_TRUE(std::isinf(Fan::distance(QPointF(1, 1), {})));
    EXPECT_NEAR(Fan::distance(QPointF(3, 4), {QPointF(0, 0)}), 5, 1e-12);
    EXPECT_NEAR(Fan::distance(QPointF(5, 3), {QPointF(0, 0), QPointF(10, 0)}), 3, 1e-12);

    // Offset 0 leaves heading +x and the curve's ends are its end points.
    expectNear(Fan::curvePoint(QPointF(0, 0), QPointF(200, 50), 0, 0), QPointF(0, 0));
    expectNear(Fan::curvePoint(QPointF(0, 0), QPointF(200, 50), 0, 1), QPointF(200, 50));
    // The reach has a floor of 40: half of 20 would be only 10, which would flatten the curve
    // between close nodes. At 200 apart, half the separation applies.
    EXPECT_EQ(Fan::controlReach(QPointF(0, 0), QPointF(20, 0)), 40);
    EXPECT_EQ(Fan::controlReach(QPointF(0, 0), QPointF(200, 0)), 100);
}

// A node rectangle hides part of the cord, so a zone run starts where the cord leaves it. In the
// last case the cord leaves the start rectangle after x = 170, but is already inside the end
// rectangle from x = 100, so the two exits are in the wrong order and no visible stretch remains.
TEST(PoolGraphEdgeFan, CordEndZones)
{
    const QPointF a(0, 0), b(200, 0);
    // Both ends free: the runs start at the first and last samples.
    const QList<QRectF> free = Fan::cordEndZones(a, b, 0, std::nullopt, std::nullopt);
    ASSERT_FALSE(free.isEmpty());
    expectNear(free.first().center(), a);
    const QRectF huge(-1000, -1000, 3000, 3000);
    // Both rectangles contain the whole cord, so no sample lies outside them. The runs then fall
    // back to the cord's ends, as if these were free, and the result is not empty.
    const QList<QRectF> covered = Fan::cordEndZones(a, b, 0, huge, huge);
    ASSERT_FALSE(covered.isEmpty());
    expectNear(covered.first().center(), a);
    EXPECT_EQ(covered.first().size(), QSizeF(6, 6));
    // The start rectangle reaches beyond the last sample outside the end rectangle: nothing.
    EXPECT_TRUE(Fan::cordEndZones(a, b, 0, QRectF(-10, -100, 180, 200), QRectF(100, -100, 200, 200)).isEmpty());
}

TEST(PoolGraphEdgeFan, LabelsMoveAlongThenSideways)
{
    // Both end rectangles are absent, so the end zones begin at the cord's own ends, 150 away from
    // the middle where the label wants to be.
    const Fan::LabelRequest request{"e", "pan", QPointF(0, 0), QPointF(300, 0), 0, std::nullopt, std::nullopt};
    const QHash<QString, QPointF> free = Fan::labelPositions({request}, {}, {});
    // The end zones sit far from the middle of a long cord: the label stays at its spot.
    expectNear(free.value("e"), Fan::labelPoint(request.from, request.to, 0));

    // The whole curve's band covered: the label leaves sideways, to the side of offset 0 (positive) first.
    const QList<QRectF> band = {QRectF(-50, -20, 400, 40)};
    // The band spans x from -50 to 350 and y from -20 to 20, beyond both ends of the cord, so
    // sliding along the curve cannot free the label. Only the sign of y is checked, which leaves
    // the step size open.
    const QHash<QString, QPointF> moved = Fan::labelPositions({request}, band, {});
    EXPECT_GT(moved.value("e").y(), 0);

    // Nothing free anywhere: the first candidate of least cost, the spot itself.
    const QList<QRectF> everywhere = {QRectF(-5000, -5000, 10000, 10000)};
    expectNear(Fan::labelPositions({request}, everywhere, {}).value("e"), Fan::labelPoint(request.from, request.to, 0));
}

TEST(PoolGraphEdgeFan, PlacedArrowFacesTheContainer)
{
    // The child capsule is 96 by 22, so its top is at 189 and its left edge at 152. The tip must
    // stop 2 outside the edge facing the container: at y = 187 from above, and at x = 150 from the
    // left.
    const QRectF child = PoolGraphLayout::capsule(QPointF(200, 200), true);
    const Fan::ContainmentArrow above = Fan::containmentArrow(QPointF(200, 100), child, {}, {});
    expectNear(above.tip, QPointF(200, child.top() - 2), 1.01);
    const Fan::ContainmentArrow left = Fan::containmentArrow(QPointF(0, 200), child, {}, {});
    EXPECT_NEAR(left.tip.x(), child.left() - 2, 1e-9);
    EXPECT_NEAR(left.tip.y(), 200, 1e-9);
}

TEST(PoolGraphScene, RectanglesCordsArrowsAndBounds)
{
    {
        const PoolGraphScene empty(PoolConnectionGraph{}, PoolGraphLayout::Positions{});
        EXPECT_TRUE(empty.nodeRects.isEmpty());
        EXPECT_FALSE(empty.contentBounds());
    }
    {
        // Without positions, what depends on the graph alone is still computed: the child set and
        // the fan offsets. Everything drawn needs both end points and stays empty. There is one
        // offset, not two, because containment edges are not fanned.
        const PoolConnectionGraph unplaced{
            {node("a"), node("b")}, {edge("a", "b", EdgeKind::containment), edge("a", "b", EdgeKind::aliasLink, "x")}};
        const PoolGraphScene scene(unplaced, PoolGraphLayout::Positions{});
        EXPECT_TRUE(scene.childNodeIDs.contains("b"));
        EXPECT_EQ(scene.edgeOffsets.size(), 1);
        EXPECT_TRUE(scene.cords.isEmpty());
        EXPECT_TRUE(scene.arrows.isEmpty());
        EXPECT_TRUE(scene.labelRequests.isEmpty());
        EXPECT_FALSE(scene.contentBounds());
    }
    {
        const PoolGraphScene single(PoolConnectionGraph{{node("a")}, {}}, {{"a", QPointF(100, 50)}});
        // The position is the capsule's centre: 100 - 136 / 2 = 32 and 50 - 26 / 2 = 37. The
        // bounds of a single node add no margin.
        EXPECT_EQ(single.nodeRects.value("a"), QRectF(32, 37, 136, 26));
        EXPECT_EQ(*single.contentBounds(), QRectF(32, 37, 136, 26));
        // The parent has no position, yet the node still gets the smaller child size of 96 by 22,
        // because the edge decides that. The arrow needs both ends placed and is left out.
        const PoolGraphScene child(PoolConnectionGraph{{node("p"), node("a")}, {edge("p", "a", EdgeKind::containment)}},
            {{"a", QPointF(100, 50)}});
        EXPECT_EQ(child.nodeRects.value("a"), QRectF(52, 39, 96, 22));
        EXPECT_TRUE(child.arrows.isEmpty());
    }
    {
        const PoolGraphEdge first = edge("a", "b", EdgeKind::parameterLink, "pan");
        const PoolGraphEdge second = edge("a", "b", EdgeKind::audioFileLink);
        const PoolGraphEdge nest = edge("a", "b", EdgeKind::containment);
        const PoolGraphEdge dangling = edge("a", "z", EdgeKind::aliasLink, "gone");
        const PoolConnectionGraph graph{{node("a"), node("b")}, {first, second, nest, dangling}};
        const PoolGraphScene scene(graph, {{"a", QPointF(0, 0)}, {"b", QPointF(300, 200)}});
        // The containment edge between the same nodes does not count in the fan; if it did, three
        // edges would give -30, 0 and 30.
        EXPECT_EQ(scene.edgeOffsets.value(first.id()), -15);
        EXPECT_EQ(scene.edgeOffsets.value(second.id()), 15);
        EXPECT_FALSE(scene.edgeOffsets.contains(nest.id()));
        EXPECT_EQ(scene.edgeOffsets.value(dangling.id()), 0);
        EXPECT_FALSE(scene.cords.contains(dangling.id()));
        EXPECT_NE(scene.cords.value(first.id()), scene.cords.value(second.id()));
        EXPECT_EQ(scene.cords.value(first.id()).size(), 49);
        // The shaft runs from the parent's centre to the arrow's back, not its tip, so line and
        // arrowhead meet without overlapping.
        const QList<QPointF> shaft = scene.cords.value(nest.id());
        ASSERT_EQ(shaft.size(), 49);
        ASSERT_EQ(scene.arrows.size(), 1);
        expectNear(shaft.last(), scene.arrows.first().back);
        expectNear(shaft.first(), QPointF(0, 0));
        EXPECT_EQ(scene.nodeRects.value("b").size(), QSizeF(96, 22));
        // A request needs a label and a cord: the second edge has no label, and the dangling one
        // has a label but no placed end.
        EXPECT_EQ(scene.labelRequests.size(), 1);
        EXPECT_TRUE(scene.labelPositions.contains(first.id()));
        EXPECT_FALSE(scene.labelPositions.contains(second.id()));
    }
}

TEST(PoolGraphLayout, StartCentringAndDeterminism)
{
    using PoolGraphLayout::Config;
    EXPECT_TRUE(PoolGraphLayout::positions(PoolConnectionGraph{}, Config::application()).isEmpty());

    // One node: each iteration closes 0.8 % of its distance to the centre.
    Config none = Config::application();
    // With no iterations the result is the start position, since a lone node has nothing to be
    // untangled from. The single step below is measured against it.
    none.iterations = 0;
    Config one = Config::application();
    one.iterations = 1;
    const PoolConnectionGraph single{{node("a")}, {}};
    const QPointF start = PoolGraphLayout::positions(single, none).value("a");
    const QPointF after = PoolGraphLayout::positions(single, one).value("a");
    expectNear(after, start + (QPointF(450, 320) - start) * 0.008, 1e-9);

    // Seed 0: every unit value is 0.
    Config zero = none;
    zero.seed = 0;
    // The node lands right of the centre on its own height: 450 + 67.2 = 517.2, with y unchanged.
    expectNear(PoolGraphLayout::positions(single, zero).value("a"), QPointF(450 + 0.105 * 640, 320));

    // Coincident nodes and a bigger graph repeat exactly.
    Config zeroRun = Config::application();
    // Seed 0 puts both nodes on the same start point, where the direction between them is
    // undefined. The layout must still part them, and in the same way on each run.
    zeroRun.seed = 0;
    const PoolConnectionGraph twins{{node("a"), node("b")}, {}};
    const auto twinsA = PoolGraphLayout::positions(twins, zeroRun);
    EXPECT_EQ(twinsA, PoolGraphLayout::positions(twins, zeroRun));
    EXPECT_NE(twinsA.value("a"), twinsA.value("b"));

    PoolConnectionGraph big;
    for (int i = 0; i < 30; ++i)
        big.nodes.append(node(QStringLiteral("n%1").arg(i)));
    // Each node hangs from node i / 3, which is always an earlier one, so the graph is a tree
    // without self-links. Odd nodes are contained and even ones linked; every fourth link carries
    // a label, so both cord types and label spacing take part.
    for (int i = 1; i < 30; ++i)
        big.edges.append(edge(QStringLiteral("n%1").arg(i / 3), QStringLiteral("n%1").arg(i),
            i % 2 ? EdgeKind::containment : EdgeKind::parameterLink, i % 4 ? QString() : QStringLiteral("pan")));
    const auto first = PoolGraphLayout::positions(big, Config::application());
    EXPECT_EQ(first.size(), 30);
    EXPECT_EQ(first, PoolGraphLayout::positions(big, Config::application()));
}

TEST(PoolGraphLayout, UntangleSteps)
{
    struct Case
    {
        const char *name;
        QPointF a, b;
        QPointF movedA, movedB;
    };
    // Equal y, horizontal overlap wider than vertical: split vertically, the earlier node going up.
    // Side by side with a smaller horizontal overlap: split horizontally, the left node going left.
    const Case cases[] = {
        {"stacked", QPointF(0, 0), QPointF(10, 0), QPointF(0, -(36 * 0.5 + 0.5)), QPointF(10, 36 * 0.5 + 0.5)},
        {"side by side", QPointF(0, 0), QPointF(140, 0), QPointF(-(6 * 0.5 + 0.5), 0), QPointF(140 + 3.5, 0)},
    };
    for (const Case &c : cases) {
        const PoolConnectionGraph graph{{node("a"), node("b")}, {}};
        // One pass, so the exact shift shows. Capsules of 136 by 26 need centres 146 or 36 apart.
        // At 140 side by side the overlap is 6, and each node moves 3 + 0.5; the extra half point
        // leaves them truly clear. The stacked pair overlaps by 136 across but 36 down, so the
        // smaller, vertical split wins: 18.5 each.
        const auto moved = PoolGraphLayout::untangle({{"a", c.a}, {"b", c.b}}, graph, 1);
        expectNear(moved.value("a"), c.movedA);
        expectNear(moved.value("b"), c.movedB);
    }
    // A capsule centred on a cord sample (the middle one; its neighbours lie 75 away, outside it) is pushed
    // along the edge's normal.
    const PoolConnectionGraph crossed{{node("a"), node("b"), node("c")}, {edge("a", "b", EdgeKind::aliasLink)}};
    // The capsule's half width is 68, less than the 75 to the next samples, so only the middle
    // sample hits it. The edge runs rightward, its normal is (0, 1), and therefore y grows while x
    // stays put.
    const auto pushed = PoolGraphLayout::untangle(
        {{"a", QPointF(0, 0)}, {"b", QPointF(4800, 0)}, {"c", QPointF(2400, 0)}}, crossed, 1);
    EXPECT_GT(pushed.value("c").y(), 0);
    EXPECT_EQ(pushed.value("c").x(), 2400);
    // Two labels of 2 and 4 characters ask for 76.4 points between the capsules.
    const PoolConnectionGraph labelled{{node("a"), node("b")},
        {edge("a", "b", EdgeKind::parameterLink, "ab"), edge("b", "a", EdgeKind::parameterLink, "abcd")}};
    // The measured gap starts at 200 - 130 = 70, so the nodes must part by at least another 6.4.
    // The last argument is the limit on passes, high enough here for the spacing to settle.
    const auto spread = PoolGraphLayout::untangle({{"a", QPointF(0, 0)}, {"b", QPointF(200, 0)}}, labelled, 400);
    EXPECT_GE(spread.value("b").x() - spread.value("a").x() - 130, 76.4 - 1e-9);
    // A pass that moves nothing ends the stage: already apart, unchanged.
    const auto apart = PoolGraphLayout::untangle(
        {{"a", QPointF(0, 0)}, {"b", QPointF(0, 500)}}, PoolConnectionGraph{{node("a"), node("b")}, {}}, 400);
    EXPECT_EQ(apart.value("b"), QPointF(0, 500));
    // Containment cords end at the arrow's back, 17 before the child.
    const QList<QPointF> shaft
        = PoolGraphLayout::cordPoints(QPointF(0, 0), QPointF(100, 0), edge("a", "b", EdgeKind::containment), 30, 48);
    // 48 steps give 49 points, both ends included. The offset of 30 is passed on purpose: a
    // containment cord ignores it and still ends on the straight line at 83.
    ASSERT_EQ(shaft.size(), 49);
    expectNear(shaft.last(), QPointF(83, 0));
}

} // namespace
