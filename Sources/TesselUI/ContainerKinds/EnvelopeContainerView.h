#pragma once

#include "ContainerKinds/ContourColourOpener.h"
#include "Values/ContainerGeometry.h"
#include "Values/EnvelopeSnapshot.h"

#include <QtGui/QPolygonF>

#include <QtWidgets/QWidget>
#include <utility>

class QPainter;

/// An envelope in decibels: a filled outline fading from 0 dB to −60 dB, sampled on a grid that
/// stays put while the view scrolls. A double-click recolours it.
class EnvelopeContainerView : public QWidget
{
public:
    struct Outlines
    {
        /// Closed along the bottom edge of the window.
        QPolygonF fill;
        /// The runs of points with a peak, as (first, count) in `fill`: each is stroked as a polyline.
        QList<std::pair<qsizetype, qsizetype>> strokes;
        int points = 0;
    };

    explicit EnvelopeContainerView(QWidget *parent = nullptr);

    /// The newest callbacks are always installed.
    void setInputs(const EnvelopeSnapshot &snapshot, const ContainerGeometry &geometry, double resolution,
        const QColor &defaultColour, const ContourColourCallbacks &callbacks);

    /// More points than any widget is wide.
    static constexpr qsizetype maxOutlinePoints = qsizetype(1) << 24;

    /// The outlines for a canvas `width` wide. The walk stops once a step no longer advances the
    /// time and after width / step + 2 points (at most `maxOutlinePoints`).
    static Outlines outlines(
        const EnvelopeSnapshot &snapshot, const ContainerGeometry &geometry, double resolution, double width);
    /// Fills and strokes `outlines` as the view draws them, with the gradient from 0 dB to −60 dB.
    static void paintOutlines(
        QPainter &painter, const Outlines &outlines, const ContainerGeometry &geometry, const QColor &base);
    static QColor fadeColour(const QColor &base);
    QColor baseColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    EnvelopeSnapshot m_snapshot;
    ContainerGeometry m_geometry;
    double m_resolution = 2;
    QColor m_defaultColour;
    ContourColourCallbacks m_callbacks;
    bool m_hasInputs = false;
};
