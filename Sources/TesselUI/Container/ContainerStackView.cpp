/*
 * Paints the cards of several canvases over one another into a kept image and copies just the
 * dirty parts to the widget. New layers, a resize or a changed pixel size mark the image stale,
 * and the next paint redraws it whole before copying. When no image can be held, the same drawing
 * goes straight to the widget, clipped to the dirty region.
 */
#include "Container/ContainerStackView.h"

#include "Container/ContainerView.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

ContainerStackView::ContainerStackView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Revisions are compared along with canvas and opacity, so a canvas whose drawing changed in place
// still triggers a repaint; a null canvas counts as revision 0.
void ContainerStackView::setLayers(std::vector<Layer> layers)
{
    std::vector<quint64> revisions;
    revisions.reserve(layers.size());
    for (const Layer &layer : layers)
        revisions.push_back(layer.canvas ? layer.canvas->drawingRevision() : 0);
    const bool same = revisions == m_revisions
        && std::equal(layers.cbegin(), layers.cend(), m_layers.cbegin(), m_layers.cend(),
            [](const Layer &a, const Layer &b) { return a.canvas == b.canvas && a.opacity == b.opacity; });
    m_layers = std::move(layers);
    m_revisions = std::move(revisions);
    if (same)
        return;
    m_stale = true;
    update();
}

void ContainerStackView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_stale = true;
}

void ContainerStackView::draw(QPainter &painter, std::optional<QRectF> dirty)
{
    // The lanes' tints laid over each other, as one fill.
    const QColor tint = ContainerView::laneTint(palette());
    // The share of background still showing through: tint alpha 0.2 with opacities 1 and 0.5 gives
    // 0.8 * 0.9 = 0.72, so the fill gets alpha 0.28.
    double through = 1;
    for (const Layer &layer : m_layers)
        if (layer.canvas)
            through *= 1 - tint.alphaF() * std::clamp(layer.opacity, 0.0, 1.0);
    const QRectF whole(QPointF(0, 0), QSizeF(size()));
    QColor laid = tint;
    laid.setAlphaF(float(1 - through));
    painter.fillRect(dirty ? whole & *dirty : whole, laid);
    for (const Layer &layer : m_layers) {
        if (!layer.canvas)
            continue;
        painter.save();
        painter.setOpacity(std::clamp(layer.opacity, 0.0, 1.0));
        layer.canvas->paintCards(painter, QSizeF(size()), dirty);
        painter.restore();
    }
}

void ContainerStackView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // Rounded up so that a fractional scale leaves no uncovered edge: 101 points at 1.5 take 152
    // pixels.
    const QSize pixels(int(std::ceil(width() * scale)), int(std::ceil(height() * scale)));
    if (pixels.isEmpty())
        return;
    if (m_picture.image().size() != pixels) {
        m_picture.take(pixels);
        m_stale = true;
    }
    const QRegion dirty = event->region() & rect();
    if (m_picture.isNull()) {
        // Past the budget: drawn where it is dirty, nothing kept.
        painter.setClipRegion(dirty);
        draw(painter, QRectF(dirty.boundingRect()));
        ++m_drawings;
        return;
    }
    QImage &image = m_picture.image();
    if (m_stale) {
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter picture(&image);
        draw(picture, std::nullopt);
        m_stale = false;
        ++m_drawings;
    }
    // The source rectangle is in image pixels, the target in widget points: at scale 2, x 10 reads
    // from pixel 20.
    for (const QRect &part : dirty)
        painter.drawImage(QRectF(part), image,
            QRectF(part.x() * scale, part.y() * scale, part.width() * scale, part.height() * scale));
}
