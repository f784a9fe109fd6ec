#pragma once

#include <QtCore/QObject>

/// The background texture every textured view follows: on, at opacity 0.06, until the
/// preferences say otherwise. Main thread only.
class TesselAppearanceSettings : public QObject
{
    Q_OBJECT

public:
    static constexpr double defaultOpacity = 0.06;

    static TesselAppearanceSettings &shared();

    bool backgroundTextureEnabled() const { return m_enabled; }
    double backgroundTextureOpacity() const { return m_opacity; }
    /// Each emits its signal only on a real change.
    void setBackgroundTextureEnabled(bool enabled);
    void setBackgroundTextureOpacity(double opacity);

signals:
    void backgroundTextureEnabledChanged(bool enabled);
    void backgroundTextureOpacityChanged(double opacity);

private:
    TesselAppearanceSettings() = default;

    bool m_enabled = true;
    double m_opacity = defaultOpacity;
};
