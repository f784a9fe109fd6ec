// Every expression is evaluated left to right as written; the file is built with
// -ffp-contract=off so that no product is fused into an addition.

#include "TesselPlayback/VideoCompositionGeometry.h"

namespace VideoCompositionGeometry {

// Takes the smaller of the two scales and centres the result: 200x100 in a 100x100 canvas has
// scale 0.5 and gives (0, 25, 100, 50).
QRectF containRect(QSizeF sourceSize, QSizeF canvasSize)
{
    const double w = sourceSize.width(), h = sourceSize.height();
    const double W = canvasSize.width(), H = canvasSize.height();
    // The negated comparisons turn away NaN along with zero and negative sizes.
    if (!(w > 0) || !(h > 0) || !(W > 0) || !(H > 0))
        return {};
    const double s = H / h < W / w ? H / h : W / w;
    return QRectF((W - s * w) * 0.5, (H - s * h) * 0.5, s * w, s * h);
}

QRectF cropRect(
    QSizeF sourceSize, double originXPercent, double originYPercent, double sizeXPercent, double sizeYPercent)
{
    const double w = sourceSize.width(), h = sourceSize.height();
    if (!(w > 0) || !(h > 0) || !(sizeXPercent > 0) || !(sizeYPercent > 0))
        return {};
    // The vertical axis is flipped: with a height of 100, an origin of 10% and a size of 30%, y is
    // 100 - 10 - 30 = 60.
    return QRectF(w * originXPercent / 100, h - h * originYPercent / 100 - h * sizeYPercent / 100,
        w * sizeXPercent / 100, h * sizeYPercent / 100);
}

QRectF targetRect(QSizeF canvasSize, QSizeF cropSize, double targetXPercent, double targetYPercent, double sizeXPercent,
    double sizeYPercent, double zoomPercent)
{
    const double W = canvasSize.width(), H = canvasSize.height();
    const double cw = cropSize.width(), ch = cropSize.height();
    if (!(cw > 0) || !(ch > 0))
        return {};
    const double boxW = W * sizeXPercent / 100 * zoomPercent / 100;
    if (!(boxW > 0))
        return {};
    const double boxH = H * sizeYPercent / 100 * zoomPercent / 100;
    if (!(boxH > 0))
        return {};
    // Fits the crop into the zoomed box: a 200x100 crop in a 1000x1000 box has scale 5 and becomes
    // 1000x500. It starts at the target point and isn't centred; zoom changes only the size.
    const double s = boxH / ch < boxW / cw ? boxH / ch : boxW / cw;
    return QRectF(W * targetXPercent / 100, H * targetYPercent / 100, s * cw, s * ch);
}

} // namespace VideoCompositionGeometry
