/*
 * Draws pitch samples as a stepped line and passes double-clicks to a colour panel callback.
 * setInputs stores the snapshot, geometry and callbacks; paintEvent strokes the path that
 * contourPath builds, in the colour from lineColour, or shows a message when there is nothing to
 * plot.
 */
#include "ContainerKinds/PitchContourContainerView.h"

#include "Container/PaintOpacity.h"
#include "Values/HexColour.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

PitchContourContainerView::PitchContourContainerView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pitchContourContainer"));
}

void PitchContourContainerView::setInputs(const PitchContourSnapshot &snapshot, const ContainerGeometry &geometry,
    const QColor &defaultColour, const ContourColourCallbacks &callbacks)
{
    // The callbacks are left out of the comparison because std::function objects can't be compared
    // with each other; they are replaced without a repaint.
    const bool same
        = m_hasInputs && m_snapshot == snapshot && m_geometry == geometry && m_defaultColour == defaultColour;
    m_snapshot = snapshot;
    m_geometry = geometry;
    m_defaultColour = defaultColour;
    m_callbacks = callbacks;
    m_hasInputs = true;
    if (!same)
        update();
}

QColor PitchContourContainerView::lineColour() const
{
    // A missing or unparsable hex colour falls back to the default.
    if (m_snapshot.colorHex)
        if (const std::optional<QColor> parsed = HexColour::fromHex(*m_snapshot.colorHex))
            return *parsed;
    return m_defaultColour;
}

QPainterPath PitchContourContainerView::contourPath(
    const PitchContourSnapshot &snapshot, const ContainerGeometry &geometry, double width)
{
    QPainterPath path;
    // Written as a negation so that NaN is turned away along with zero and negative rates, before
    // the division below.
    if (!(snapshot.sampleRate > 0))
        return path;
    bool open = false;
    double lastY = 0;
    for (qsizetype i = 0; i < snapshot.samples.size(); ++i) {
        const double x = geometry.x(snapshot.start + double(i) / snapshot.sampleRate);
        if (x < -1)
            continue;
        // Stopping here relies on x growing with the sample index.
        if (x > width + 1)
            break;
        const double sample = snapshot.samples[i];
        // A sample that is zero, negative or NaN counts as no pitch. The last level is drawn up to
        // this x, and the next pitched sample starts a new subpath.
        if (!(sample > 0)) {
            if (open)
                path.lineTo(x, lastY);
            open = false;
            continue;
        }
        const double y = geometry.y(sample);
        if (!open) {
            path.moveTo(x, y);
        } else {
            // Holds the old level up to the new x, then steps. Samples at x 0, 10, 20, 30 with y
            // 50, 40, none, 60 give (0,50), (10,50), (10,40), (20,40), then a separate start at
            // (30,60).
            path.lineTo(x, lastY);
            path.lineTo(x, y);
        }
        open = true;
        lastY = y;
    }
    return path;
}

void PitchContourContainerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(PaintOpacity::of(*this));
    painter.setClipRect(rect());
    QColor wash = palette().color(QPalette::WindowText);
    wash.setAlphaF(0.015);
    painter.fillRect(rect(), wash);
    if (m_snapshot.samples.isEmpty() || !(m_snapshot.sampleRate > 0)) {
        QFont font = this->font();
        font.setPointSizeF(10);
        painter.setFont(font);
        QColor secondary = palette().color(QPalette::WindowText);
        secondary.setAlphaF(0.55);
        painter.setPen(secondary);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("no pitch contour data"));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = lineColour();
    // Scales the colour's own alpha, so a translucent colour stays translucent.
    colour.setAlphaF(colour.alphaF() * 0.9);
    painter.strokePath(contourPath(m_snapshot, m_geometry, width()), QPen(colour, 1.5));
}

void PitchContourContainerView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Ignoring the event lets it go on to the parent widget, even when the panel is opened here.
    event->ignore();
    if (m_callbacks.openColourPanel)
        m_callbacks.openColourPanel(lineColour(), m_callbacks.onColourChange, m_callbacks.onColourEditEnd);
}
