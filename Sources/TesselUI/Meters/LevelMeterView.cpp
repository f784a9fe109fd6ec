/*
 * Draws the level bars with their scales and labels, and turns clicks on a label into a request to
 * clear that channel's maximum. Levels come from setLevels or, when a source is set, from a fresh
 * call in each paint; bars() then cuts or pads them to the number shown. That number selects the
 * form: one or two wide bars of fixed width, or a grid of numbered bars that wraps into rows.
 * Painting, tool tips and hit tests share the geometry of layout(), so a change there moves the
 * drawing and the clickable areas together.
 */
#include "Meters/LevelMeterView.h"

#include "Controls/TesselKitColours.h"
#include "Controls/TesselTooltips.h"
#include "Layout/PaintedTextLog.h"
#include "Meters/ChannelBar.h"
#include "Meters/MeterBarFill.h"
#include "Meters/ScaleTickAlignment.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QStaticText>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr double scaleWidth = 24;
constexpr double labelHeight = 12;
// This gap and labelHeight make up the 15 that layout() takes off the height for the labels: 3 +
// 12.
constexpr double barLabelSpacing = 3;
constexpr double columnSpacing = 2;
constexpr double rowSpacing = 8;
constexpr double singleColumnWidth = 36;
constexpr double singleBarWidth = 20;
constexpr double dashWidth = 3;
constexpr double dashHeight = 1;
constexpr double dashSpacing = 3;
constexpr double scaleFontSize = 8;
constexpr double labelFontSize = 9;

// Horizontal room per grid bar: the narrow width in layout() plus columnSpacing, so 8 + 2 below
// ten channels and 12 + 2 from ten on, where channel numbers reach two digits. The three values
// have to change together.
double pitch(int count)
{
    return count < 10 ? 10 : 14;
}

} // namespace

LevelMeterView::LevelMeterView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("levelMeterView"));
    updateSizePolicy();
}

void LevelMeterView::setLevels(std::vector<MeterChannelLevel> levels)
{
    // Compared before the move below, since shownBars() still has to see the old levels. Only a
    // changed number of bars affects the size hints; new values need just a repaint.
    const bool relayout = bars(levels, m_channelCount, m_floorDB).size() != shownBars().size();
    m_levels = std::move(levels);
    if (relayout)
        updateSizePolicy();
    update();
}

void LevelMeterView::setChannelCount(std::optional<int> count)
{
    if (count == m_channelCount)
        return;
    m_channelCount = count;
    updateSizePolicy();
    update();
}

void LevelMeterView::setRange(double floorDB, double headroomDB)
{
    m_floorDB = floorDB;
    m_headroomDB = headroomDB;
    update();
}

// Settles how many bars are shown. Without a count of at least 1 there is one bar per level, or
// two resting at the floor when there are no levels, so the result is never empty. With a count,
// three levels give the first two for 2, and all three plus one placeholder for 4.
std::vector<MeterChannelLevel> LevelMeterView::bars(
    const std::vector<MeterChannelLevel> &levels, std::optional<int> channelCount, double floorDB)
{
    const MeterChannelLevel placeholder{floorDB, floorDB, floorDB, floorDB};
    if (!channelCount || *channelCount < 1) {
        if (levels.empty())
            return {placeholder, placeholder};
        return levels;
    }
    const auto count = std::size_t(*channelCount);
    // The smaller of the two sizes keeps the end iterator inside the levels when more bars are
    // wanted than there are levels.
    std::vector<MeterChannelLevel> result(
        levels.begin(), levels.begin() + std::ptrdiff_t(std::min(count, levels.size())));
    result.resize(count, placeholder);
    return result;
}

// How many grid bars fit beside the scale: width 110 with 8 channels gives 86 / 10, so 8. The
// lower bound of 1 holds for widths narrower than the scale too, and layout() depends on it
// because it divides by the result.
int LevelMeterView::metersPerRow(double width, int count)
{
    return std::max(1, int(std::trunc((width - scaleWidth) / pitch(count))));
}

// Computes the rectangles in view coordinates without touching any state, so sizeHint can call it
// with an empty size. Heights are held at 0 or above when the view is too low for its labels.
LevelMeterView::Layout LevelMeterView::layout(int count, QSizeF size)
{
    Layout result;
    const double width = size.width();
    const double height = size.height();
    if (count <= 2) {
        const double barHeight = std::max(0.0, height - 15);
        double x = 0;
        for (int i = 0; i < count; ++i) {
            Layout::Channel channel;
            channel.index = i;
            channel.column = QRectF(x, 0, singleColumnWidth, barHeight + barLabelSpacing + labelHeight);
            channel.bar = QRectF(x + (singleColumnWidth - singleBarWidth) / 2, 0, singleBarWidth, barHeight);
            channel.label = QRectF(x, barHeight + barLabelSpacing, singleColumnWidth, labelHeight);
            result.channels.push_back(channel);
            x += singleColumnWidth + columnSpacing;
            // The scale stands between two bars, or to the right of a single one. Two channels
            // therefore span 0–36, scale 38–62 and 64–100; one channel ends with its scale at 62.
            if (i < count - 1 || count == 1) {
                result.scales.push_back({QRectF(x, 0, scaleWidth, barHeight), false});
                x += scaleWidth + columnSpacing;
            }
        }
        result.metersPerRow = count;
        result.rows = 1;
        result.barWidth = singleBarWidth;
        return result;
    }

    result.grid = true;
    const int perRow = metersPerRow(width, count);
    // Division rounded up: 12 channels at 5 per row give 16 / 5, so 3 rows.
    const int rows = (count + perRow - 1) / perRow;
    const double rowHeight = std::max(0.0, (height - (rows - 1) * rowSpacing) / rows);
    const double barHeight = std::max(0.0, rowHeight - 15);
    const double narrow = count < 10 ? 8 : 12;
    // A single row shares out the spare width, with bars between the narrow width and 20: 4
    // channels in 200 would get 42 and are held at 20, 8 channels in 120 get 10. Wrapped rows keep
    // the narrow width, which metersPerRow counted on.
    const double barWidth
        = perRow >= count ? std::min(20.0, std::max(narrow, std::floor((width - scaleWidth) / count - 2))) : narrow;
    result.metersPerRow = perRow;
    result.rows = rows;
    result.barWidth = barWidth;
    for (int row = 0; row < rows; ++row) {
        const double top = row * (rowHeight + rowSpacing);
        result.scales.push_back({QRectF(0, top, scaleWidth, barHeight), true});
        double x = scaleWidth + columnSpacing;
        // The last row may be partly filled, so the index also stops at count.
        for (int i = row * perRow; i < std::min((row + 1) * perRow, count); ++i) {
            Layout::Channel channel;
            channel.index = i;
            channel.column = QRectF(x, top, barWidth, barHeight + barLabelSpacing + labelHeight);
            channel.bar = QRectF(x, top, barWidth, barHeight);
            channel.label = QRectF(x, top + barHeight + barLabelSpacing, barWidth, labelHeight);
            result.channels.push_back(channel);
            x += barWidth + columnSpacing;
        }
    }
    return result;
}

// Picks the tick values to draw at this bar height: those within the range, thinned so that labels
// stay at least 11 apart. The first one in range is kept whatever its place.
std::vector<double> LevelMeterView::visibleTicks(double height) const
{
    std::vector<double> kept;
    double lastY = 0;
    for (const double value : tickPoints) {
        if (value < m_floorDB || value > m_headroomDB)
            continue;
        const double y = (1 - MeterBarFill::fraction(value, m_floorDB, m_headroomDB)) * height;
        // Distance is measured downwards from the last tick kept, not the last one seen, so a
        // skipped tick does not push the next one out. It works only if tickPoints runs from the
        // top of the scale to the bottom.
        if (kept.empty() || y - lastY >= 11) {
            kept.push_back(value);
            lastY = y;
        }
    }
    return kept;
}

QString LevelMeterView::tickLabel(double dB) const
{
    if (dB <= m_floorDB)
        return QStringLiteral("\u221E");
    // The sign is dropped and the fraction cut off, so −12 reads "12".
    return QString::number(std::abs(int(std::trunc(dB))));
}

// Gives the text that paintEvent draws under a bar, and the two have to stay in step: the 1-based
// channel number in a grid, otherwise the maximum recorded level. A channel outside the shown bars
// gives an empty string.
QString LevelMeterView::labelText(int channel) const
{
    const std::vector<MeterChannelLevel> shown = shownBars();
    if (channel < 0 || std::size_t(channel) >= shown.size())
        return {};
    if (shown.size() >= 3)
        return QString::number(channel + 1);
    const double value = shown[std::size_t(channel)].maxRecordedDB;
    return value <= m_floorDB ? QStringLiteral("\u2212\u221E") : QString::asprintf("%.1f", value);
}

// Positions in the gaps and on the scales give an empty string, which event() takes as a reason to
// hide the tool tip.
QString LevelMeterView::toolTipAt(QPointF position) const
{
    const std::vector<MeterChannelLevel> shown = shownBars();
    const Layout geometry = layout(int(shown.size()), size());
    for (const Layout::Channel &channel : geometry.channels) {
        if (channel.bar.contains(position))
            return ChannelBar::peakToolTip(shown[std::size_t(channel.index)]);
        if (channel.label.contains(position)) {
            if (!geometry.grid)
                return QStringLiteral("Max recorded level \u2014 click to clear");
            return QStringLiteral("Channel %1 \u2014 click to clear its max recorded level").arg(channel.index + 1);
        }
    }
    return {};
}

// The reference points into m_texts, and a later call may empty or grow that cache, so use it
// before asking for another text.
const QStaticText &LevelMeterView::staticText(const QString &text, const QFont &font) const
{
    // Laid out once: the labels repeat on every frame while playing.
    const QString key = QString::number(font.pixelSize()) + u'|' + font.family() + u'|' + text;
    auto found = m_texts.find(key);
    if (found == m_texts.end()) {
        // Changing maximum levels keep producing new texts, so the cache is emptied once it has
        // grown past 512 entries instead of growing without end.
        if (m_texts.size() > 512)
            m_texts.clear();
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.prepare(QTransform(), font);
        found = m_texts.insert(key, laid);
    }
    return *found;
}

int LevelMeterView::labelAt(QPointF position) const
{
    for (const Layout::Channel &channel : currentLayout().channels) {
        if (channel.label.contains(position))
            return channel.index;
    }
    return -1;
}

QSize LevelMeterView::sizeHint() const
{
    const int count = int(shownBars().size());
    if (count <= 2) {
        // The horizontal positions of one or two bars do not depend on the size, so an empty size
        // is enough to find the right edge: 62 for one bar, 100 for two.
        const Layout geometry = layout(count, QSizeF(0, 0));
        double right = 0;
        for (const auto &channel : geometry.channels)
            right = std::max(right, channel.column.right());
        for (const auto &scale : geometry.scales)
            right = std::max(right, scale.rect.right());
        return QSize(int(std::ceil(right)), 120);
    }
    // Allows 2 more per bar than the pitch, so the hinted width holds one row: 8 channels give 24
    // + 8 × 12 = 120, where 9 would fit.
    return QSize(int(scaleWidth + count * (pitch(count) + 2)), 120);
}

QSize LevelMeterView::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // One or two bars cannot shrink in width. A grid may go down to the scale and one bar, 24 + 10
    // = 34, and wraps into rows on the way.
    return QSize(shownBars().size() <= 2 ? hint.width() : int(scaleWidth + pitch(3)), 40);
}

// Reads shownBars(), so call it after the levels or the channel count have been stored.
void LevelMeterView::updateSizePolicy()
{
    const bool grid = shownBars().size() >= 3;
    setSizePolicy(grid ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Needed even if the policy stays the same: going from 3 to 5 bars leaves it Expanding but
    // changes the size hint.
    updateGeometry();
}

void LevelMeterView::paintEvent(QPaintEvent *)
{
    if (m_source) {
        std::vector<MeterChannelLevel> fresh = m_source();
        // The old count has to be read before m_levels is replaced, and the policy updated after.
        // The parent layout reacts later, so this frame draws the new bars in the present size.
        if (bars(fresh, m_channelCount, m_floorDB).size() != shownBars().size()) {
            m_levels = std::move(fresh);
            updateSizePolicy();
        } else {
            m_levels = std::move(fresh);
        }
    }
    const std::vector<MeterChannelLevel> shown = shownBars();
    const Layout geometry = layout(int(shown.size()), size());
    QPainter painter(this);
    const QPalette &colours = palette();
    const double scale = devicePixelRatioF();
    for (const Layout::Scale &column : geometry.scales)
        paintScale(painter, column);

    QFont labelFont = ScaleTickAlignment::scaleFont(labelFontSize);
    painter.setFont(labelFont);
    const QColor labelColour = TesselKitColours::secondary(colours);
    for (const Layout::Channel &channel : geometry.channels) {
        const MeterChannelLevel &level = shown[std::size_t(channel.index)];
        MeterBarFill::paint(painter, channel.bar, level, m_floorDB, m_headroomDB, scale, colours);
        painter.setPen(labelColour);
        const QString text = geometry.grid
            ? QString::number(channel.index + 1)
            : (level.maxRecordedDB <= m_floorDB ? QStringLiteral("\u2212\u221E")
                                                : QString::asprintf("%.1f", level.maxRecordedDB));
        const QStaticText &laid = staticText(text, labelFont);
        const QSizeF size = laid.size();
        // drawStaticText takes the top left corner, so half the text size is taken off the label's
        // centre. Text wider than a narrow bar thus spills over evenly on both sides.
        painter.drawStaticText(
            QPointF(channel.label.center().x() - size.width() / 2, channel.label.center().y() - size.height() / 2),
            laid);
    }
}

// Draws one scale column, each tick as a centred row of label and dashes: a dash on both sides
// between wide bars, only on the right in a grid. The painter is saved and restored because
// paintEvent goes on using it.
void LevelMeterView::paintScale(QPainter &painter, const Layout::Scale &scale) const
{
    const QFont font = ScaleTickAlignment::scaleFont(scaleFontSize);
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    const QColor textColour = TesselKitColours::faded(TesselKitColours::secondary(palette()), 0.85);
    const QColor dashColour = TesselKitColours::faded(TesselKitColours::secondary(palette()), 0.35);
    const double height = scale.rect.height();
    for (const double value : visibleTicks(height)) {
        const QString text = tickLabel(value);
        const double textWidth = metrics.horizontalAdvance(text);
        // Each dash counts with its gap, 3 + 3: a text 10 wide makes a row of 16 in a grid,
        // starting 4 in from the left of the 24, and one of 22 otherwise, starting 1 in.
        const double rowWidth = textWidth + (scale.dashOnRight ? 1 : 2) * (dashWidth + dashSpacing);
        double x = scale.rect.left() + (scale.rect.width() - rowWidth) / 2;
        const double y = (1 - MeterBarFill::fraction(value, m_floorDB, m_headroomDB)) * height;
        // The row hangs 5 points above its tick, but never above or below the view, where it is cut.
        const double top = std::clamp(scale.rect.top() + std::round(y) - 5, 0.0,
            std::max(0.0, double(this->height()) - std::ceil(metrics.height())));
        const double baseline = top + metrics.ascent();
        const double dashTop = ScaleTickAlignment::dashTop(baseline, dashHeight, scaleFontSize);
        if (!scale.dashOnRight) {
            painter.fillRect(QRectF(x, dashTop, dashWidth, dashHeight), dashColour);
            x += dashWidth + dashSpacing;
        }
        painter.setPen(textColour);
        // The top left corner again, so the baseline is turned back into the top of the text.
        painter.drawStaticText(QPointF(x, baseline - metrics.ascent()), staticText(text, font));
        PaintedTextLog::note(this, text, QRectF(x, top, textWidth, metrics.height()), font);
        x += textWidth + dashSpacing;
        painter.fillRect(QRectF(x, dashTop, dashWidth, dashHeight), dashColour);
    }
    painter.restore();
}

void LevelMeterView::mousePressEvent(QMouseEvent *event)
{
    // Remembers the label under a left press for the release to compare with; −1 stands for no
    // label or another button.
    m_pressedLabel = event->button() == Qt::LeftButton ? labelAt(event->position()) : -1;
    event->accept();
}

void LevelMeterView::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken and reset in one step, so a press serves for one release at most, even if that release
    // lands elsewhere or comes from another button.
    const int pressed = std::exchange(m_pressedLabel, -1);
    // A click counts only when press and release fall on the same label, so dragging off it
    // cancels.
    if (event->button() == Qt::LeftButton && pressed >= 0 && labelAt(event->position()) == pressed && m_clear)
        m_clear(pressed);
    event->accept();
}

bool LevelMeterView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The text depends on the pointer's position and the current levels, so it is looked up at
        // each request instead of being stored as the widget's tool tip.
        const QString tip = TesselTooltips::isEnabled() ? toolTipAt(help->pos()) : QString();
        if (!tip.isEmpty())
            QToolTip::showText(help->globalPos(), tip, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
