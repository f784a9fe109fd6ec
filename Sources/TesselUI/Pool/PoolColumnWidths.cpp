#include "Pool/PoolColumnWidths.h"

#include "Values/NodeRow.h"
#include "Values/PoolGraphNode.h"

#include <QtGui/QFont>
#include <QtCore/QSet>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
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

namespace {

/// Whether every digit shapes like "0" in this font, alone and beside the other characters a
/// time label holds, so that a text measures the same with its digits written as zeros.
bool digitsShapeAlike(const QFont &font, const QFontMetricsF &metrics)
{
    if (!QFontInfo(font).fixedPitch())
        return false;
    const QString probe = QStringLiteral("0?0:?.?? ?-?,?");
    const double zeros = metrics.horizontalAdvance(QString(probe).replace(u'?', u'0'));
    for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        if (metrics.horizontalAdvance(QString(probe).replace(u'?', QChar(digit))) != zeros
            || metrics.horizontalAdvance(QChar(digit)) != metrics.horizontalAdvance(QChar(u'0')))
            return false;
    return true;
}

QString digitsAsZeros(const QString &text)
{
    const auto isOtherDigit = [](QChar c) { return c >= u'1' && c <= u'9'; };
    if (std::none_of(text.cbegin(), text.cend(), isOtherDigit))
        return text;
    QString zeros = text;
    for (QChar &c : zeros)
        if (isOtherDigit(c))
            c = u'0';
    return zeros;
}

} // namespace

double widestWidth(const QStringList &texts, double size, bool monospaced, double floor)
{
    QFont font = QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(QFont::Normal);
    const QFontMetricsF metrics(font);
    // Shaping is the cost of a large pool: each distinct text is shaped once, and where digits
    // shape alike the time labels fold into a handful of forms ("0:00.000", "00:00.000", ...).
    // A short list is measured as it stands, cheaper than the probe.
    const bool fold = texts.size() > 16 && digitsShapeAlike(font, metrics);
    QSet<QString> measured;
    double widest = 0;
    for (const QString &text : texts) {
        const QString form = fold ? digitsAsZeros(text) : text;
        if (measured.contains(form))
            continue;
        measured.insert(form);
        widest = std::max(widest, metrics.horizontalAdvance(form));
    }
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
