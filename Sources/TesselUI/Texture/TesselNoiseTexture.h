#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include "Texture/TesselNoiseOverlay.h"

class QWidget;

/// Lays the paper texture over the widget while the shared appearance settings have it on.
void tesselNoiseTexture(QWidget *widget);

/// The switch of one widget's texture: makes its overlay when the texture goes on and removes it
/// when it goes off. A child of the widget.
class TesselNoiseTexture : public QObject
{
    Q_OBJECT

public:
    explicit TesselNoiseTexture(QWidget *widget);

    /// The overlay, or null while the texture is off.
    TesselNoiseOverlay *overlay() const { return m_overlay; }

private:
    void follow(bool enabled);

    QWidget *m_widget;
    QPointer<TesselNoiseOverlay> m_overlay;
};
