#include "Meters/MeterBarFill.h"

#include "Controls/TesselKitColours.h"

#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPalette>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

double MeterBarFill::fraction(double dB, double floorDB, double headroomDB)
{
    return (std::min(headroomDB, std::max(floorDB, dB)) - floorDB) / (headroomDB - floorDB);
}

QList<std::pair<double, QColor>> MeterBarFill::colorStops(double floorDB, double headroomDB)
{
    return {{floorDB, meterGreen()}, {-18, meterGreen()}, {-12, meterYellow()}, {-6, meterOrange()},
        {-0.01, meterRed()}, {headroomDB, meterRed()}};
}

namespace {

/// The parts of a bar that only its size and colours decide, drawn once: the background with its
/// border, and the colour zones at full height. Qt's raster engine hands larger blends of a
/// translucent colour to its thread pool, so drawing these shapes afresh for every bar and frame
/// costs far more than copying them.
struct BarSprites
{
    QImage frame;
    QImage zones;
};

const BarSprites &sprites(QSizeF size, double floorDB, double headroomDB, double scale, const QPalette &palette)
{
    using Key = std::tuple<qint64, qint64, double, double, double, QRgb>;
    static std::map<Key, BarSprites> cache;
    const QColor border = TesselKitColours::faded(TesselKitColours::secondary(palette), 0.3);
    const Key key{qRound64(size.width() * 64), qRound64(size.height() * 64), floorDB, headroomDB, scale, border.rgba()};
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    if (cache.size() > 64)
        cache.clear();

    const QSize pixels(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)));
    BarSprites made;
    made.frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    made.frame.setDevicePixelRatio(scale);
    made.frame.fill(Qt::transparent);
    {
        QPainter painter(&made.frame);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF frame(QPointF(0, 0), size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.35f));
        painter.drawRoundedRect(frame, 2, 2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, 1));
        painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    }
    const QSizeF inner = size - QSizeF(2, 2);
    made.zones = QImage(QSize(int(std::ceil(inner.width() * scale)), int(std::ceil(inner.height() * scale))),
        QImage::Format_ARGB32_Premultiplied);
    made.zones.setDevicePixelRatio(scale);
    made.zones.fill(Qt::transparent);
    {
        QPainter painter(&made.zones);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF rect(QPointF(0, 0), inner);
        // The gradient spans the whole inner height, so the colours stay at their dB positions.
        QLinearGradient gradient(rect.bottomLeft(), rect.topLeft());
        for (const auto &[dB, colour] : MeterBarFill::colorStops(floorDB, headroomDB))
            gradient.setColorAt(MeterBarFill::fraction(dB, floorDB, headroomDB), colour);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(rect, 1, 1);
    }
    return cache.emplace(key, std::move(made)).first->second;
}

} // namespace

void MeterBarFill::paint(QPainter &painter, const QRectF &frame, const MeterChannelLevel &level, double floorDB,
    double headroomDB, double displayScale, const QPalette &palette)
{
    if (frame.width() <= 2 || frame.height() <= 2)
        return;
    const double scale = std::max(displayScale, 1e-6);
    const BarSprites &drawn = sprites(frame.size(), floorDB, headroomDB, scale, palette);
    painter.drawImage(frame.topLeft(), drawn.frame);

    // The zones show up to the peak: the bottom-aligned part of the inner rectangle.
    const QRectF inner = frame.adjusted(1, 1, -1, -1);
    const double height = inner.height();
    const double peak = std::round(fraction(level.peakDB, floorDB, headroomDB) * height * scale) / scale;
    if (peak > 0) {
        const QRectF source(0, (height - peak) * scale, drawn.zones.width(), peak * scale);
        painter.drawImage(QRectF(inner.left(), inner.bottom() - peak, inner.width(), peak), drawn.zones, source);
    }

    // The peak-hold line: one device pixel, on whole device pixels so that it stays crisp.
    const double line = 1 / scale;
    const double raise = (height - line) * fraction(level.peakHoldDB, floorDB, headroomDB);
    const double top = std::round((inner.bottom() - line - raise) * scale) / scale;
    painter.fillRect(QRectF(inner.left(), top, inner.width(), line),
        TesselKitColours::faded(TesselKitColours::primary(palette), 0.5));
}
