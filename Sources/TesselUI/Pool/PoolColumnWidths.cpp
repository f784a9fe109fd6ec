#include "Pool/PoolColumnWidths.h"

#include "Values/NodeRow.h"
#include "Values/PoolGraphNode.h"

#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace PoolColumnWidths {

namespace {

QString sizeText(double size)
{
    // "9.0", as a floating-point size prints.
    QString text = QString::number(size, 'f', 6);
    while (text.endsWith(u'0') && !text.endsWith(QStringLiteral(".0")))
        text.chop(1);
    return text;
}

} // namespace

double widestWidth(const QStringList &texts, double size, bool monospaced, double floor)
{
    QFont font = QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(QFont::Normal);
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString &text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return std::max(std::ceil(widest) + 2, floor);
}

double typeFontSize(double adjustment)
{
    return std::max(6.0, adjustment + 9);
}

double timeFontSize(double adjustment)
{
    return std::max(6.0, adjustment + 10);
}

QStringList typeKeys(const QList<TesselNode> &allNodes, double size)
{
    QStringList keys;
    keys.reserve(allNodes.size() + 2);
    keys << sizeText(size) << QStringLiteral("Type");
    for (const TesselNode &node : allNodes)
        keys.append(poolTypeLabel(node.type, node.childCount()));
    return keys;
}

QStringList timeKeys(const QList<TesselNode> &allNodes, double size)
{
    QStringList keys;
    keys.reserve(2 * allNodes.size() + 3);
    keys << sizeText(size) << QStringLiteral("Start") << QStringLiteral("Duration");
    for (const TesselNode &node : allNodes) {
        keys.append(NodeRow::timeLabel(node.start));
        keys.append(NodeRow::timeLabel(node.duration));
    }
    return keys;
}

double typeColumnWidth(ColumnWidthCache &cache, const QList<TesselNode> &allNodes, double adjustment)
{
    const double size = typeFontSize(adjustment);
    QStringList keys = typeKeys(allNodes, size);
    if (keys == cache.typeLabels)
        return cache.typeWidth;
    cache.typeWidth = widestWidth(keys, size, false, 40);
    cache.typeLabels = std::move(keys);
    ++cache.measurements;
    return cache.typeWidth;
}

double timeColumnWidth(ColumnWidthCache &cache, const QList<TesselNode> &allNodes, double adjustment)
{
    const double size = timeFontSize(adjustment);
    QStringList keys = timeKeys(allNodes, size);
    if (keys == cache.timeLabels)
        return cache.timeWidth;
    cache.timeWidth = widestWidth(keys, size, true, 56);
    cache.timeLabels = std::move(keys);
    ++cache.measurements;
    return cache.timeWidth;
}

} // namespace PoolColumnWidths
