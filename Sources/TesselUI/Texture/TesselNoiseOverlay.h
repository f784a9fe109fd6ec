#pragma once

#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QPainter;

/// The texture laid over one widget: a child covering it, on top, transparent for the mouse,
/// blending its image with the overlay mode at the shared opacity. The image grows in 256-point
/// steps, never shrinks, and is made again when the widget moves to a screen of another scale.
class TesselNoiseOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit TesselNoiseOverlay(QWidget *target);

    /// Points rounded up to 256-point steps, at least 256.
    static QSize stepSize(QSize points);
    static bool needsRebuild(QSize size, double scale, QSize builtSize, double builtScale);

    const QImage &image() const { return m_image; }

    /// The paints laid straight into the image being painted so far, from a table of the engine's
    /// own results (see RasterTarget).
    static qint64 directBlends() { return s_directBlends; }
    QSize builtSize() const { return m_builtSize; }
    double builtScale() const { return m_builtScale; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void rebuildIfNeeded();
    bool blendedDirectly(QPainter &painter, const QRegion &dirty, double opacity) const;

    static inline qint64 s_directBlends = 0;

    QImage m_image;
    QSize m_builtSize;
    double m_builtScale = 0;
};
