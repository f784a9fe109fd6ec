/*
 * Draws the crosshair images with QPainter and maps each cursor kind either to one of them or to a
 * cursor of Qt's own.
 */
#include "TesselApp/Spectral/Views/FFTEditorCursors.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

QPixmap FFTEditorCursors::drawn(const QString &badge)
{
    QPixmap pixmap(25, 25);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Arms with a 2-point gap around the centre (10.5, 10.5 from the top left).
    QPainterPath arms;
    arms.moveTo(12.5, 10.5);
    arms.lineTo(18.5, 10.5);
    arms.moveTo(8.5, 10.5);
    arms.lineTo(2.5, 10.5);
    arms.moveTo(10.5, 8.5);
    arms.lineTo(10.5, 2.5);
    arms.moveTo(10.5, 12.5);
    arms.lineTo(10.5, 18.5);
    QPen outline(QColor::fromRgbF(0, 0, 0, 0.8f), 3, Qt::SolidLine, Qt::RoundCap);
    // The dark stroke must go first: the white one, 1.2 wide over 3, then leaves a rim of 0.9 on
    // each side that shows on bright ground.
    painter.strokePath(arms, outline);
    painter.strokePath(arms, QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap));
    if (!badge.isEmpty()) {
        QFont font;
        font.setBold(true);
        font.setPointSizeF(badge == QStringLiteral("∩") ? 16 : 13);
        const QFontMetricsF metrics(font);
        QPainterPath text;
        // Right-aligns the badge to end at x = 24, with its descent resting on the bottom edge.
        text.addText(24 - metrics.horizontalAdvance(badge), 25 - metrics.descent(), font, badge);
        // A stroke is centred on the outline and the fill then covers its inner half, hence the
        // factor 2: at size 13 the pen is 0.91 wide and 0.455 stays visible.
        painter.strokePath(text, QPen(QColor::fromRgbF(0, 0, 0, 0.9f), font.pointSizeF() * 0.035 * 2));
        painter.fillPath(text, Qt::white);
    }
    return pixmap;
}

QCursor FFTEditorCursors::cursor(FFTEditorCursor kind)
{
    // Built at the first call, which must come after the application object exists, as pixmaps
    // need it.
    static const QCursor crosshair(drawn({}), hotSpot, hotSpot);
    static const QCursor plus(drawn(QStringLiteral("+")), hotSpot, hotSpot);
    static const QCursor minus(drawn(QStringLiteral("−")), hotSpot, hotSpot);
    static const QCursor cap(drawn(QStringLiteral("∩")), hotSpot, hotSpot);
    switch (kind) {
    case FFTEditorCursor::Arrow:
        return Qt::ArrowCursor;
    case FFTEditorCursor::Crosshair:
        return crosshair;
    case FFTEditorCursor::Add:
        return plus;
    case FFTEditorCursor::Subtract:
        return minus;
    case FFTEditorCursor::Intersect:
        return cap;
    case FFTEditorCursor::Pan:
        return Qt::OpenHandCursor;
    case FFTEditorCursor::Panning:
        return Qt::ClosedHandCursor;
    }
    return Qt::ArrowCursor;
}
