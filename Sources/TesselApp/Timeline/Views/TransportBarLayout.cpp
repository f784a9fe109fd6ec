/*
 * Places the transport bar's groups at their ideal widths and reports the width they need. Both
 * sizeHint and setGeometry measure, so the callback runs inside layout passes and can repeat the
 * same value. The arithmetic sits in two static functions that work on plain numbers.
 */
#include "TesselApp/Timeline/Views/TransportBarLayout.h"

#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

TransportBarLayout::TransportBarLayout(double gap, QWidget *parent)
    : QLayout(parent)
    , m_gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

TransportBarLayout::~TransportBarLayout()
{
    // A layout owns the items added to it, though not their widgets. takeAt returns null once the
    // list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

double TransportBarLayout::minimumWidth(const QList<double> &widths, double gap)
{
    double sum = 0;
    int taken = 0;
    for (double w : widths)
        if (w > 0) {
            sum += w;
            ++taken;
        }
    return taken < 2 ? sum : sum + gap * (taken - 1);
}

QList<double> TransportBarLayout::positions(const QList<double> &widths, double minX, double maxX, double gap)
{
    if (widths.isEmpty())
        return {};
    if (widths.size() != 3)
        return QList<double>(widths.size(), minX);
    const double w0 = widths[0], w1 = widths[1], w2 = widths[2];
    const double earliest = minX + w0 + (w0 > 0 ? gap : 0);
    const double latest = maxX - w2 - (w2 > 0 ? gap : 0) - w1;
    const double centred = (minX + maxX) / 2 - w1 / 2;
    // With minX 0, maxX 500, gap 8 and widths 100, 200 and 60, earliest is 108, latest 232 and
    // centred 150, so the middle stays at 150. With maxX 400, centred is 100 and the left group
    // pushes it to 108.
    return {minX, std::max(earliest, std::min(latest, centred)), maxX - w2};
}

void TransportBarLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *TransportBarLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *TransportBarLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QList<double> TransportBarLayout::idealWidths() const
{
    QList<double> widths;
    for (QLayoutItem *item : m_items)
        widths << (item->isEmpty() ? 0.0 : double(item->sizeHint().width()));
    return widths;
}

double TransportBarLayout::measure() const
{
    const double w = minimumWidth(idealWidths(), m_gap);
    if (m_onMeasured)
        m_onMeasured(std::max(std::ceil(w + 20), 470.0));
    return w;
}

QSize TransportBarLayout::sizeHint() const
{
    int height = 0;
    for (QLayoutItem *item : m_items)
        height = std::max(height, item->sizeHint().height());
    return {int(std::ceil(measure())), height};
}

// A zero minimum lets the bar become narrower than its groups; the width they need is told through
// the callback instead.
QSize TransportBarLayout::minimumSize() const
{
    return {0, 0};
}

void TransportBarLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect r = contentsRect();
    const QList<double> widths = idealWidths();
    measure();
    // The right edge is computed because QRect::right() lies one pixel short of left plus width.
    const QList<double> xs = positions(widths, r.left(), r.left() + r.width(), m_gap);
    for (qsizetype i = 0; i < m_items.size() && i < xs.size(); ++i) {
        const QSize ideal = m_items[i]->sizeHint();
        const int y = r.top() + (r.height() - ideal.height()) / 2;
        m_items[i]->setGeometry(QRect(int(std::lround(xs[i])), y, ideal.width(), ideal.height()));
    }
}
