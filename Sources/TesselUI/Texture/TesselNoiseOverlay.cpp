/*
 * Keeps a child widget stretched over its parent and blends a grey noise image onto what is
 * painted beneath. Parent resizes arrive through an event filter, and both they and paints pass
 * through the rebuild check, which makes a new image only when the built one no longer fits. A
 * paint tries the table blend first and falls back to QPainter's overlay mode when that declines.
 */
#include "Texture/TesselNoiseOverlay.h"

#include "Style/RasterBands.h"
#include "Style/RasterTarget.h"
#include "Texture/NoiseTexture.h"
#include "Texture/OverlayBlendTable.h"
#include "Texture/TesselAppearanceSettings.h"

#include <QtCore/QEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

TesselNoiseOverlay::TesselNoiseOverlay(QWidget *target)
    : QWidget(target)
{
    setObjectName(QStringLiteral("tesselNoiseOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    connect(&TesselAppearanceSettings::shared(), &TesselAppearanceSettings::backgroundTextureOpacityChanged, this,
        qOverload<>(&QWidget::update));
    follow();
    // A child added to a parent that is already visible stays hidden until it is shown.
    show();
}

QSize TesselNoiseOverlay::stepSize(QSize points)
{
    // Lengths 0 and 256 give 256, and 257 gives 512, so a slow resize rebuilds once per step
    // rather than at every pixel.
    const auto step = [](int length) { return std::max(256, int(std::ceil(double(length) / 256.0)) * 256); };
    return QSize(step(points.width()), step(points.height()));
}

bool TesselNoiseOverlay::needsRebuild(QSize size, double scale, QSize builtSize, double builtScale)
{
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    // With 512 × 256 built, a 300 × 200 widget keeps the image and a 600 × 200 one needs another.
    return scale != builtScale || builtSize.width() < size.width() || builtSize.height() < size.height();
}

void TesselNoiseOverlay::follow()
{
    setGeometry(parentWidget()->rect());
    raise();
    rebuildIfNeeded();
}

void TesselNoiseOverlay::rebuildIfNeeded()
{
    // Checked on every resize and paint, so a move to a screen of another scale rebuilds.
    const double scale = devicePixelRatioF();
    if (!needsRebuild(size(), scale, m_builtSize, m_builtScale))
        return;
    const QSize points = stepSize(size());
    QImage image = NoiseTexture::makeImage(
        int(std::lround(points.width() * scale)), int(std::lround(points.height() * scale)), scale);
    // The old image and its recorded size stay, so the next paint or resize tries again.
    if (image.isNull())
        return;
    // Makes the image draw in points: 1024 pixels at scale 2 cover 512 points.
    image.setDevicePixelRatio(scale);
    m_image = std::move(image);
    m_builtSize = points;
    m_builtScale = scale;
}

bool TesselNoiseOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // A child added later would be stacked above the overlay, so it is raised again.
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            follow();
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return false;
}

void TesselNoiseOverlay::paintEvent(QPaintEvent *event)
{
    rebuildIfNeeded();
    if (m_image.isNull())
        return;
    QPainter painter(this);
    const double opacity = TesselAppearanceSettings::shared().backgroundTextureOpacity();
    // Only what is being repainted: a changed row blends its own strip, not the whole view.
    const QRegion dirty = event->region() & rect();
    if (blendedDirectly(painter, dirty, opacity)) {
        ++s_directBlends;
        return;
    }
    painter.setOpacity(opacity);
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const QRect &band : RasterBands::of(dirty.boundingRect())) {
        const QRegion part = dirty & band;
        // The bands cut up the bounding rectangle, which can include gaps between the dirty parts.
        if (part.isEmpty())
            continue;
        painter.setClipRegion(part);
        // Drawn from the widget's origin each time while only the clip moves, so the grain joins
        // up across bands and partial repaints.
        painter.drawImage(QPointF(0, 0), m_image);
    }
}

bool TesselNoiseOverlay::blendedDirectly(QPainter &painter, const QRegion &dirty, double opacity) const
{
    // At the texture's own scale only: one texture pixel on one device pixel.
    const std::optional<RasterTarget> target = RasterTarget::of(painter);
    if (!target || target->scale != m_image.devicePixelRatio())
        return false;
    // A missing region or a declined blend leaves the pixels as they were, ready for the painter's
    // path.
    const std::optional<QRegion> area = target->deviceRegion(dirty);
    return area
        && OverlayBlendTable::shared(opacity, target->image->format())
               .blend(*target->image, m_image, target->origin, *area);
}
