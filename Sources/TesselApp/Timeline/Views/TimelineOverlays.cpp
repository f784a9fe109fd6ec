/*
 * Draws the playback cursor, the guide lines, their time labels and the edge of the controls
 * column as transparent layers. Positions arrive through setters or from the shared GuideXTracker,
 * whose changed signal drives both guide layers. Each layer compares new values with those it
 * holds and asks for a repaint where something differs. Guide positions are measured from the
 * content's left edge, and the gutter is added to get the overlay's own x.
 */
#include "TesselApp/Timeline/Views/TimelineOverlays.h"

#include "TesselApp/Timeline/GuideXTracker.h"

#include <Values/StripLayout.h>

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <algorithm>

#include <cmath>

namespace {

// Lets clicks through to what lies below, skips the system background so that the strips show, and
// keeps the layer out of the focus order.
void mouseTransparent(QWidget *widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->setFocusPolicy(Qt::NoFocus);
}

QColor secondaryOf(const QWidget &widget, double opacity)
{
    QColor c = widget.palette().color(QPalette::WindowText);
    // Multiplies the alpha the palette already has: 0.8 at an opacity of 0.7 gives 0.56.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

} // namespace

// Cursor.

PlaybackCursorOverlay::PlaybackCursorOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("playbackCursor"));
    mouseTransparent(this);
}

QRect PlaybackCursorOverlay::rectAt(double x) const
{
    const int left = int(std::floor(x));
    const int right = int(std::ceil(x + m_width));
    return QRect(left, 0, std::max(right - left, 1), height());
}

std::optional<QRect> PlaybackCursorOverlay::cursorRect() const
{
    if (!m_x)
        return std::nullopt;
    return rectAt(*m_x);
}

void PlaybackCursorOverlay::setCursor(std::optional<double> x, double width, const QColor &colour)
{
    if (x == m_x && width == m_width && colour == m_colour)
        return;
    // Must come before the members change, since cursorRect() works from them and would lose the
    // place of the old bar.
    if (const std::optional<QRect> old = cursorRect())
        update(*old);
    m_x = x;
    // A zero, negative or non-finite width falls back to 1.
    m_width = width > 0 && std::isfinite(width) ? width : 1;
    m_colour = colour;
    if (const std::optional<QRect> now = cursorRect())
        update(*now);
}

void PlaybackCursorOverlay::paintEvent(QPaintEvent *event)
{
    if (!m_x)
        return;
    const QRectF bar(*m_x, 0, m_width, height());
    if (!event->rect().intersects(bar.toAlignedRect()))
        return;
    QPainter painter(this);
    painter.fillRect(bar, m_colour);
}

// Guide lines.

GuideLineOverlay::GuideLineOverlay(GuideXTracker &tracker, QWidget *parent)
    : QWidget(parent)
    , m_tracker(&tracker)
{
    setObjectName(QStringLiteral("guideLines"));
    mouseTransparent(this);
    connect(&tracker, &GuideXTracker::changed, this, &GuideLineOverlay::followTracker);
}

void GuideLineOverlay::setInputs(bool showGuides, double gutter, double containerWidth)
{
    if (showGuides == m_show && gutter == m_gutter && containerWidth == m_containerWidth)
        return;
    m_show = showGuides;
    m_gutter = gutter;
    m_containerWidth = containerWidth;
    // Remembers where the lines stand, so that followTracker() can later clear the right bands.
    m_lineXs = lineXs();
    update();
}

// A guide outside 0 to the container width, both ends included, gives no line. With a gutter of
// 200 and a width of 400, a guide at 50 is drawn at 250 and one at 401 is left out.
QList<double> GuideLineOverlay::lineXs() const
{
    QList<double> xs;
    if (!m_show || !m_tracker)
        return xs;
    for (const std::optional<double> &x : {m_tracker->start(), m_tracker->end()})
        if (x && *x >= 0 && *x <= m_containerWidth)
            xs.append(*x + m_gutter);
    return xs;
}

void GuideLineOverlay::followTracker()
{
    // The overlay lies over every strip, and what it repaints is painted again beneath it: a
    // drag step repaints the two hairlines' bands, not the strips.
    const QList<double> now = lineXs();
    if (now == m_lineXs)
        return;
    // The old bands are repainted to erase and the new ones to draw. A line at 100.6 ends at 101.1
    // and touches pixels 100 and 101; its band covers 99 to 101.
    for (const QList<double> *xs : {static_cast<const QList<double> *>(&m_lineXs), &now})
        for (const double x : *xs)
            update(QRect(int(std::floor(x)) - 1, 0, 3, height()));
    m_lineXs = now;
}

void GuideLineOverlay::paintEvent(QPaintEvent *)
{
    const QList<double> xs = lineXs();
    if (xs.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = secondaryOf(*this, 0.7);
    for (const double x : xs)
        painter.fillRect(QRectF(x, 0, 0.5, height()), colour);
}

// Guide labels.

GuideTimeLabelOverlay::GuideTimeLabelOverlay(GuideXTracker &tracker, QWidget *parent)
    : QWidget(parent)
    , m_tracker(&tracker)
{
    setObjectName(QStringLiteral("guideLabels"));
    mouseTransparent(this);
    // The height comes from the label font, and labels() takes its rectangles from it.
    setFixedHeight(int(std::ceil(QFontMetricsF(labelFont()).height())));
    // Hidden while it has nothing to say: shown, it lies over the strips and a vertical scroll
    // repaints them all.
    hide();
    connect(&tracker, &GuideXTracker::changed, this, [this] {
        // A guide move can bring the first label or take the last one, so visibility is decided
        // again at each change.
        setVisible(!labels().isEmpty());
        update();
    });
}

QFont GuideTimeLabelOverlay::labelFont()
{
    // DejaVu Sans has tabular digits, as a monospaced-digit system font would.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(8);
    font.setWeight(QFont::Normal);
    return font;
}

// Measured in the font paintEvent() uses; labels() relies on this width to decide whether the
// duration fits.
double GuideTimeLabelOverlay::durationLabelWidth(const QString &text)
{
    return std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(text));
}

void GuideTimeLabelOverlay::setInputs(
    bool showGuides, double gutter, double containerWidth, std::function<double(double)> timeAtX)
{
    // Taken before the inputs are replaced, as labels() reads the members; the comparison below
    // needs both states.
    const QList<Label> before = labels();
    m_show = showGuides;
    m_gutter = gutter;
    m_containerWidth = containerWidth;
    m_timeAtX = std::move(timeAtX);
    // A scroll step without guides changes no label: the band over the strip headers stays.
    const QList<Label> after = labels();
    const auto same = [](const Label &a, const Label &b) {
        return a.text == b.text && a.rect == b.rect && a.alignment == b.alignment;
    };
    setVisible(!after.isEmpty());
    // The four-iterator form also compares the lengths, so a label gained or lost counts as a
    // change.
    if (!std::equal(before.begin(), before.end(), after.begin(), after.end(), same))
        update();
}

// Works out the labels from the tracker and the inputs at each call, for both painting and
// comparing. Without a time function there are none, because every text is derived from a time.
QList<GuideTimeLabelOverlay::Label> GuideTimeLabelOverlay::labels() const
{
    QList<Label> out;
    if (!m_show || !m_tracker || !m_timeAtX)
        return out;
    const std::optional<double> start = m_tracker->start();
    const std::optional<double> end = m_tracker->end();
    const double h = height();
    const auto inside = [this](const std::optional<double> &x) { return x && *x >= 0 && *x <= m_containerWidth; };
    // The start label ends labelOffset left of its line. With a gutter of 100 and a start of 50
    // the line is at 150 and the label spans 88 to 148.
    if (inside(start))
        out.append({guidePreciseTimeLabel(m_timeAtX(*start)),
            QRectF(*start + m_gutter - labelWidth - labelOffset, 0, labelWidth, h), Qt::AlignRight | Qt::AlignVCenter});
    if (inside(end))
        out.append({guidePreciseTimeLabel(m_timeAtX(*end)), QRectF(*end + m_gutter + labelOffset, 0, labelWidth, h),
            Qt::AlignLeft | Qt::AlignVCenter});
    // The duration needs both guides but not that they lie inside the content, so it can remain
    // when a line is out of range.
    if (start && end) {
        const QString text = guideDurationLabel(m_timeAtX(*end) - m_timeAtX(*start));
        const double w = durationLabelWidth(text);
        // Needs 4 points beyond the text's width, so a narrow or reversed span shows no duration.
        // Guides at 50 and 130 with a 30-wide text leave 80, enough for 34; with a gutter of 100
        // the text spans 175 to 205.
        if (*end - *start >= w + 4)
            out.append({text, QRectF((*start + *end) / 2 + m_gutter - w / 2, 0, w, h), Qt::AlignCenter});
    }
    return out;
}

void GuideTimeLabelOverlay::paintEvent(QPaintEvent *)
{
    const QList<Label> all = labels();
    if (all.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(labelFont());
    painter.setPen(secondaryOf(*this, 0.7));
    for (const Label &label : all)
        painter.drawText(label.rect, int(label.alignment), label.text);
}

// Controls edge.

void ControlsEdgeOverlay::setControlsWidth(double width)
{
    // Applied here because the class inherits its constructors, and ahead of the early return so
    // that a first width of 0 sets it too.
    mouseTransparent(this);
    if (width == m_width)
        return;
    m_width = width;
    update();
}

void ControlsEdgeOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The line is the column's last point: a width of 200 fills 199 to 200.
    painter.fillRect(QRectF(m_width - 1, 0, 1, height()), tesselDividerColour());
}
