#pragma once

#include "Container/KeptPicture.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <vector>

class ContainerView;

/// Several layers' cards drawn in one canvas, back to front, each at its opacity, over one tint of the
/// lane for them all. The toolkit weighs each repaint of overlaid siblings against the others, so a
/// strip of hundreds of layers, each a widget of the strip's size, froze the window with the square of
/// their number; drawn here, they cost the cards they show. The canvases drawn need not be shown, and
/// nothing here takes the pointer. The drawing is kept as one picture while the budget allows.
class ContainerStackView : public QWidget
{
public:
    struct Layer
    {
        QPointer<ContainerView> canvas;
        double opacity = 1;
    };

    explicit ContainerStackView(QWidget *parent = nullptr);

    /// Repaints when the layers, their opacities or what one of them draws changed.
    void setLayers(std::vector<Layer> layers);
    const std::vector<Layer> &layers() const { return m_layers; }
    /// How often the picture was drawn anew (for tests: a paint of what did not change draws nothing).
    int pictureDrawings() const { return m_drawings; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void draw(QPainter &painter, std::optional<QRectF> dirty);

    std::vector<Layer> m_layers;
    std::vector<quint64> m_revisions;
    KeptPicture m_picture{*this};
    bool m_stale = true;
    int m_drawings = 0;
};
