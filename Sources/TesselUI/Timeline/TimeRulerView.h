#pragma once

#include "Values/ContainerGeometry.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <optional>

/// The time labels and tick marks above a time axis, drawn in one pass. It only draws: the view that
/// holds it handles clicks and drags on it.
class TimeRulerView : public QWidget
{
    Q_OBJECT

public:
    explicit TimeRulerView(QWidget *parent = nullptr);

    /// Repaints only when a value changed. The ruler is framed to `height`; its width is offered.
    void setInputs(const ContainerGeometry &geometry, double height, std::optional<QColor> tint = std::nullopt);

    const ContainerGeometry &timeGeometry() const { return m_geometry; }
    /// The label font: the system font at 9 points.
    static QFont labelFont();
    /// Paints the ruler for `width` × `height` points into a painter (the widget's paint and benchmarks).
    static void paint(QPainter &painter, const ContainerGeometry &geometry, double width, double height,
        const std::optional<QColor> &tint, const QColor &secondary);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ContainerGeometry m_geometry;
    double m_height = 22;
    std::optional<QColor> m_tint;
};
