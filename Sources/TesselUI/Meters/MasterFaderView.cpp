/*
 * Draws a vertical volume fader and turns mouse drags on its track into gain writes. One
 * piecewise-linear table maps positions to dB both ways, so a gain that is read becomes a position
 * to paint, and a dragged position becomes a gain to write. During a drag the live position
 * replaces the gain read back in what is drawn, and the timer that repaints a visible fader skips
 * its ticks. Thumb, fill, dashes and value label all take their places from the same track column.
 */
#include "Meters/MasterFaderView.h"

#include "Controls/TesselKitColours.h"
#include "Controls/TesselTooltips.h"
#include "Meters/ScaleTickAlignment.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QHelpEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QStyleHints>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double trackWidth = 22;
constexpr double scaleWidth = 24;
constexpr double columnSpacing = 4;
constexpr double labelSpacing = 6;
// These equal the dB values of the first and last anchors, so a level clamped between them falls
// inside the table that positionForDB searches.
constexpr double floorDB = -72;
constexpr double topDB = 6;

struct Lab
{
    double l, a, b;
};

double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double toGamma(double c)
{
    // Conversion back from OKLab can give channels slightly outside 0 to 1, so they are clamped
    // before the curve is applied.
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// Goes from linear RGB through three cone-like responses, whose cube roots a second matrix turns
// into lightness and two colour axes. Alpha is dropped.
Lab toOKLab(const QColor &colour)
{
    const double r = toLinear(colour.redF()), g = toLinear(colour.greenF()), b = toLinear(colour.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
        1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s, 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

QColor fromOKLab(const Lab &lab)
{
    const double l = std::pow(lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    return QColor::fromRgbF(float(toGamma(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s)),
        float(toGamma(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s)),
        float(toGamma(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)));
}

} // namespace

// Builds the texts once, in the order of the anchors. The sign is kept apart from the magnitude so
// that paintEvent can give it a slot of its own: −12 dB becomes a minus and "12". The int
// conversions rely on whole-dB anchors.
const std::array<MasterFaderView::TickLabel, 7> &MasterFaderView::tickLabels()
{
    static const std::array<TickLabel, 7> labels = [] {
        std::array<TickLabel, 7> result;
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            const auto [position, dB] = anchors[i];
            if (dB <= floorDB)
                result[i] = {position, QStringLiteral("\u2212"), QStringLiteral("\u221E")};
            else if (dB < 0)
                result[i] = {position, QStringLiteral("\u2212"), QString::number(int(-dB))};
            else if (dB == 0)
                result[i] = {position, QString(), QStringLiteral("0")};
            else
                result[i] = {position, QStringLiteral("+"), QString::number(int(dB))};
        }
        return result;
    }();
    return labels;
}

MasterFaderView::MasterFaderView(GainBinding gain, QWidget *parent)
    : QWidget(parent)
    , m_gain(std::move(gain))
{
    setObjectName(QStringLiteral("masterFaderView"));
    // The static constant width hides QWidget::width() in this class, so the columns are laid out
    // for 62 px whatever the widget's real width; the fixed policy asks layouts to keep the two
    // equal.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

// Finds the first segment whose upper end reaches the position and interpolates inside it. For
// 0.75 that is the segment from 4/6 (−6 dB) to 5/6 (0 dB), and half way along it gives −3 dB. The
// anchors must rise strictly in both columns, or the search and the division here and in
// positionForDB break.
double MasterFaderView::dBForPosition(double position)
{
    const double p = std::clamp(position, 0.0, 1.0);
    for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
        const auto [p0, d0] = anchors[i];
        const auto [p1, d1] = anchors[i + 1];
        if (p <= p1)
            return d0 + (p - p0) / (p1 - p0) * (d1 - d0);
    }
    return anchors.back().second;
}

double MasterFaderView::positionForDB(double dB)
{
    const double d = std::clamp(dB, floorDB, topDB);
    for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
        const auto [p0, d0] = anchors[i];
        const auto [p1, d1] = anchors[i + 1];
        if (d <= d1)
            return p0 + (d - d0) / (d1 - d0) * (p1 - p0);
    }
    return anchors.back().first;
}

double MasterFaderView::dBForGain(float gain)
{
    // Written as a negated comparison so that NaN takes this exit along with zero and negative
    // gains, before log10 sees them.
    if (!(gain > 1e-7f))
        return floorDB;
    return std::max(floorDB, 20 * std::log10(double(gain)));
}

QString MasterFaderView::formattedLevel(double dB)
{
    if (dB <= floorDB)
        return QStringLiteral("\u2212\u221E");
    if (dB > 0.05)
        return QString::asprintf("+%.1f", dB);
    return QString::asprintf("%.1f", dB);
}

QColor MasterFaderView::gripColour(double fraction)
{
    const Lab from = toOKLab(selectionColour());
    const Lab to = toOKLab(yellow());
    const double t = std::clamp(fraction, 0.0, 1.0);
    return fromOKLab({from.l + (to.l - from.l) * t, from.a + (to.a - from.a) * t, from.b + (to.b - from.b) * t});
}

double MasterFaderView::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double MasterFaderView::displayedPosition() const
{
    if (m_liveDragPosition)
        return *m_liveDragPosition;
    return positionForDB(dBForGain(m_gain.read ? m_gain.read() : 1.0f));
}

void MasterFaderView::setPosition(double position)
{
    const double p = std::clamp(position, 0.0, 1.0);
    // Set before the write, so that a call of displayedPosition during the write already gives the
    // new place. It stays set until dragEnded clears it.
    m_liveDragPosition = p;
    const double dB = dBForPosition(p);
    // The bottom of the travel writes an exact zero: −72 dB as a factor would be about 0.00025,
    // which is not silence.
    const float gain = dB <= floorDB ? 0.0f : float(std::pow(10.0, dB / 20));
    if (m_gain.write)
        m_gain.write(gain);
    update();
}

double MasterFaderView::valueLabelHeight() const
{
    return std::ceil(QFontMetricsF(ScaleTickAlignment::scaleFont(9, QFont::Medium)).height());
}

QRectF MasterFaderView::trackColumn() const
{
    const double left = (width - (trackWidth + columnSpacing + scaleWidth)) / 2;
    const double height = std::max(0.0, double(this->height()) - labelSpacing - valueLabelHeight());
    return QRectF(left, 0, trackWidth, height);
}

QRectF MasterFaderView::scaleColumn() const
{
    const QRectF track = trackColumn();
    return QRectF(track.right() + columnSpacing, 0, scaleWidth, track.height());
}

double MasterFaderView::travel() const
{
    return std::max(0.0, trackColumn().height() - thumbHeight);
}

// Position 1 is at the top, so the axis is flipped. With a track 125 px tall the travel is 100 px,
// and position 0.75 puts the centre at 25 + 12.5 = 37.5 px.
double MasterFaderView::thumbCenterY() const
{
    return (1 - displayedPosition()) * travel() + thumbHeight / 2;
}

// Follows the formula of thumbCenterY but rounds to a whole pixel for the dash: 37.5 becomes 38.
double MasterFaderView::tickY(double position) const
{
    return std::round(travel() * (1 - position) + thumbHeight / 2);
}

QSize MasterFaderView::sizeHint() const
{
    return QSize(int(width), 160);
}

QSize MasterFaderView::minimumSizeHint() const
{
    return QSize(int(width), int(thumbHeight + labelSpacing + valueLabelHeight()));
}

bool MasterFaderView::isSyncing() const
{
    return m_externalSyncTimer != nullptr && m_externalSyncTimer->isActive();
}

void MasterFaderView::syncTimerFired()
{
    if (m_liveDragPosition)
        return;
    ++m_externalSyncTick;
    update();
}

void MasterFaderView::startExternalSync()
{
    // Drops an earlier timer first, so that repeated show events leave only one running.
    stopExternalSync();
    m_externalSyncTimer = new QTimer(this);
    m_externalSyncTimer->setInterval(200);
    connect(m_externalSyncTimer, &QTimer::timeout, this, &MasterFaderView::syncTimerFired);
    m_externalSyncTimer->start();
}

void MasterFaderView::stopExternalSync()
{
    delete m_externalSyncTimer;
    m_externalSyncTimer = nullptr;
}

void MasterFaderView::showEvent(QShowEvent *event)
{
    // The timer lives only between show and hide, so a hidden fader does not poll the gain.
    startExternalSync();
    QWidget::showEvent(event);
}

void MasterFaderView::hideEvent(QHideEvent *event)
{
    stopExternalSync();
    QWidget::hideEvent(event);
}

// Moves the thumb by the pointer's distance from the press, not to the pointer, so a press off the
// thumb's centre causes no jump. With a travel of 100 px, going 25 px up from 0.75 reaches 1. As
// the distance counts from the press, movement past an end must be undone before the thumb moves
// back.
void MasterFaderView::dragChanged(QPointF location)
{
    if (!m_dragStartPosition) {
        m_dragStartPosition = positionForDB(dBForGain(m_gain.read ? m_gain.read() : 1.0f));
        m_dragStartLocation = location;
    }
    // The lower bound of 1 avoids a division by zero when the track has no travel.
    setPosition(*m_dragStartPosition - (location.y() - m_dragStartLocation->y()) / std::max(1.0, travel()));
}

// Clears the drag, then compares this release with the last one: if they are less than 4 px and
// one double-click interval apart, the fader goes to 0 dB.
void MasterFaderView::dragEnded(QPointF location)
{
    m_dragStartPosition.reset();
    m_dragStartLocation.reset();
    m_liveDragPosition.reset();
    const double time = now();
    const double interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    if (m_lastReleaseLocation && QLineF(*m_lastReleaseLocation, location).length() < 4
        && time - m_lastReleaseTime < interval) {
        setPosition(positionForDB(0));
        // setPosition has set the live position again; left in place, it would hide outside
        // changes and stop the sync.
        m_liveDragPosition.reset();
        // Forgetting this release keeps a third quick click from pairing with the second.
        m_lastReleaseTime = -1e300;
        m_lastReleaseLocation.reset();
    } else {
        m_lastReleaseTime = time;
        m_lastReleaseLocation = location;
    }
    update();
}

// QWidget's default double-click handler calls this one, so the second press of a double-click
// starts a drag as well, and its release reaches dragEnded.
void MasterFaderView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !trackColumn().contains(event->position())) {
        event->ignore();
        return;
    }
    event->accept();
    dragChanged(event->position() - trackColumn().topLeft());
}

void MasterFaderView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStartPosition) {
        event->ignore();
        return;
    }
    event->accept();
    dragChanged(event->position() - trackColumn().topLeft());
}

void MasterFaderView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragStartPosition) {
        event->ignore();
        return;
    }
    event->accept();
    dragEnded(event->position() - trackColumn().topLeft());
}

bool MasterFaderView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (TesselTooltips::isEnabled() && trackColumn().contains(help->pos()))
            QToolTip::showText(help->globalPos(), toolTipText(), this, trackColumn().toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void MasterFaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF track = trackColumn();
    const double height = track.height();
    const double centerY = thumbCenterY();
    // The part of the track below the thumb. On a track at least as tall as the thumb it comes to
    // position times travel, so it is zero at the bottom.
    const double fill = std::max(0.0, height - (centerY + thumbHeight / 2));
    const QColor selection = selectionColour();

    // Track.
    const QRectF groove(track.center().x() - 5, track.top(), 10, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.55f));
    painter.drawRoundedRect(groove, 5, 5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
    painter.drawRoundedRect(groove.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);

    // Fill up to the thumb, with a soft glow of the selection colour.
    if (fill > 0) {
        const QRectF bar(track.center().x() - 3, track.top(), 6, height);
        painter.save();
        painter.setClipRect(QRectF(track.left() - 4, track.bottom() - fill - 4, track.width() + 8, fill + 4));
        QColor glow = selection;
        glow.setAlphaF(0.5f / 3);
        painter.setPen(Qt::NoPen);
        for (int spread = 3; spread >= 1; --spread) {
            painter.setBrush(glow);
            painter.drawRoundedRect(bar.adjusted(-spread, -spread, spread, spread), 3 + spread, 3 + spread);
        }
        // Replaces the wider clip of the glow. The bar is drawn at full height so that the
        // gradient stays fixed to the track, and the clip reveals only the filled part.
        painter.setClipRect(QRectF(track.left(), track.bottom() - fill, track.width(), fill));
        QLinearGradient gradient(bar.bottomLeft(), bar.topLeft());
        gradient.setColorAt(0, selection);
        gradient.setColorAt(1, yellow());
        painter.setBrush(gradient);
        painter.drawRoundedRect(bar, 3, 3);
        painter.restore();
    }

    // Thumb.
    const QRectF thumb(track.center().x() - trackWidth / 2, centerY - thumbHeight / 2, trackWidth, thumbHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.2f));
    painter.drawRoundedRect(thumb.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5), 4.5, 4.5);
    QLinearGradient face(thumb.topLeft(), thumb.bottomLeft());
    face.setColorAt(0, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    face.setColorAt(1, QColor::fromRgbF(0.23f, 0.23f, 0.23f));
    painter.setBrush(face);
    painter.drawRoundedRect(thumb, 4, 4);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.28f), 0.75));
    painter.drawRoundedRect(thumb.adjusted(0.375, 0.375, -0.375, -0.375), 3.6, 3.6);
    painter.fillRect(
        QRectF(thumb.center().x() - 3, thumb.center().y() - 0.75, 6, 1.5), gripColour(height > 0 ? fill / height : 0));

    // Scale: each dash centred on the thumb centre of its anchor.
    const QRectF scale = scaleColumn();
    const QFont font = ScaleTickAlignment::scaleFont(8);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const QColor textColour = TesselKitColours::faded(TesselKitColours::secondary(palette()), 0.85);
    const QColor dashColour = TesselKitColours::faded(TesselKitColours::secondary(palette()), 0.35);
    for (const TickLabel &label : tickLabels()) {
        const double dashCenter = scale.top() + tickY(label.position);
        const double baseline = ScaleTickAlignment::baselineForDashCenter(dashCenter, 8);
        painter.fillRect(QRectF(scale.left(), dashCenter - 0.5, 3, 1), dashColour);
        painter.setPen(textColour);
        // After the 3 px dash and a 3 px gap comes a 6 px slot in which the sign is centred, so
        // the magnitudes start at the same x with or without a sign.
        const double signLeft = scale.left() + 3 + 3;
        if (!label.sign.isEmpty())
            painter.drawText(QPointF(signLeft + (6 - metrics.horizontalAdvance(label.sign)) / 2, baseline), label.sign);
        painter.drawText(QPointF(signLeft + 6, baseline), label.magnitude);
    }

    // Value.
    painter.setFont(ScaleTickAlignment::scaleFont(9, QFont::Medium));
    painter.setPen(TesselKitColours::secondary(palette()));
    painter.drawText(QRectF(0, track.bottom() + labelSpacing, width, valueLabelHeight()),
        Qt::AlignHCenter | Qt::AlignTop, valueText());
}
