/*
 * Paints boxes on a time axis, stacked in rows by fold level. setInputs() stores the boxes and
 * geometry and asks for a repaint when they differ; paintEvent() then places each box through
 * treeStructureRowRect().
 */
#include "ContainerKinds/TreeStructureContainerView.h"

#include "Container/PaintOpacity.h"

#include <QtGui/QPainter>

// Level 0 spans the values -0.5 to -1.5, level 1 spans -1.5 to -2.5, and so on.
QRectF treeStructureRowRect(qint64 foldLevel, const ContainerGeometry &geometry, double inset)
{
    const double level = double(foldLevel);
    const double top = geometry.y(-level - 0.5);
    const double bottom = geometry.y(-level - 1.5);
    return QRectF(0, top + inset, geometry.size.width(), std::max(1.0, bottom - top - 2 * inset));
}

TreeStructureContainerView::TreeStructureContainerView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("treeStructure"));
}

void TreeStructureContainerView::setInputs(const QList<TreeStructureBox> &boxes, const ContainerGeometry &geometry)
{
    // Compared before the members are overwritten; m_hasInputs makes the first call repaint even
    // if the inputs equal the defaults.
    const bool same = m_hasInputs && m_boxes == boxes && m_geometry == geometry;
    m_boxes = boxes;
    m_geometry = geometry;
    m_hasInputs = true;
    if (!same)
        update();
}

void TreeStructureContainerView::paintEvent(QPaintEvent *)
{
    if (m_boxes.isEmpty())
        return;
    QPainter painter(this);
    painter.setOpacity(PaintOpacity::of(*this));
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.55);
    painter.setPen(QPen(accent, 0.5));
    painter.setBrush(fill);
    for (const TreeStructureBox &box : std::as_const(m_boxes)) {
        const QRectF row = treeStructureRowRect(box.foldLevel, m_geometry, 1);
        const double x = m_geometry.x(box.start);
        // Very short boxes keep a width of 1 so they stay visible.
        const double w = std::max(1.0, m_geometry.width(box.duration));
        painter.drawRect(QRectF(x, row.y(), w, row.height()));
    }
}
