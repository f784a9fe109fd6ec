/*
 * Paints an on/off switch whose clicking and checked state come from QAbstractButton. One track
 * size, chosen by the variant, feeds both the size hint and the painting, so the label starts
 * exactly where the hint made room for it. The mini font is set in the constructor, before
 * anything is measured.
 */
#include "Controls/TesselGreyToggle.h"

#include "Controls/TesselKitColours.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int labelSpacing = 6;
}

TesselGreyToggle::TesselGreyToggle(const QString &text, Size size, QWidget *parent)
    : QAbstractButton(parent)
    , m_size(size)
{
    setCheckable(true);
    setText(text);
    if (size == Size::mini) {
        QFont mini = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        mini.setPixelSize(10);
        setFont(mini);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TesselGreyToggle::trackSize() const
{
    return m_size == Size::mini ? QSize(20, 12) : QSize(32, 18);
}

QSize TesselGreyToggle::sizeHint() const
{
    const QSize track = trackSize();
    const QFontMetricsF metrics(font());
    // An empty label takes no spacing either. A regular toggle whose text is 40.3 wide asks for 32
    // + 41 + 6 = 79.
    const int label = text().isEmpty() ? 0 : int(std::ceil(metrics.horizontalAdvance(text()))) + labelSpacing;
    return QSize(track.width() + label, std::max(track.height(), int(std::ceil(metrics.height()))));
}

void TesselGreyToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QSize track = trackSize();
    // The 1-wide pen is centred on the outline, so the rectangle is inset by half a pixel: a 32 ×
    // 18 track becomes 31 × 17 and its stroke ends on the track's edges.
    const QRectF trackRect(0.5, (height() - track.height()) / 2.0 + 0.5, track.width() - 1, track.height() - 1);
    const double radius = trackRect.height() / 2;
    const QColor grey(Qt::gray);
    painter.setPen(QPen(TesselKitColours::faded(grey, 0.8), 1));
    painter.setBrush(isChecked() ? grey : TesselKitColours::faded(TesselKitColours::secondary(palette()), 0.25));
    painter.drawRoundedRect(trackRect, radius, radius);

    const double knob = trackRect.height() - 2;
    // The knob keeps a gap of 1 to the outline. In the regular size it is 15 wide and moves from x
    // = 1.5 when off to 15.5 when on.
    const double knobX = isChecked() ? trackRect.right() - 1 - knob : trackRect.left() + 1;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? QColor(Qt::lightGray) : QColor(Qt::white));
    painter.drawEllipse(QRectF(knobX, trackRect.top() + 1, knob, knob));

    if (!text().isEmpty()) {
        painter.setPen(TesselKitColours::primary(palette()));
        painter.drawText(QRect(track.width() + labelSpacing, 0, width() - track.width() - labelSpacing, height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}
