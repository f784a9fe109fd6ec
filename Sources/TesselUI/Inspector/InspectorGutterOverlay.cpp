/*
 * Paints the link lines and the pending drag from one Drawing value, which setDrawing() replaces
 * as a whole. A changed value schedules a repaint, and paintEvent() takes its geometry and colour
 * from that value alone. Each paint also recounts what it drew, so the counters describe the last
 * paint and not a Drawing set since.
 */
#include "Inspector/InspectorGutterOverlay.h"

#include <QtGui/QPainter>

InspectorGutterOverlay::InspectorGutterOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void InspectorGutterOverlay::setDrawing(Drawing drawing)
{
    // The overlay spans the column: a needless repaint would repaint every row under it.
    if (drawing == m_drawing)
        return;
    m_drawing = std::move(drawing);
    update();
}

void InspectorGutterOverlay::paintEvent(QPaintEvent *)
{
    using namespace InspectorSelfLinkGutter;
    m_drawnLinks = 0;
    m_drewDrag = false;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Drawing &d = m_drawing;
    for (const SelfLinkLane &assignment : d.assignments) {
        const SelfLinkConnector &c = assignment.connector;
        // A link needs both ends measured to have a path. The connector of a running drag is
        // skipped here because the block below draws it towards the cursor instead.
        if (c.isDrag || !d.frames.contains(c.targetKey) || !d.frames.contains(c.sourceKey))
            continue;
        const QRectF target = d.frames.value(c.targetKey);
        painter.setPen(QPen(d.colour, 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(linkPath(target, d.frames.value(c.sourceKey), assignment.lane));
        painter.fillPath(arrowHead(target), d.colour);
        ++m_drawnLinks;
    }
    if (d.draggingKey && d.cursor && d.frames.contains(*d.draggingKey)) {
        const QRectF dragged = d.frames.value(*d.draggingKey);
        QPen pen(d.colour, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(dragPath(dragged, *d.cursor, d.frames, *d.draggingKey, d.assignments));
        painter.fillPath(arrowHead(dragged), d.colour);
        m_drewDrag = true;
    }
}
