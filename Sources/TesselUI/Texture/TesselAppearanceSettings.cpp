/*
 * Holds the process-wide texture settings and signals a change after storing it, so slots read the
 * new value.
 */
#include "Texture/TesselAppearanceSettings.h"

TesselAppearanceSettings &TesselAppearanceSettings::shared()
{
    // Never deleted, so views torn down at exit can still reach it.
    static TesselAppearanceSettings *instance = new TesselAppearanceSettings;
    return *instance;
}

void TesselAppearanceSettings::setBackgroundTextureEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit backgroundTextureEnabledChanged(enabled);
}

void TesselAppearanceSettings::setBackgroundTextureOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    emit backgroundTextureOpacityChanged(opacity);
}
