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

namespace {
template <class Visit> void forEachNode(const QList<TesselNode> &nodes, const Visit &visit)
{
    for (const TesselNode &node : nodes) {
        visit(node);
        forEachNode(node.children, visit);
    }
}
} // namespace

QStringList typeKeys(const QList<TesselNode> &roots, double size)
{
    QStringList keys;
    keys << sizeText(size) << QStringLiteral("Type");
    forEachNode(roots, [&keys](const TesselNode &node) { keys.append(poolTypeLabel(node.type, node.childCount())); });
    return keys;
}

QStringList timeKeys(const QList<TesselNode> &roots, double size)
{
    QStringList keys;
    keys << sizeText(size) << QStringLiteral("Start") << QStringLiteral("Duration");
    forEachNode(roots, [&keys](const TesselNode &node) {
        keys.append(NodeRow::timeLabel(node.start));
        keys.append(NodeRow::timeLabel(node.duration));
    });
    return keys;
}

namespace {
/// The cached width while the key list stands, else a new measurement kept with its keys.
double cachedWidth(ColumnWidthCache &cache, QStringList keys, QStringList &labels, double &width, double size,
    bool monospaced, double floor)
{
    if (keys == labels)
        return width;
    width = widestWidth(keys, size, monospaced, floor);
    labels = std::move(keys);
    ++cache.measurements;
    return width;
}
} // namespace

double typeColumnWidth(ColumnWidthCache &cache, const QList<TesselNode> &roots, double adjustment)
{
    const double size = typeFontSize(adjustment);
    return cachedWidth(cache, typeKeys(roots, size), cache.typeLabels, cache.typeWidth, size, false, 40);
}

double timeColumnWidth(ColumnWidthCache &cache, const QList<TesselNode> &roots, double adjustment)
{
    const double size = timeFontSize(adjustment);
    return cachedWidth(cache, timeKeys(roots, size), cache.timeLabels, cache.timeWidth, size, true, 56);
}

} // namespace PoolColumnWidths
