#pragma once

#include "Values/TesselNode.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

/// The measured widths of the Type and time columns with the key lists they were measured from;
/// text is measured again only when a key list changes.
struct ColumnWidthCache
{
    QStringList typeLabels;
    double typeWidth = 40;
    QStringList timeLabels;
    double timeWidth = 56;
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
/// The widths, from the cache while the key lists stand.
double typeColumnWidth(ColumnWidthCache &cache, const QList<TesselNode> &roots, double adjustment);
double timeColumnWidth(ColumnWidthCache &cache, const QList<TesselNode> &roots, double adjustment);

} // namespace PoolColumnWidths
