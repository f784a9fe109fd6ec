/*
 * Gives a widget one switch object, found again among its direct children, that creates and
 * deletes the overlay as the shared setting changes.
 */
#include "Texture/TesselNoiseTexture.h"

#include "Texture/TesselAppearanceSettings.h"
#include "Texture/TesselNoiseOverlay.h"

#include <QtWidgets/QWidget>

void tesselNoiseTexture(QWidget *widget)
{
    if (widget->findChild<TesselNoiseTexture *>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        new TesselNoiseTexture(widget);
}

TesselNoiseTexture::TesselNoiseTexture(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    TesselAppearanceSettings &settings = TesselAppearanceSettings::shared();
    connect(&settings, &TesselAppearanceSettings::backgroundTextureEnabledChanged, this, &TesselNoiseTexture::follow);
    follow(settings.backgroundTextureEnabled());
}

void TesselNoiseTexture::follow(bool enabled)
{
    // The QPointer becomes null when the overlay is deleted, so repeated calls with the same value
    // do nothing.
    if (enabled && !m_overlay)
        m_overlay = new TesselNoiseOverlay(m_widget);
    else if (!enabled && m_overlay)
        delete m_overlay.data();
}
