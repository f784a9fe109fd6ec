#pragma once

#include "Values/TesselNode.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QStringList>

/// The labels of one top-level node's subtree and the widest of them, kept with the node: while
/// the node stands and holds the very list of children it had, its subtree is not walked again;
/// when a few of its children changed, only theirs are.
struct SubtreeWidth
{
    TesselNode root;
    /// Each label as measured (digits folded where they shape alike) with how often it occurs.
    QHash<QString, qsizetype> forms;
    qsizetype labelCount = 0;
    double widest = 0;
};

/// The measured widths of the Type and time columns with what they were measured from: an edit
/// below one top-level node walks and measures that node's subtree alone.
struct ColumnWidthCache
{
    struct Column
    {
        double size = -1;
        /// Whether the key list was long enough to fold digits.
        bool longList = false;
        double width = 0;
        QHash<QString, SubtreeWidth> subtrees;
        /// Whether the forms fold digits.
        bool folded = false;
    };
    Column type{-1, false, 40, {}, false};
    Column time{-1, false, 56, {}, false};
    /// How many times text was measured (each width counts one).
    int measurements = 0;
};

namespace PoolColumnWidths {

/// The widest string at the size (monospaced or not, regular weight), rounded up to a whole point,
/// plus 2; never below `floor`.
double widestWidth(const QStringList &texts, double size, bool monospaced, double floor);
/// The key list of the Type column: the size text, "Type", then the pool label of every node of the
/// forest in pre-order, collapsed ones included.
QStringList typeKeys(const QList<TesselNode> &roots, double size);
/// The key list of the time columns: the size text, "Start", "Duration", then each node's start and
/// duration labels, in the same order.
QStringList timeKeys(const QList<TesselNode> &roots, double size);
/// The font sizes the cells draw at: 9 + adjustment and 10 + adjustment, never below 6.
double typeFontSize(double adjustment);
double timeFontSize(double adjustment);
/// The widths of the key lists, from the cache for every top-level node that stands.
double typeColumnWidth(ColumnWidthCache &cache, const QList<TesselNode> &roots, double adjustment);
double timeColumnWidth(ColumnWidthCache &cache, const QList<TesselNode> &roots, double adjustment);

} // namespace PoolColumnWidths
