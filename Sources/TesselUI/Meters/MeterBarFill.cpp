#include "Meters/MeterBarFill.h"

#include "Controls/TesselKitColours.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>

#include <algorithm>
#include <cmath>

double MeterBarFill::fraction(double dB, double floorDB, double headroomDB)
{
    return (std::min(headroomDB, std::max(floorDB, dB)) - floorDB) / (headroomDB - floorDB);
}

QList<std::pair<double, QColor>> MeterBarFill::colorStops(double floorDB, double headroomDB)
{
    return {{floorDB, meterGreen()}, {-18, meterGreen()}, {-12, meterYellow()}, {-6, meterOrange()},
        {-0.01, meterRed()}, {headroomDB, meterRed()}};
}

void MeterBarFill::paint(QPainter &painter, const QRectF &frame, const MeterChannelLevel &level, double floorDB,
    double headroomDB, double displayScale, const QPalette &palette)
{
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.35f));
    painter.drawRoundedRect(frame, 2, 2);

    const QRectF inner = frame.adjusted(1, 1, -1, -1);
    if (inner.width() > 0 && inner.height() > 0) {
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(inner, 1, 1);
        painter.setClipPath(clip, Qt::IntersectClip);

        const double height = inner.height();
        const double peak = fraction(level.peakDB, floorDB, headroomDB) * height;
        if (peak > 0) {
            // The gradient spans the whole inner height, so the colours stay at their dB positions.
            QLinearGradient gradient(inner.bottomLeft(), inner.topLeft());
            for (const auto &[dB, colour] : colorStops(floorDB, headroomDB))
                gradient.setColorAt(fraction(dB, floorDB, headroomDB), colour);
            painter.fillRect(QRectF(inner.left(), inner.bottom() - peak, inner.width(), peak), gradient);
        }

        // One device pixel, on whole device pixels so that it stays crisp.
        const double pixels = std::max(displayScale, 1e-6);
        const double line = 1 / pixels;
        const double raise = (height - line) * fraction(level.peakHoldDB, floorDB, headroomDB);
        const double top = std::round((inner.bottom() - line - raise) * pixels) / pixels;
        painter.fillRect(QRectF(inner.left(), top, inner.width(), line),
            TesselKitColours::faded(TesselKitColours::primary(palette), 0.5));
        painter.restore();
    }

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(TesselKitColours::faded(TesselKitColours::secondary(palette), 0.3), 1));
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    painter.restore();
}
