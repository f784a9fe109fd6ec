/*
 * Works out the horizontal value lines of a layer and paints them with their labels, and in a
 * second widget blackens what lies outside a value range. New inputs pass through setInputs, which
 * compares them with the stored ones, picks a step and schedules a repaint; paintEvent then turns
 * that stored step into lines and maps each to a height through the geometry. The step and line
 * functions keep no state of their own: the last step is handed in by the view. Painting order
 * matters, since the end labels claim their space first, the line labels next and the parameter
 * name last.
 */
#include "ContainerKinds/ContainerGridView.h"

#include "Layout/PaintedTextLog.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// Scrolling or zooming in time touches none of these four fields, so it causes no repaint of the
// grid.
bool sameAxis(const ContainerGeometry &a, const ContainerGeometry &b)
{
    return a.size == b.size && a.valueWindow == b.valueWindow && a.flipsValueAxis == b.flipsValueAxis
        && a.valueCycle == b.valueCycle;
}

QFont labelFont()
{
    QFont font;
    font.setPointSizeF(8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

bool usableForcedStep(const std::optional<double> &step)
{
    // A zero, negative or NaN step counts as absent, so the ladder chooses instead.
    return step && *step > 0;
}

double pixelsPerUnit(const ContainerGeometry &g)
{
    // A height of 200 over a window from 0 to 50 gives 4 pixels per unit.
    return g.size.height() / ContainerGeometry::guarded(g.valueWindow.upper - g.valueWindow.lower);
}
} // namespace

bool operator==(const ContainerGridInputs &a, const ContainerGridInputs &b)
{
    return sameAxis(a.geometry, b.geometry) && a.minSpacing == b.minSpacing && a.validRange == b.validRange
        && a.parameterName == b.parameterName && a.parameterNameColour == b.parameterNameColour
        && a.axisEndLabels == b.axisEndLabels && a.forcedStep == b.forcedStep && a.ladder == b.ladder
        && a.subdividesForcedStep == b.subdividesForcedStep;
}

double containerGridStep(const ContainerGridInputs &inputs, std::optional<double> lastStep)
{
    const double ppu = pixelsPerUnit(inputs.geometry);
    if (usableForcedStep(inputs.forcedStep)) {
        const double forced = *inputs.forcedStep;
        // With a forced step of 12, a spacing of 24 and 4 pixels per unit, half a step is 6 units
        // or 24 pixels, so 6 is returned. At 3 pixels per unit the half is only 18 pixels and 12
        // stays. The forced step itself is never checked against the spacing.
        if (inputs.subdividesForcedStep && inputs.minSpacing <= forced / 2 * ppu)
            return forced / 2;
        return forced;
    }
    return stableValueInterval(ppu, inputs.minSpacing, lastStep, inputs.ladder);
}

std::vector<ContainerGridLine> containerGridLines(const ContainerGridInputs &inputs, double step)
{
    std::vector<ContainerGridLine> out;
    // Written as a negation so that NaN is turned away together with zero and negative steps.
    if (!(step > 0) || !std::isfinite(step))
        return out;
    const ContainerGeometry &g = inputs.geometry;
    const bool forced = usableForcedStep(inputs.forcedStep);
    double anchor = 0;
    // The first multiple at or above the window's lower end: from 7 with a step of 5, ceil(1.4) ·
    // 5 = 10.
    double v0 = std::ceil(g.valueWindow.lower / step) * step;
    if (g.valueCycle) {
        anchor = g.valueCycle->base;
        // A forced step on a cyclic axis counts from the cycle's base instead of zero: base 2,
        // step 12 and a lower end of 5 start at 2 + 1 · 12 = 14. A ladder step keeps its multiples
        // of zero.
        if (forced)
            v0 = anchor + std::ceil((g.valueWindow.lower - anchor) / step) * step;
    }
    if (!std::isfinite(v0))
        return out;
    // True when the step is finer than the forced one, as after the halving in containerGridStep;
    // then some lines go without a label.
    const bool subdivided = forced && *inputs.forcedStep > step;
    for (int i = 0; i < containerGridMaxLines; ++i) {
        // Multiplied from the start rather than added up, so rounding errors do not build up from
        // line to line.
        const double v = v0 + double(i) * step;
        if (!(v <= g.valueWindow.upper))
            break;
        // Skips instead of stopping, because lines above a value below the range may still be
        // inside it.
        if (inputs.validRange && (v < inputs.validRange->lower || v > inputs.validRange->upper))
            continue;
        bool labelled = true;
        if (subdivided) {
            // Only whole multiples of the forced step are labelled: with 12 halved to 6 and an
            // anchor of 0, 18 gives 1.5 and stays bare while 24 gives 2. The tolerance absorbs
            // floating-point error in the quotient.
            const double q = (v - anchor) / *inputs.forcedStep;
            labelled = std::fabs(q - std::round(q)) < 1e-6;
        }
        out.push_back({v, labelled});
    }
    return out;
}

ContainerGridView::ContainerGridView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("containerGrid"));
}

void ContainerGridView::chooseStep()
{
    // The previous result goes back in, so the choice depends on the sequence of inputs; it is
    // made once per change and not on each paint.
    m_step = containerGridStep(m_inputs, m_lastStep);
    if (m_lastStep != m_step)
        m_lastStep = m_step;
}

void ContainerGridView::setInputs(const ContainerGridInputs &inputs)
{
    // Compared before the new inputs are stored. The flag lets the first call through even if its
    // inputs equal the defaults.
    const bool same = m_hasInputs && m_inputs == inputs;
    // Stored even when equal, so new label and emphasis functions are in place for the next paint,
    // though they do not trigger one.
    m_inputs = inputs;
    m_hasInputs = true;
    if (same)
        return;
    chooseStep();
    update();
}

void ContainerGridView::paintEvent(QPaintEvent *)
{
    ++m_repaints;
    if (!m_hasInputs)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ContainerGridInputs &in = m_inputs;
    const double W = width();
    const double H = height();
    const QFont font = labelFont();
    const QFontMetricsF metrics(font, this);
    painter.setFont(font);
    const QColor primary = palette().color(QPalette::WindowText);
    QColor secondary = primary;
    secondary.setAlphaF(0.55);

    const auto measured = [&](const QString &text) { return metrics.boundingRect(text).size(); };
    std::optional<QRectF> highRect;
    std::optional<QRectF> lowRect;
    // Placed before the lines are walked, so that line labels running into an end label can be
    // left out.
    if (in.axisEndLabels) {
        highRect = QRectF(QPointF(3, 1), measured(in.axisEndLabels->high));
        const QSizeF low = measured(in.axisEndLabels->low);
        lowRect = QRectF(QPointF(3, H - low.height()), low);
    }

    const auto emphasized = [&](double v) { return in.emphasize ? in.emphasize(v) : std::fabs(v) < 0.001; };
    QList<QRectF> drawnLabels;
    for (const ContainerGridLine &line : containerGridLines(in, m_step)) {
        const double y = in.geometry.y(line.value);
        QColor colour = primary;
        colour.setAlphaF(emphasized(line.value) ? 0.5 : 0.28);
        painter.setPen(QPen(colour, emphasized(line.value) ? 1.0 : 0.5));
        painter.drawLine(QPointF(0, y), QPointF(W, y));
        if (!line.labelled)
            continue;
        const QString text = in.label ? in.label(line.value) : formattedGridValue(line.value);
        const QSizeF size = measured(text);
        // A label hangs 1 pixel below its line, or stands above it where it would pass the bottom:
        // in a height of 100, a label 12 high at y = 90 would end at 103, so its top becomes 77.
        const double top = y + 1 + size.height() <= H ? y + 1 : y - 1 - size.height();
        const QRectF rect(QPointF(3, top), size);
        // Only the label is dropped; the line has already been drawn.
        if ((highRect && rect.intersects(*highRect)) || (lowRect && rect.intersects(*lowRect)))
            continue;
        // Lines closer than a label's height: the label drawn first stays, the one over it is left out.
        if (std::any_of(drawnLabels.cbegin(), drawnLabels.cend(), [&](const QRectF &kept) { return rect.intersects(kept); }))
            continue;
        painter.setPen(secondary);
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
        PaintedTextLog::note(this, text, rect, font);
        drawnLabels << rect;
    }
    painter.setPen(secondary);
    if (in.axisEndLabels) {
        // Both rectangles were set under the same condition, so they hold values here.
        painter.drawText(*highRect, Qt::AlignLeft | Qt::AlignTop, in.axisEndLabels->high);
        painter.drawText(*lowRect, Qt::AlignLeft | Qt::AlignTop, in.axisEndLabels->low);
        PaintedTextLog::note(this, in.axisEndLabels->high, *highRect, font);
        PaintedTextLog::note(this, in.axisEndLabels->low, *lowRect, font);
    }
    if (in.parameterName) {
        const QSizeF size = measured(*in.parameterName);
        double x = 0;
        // The name starts right of the low end label and of any line label reaching into its row:
        // a low label 20 wide gives 24, and 3 more make 27.
        if (lowRect)
            x = std::max(x, lowRect->width() + 4);
        for (const QRectF &rect : std::as_const(drawnLabels))
            if (rect.bottom() > H - size.height())
                x = std::max(x, rect.right() + 1);
        x += 3;
        painter.setPen(in.parameterNameColour.value_or(secondary));
        painter.drawText(QRectF(QPointF(x, H - size.height()), size), Qt::AlignLeft | Qt::AlignTop, *in.parameterName);
    }
}

ContainerOutOfBoundsView::ContainerOutOfBoundsView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("containerOutOfBounds"));
}

void ContainerOutOfBoundsView::setInputs(const ContainerGeometry &geometry, ContainerGridInputs::Range validRange)
{
    const bool same = m_hasInputs && m_geometry.size == geometry.size && m_geometry.valueWindow == geometry.valueWindow
        && m_geometry.flipsValueAxis == geometry.flipsValueAxis && m_range == validRange;
    m_geometry = geometry;
    m_range = validRange;
    m_hasInputs = true;
    if (!same)
        update();
}

void ContainerOutOfBoundsView::paintEvent(QPaintEvent *)
{
    if (!m_hasInputs)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A flipped axis swaps which limit is higher on screen, so the two are sorted before filling.
    const double y1 = m_geometry.y(m_range.upper);
    const double y2 = m_geometry.y(m_range.lower);
    const double top = std::min(y1, y2);
    const double bottom = std::max(y1, y2);
    const double W = width();
    const double H = height();
    // A limit at or beyond the widget's edge leaves nothing to blacken on that side.
    if (top > 0)
        painter.fillRect(QRectF(0, 0, W, top), Qt::black);
    if (H > bottom)
        painter.fillRect(QRectF(0, bottom, W, H - bottom), Qt::black);
}
