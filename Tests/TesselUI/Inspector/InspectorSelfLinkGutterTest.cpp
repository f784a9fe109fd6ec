// The gutter's pure rules (connectors, lanes, nearest row, drawing paths), the drop delegate's
// validity and cursor points, and the row-frame log lines.
#include "Inspector/InspectorSelfLinkGutter.h"
#include "Inspector/InspectorRowDiagnostics.h"
#include "Inspector/ParameterLinkDropDelegate.h"

#include <gtest/gtest.h>

namespace {

using namespace InspectorSelfLinkGutter;

/// Rows "r0".."r<n-1>", each (target, source) pair a parameter link of the target.
QList<InspectorRow> rowsWithLinks(int count, const QList<std::pair<int, int>> &links)
{
    // The links are given as row indices: a target must be below count because it indexes the
    // list, and a second pair for the same target would replace the first source.
    QList<InspectorRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append(InspectorRow(QStringLiteral("r%1").arg(i), QString(), false));
    for (const auto &[target, source] : links)
        rows[target].parameterLinkSelfSourceKey = QStringLiteral("r%1").arg(source);
    return rows;
}

// With the default height r0 covers y 30 to 50 and the middles are 40, 60, 80 and so on; the left
// edge is x = 10. The expected points below are worked out from these numbers.
Frames framesOf(int count, double height = 20)
{
    Frames frames;
    for (int i = 0; i < count; ++i)
        frames.insert(QStringLiteral("r%1").arg(i), QRectF(10, 30 + i * height, 200, height));
    return frames;
}

} // namespace

// Runs whole rows through connectors(), laneAssignments() and gutterWidth(), the way the gutter's
// width follows from the links, and then checks the lane rules on bare spans.
TEST(InspectorSelfLinkGutterTest, LanesAndGutterWidth)
{
    struct Case
    {
        const char *name;
        QList<std::pair<int, int>> links; // (target, source)
        QList<int> lanes; // in sorted order
        double width;
    };
    // Links that merely share an end row, such as 1-3 and 3-5, fit in one lane, whichever way they
    // point. Nested and crossing links overlap over some length and need a second lane.
    const QList<Case> cases{
        {"none", {}, {}, 0},
        {"one link 1-3", {{3, 1}}, {0}, 9},
        {"touching 1-3 and 3-5", {{1, 3}, {5, 3}}, {0, 0}, 9},
        {"nested 0-5 and 1-2", {{1, 2}, {5, 0}}, {0, 1}, 14},
        {"2-8 sorted before 2-4", {{4, 2}, {8, 2}}, {0, 1}, 14},
        {"crossing 0-3 and 2-6", {{3, 0}, {6, 2}}, {0, 1}, 14},
    };
    for (const Case &c : cases) {
        // Nine rows, because the largest index in the table is 8.
        const QList<SelfLinkLane> assignments = laneAssignments(connectors(rowsWithLinks(9, c.links), {}, {}));
        QList<int> lanesSeen;
        for (const SelfLinkLane &assignment : assignments)
            lanesSeen.append(assignment.lane);
        EXPECT_EQ(lanesSeen, c.lanes) << c.name;
        EXPECT_DOUBLE_EQ(gutterWidth(laneCount(assignments)), c.width) << c.name;
    }
    // Both links start at row 2 and the longer one goes first, although it was given second; it
    // therefore gets lane 0.
    const QList<SelfLinkLane> longFirst = laneAssignments(connectors(rowsWithLinks(9, {{4, 2}, {8, 2}}), {}, {}));
    EXPECT_EQ(longFirst.first().connector.targetKey, QStringLiteral("r8"));
    // Lanes stand 5 apart and the gutter ends 4.5 past the last one: 4.5 + 4.5 = 9 for one lane
    // and 9.5 + 4.5 = 14 for two, as in the table.
    EXPECT_DOUBLE_EQ(laneX(0), 4.5);
    EXPECT_DOUBLE_EQ(laneX(1), 9.5);
    // The span 2-4 starts where 0-2 ends and shares its lane; 1-3 overlaps both and moves to lane
    // 1. The results stand in the order of the input.
    EXPECT_EQ(lanes({{0, 2}, {2, 4}, {1, 3}}), (QList<int>{0, 0, 1}));
}

TEST(InspectorSelfLinkGutterTest, ConnectorsSkipSelfLinksUnknownKeysAndTheDraggedRow)
{
    // r1 reads from r0, r2 from itself, and r3 from a key that no row has; the first of these is
    // the one link that can be drawn.
    QList<InspectorRow> rows = rowsWithLinks(4, {{1, 0}, {2, 2}});
    rows[3].parameterLinkSelfSourceKey = QStringLiteral("hidden");
    // The fields are target key, source key, target index, source index, and whether this is the
    // line of a running drag.
    EXPECT_EQ(connectors(rows, {}, {}),
        (QList<SelfLinkConnector>{{QStringLiteral("r1"), QStringLiteral("r0"), 1, 0, false}}));
    // While r1 is dragged its own line is hidden and the drag line takes its place.
    EXPECT_EQ(connectors(rows, QStringLiteral("r1"), QStringLiteral("r3")),
        (QList<SelfLinkConnector>{{QStringLiteral("r1"), QStringLiteral("r3"), 1, 3, true}}));
    // The id names both ends, target first, so a drag line that moves to another source gets
    // another id.
    EXPECT_EQ(connectors(rows, QStringLiteral("r1"), QStringLiteral("r3")).first().id(), QStringLiteral("r1->r3"));

    // "absolute:start" is drawn from the companion row while it is shown.
    QList<InspectorRow> absolute{InspectorRow(QStringLiteral("start"), QString(), false),
        InspectorRow(QStringLiteral("duration"), QString(), false)};
    // The stored source is the companion's row key "start (abs.)". As long as no row carries that
    // key the link has no end to be drawn to, and it does not fall back to "start".
    absolute[1].parameterLinkSelfSourceKey = InspectorRow::absoluteValueRowKey(QStringLiteral("start"));
    EXPECT_TRUE(connectors(absolute, {}, {}).isEmpty());
    // Inserted between the two rows, so the target moves to index 2 while the link itself stays
    // untouched.
    absolute.insert(1, InspectorRow(QStringLiteral("start (abs.)"), QString(), true));
    EXPECT_EQ(connectors(absolute, {}, {}).size(), 1);
}

TEST(InspectorSelfLinkGutterTest, TheNearestRowAndTheDragLine)
{
    const Frames frames = framesOf(4); // middles 40, 60, 80, 100
    // At 62 the middle of r1 is 2 away. With r1 left out on the next line, r2 is 18 away and r0 is
    // 22, so r2 is taken.
    EXPECT_EQ(nearestRow(62, frames, QStringLiteral("r0")), QStringLiteral("r1"));
    EXPECT_EQ(nearestRow(62, frames, QStringLiteral("r1")), QStringLiteral("r2"));
    // Equally near r0 and r1: the first in the map's order stays.
    EXPECT_EQ(nearestRow(50, frames, QStringLiteral("r3")), QStringLiteral("r0"));
    // The one row present is the one left out, so there is no nearest row.
    EXPECT_FALSE(nearestRow(50, Frames{{QStringLiteral("r0"), QRectF()}}, QStringLiteral("r0")));

    // Without a dragged row there is no source, even with a cursor right at r0's middle.
    EXPECT_FALSE(dragSourceKey(std::nullopt, QPointF(0, 40), frames));
    // Without a cursor, from the dragged row's bottom edge (r0's bottom is 50: r1's middle is 60,
    // nearer than r2's).
    EXPECT_EQ(dragSourceKey(QStringLiteral("r0"), std::nullopt, frames), QStringLiteral("r1"));
    // A dragged row without a frame has no bottom edge, and no cursor is given either, so there is
    // nothing to measure from.
    EXPECT_FALSE(dragSourceKey(QStringLiteral("gone"), std::nullopt, frames));
    // The cursor's height counts and its x does not: 99 is 1 away from r3's middle at 100.
    EXPECT_EQ(dragSourceKey(QStringLiteral("r0"), QPointF(5, 99), frames), QStringLiteral("r3"));

    // Over r2: ends at r2's left and middle in lane 0; over no row: at the cursor's height in the lane.
    const QList<SelfLinkLane> lanesOfDrag = laneAssignments({{QStringLiteral("r0"), QStringLiteral("r2"), 0, 2, true}});
    // The cursor at 75 lies inside r2, which covers 70 to 90, so the line snaps to that row's
    // middle at 80 and does not stop at 75.
    const QPainterPath over
        = dragPath(frames.value(QStringLiteral("r0")), QPointF(50, 75), frames, QStringLiteral("r0"), lanesOfDrag);
    EXPECT_EQ(over.elementCount(), 4);
    // The line starts at the dragged row's left edge plus 6, which leaves room for the arrow head,
    // and runs at lane 0's x of 4.5 before it turns to the other row.
    EXPECT_EQ(QPointF(over.elementAt(0)), QPointF(16, 40));
    EXPECT_EQ(QPointF(over.elementAt(1)), QPointF(4.5, 40));
    EXPECT_EQ(QPointF(over.elementAt(3)), QPointF(10, 80));
    // The last row ends at y = 110, so a cursor at 300 is over none. The empty lane list still
    // gives the x of lane 0.
    const QPainterPath below
        = dragPath(frames.value(QStringLiteral("r0")), QPointF(50, 300), frames, QStringLiteral("r0"), {});
    EXPECT_EQ(QPointF(below.elementAt(below.elementCount() - 1)), QPointF(4.5, 300));

    // The target's frame comes first and the source's second. The path starts 6 inside the target
    // and ends at the source's plain left edge, through lane 1 at 9.5.
    const QPainterPath link = linkPath(frames.value(QStringLiteral("r2")), frames.value(QStringLiteral("r0")), 1);
    EXPECT_EQ(QPointF(link.elementAt(0)), QPointF(16, 80));
    EXPECT_EQ(QPointF(link.elementAt(2)), QPointF(9.5, 40));
    EXPECT_EQ(QPointF(link.elementAt(3)), QPointF(10, 40));
    const QRectF arrow = arrowHead(frames.value(QStringLiteral("r2"))).boundingRect();
    // The head ends at x = 16, where the link path starts, and is centred on the row: 78.25 + 3.5
    // / 2 = 80.
    EXPECT_EQ(arrow, QRectF(12, 78.25, 4, 3.5));
}

// The delegates share one drag state, so the steps depend on their order: each drop clears the
// dragged key, and it has to be set again before the next drop that should count.
TEST(ParameterLinkDropDelegateTest, ValidityCursorPointsAndTheLink)
{
    InspectorDragState state;
    int notified = 0;
    state.changed = [&notified] { ++notified; };
    QStringList links;
    // An absent value is logged as "none", so that it can be told apart from an empty string,
    // which the last step expects.
    const auto onLink = [&links](const QString &key, const std::optional<QString> &id,
                            const std::optional<QString> &source) {
        links.append(key + u'|' + id.value_or(QStringLiteral("none")) + u'|' + source.value_or(QStringLiteral("none")));
    };
    InspectorRow start(QStringLiteral("start"), QStringLiteral("1"), false);
    InspectorRow companion(QStringLiteral("start (abs.)"), QStringLiteral("3"), true);
    companion.isAbsoluteValueRow = true;
    // What a drop on this row links to is its drop source and not its key "start (abs.)".
    companion.dropSourceKey = QStringLiteral("absolute:start");
    const QRectF frame(10, 40, 200, 20);

    // No drag: forbidden, nothing called (also for text from another application).
    ParameterLinkDropDelegate idle(companion, QStringLiteral("E1"), state, frame, onLink);
    EXPECT_FALSE(idle.validateDrop());
    EXPECT_EQ(idle.dropUpdated(QPointF(3, 4)), Qt::IgnoreAction);
    // A refused update leaves the cursor point unset, so no drag line would be drawn for it.
    EXPECT_FALSE(state.dragCursorPoint);
    EXPECT_FALSE(idle.performDrop());

    // Onto itself: forbidden.
    state.draggingParameterKey = QStringLiteral("start");
    // The row's drop source is its own key "start", the same as the dragged key.
    ParameterLinkDropDelegate self(start, QStringLiteral("E1"), state, frame, onLink);
    EXPECT_EQ(self.dropUpdated(QPointF(3, 4)), Qt::IgnoreAction);
    EXPECT_FALSE(self.performDrop());
    EXPECT_FALSE(state.draggingParameterKey) << "every drop ends the drag";

    // Onto the read-only companion row: valid; the cursor moves into column coordinates.
    state.draggingParameterKey = QStringLiteral("start");
    ParameterLinkDropDelegate onto(companion, QStringLiteral("E1"), state, frame, onLink);
    EXPECT_TRUE(onto.validateDrop());
    EXPECT_EQ(onto.dropUpdated(QPointF(3, 4)), Qt::MoveAction);
    // The row's top left corner is added to the point inside the row: (10 + 3, 40 + 4).
    EXPECT_EQ(state.dragCursorPoint, QPointF(13, 44));
    // Leaving clears the cursor point but not the dragged key; the drop further down still
    // succeeds.
    onto.dropExited();
    EXPECT_FALSE(state.dragCursorPoint);
    // Without a measured frame the drop is still valid, but the point cannot be moved into the
    // column, so none is stored.
    ParameterLinkDropDelegate unmeasured(companion, QStringLiteral("E1"), state, std::nullopt, onLink);
    EXPECT_EQ(unmeasured.dropUpdated(QPointF(3, 4)), Qt::MoveAction);
    EXPECT_FALSE(state.dragCursorPoint);
    EXPECT_TRUE(onto.performDrop());
    // A single entry also shows that the refused drops above reported no link.
    EXPECT_EQ(links, QStringList{QStringLiteral("start|E1|absolute:start")});
    EXPECT_FALSE(state.draggingParameterKey);
    // The number of notifications is left open; it matters that there was at least one.
    EXPECT_GT(notified, 0);

    // Without an inspected object the source object is "".
    state.draggingParameterKey = QStringLiteral("pan");
    ParameterLinkDropDelegate noObject(start, std::nullopt, state, frame, onLink);
    EXPECT_TRUE(noObject.performDrop());
    EXPECT_EQ(links.last(), QStringLiteral("pan||start"));
}

TEST(InspectorRowDiagnosticsTest, LinesSignatureAndTheSwitch)
{
    const InspectorRowDiagnostics::Frames rows{
        {QStringLiteral("pitch"), QRectF(0, 24.5, 200, 22)}, {QStringLiteral("pan"), QRectF(0, 2, 200, 22.25)}};
    // pitch has no label frame, so its line says so. For pan the inset is the label's y less the
    // row's: 6 - 2 = 4.
    const InspectorRowDiagnostics::Frames labels{{QStringLiteral("pan"), QRectF(8, 6, 20, 14)}};
    // The star follows pan's height of 22.25 and not pitch's 22; pitch's fractional y of 24.5 gets
    // none.
    EXPECT_EQ(InspectorRowDiagnostics::lines(rows, labels),
        (QStringList{
            QStringLiteral("=== inspector rows (row frame | label frame, and the label's offset inside its row) ==="),
            QStringLiteral("  pan                    row y=2.000  h=22.250* | label y=6.000  h=14.000  | inset 4.000 "),
            QStringLiteral("  pitch                  row y=24.500 h=22.000   (no label frame)")}));
    // The sorted keys come first, then y and height of each frame with nothing between them:
    // 24.5x22 for pitch, 2x22.25 for pan and 6x14 for pan's label.
    EXPECT_EQ(InspectorRowDiagnostics::signature(rows, labels), QStringLiteral("pan,pitch24.5x222x22.256x14"));

    // The last signature is remembered between calls, so it is reset first; otherwise an earlier
    // call with the same layout could silence the first expected log.
    InspectorRowDiagnostics::resetSignature();
    qunsetenv("TESSEL_LOG_INSPECTOR_ROWS");
    EXPECT_FALSE(InspectorRowDiagnostics::logIfAsked(rows, labels));
    qputenv("TESSEL_LOG_INSPECTOR_ROWS", "");
    EXPECT_FALSE(InspectorRowDiagnostics::logIfAsked(rows, {})) << "nothing while a map is empty";
    EXPECT_TRUE(InspectorRowDiagnostics::logIfAsked(rows, labels));
    EXPECT_FALSE(InspectorRowDiagnostics::logIfAsked(rows, labels)) << "an unchanged layout logs nothing";
    InspectorRowDiagnostics::Frames taller = rows;
    // One pixel more in one row changes the signature, so the layout is logged again.
    taller[QStringLiteral("pitch")].setHeight(23);
    EXPECT_TRUE(InspectorRowDiagnostics::logIfAsked(taller, labels));
    // The variable belongs to the whole process and would otherwise stay set for tests that run
    // later.
    qunsetenv("TESSEL_LOG_INSPECTOR_ROWS");
}
