/*
 * Draws the divider and turns a left-button drag into signals; it resizes nothing itself. The
 * press stores the starting point, each move reports the whole distance from it, and the release
 * ends the drag with the final distance.
 */
#include "TesselApp/MainWindow/Views/NotationPreviewResizeHandle.h"

#include "TesselApp/MainWindow/Views/ContentView.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

NotationPreviewResizeHandle::NotationPreviewResizeHandle(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notationPreviewResizeHandle"));
    setFixedWidth(ContentView::previewHandleWidth);
    setCursor(Qt::SizeHorCursor);
}

void NotationPreviewResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    const int middle = width() / 2;
    painter.drawLine(middle, 0, middle, height());
}

void NotationPreviewResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Screen coordinates stand still while the handle moves along with the pane; widget
    // coordinates would shift under the pointer. Pressed at 500 and now at 470, the drag reports
    // -30.
    m_pressX = event->globalPosition().x();
    m_dragging = true;
    event->accept();
}

void NotationPreviewResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    emit dragChanged(event->globalPosition().x() - m_pressX);
}

void NotationPreviewResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    emit dragEnded(event->globalPosition().x() - m_pressX);
}
