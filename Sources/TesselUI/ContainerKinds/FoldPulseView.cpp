#include "ContainerKinds/FoldPulseView.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

FoldPulseView::FoldPulseView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("foldPulse"));
    const int total = qRound(FoldPulse::animationDuration * 1000);
    // Only the glide is eased; both fades run linearly. Each animation writes its own member, so
    // the fade-out can end at another time than the rest.
    m_animations = {animation(total, true, &m_arrived),
        animation(qRound(FoldPulse::animationDuration * FoldPulse::fadeOutFraction * 1000), false, &m_fadedOut),
        animation(total, false, &m_fadedIn)};
}

QVariantAnimation *FoldPulseView::animation(int durationMs, bool eased, double *progress)
{
    // The connection keeps the raw progress pointer, so it has to point at a member of this view.
    auto *a = new QVariantAnimation(this);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(durationMs);
    if (eased) {
        // Slow start, slow end: the cubic through (0.5, 0) and (0.5, 1).
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.5, 0), QPointF(0.5, 1), QPointF(1, 1));
        a->setEasingCurve(curve);
    }
    connect(a, &QVariantAnimation::valueChanged, this, [this, progress](const QVariant &value) {
        *progress = value.toDouble();
        update();
    });
    return a;
}

void FoldPulseView::setInputs(const FoldPulse &pulse, const ContainerGeometry &geometry, double barHeight,
    std::optional<QColor> itemFill, std::optional<QColor> selectedFill)
{
    // With an unchanged id the progress is kept, so new geometry moves the rectangles in
    // mid-flight without a restart.
    if (m_pulse.id != pulse.id) {
        // A new pulse starts afresh.
        m_arrived = m_fadedOut = m_fadedIn = 0;
        m_started = false;
        for (QVariantAnimation *a : std::as_const(m_animations))
            a->stop();
    }
    m_pulse = pulse;
    m_geometry = geometry;
    m_barHeight = barHeight;
    m_itemFill = itemFill;
    m_selectedFill = selectedFill;
    // A widget already on screen gets no new show event, so the start is made here. m_pulse must
    // be stored by now, because showEvent checks its id.
    if (isVisible() && !m_started)
        showEvent(nullptr);
    update();
}

void FoldPulseView::showEvent(QShowEvent *event)
{
    if (event)
        QWidget::showEvent(event);
    // Hiding and showing the view again does not replay a pulse that has started.
    if (m_started || m_pulse.id.isNull())
        return;
    m_started = true;
    for (QVariantAnimation *a : std::as_const(m_animations))
        a->start();
}

void FoldPulseView::setElapsed(int ms)
{
    for (QVariantAnimation *a : std::as_const(m_animations)) {
        // A running animation would move on from the chosen time, so it is paused first.
        if (a->state() == QAbstractAnimation::Running)
            a->pause();
        a->setCurrentTime(std::min(ms, a->duration()));
    }
}

QRectF FoldPulseView::rectFor(const FoldPulseAnchor &anchor) const
{
    // A bar height of 16 gives 17, or 21 for a folded anchor.
    const double h = m_barHeight + 1 + (anchor.isFolded ? 4 : 0);
    return m_geometry.rect(anchor.time, anchor.duration, anchor.value, h, false);
}

double FoldPulseView::leafOpacity() const
{
    // Convergent leaves start at 0.95 and reach 0.475 when the fade-out is half done; otherwise
    // they rise from 0 with the fade-in.
    return m_pulse.convergent ? 0.95 * (1 - m_fadedOut) : 0.95 * m_fadedIn;
}

double FoldPulseView::hubOpacity() const
{
    return m_pulse.convergent ? 0.95 * m_fadedIn : 0.95 * (1 - m_fadedOut);
}

void FoldPulseView::drawFilled(QPainter &painter, const QRectF &rect, const QColor &colour, double opacity) const
{
    if (opacity <= 0)
        return;
    const double line = m_itemFill ? 0.75 : 1.5;
    const QColor border = m_itemFill ? palette().color(QPalette::WindowText) : palette().color(QPalette::Highlight);
    painter.save();
    // Multiplying keeps the leaf or hub opacity that paintEvent has already set on the painter.
    painter.setOpacity(painter.opacity() * opacity);
    QPainterPath path;
    path.addRoundedRect(rect, 1.5, 1.5);
    painter.fillPath(path, colour);
    QPen pen(border, line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The outline is inset by half its width so that the stroke stays inside the filled rectangle.
    const double half = line / 2;
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), 1.5, 1.5);
    painter.restore();
}

void FoldPulseView::drawStandIn(
    QPainter &painter, const QRectF &rect, bool arriving, const std::optional<QColor> &fill) const
{
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(0.28);
    const QColor base = fill.value_or(m_itemFill.value_or(accent));
    drawFilled(painter, rect, base, 1);
    // The selection colour goes over the base and fades in only on the arriving side. It is
    // skipped when it equals the item fill.
    if (m_selectedFill && (!m_itemFill || *m_selectedFill != *m_itemFill))
        drawFilled(painter, rect, *m_selectedFill, arriving ? m_fadedIn : 1);
}

void FoldPulseView::paintEvent(QPaintEvent *)
{
    if (m_pulse.id.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF hub = rectFor(m_pulse.hub);
    const auto framed = [](const QRectF &r, QPointF centre) {
        const QSizeF size(std::max(1.0, r.width()), std::max(1.0, r.height()));
        return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
    };
    painter.setOpacity(leafOpacity());
    for (const FoldPulseAnchor &leaf : std::as_const(m_pulse.leaves)) {
        const QRectF r = rectFor(leaf);
        const double fromY = m_pulse.convergent ? r.center().y() : hub.center().y();
        const double toY = m_pulse.convergent ? hub.center().y() : r.center().y();
        // Leaves move vertically only and keep their own x. With a leaf at 40, the hub at 100 and
        // progress 0.25, y is 55 when folding and 85 when unfolding.
        const double y = fromY + (toY - fromY) * m_arrived;
        drawStandIn(painter, framed(r, QPointF(r.center().x(), y)), !m_pulse.convergent, leaf.fill);
    }
    painter.setOpacity(hubOpacity());
    drawStandIn(painter, framed(hub, hub.center()), m_pulse.convergent, m_pulse.hub.fill);
}
