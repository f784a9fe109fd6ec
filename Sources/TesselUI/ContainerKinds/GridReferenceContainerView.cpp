/*
 * Paints striped bands and red lines at reference points along either the time or the value axis.
 * setInputs stores the points and asks for a repaint only on a change; paintEvent turns them into
 * pixel positions, has gridReferenceBands build the bands, and fills these before it draws the
 * lines.
 */
#include "ContainerKinds/GridReferenceContainerView.h"

#include "Container/PaintOpacity.h"

#include <QtGui/QPainter>

GridReferenceContainerView::GridReferenceContainerView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("gridReference"));
}

void GridReferenceContainerView::setInputs(
    const std::vector<double> &referencePoints, GridReferenceAxis axis, const ContainerGeometry &geometry)
{
    // m_hasInputs makes the first call repaint even if its inputs equal the initial members.
    const bool same = m_hasInputs && m_points == referencePoints && m_axis == axis && m_geometry == geometry;
    m_points = referencePoints;
    m_axis = axis;
    m_geometry = geometry;
    m_hasInputs = true;
    if (!same)
        update();
}

void GridReferenceContainerView::paintEvent(QPaintEvent *)
{
    if (m_points.empty())
        return;
    const bool time = m_axis == GridReferenceAxis::time;
    std::vector<double> positions;
    positions.reserve(m_points.size());
    for (double point : m_points)
        positions.push_back(time ? m_geometry.x(point) : m_geometry.y(point));
    const double W = width();
    const double H = height();
    // The extent passed must lie along the same axis as the positions: width for time, height for
    // values.
    const std::vector<GridReferenceBand> bands = gridReferenceBands(std::move(positions), time ? W : H);
    QPainter painter(this);
    painter.setOpacity(PaintOpacity::of(*this));
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor dark(0, 0, 0, qRound(0.45 * 255));
    const QColor light(255, 255, 255, qRound(0.3 * 255));
    for (std::size_t j = 0; j < bands.size(); ++j) {
        const double length = std::max(0.0, bands[j].bandEnd - bands[j].bandStart);
        // A skipped band still uses up its index, so if band 1 is empty, bands 0 and 2 are both
        // dark.
        if (length <= 0)
            continue;
        const QRectF band = time ? QRectF(bands[j].bandStart, 0, length, H) : QRectF(0, bands[j].bandStart, W, length);
        painter.fillRect(band, j % 2 == 0 ? dark : light);
    }
    QColor red(Qt::red);
    red.setAlphaF(0.7);
    painter.setPen(QPen(red, 1));
    // A second pass keeps later bands from covering the lines, and bands without length still get
    // theirs.
    for (const GridReferenceBand &band : bands)
        painter.drawLine(
            time ? QLineF(band.position, 0, band.position, H) : QLineF(0, band.position, W, band.position));
}
