#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

/// The rectangles that place a video clip: the crop of its source, its place on the canvas and
/// the fit of a canvas into a view. Preview and movie render share them, so both place clips
/// alike. Target and contain rectangles have their origin at the canvas's bottom-left corner; the
/// crop is in the source's pixel grid counted from the top row. The zero rectangle draws nothing.
/// Built without fused multiply-add, so results repeat exactly.
namespace VideoCompositionGeometry {

/// The source scaled to fit the canvas, aspect kept, centred.
QRectF containRect(QSizeF sourceSize, QSizeF canvasSize);

/// The part of the source the percentages cut out; not limited to the picture.
QRectF cropRect(
    QSizeF sourceSize, double originXPercent, double originYPercent, double sizeXPercent, double sizeYPercent);

/// The cut picture fitted into a box of sizeX % × sizeY % of the canvas scaled by zoom %, its
/// lower-left corner at (targetX %, targetY %) of the canvas.
QRectF targetRect(QSizeF canvasSize, QSizeF cropSize, double targetXPercent, double targetYPercent, double sizeXPercent,
    double sizeYPercent, double zoomPercent);

} // namespace VideoCompositionGeometry
