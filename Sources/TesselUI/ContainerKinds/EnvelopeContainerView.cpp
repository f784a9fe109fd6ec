#include "ContainerKinds/EnvelopeContainerView.h"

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
    const auto x = [&](double tau) { return geometry.x(snapshot.start + tau); };
    const double base = geometry.y(geometry.valueWindow.lower);
    const double lower = geometry.valueWindow.lower;
    const double upper = geometry.valueWindow.upper;
    double lastX = x(tau0);
    out.fill << QPointF(lastX, base);
    if (lastX <= width) {
        const double limit = std::max(0.0, width) / resolution + 2;
        out.fill.reserve(qsizetype(std::min(limit, 1.0e6)) + 4);
        qsizetype runStart = -1;
        const auto endRun = [&] {
            if (runStart >= 0)
                out.strokes.append({runStart, out.fill.size() - runStart});
            runStart = -1;
        };
        // Neighbouring steps often read the same peak: its level is kept.
        float lastPeak = std::numeric_limits<float>::quiet_NaN();
        double lastY = base;
        for (double tau = tau0; std::isfinite(tau);) {
            const double px = lastX;
            if (const std::optional<float> p = snapshot.peak(tau, tau + m)) {
                if (!(*p == lastPeak)) {
                    const double level
                        = std::clamp(20 * std::log10(std::max(double(*p), 1e-12)), lower, std::max(lower, upper));
                    lastY = geometry.y(level);
                    lastPeak = *p;
                }
                if (runStart < 0)
                    runStart = out.fill.size();
                out.fill << QPointF(px, lastY);
            } else {
                endRun();
                out.fill << QPointF(px, base);
            }
            ++out.points;
            const double next = tau + m;
            lastX = x(next);
            if (!(next > tau) || out.points >= limit || lastX > width)
                break;
            tau = next;
        }
        endRun();
    }
    out.fill << QPointF(lastX, base);
    return out;
}

void EnvelopeContainerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    QColor wash = palette().color(QPalette::WindowText);
    wash.setAlphaF(0.015);
    painter.fillRect(rect(), wash);
    if (m_snapshot.isEmpty()) {
        drawCentredCaption(*this, painter, QStringLiteral("no envelope data"));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = baseColour();
    const Outlines o = outlines(m_snapshot, m_geometry, m_resolution, width());
    QLinearGradient gradient(QPointF(0, m_geometry.y(0)), QPointF(0, m_geometry.y(-60)));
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
