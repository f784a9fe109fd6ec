/*
 * Fills the gaps in a saved layout in three passes over one map of centres. New inputs come first,
 * then function nodes shift right if those inputs cover them, then outputs take a spot that is
 * checked against what has been placed by then. The order matters, since each pass reads the
 * positions left by the one before. A function node without a saved position gets none here and is
 * ignored in the overlap checks.
 */
#include "TesselApp/Functions/FunctionGraphLayout.h"

#include <TesselPluginAPI/Graphs/TesselFunctionGraph.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// Turns a stored centre into a rectangle with a top-left origin: centre (106, 44.5) with size 164
// by 41 starts at (24, 24). A node without a position yields none, while one without a measured
// size counts as `defaultBox`.
std::optional<QRectF> frameOf(
    const QString &id, const QHash<QString, QPointF> &positions, const QHash<QString, QSizeF> &sizes)
{
    const auto position = positions.constFind(id);
    if (position == positions.cend())
        return std::nullopt;
    const QSizeF size = sizes.value(id, FunctionGraphLayout::defaultBox);
    return QRectF(position->x() - size.width() / 2, position->y() - size.height() / 2, size.width(), size.height());
}

} // namespace

QPointF FunctionGraphLayout::nextInputPosition(const QList<QPointF> &inputs, const QList<QRectF> &occupied)
{
    if (inputs.isEmpty())
        return firstInputCentre;
    double lowest = -std::numeric_limits<double>::infinity();
    for (const QPointF &input : inputs)
        lowest = std::max(lowest, input.y());
    // Below a single input at y 44.5 the next centre is 44.5 + 41 + 16 = 101.5, which leaves 16
    // points between the boxes.
    double y = lowest + inputBox.height() + verticalGap;
    const double half = inputBox.height() / 2;
    // After a move the scan restarts, because the new spot may hit an obstacle that was already
    // passed. Each move puts the box below the obstacle it hit, so y only grows and the loop ends.
    // An obstacle with its bottom at 170 gives y = 170 + 16 + 20.5 = 206.5.
    for (qsizetype index = 0; index < occupied.size();) {
        const QRectF candidate(margin, y - half, inputBox.width(), inputBox.height());
        if (candidate.intersects(occupied[index])) {
            y = occupied[index].bottom() + verticalGap + half;
            index = 0;
        } else {
            ++index;
        }
    }
    return {firstInputCentre.x(), y};
}

QHash<QString, QPointF> FunctionGraphLayout::positions(const TesselFunctionGraph &graph,
    const QHash<QString, QPointF> &saved, const QHash<QString, QSizeF> &sizes, const QSizeF &viewport)
{
    QHash<QString, QPointF> result = saved;
    QStringList missingInputs;
    QStringList others;
    for (const TesselFunctionGraphNodePtr &node : graph.nodes()) {
        if (node->isInput() && !saved.contains(node->nodeId()))
            missingInputs.append(node->nodeId());
        else if (!node->isInput() && !node->isOutput())
            others.append(node->nodeId());
    }

    // The placed inputs are gathered anew for each missing one, so that two new inputs stack
    // instead of sharing a spot. No obstacles are passed, as the function nodes make way below.
    for (const QString &missing : std::as_const(missingInputs)) {
        QList<QPointF> placed;
        for (const TesselFunctionGraphNodePtr &node : graph.nodes())
            if (node->isInput())
                if (const auto position = result.constFind(node->nodeId()); position != result.cend())
                    placed.append(*position);
        result.insert(missing, nextInputPosition(placed, {}));
    }

    // The function nodes move as one block, its left edge 32 points right of the new inputs.
    QList<QRectF> inputFrames;
    for (const QString &input : std::as_const(missingInputs))
        if (const std::optional<QRectF> frame = frameOf(input, result, sizes))
            inputFrames.append(*frame);
    QList<QRectF> otherFrames;
    for (const QString &other : std::as_const(others))
        if (const std::optional<QRectF> frame = frameOf(other, result, sizes))
            otherFrames.append(*frame);
    // Only newly placed inputs count, so an overlap with an input that had a saved position moves
    // nothing. Boxes that merely touch do not intersect.
    const bool covered = std::any_of(otherFrames.cbegin(), otherFrames.cend(), [&](const QRectF &other) {
        return std::any_of(
            inputFrames.cbegin(), inputFrames.cend(), [&](const QRectF &input) { return other.intersects(input); });
    });
    if (covered) {
        double right = -std::numeric_limits<double>::infinity();
        for (const QRectF &frame : std::as_const(inputFrames))
            right = std::max(right, frame.right());
        double left = std::numeric_limits<double>::infinity();
        for (const QRectF &frame : std::as_const(otherFrames))
            left = std::min(left, frame.left());
        // An overlap implies that both frame lists have entries, so neither bound is still
        // infinite. With inputs ending at 188 and the leftmost function node starting at 100, the
        // whole block moves by 188 + 32 - 100 = 120.
        const double dx = right + horizontalGap - left;
        for (const QString &other : std::as_const(others))
            if (auto position = result.find(other); position != result.end())
                position->rx() += dx;
    }

    for (const TesselFunctionGraphNodePtr &output : graph.nodes()) {
        if (!output->isOutput() || saved.contains(output->nodeId()))
            continue;
        // A viewport of 759 by 520 gives the centre (653, 474.5).
        QPointF centre(
            viewport.width() - margin - outputBox.width() / 2, viewport.height() - margin - outputBox.height() / 2);
        const QRectF candidate(centre.x() - outputBox.width() / 2, centre.y() - outputBox.height() / 2,
            outputBox.width(), outputBox.height());
        QList<QRectF> frames;
        for (const TesselFunctionGraphNodePtr &node : graph.nodes())
            if (node.get() != output.get())
                if (const std::optional<QRectF> frame = frameOf(node->nodeId(), result, sizes))
                    frames.append(*frame);
        // On a collision the output goes right of the widest extent of all frames, not just of the
        // one it hit, and keeps its y. An output inserted earlier in this loop is among the
        // frames, so several outputs do not pile up.
        if (std::any_of(
                frames.cbegin(), frames.cend(), [&](const QRectF &frame) { return candidate.intersects(frame); })) {
            double right = -std::numeric_limits<double>::infinity();
            for (const QRectF &frame : std::as_const(frames))
                right = std::max(right, frame.right());
            centre.setX(right + horizontalGap + outputBox.width() / 2);
        }
        result.insert(output->nodeId(), centre);
    }
    return result;
}
