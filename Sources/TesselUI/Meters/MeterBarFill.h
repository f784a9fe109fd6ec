#pragma once

#include "Meters/MeterChannelLevel.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <utility>

class QPainter;
class QPalette;

/// One meter bar as drawn: background, the colour zones revealed up to the peak, the peak-hold line
/// and the border. Positions are linear in dB between the floor and the headroom.
class MeterBarFill
{
public:
    static QColor meterGreen() { return QColor::fromRgbF(0, 0.85f, 0.2f); }
    static QColor meterYellow() { return QColor::fromRgbF(1, 0.85f, 0); }
    static QColor meterOrange() { return QColor::fromRgbF(1, 0.5f, 0); }
    static QColor meterRed() { return QColor::fromRgbF(1, 0, 0); }

    /// 0 at the floor, 1 at the headroom; values outside are clamped.
    static double fraction(double dB, double floorDB, double headroomDB);
    /// The (dB, colour) stops from the floor to the headroom.
    static QList<std::pair<double, QColor>> colorStops(double floorDB, double headroomDB);

    /// Paints the bar into `frame`; `displayScale` is device pixels per logical pixel.
    static void paint(QPainter &painter, const QRectF &frame, const MeterChannelLevel &level, double floorDB,
        double headroomDB, double displayScale, const QPalette &palette);
};
