#include "ContainerKinds/EnvelopeContainerView.h"

#include "Container/PaintOpacity.h"
#include "Values/HexColour.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <cmath>
#include <limits>

namespace {
void drawCentredCaption(QWidget &view, QPainter &painter, const QString &text)
{
    QFont font = view.font();
    font.setPointSizeF(10);
    painter.setFont(font);
    QColor secondary = view.palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    painter.setPen(secondary);
    painter.drawText(view.rect(), Qt::AlignCenter, text);
}
} // namespace

EnvelopeContainerView::EnvelopeContainerView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("envelopeContainer"));
}

void EnvelopeContainerView::setInputs(const EnvelopeSnapshot &snapshot, const ContainerGeometry &geometry,
    double resolution, const QColor &defaultColour, const ContourColourCallbacks &callbacks)
{
    const double r = resolution <= 1 ? 1 : resolution;
    const bool same = m_hasInputs && m_snapshot == snapshot && m_geometry == geometry && m_resolution == r
        && m_defaultColour == defaultColour;
    m_snapshot = snapshot;
    m_geometry = geometry;
    m_resolution = r;
    m_defaultColour = defaultColour;
    m_callbacks = callbacks;
    m_hasInputs = true;
    if (!same)
        update();
}

QColor EnvelopeContainerView::baseColour() const
{
    if (m_snapshot.colorHex)
        if (const std::optional<QColor> parsed = HexColour::fromHex(*m_snapshot.colorHex))
            return *parsed;
    return m_defaultColour;
}

QColor EnvelopeContainerView::fadeColour(const QColor &base)
{
    float h = 0, s = 0, v = 0, a = 0;
    base.toHsv().getHsvF(&h, &s, &v, &a);
    if (h < 0)
        h = 0; // a grey has no hue
    float hue = h - 0.083f;
    if (hue < 0)
        hue += 1;
    return QColor::fromHsvF(hue, 0.9f, std::min(v * 1.012f, 1.0f), a);
}

EnvelopeContainerView::Outlines EnvelopeContainerView::outlines(
    const EnvelopeSnapshot &snapshot, const ContainerGeometry &geometry, double resolution, double width)
{
    Outlines out;
    const double m = resolution / geometry.effectivePixelsPerSecond();
    if (!(m > 0) || !std::isfinite(m))
        return out;
    const double tau0 = m * std::floor((geometry.time(0) - snapshot.start) / m);
    // The mapping's terms in locals: the points written below could alias the geometry for all the
    // compiler knows, which made it reload and re-guard them at every point. Same expressions.
    const double start = snapshot.start;
    const double pixelsPerSecond = geometry.effectivePixelsPerSecond();
    const double timeShift = geometry.timeShift;
    const double scroll = geometry.scrollSeconds;
    const auto x = [=](double tau) { return pixelsPerSecond * (timeShift + (start + tau) - scroll); };
    const double height = geometry.effectiveHeight();
    const double span = geometry.effectiveSpan();
    const double valueShift = geometry.valueShift;
    const double windowLower = geometry.valueWindow.lower;
    const double windowUpper = geometry.valueWindow.upper;
    const bool flips = geometry.flipsValueAxis;
    const auto y = [=](double value) {
        const double shifted = value + valueShift;
        const double e = flips ? shifted - windowLower : windowUpper - shifted;
        return height * e / span;
    };
    const double base = geometry.y(geometry.valueWindow.lower);
    const double lower = geometry.valueWindow.lower;
    const double upper = std::max(lower, geometry.valueWindow.upper);
    double lastX = x(tau0);
    if (!(lastX <= width) || !std::isfinite(tau0)) {
        out.fill << QPointF(lastX, base) << QPointF(lastX, base);
        return out;
    }
    // At most width / resolution + 2 points (walked < limit, in integers), and never more than
    // a widget can be wide: the points are then all allocated up front and written through a
    // pointer, as appending was a good part of the walk's few nanoseconds a point.
    const double limit = std::max(0.0, width) / resolution + 2;
    const auto maxWalked = qsizetype(std::min(std::ceil(limit), double(maxOutlinePoints)));
    out.fill.resize(maxWalked + 2);
    QPointF *const points = out.fill.data();
    qsizetype size = 0;
    const auto put = [&](double px, double py) { points[size++] = QPointF(px, py); };
    put(lastX, base);
    // Two passes. The walk only leaves each peak in its point's y: with no call in its loop the
    // compiler keeps its terms in registers. A point without a peak gets `absent`, a subnormal no
    // float widens to. Then the runs and levels are worked out, the logarithms independent of
    // each other.
    constexpr double absent = std::numeric_limits<double>::denorm_min();
    qsizetype walked = 0;
    snapshot.pyramid.walkPeaks(tau0, m, [&](double tau, double next, std::optional<float> p) {
        put(lastX, p ? double(*p) : absent);
        ++walked;
        lastX = x(next);
        return next > tau && walked < maxWalked && lastX <= width && std::isfinite(next);
    });
    out.points = int(walked);
    // The decibels in a loop of their own, so that only the logarithm's call is in it. 20·log10 p
    // is taken as 20/ln 10 · ln p, half the cost: it differs by an ulp or two, far below what the
    // rasteriser resolves, so the pixels are the same. Neighbouring steps often read the same
    // peak: its level is kept.
    constexpr double decibelsPerNeper = 8.6858896380650365530225783783321; // 20 / ln 10
    double lastPeak = std::numeric_limits<double>::quiet_NaN();
    double lastDecibels = 0;
    for (QPointF *point = points + 1, *end = points + size; point != end; ++point) {
        const double p = point->y();
        if (p == absent)
            continue;
        if (!(p == lastPeak)) {
            lastDecibels = decibelsPerNeper * std::log(std::max(p, 1e-12));
            lastPeak = p;
        }
        point->setY(lastDecibels); // never `absent`: 20·log10 of a float is 0 or far from it
    }
    qsizetype runStart = -1;
    for (qsizetype i = 1; i < size; ++i) {
        const double decibels = points[i].y();
        if (decibels == absent) {
            if (runStart >= 0)
                out.strokes.append({runStart, i - runStart});
            runStart = -1;
            points[i].setY(base);
            continue;
        }
        if (runStart < 0)
            runStart = i;
        points[i].setY(y(std::clamp(decibels, lower, upper)));
    }
    if (runStart >= 0)
        out.strokes.append({runStart, size - runStart});
    put(lastX, base);
    out.fill.resize(size);
    return out;
}

void EnvelopeContainerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(PaintOpacity::of(*this));
    painter.setClipRect(rect());
    QColor wash = palette().color(QPalette::WindowText);
    wash.setAlphaF(0.015);
    painter.fillRect(rect(), wash);
    if (m_snapshot.isEmpty()) {
        drawCentredCaption(*this, painter, QStringLiteral("no envelope data"));
        return;
    }
    paintOutlines(painter, outlines(m_snapshot, m_geometry, m_resolution, width()), m_geometry, baseColour());
}

void EnvelopeContainerView::paintOutlines(
    QPainter &painter, const Outlines &o, const ContainerGeometry &geometry, const QColor &base)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(QPointF(0, geometry.y(0)), QPointF(0, geometry.y(-60)));
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0, base);
    gradient.setColorAt(1, fadeColour(base));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPolygon(o.fill);
    QColor stroke = HexColour::brightened(base, 0.3);
    stroke.setAlphaF(stroke.alphaF() * 0.9);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(Qt::NoBrush);
    for (const auto &[first, count] : o.strokes)
        painter.drawPolyline(o.fill.constData() + first, int(count));
}

void EnvelopeContainerView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Passed on too, so the views around still see the double-click.
    event->ignore();
    if (m_callbacks.openColourPanel)
        m_callbacks.openColourPanel(baseColour(), m_callbacks.onColourChange, m_callbacks.onColourEditEnd);
}
