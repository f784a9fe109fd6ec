/*
 * Paints row backgrounds by copying strips from two cached images, or with flat fills when image()
 * yields none. image() compares a key of size, scale, colours and opacity with that of the last
 * build and remakes both images together when it differs, so plain and selected rows share one
 * grain.
 */
#include "Pool/PoolBackdrop.h"

#include "Texture/NoiseTexture.h"
#include "Texture/TesselAppearanceSettings.h"
#include "Texture/TesselNoiseOverlay.h"

#include <QtGui/QPainter>

#include <cmath>

namespace {

QColor selectedColour(const QColor &selection)
{
    QColor colour = selection;
    colour.setAlphaF(0.82f);
    return colour;
}

QImage blended(const QImage &noise, const QColor &base, const std::optional<QColor> &over, double opacity)
{
    QImage image(noise.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(noise.devicePixelRatio());
    image.fill(base);
    QPainter painter(&image);
    // Drawn before the opacity and overlay mode are set, so the tint covers the base normally and
    // the grain then acts on the mix of both.
    if (over)
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(image.size()) / image.devicePixelRatio()), *over);
    // As the overlay lays it over a plain fill: overlay mode at the setting's opacity.
    painter.setOpacity(opacity);
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter.drawImage(QPointF(0, 0), noise);
    return image;
}

} // namespace

const QImage *PoolBackdrop::image(
    bool selected, const QSize &viewport, qreal scale, const QColor &base, const QColor &selection)
{
    const TesselAppearanceSettings &settings = TesselAppearanceSettings::shared();
    if (!settings.backgroundTextureEnabled() || viewport.isEmpty())
        return nullptr;
    const QSize size = TesselNoiseOverlay::stepSize(viewport);
    Key key{size, scale, base.rgba(), selection.rgba(), settings.backgroundTextureOpacity()};
    if (!m_key || !(*m_key == key)) {
        // Kept while the viewport fits inside the built size.
        if (m_key && m_key->scale == scale && m_key->base == key.base && m_key->selection == key.selection
            && m_key->opacity == key.opacity && m_key->size.width() >= viewport.width()
            && m_key->size.height() >= viewport.height())
            key.size = m_key->size;
        // With images built for 1000x800, a 900x700 viewport takes over the old size above, so the
        // keys match and nothing is rebuilt.
        if (!m_key || !(*m_key == key)) {
            QImage noise = NoiseTexture::makeImage(
                int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale)), scale);
            // Returning before m_key changes leaves the next call to try again; paint() falls back
            // to flat fills meanwhile.
            if (noise.isNull())
                return nullptr;
            noise.setDevicePixelRatio(scale);
            m_plain = blended(noise, base, std::nullopt, key.opacity);
            m_selected = blended(noise, base, selectedColour(selection), key.opacity);
            m_key = key;
            ++m_builds;
        }
    }
    return selected ? &m_selected : &m_plain;
}

void PoolBackdrop::paint(QPainter &painter, const QRectF &rect, const QSize &viewport, bool selected,
    const QColor &base, const QColor &selection)
{
    const qreal scale = painter.device()->devicePixelRatioF();
    if (const QImage *backdrop = image(selected, viewport, scale, base, selection)) {
        // The source rectangle counts image pixels: at scale 2, a 300x20 row at y 40 copies 600x40
        // pixels from y 80.
        painter.drawImage(rect, *backdrop, QRectF(rect.topLeft() * scale, rect.size() * scale));
        return;
    }
    painter.fillRect(rect, base);
    if (selected)
        painter.fillRect(rect, selectedColour(selection));
}
