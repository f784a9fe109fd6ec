/*
 * Draws rows of tick marks in a viewport that scrolls sideways over content which may be far wider
 * than a scroll bar can count. New inputs and resizes recompute the bar's range from
 * contentWidth(), and scrollOffset() turns the bar's value back into content points. Painting
 * converts that offset into a range of seconds, asks tickStarts() for the ticks in it, and shifts
 * each result back by the offset. Everything is derived from m_inputs, so it has to be assigned
 * before the range is updated.
 */
#include "Controls/TimeGridPreview.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

TimeGridPreview::TimeGridPreview(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

QString TimeGridPreview::displayNumber(double value)
{
    // The bound keeps the cast within qint64, and infinities and NaN take the general format
    // below. 2.0 gives "2" and 0.5 gives "0.5".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2233720368547758e18)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void TimeGridPreview::setInputs(const TimeGridPreviewInputs &inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    // 24 is rowHeight plus rowSpacing: three rows give 3 * 24 + 4 = 76, and the scroll bar's
    // height is added because it lies inside the widget.
    const int height = int(24 * m_inputs.rows.size() + 4);
    setFixedHeight(height + horizontalScrollBar()->sizeHint().height());
    // With an unchanged number of rows the fixed height stays the same and no resize follows, so
    // the range is updated here as well.
    updateScrollRange();
    viewport()->update();
}

double TimeGridPreview::contentWidth() const
{
    // Fewer than one block counts as one, and the product is taken in double so that large counts
    // cannot overflow. Two blocks of 4 seconds give 480 points; one block of 1 second gives 60,
    // raised to 200.
    const double total = double(m_inputs.blockLength) * double(std::max<std::int64_t>(m_inputs.blocks, 1));
    return std::max(pointsPerSecond * total, 200.0);
}

void TimeGridPreview::updateScrollRange()
{
    // Past the int range the bar moves in scaled steps.
    const double hidden = std::max(0.0, contentWidth() - viewport()->width());
    QScrollBar *bar = horizontalScrollBar();
    // The cap is applied in double, before the cast, since a hidden width beyond int could not be
    // converted.
    bar->setRange(0, int(std::min<double>(hidden, INT_MAX / 2)));
    bar->setPageStep(std::max(1, viewport()->width()));
    bar->setSingleStep(20);
}

double TimeGridPreview::scrollOffset() const
{
    const QScrollBar *bar = horizontalScrollBar();
    if (bar->maximum() <= 0)
        return 0;
    const double hidden = std::max(0.0, contentWidth() - viewport()->width());
    // While the range is not capped, value and offset are equal. When the hidden width is four
    // times the capped maximum, one step of the bar moves four points, and the bar's end still
    // reaches the content's end.
    return double(bar->value()) * hidden / double(bar->maximum());
}

void TimeGridPreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

QList<double> TimeGridPreview::tickStarts(const TimeGridPreviewInputs &inputs, qsizetype row, double from, double to)
{
    QList<double> starts;
    const TimeGridPreviewInputs::Row &divider = inputs.rows.at(row);
    const std::int64_t length = inputs.blockLength;
    const std::int64_t blocks = std::max<std::int64_t>(inputs.blocks, 1);
    if (length < 1 || divider.numerator <= 0 || divider.denominator <= 0)
        return starts;
    // Counts the ticks of one block: a length of 4 at 3/2 ticks per second gives (4 / 2) * 3 = 6
    // ticks, 2/3 second apart.
    const std::int64_t perBlock = (length / divider.denominator) * divider.numerator;
    const double spacing = double(divider.denominator) / double(divider.numerator);
    // Ticks closer than one point draw as one bar: keep one tick per point, so the work follows the pixels.
    const std::int64_t stride = std::int64_t(
        std::clamp(std::ceil(1.0 / (pointsPerSecond * spacing)), 1.0, double(std::max<std::int64_t>(perBlock, 1))));
    // Blocks that end before the range are skipped by division instead of being walked through,
    // and the clamp keeps the first block valid when the range starts before zero.
    const double lengthSeconds = double(length);
    const std::int64_t firstBlock
        = std::clamp<std::int64_t>(std::int64_t(std::floor(from / lengthSeconds)), 0, blocks - 1);
    for (std::int64_t block = firstBlock; block < blocks && double(block) * lengthSeconds < to; ++block) {
        const double base = double(block * length);
        // Starting one tick early covers rounding in the division; the comparison with `from`
        // below drops what lies too far left.
        std::int64_t firstTick
            = std::clamp<std::int64_t>(std::int64_t(std::floor((from - base) / spacing)) - 1, 0, perBlock);
        // Aligning to the stride keeps the same ticks chosen at every scroll position, so thinned
        // ticks do not jump while scrolling. At 256 ticks per second the stride is 5, and a first
        // tick of 13 becomes 10.
        firstTick -= firstTick % stride;
        for (std::int64_t tick = firstTick; tick < perBlock; tick += stride) {
            // The same fused multiply-add the grid arithmetic uses, so the ticks fall where its points do.
            const double start = std::fma(double(tick), spacing, base);
            if (start >= to)
                break;
            if (start >= from)
                starts.append(start);
        }
    }
    return starts;
}

void TimeGridPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const double offset = scrollOffset();
    const double width = contentWidth();
    // Content narrower than the viewport ends the visible stretch early.
    const double visibleWidth = std::min<double>(viewport()->width(), width - offset);
    const qsizetype count = m_inputs.rows.size();
    QFont label = font();
    label.setPixelSize(9);
    label.setWeight(QFont::DemiBold);
    painter.setFont(label);
    const double from = offset / pointsPerSecond;
    const double to = (offset + visibleWidth + 2) / pointsPerSecond;
    for (qsizetype row = 0; row < count; ++row) {
        const double top = double(row) * (rowHeight + rowSpacing);
        // Only the visible stretch of the row is filled; its rounded ends stay where the row ends.
        const double left = std::max(-offset, -4.0);
        // The overhang of 4 is larger than the corner radius of 3, so a row cut off by the
        // viewport shows a straight edge. At offset 100 the fill starts at -4; at offset 0 it
        // starts at 0 with its round corners in view.
        const double right = std::min(width - offset, double(viewport()->width()) + 4.0);
        QPainterPath background;
        background.addRoundedRect(QRectF(left, top, right - left, rowHeight), 3, 3);
        painter.fillPath(background, QColor::fromRgbF(0, 0, 0, 0.82f));
        // Dividing by the count keeps the hue below 1, which would be the first row's red again:
        // four rows get 0, 0.25, 0.5 and 0.75.
        const QColor tick = QColor::fromHsvF(float(double(row) / double(std::max<qsizetype>(count, 1))), 0.85f, 0.95f);
        // One call per row; the ticks need no smoothing, they are upright bars.
        QList<QRectF> bars;
        for (const double start : tickStarts(m_inputs, row, from, to))
            bars.append(QRectF(pointsPerSecond * start - offset, top, 1.5, rowHeight));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tick);
        painter.drawRects(bars.constData(), int(bars.size()));
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The label is drawn after the bars so that it lies over them, and it scrolls away with
        // the start of the row.
        painter.setPen(QColor::fromRgbF(1, 1, 1, 0.55f));
        painter.drawText(
            QRectF(3 - offset, top, 200, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, m_inputs.rows.at(row).label);
    }
}
