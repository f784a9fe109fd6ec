/*
 * Paints the inside of a card from its descriptor and lays out the annotation that goes on top.
 * drawChildDescriptor paints the pulse train or shape and the label, and returns the annotation
 * unpainted, so that the caller can hand it to drawChildAnnotation later. For a modulated
 * descriptor the layout first tries a drawn tilde at the left with text beside it, then text from
 * the top left, and at last one large tilde. The layout also decides how much height the pulses
 * keep. A text and its halo come from the same builder with different colours, so their sizes
 * agree.
 */
#include "Container/ChildDescriptorDrawing.h"

#include "Values/ContainerColours.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// The system font at a size in points (the canvas's pixels), whole pixels as the raster draws them.
QFont systemFont(double size, QFont::Weight weight)
{
    QFont font;
    // QFont refuses a pixel size of zero or less, hence the floor of 1. A size of 12.5 becomes 13.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    return font;
}

QColor opaque(double red, double green, double blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

// Styles 1 and 3 draw a train, while 2 and 4 are written as text by childPulseText. Requiring a
// positive count also keeps the divisors in childPulsePath above zero.
bool drawsPulses(const ChildDrawDescriptor &d)
{
    return (d.pulseStyle == 1 || d.pulseStyle == 3) && d.pulseCount > 0;
}

/// A text annotation with its halo.
ChildAnnotation placed(const ChildText &text, const ChildText &halo, const QRectF &box, const QRectF &pulseRect,
    const std::optional<QRectF> &tildeBox)
{
    return ChildAnnotation{text, halo, box, pulseRect, tildeBox};
}

// A fifth of the height within limits: a box 10 high gives 2, one 40 high gives 4 instead of 8.
// The path and the pen both take their width from here, because the path is inset by half of it.
double tildeThickness(const QRectF &box)
{
    return std::clamp(box.height() / 5, 1.6, 4.0);
}

} // namespace

QString ChildText::plain() const
{
    QString text;
    for (const Run &run : runs)
        text += run.text;
    return text;
}

QSizeF ChildText::size() const
{
    double width = 0;
    double height = 0;
    for (const Run &run : runs) {
        const QFontMetricsF metrics(run.font);
        width += metrics.horizontalAdvance(run.text);
        height = std::max(height, metrics.height());
    }
    return QSizeF(width, height);
}

void ChildText::draw(QPainter &painter, QPointF origin) const
{
    // drawText takes a baseline position, so the greatest ascent must be known before the first
    // run is placed. The tallest run then touches the origin's height and smaller ones start
    // lower.
    double ascent = 0;
    for (const Run &run : runs)
        ascent = std::max(ascent, QFontMetricsF(run.font).ascent());
    double x = origin.x();
    for (const Run &run : runs) {
        painter.setFont(run.font);
        painter.setPen(run.colour);
        painter.drawText(QPointF(x, origin.y() + ascent), run.text);
        x += QFontMetricsF(run.font).horizontalAdvance(run.text);
    }
}

const QColor &childPaper()
{
    return ContainerColours::cardFill();
}

const QColor &childOutlineColour()
{
    static const QColor colour = [] {
        QColor c = childPaper();
        c.setAlphaF(0.85f);
        return c;
    }();
    return colour;
}

const QColor &childModulationColour()
{
    static const QColor colour = opaque(0.75, 0, 0);
    return colour;
}

const QColor &childMutedPulseVeil()
{
    static const QColor colour = QColor::fromRgbF(0.45f, 0.45f, 0.45f, 0.85f);
    return colour;
}

QFont childAnnotationFont(double size)
{
    return systemFont(size, QFont::ExtraBold);
}

QColor childPulseColour(const ChildDrawDescriptor &d)
{
    // Scaling the three channels by one factor darkens the fill without shifting its hue. White
    // has luminance 1 and becomes a grey of 0.45; a fill at or below 0.45 passes unchanged.
    const double luminance = 0.2126 * d.fillRed + 0.7152 * d.fillGreen + 0.0722 * d.fillBlue;
    if (luminance > 0.45) {
        const double scale = 0.45 / luminance;
        return opaque(d.fillRed * scale, d.fillGreen * scale, d.fillBlue * scale);
    }
    return opaque(d.fillRed, d.fillGreen, d.fillBlue);
}

std::optional<QString> childPulseText(const ChildDrawDescriptor &d)
{
    // An explicit label wins in whatever style, including those that draw pulses.
    if (d.pulseLabel)
        return d.pulseLabel;
    if (d.pulseStyle != 2 && d.pulseStyle != 4)
        return std::nullopt;
    // Frequencies that are no number or beyond a 64-bit integer read as 0 rather than as garbage.
    const double hz = d.pulseFrequencyHz;
    // Casting a double outside the range of qint64, about 9.22e18 either way, is undefined, so
    // this test has to precede the cast. In style 2 a frequency of 439.9 gives "439Hz, f".
    const bool representable = std::isfinite(hz) && hz > -9.2e18 && hz < 9.2e18;
    const qint64 whole = representable ? static_cast<qint64>(std::trunc(hz)) : 0;
    return QString::number(whole) + (d.pulseStyle == 2 ? QStringLiteral("Hz, f") : QStringLiteral("Hz, uf"));
}

// Joins up to two parts, modulation and pulse, into one line, or answers nothing when both are
// missing. A given colour overrides that of each run, which is how halos are made. The colour
// never decides whether there is a text, so callers dereference the halo's result once the
// matching text exists.
std::optional<ChildText> childDescriptorAnnotation(const ChildDrawDescriptor &d, double fontSize, bool modulationHz,
    bool pulse, bool tilde, const std::optional<QColor> &colour)
{
    QList<QList<ChildText::Run>> parts;
    if (d.modulation) {
        std::optional<ChildText::Run> modulationText;
        if (modulationHz && d.modulationLabel)
            modulationText = ChildText::Run{
                *d.modulationLabel, childAnnotationFont(fontSize), colour.value_or(childModulationColour())};
        // The tilde and the modulation label form one part with a single space, while parts are
        // set two spaces apart. A label "6Hz" with 500 hertz in style 4 reads "~ 6Hz  500Hz, uf".
        if (tilde) {
            QList<ChildText::Run> part{ChildText::Run{
                QStringLiteral("~"), systemFont(fontSize + 1, QFont::Bold), colour.value_or(opaque(0.8, 0, 0))}};
            if (modulationText) {
                part.append(ChildText::Run{QStringLiteral(" "), modulationText->font, modulationText->colour});
                part.append(*modulationText);
            }
            parts.append(part);
        } else if (modulationText) {
            parts.append({*modulationText});
        }
    }
    if (pulse)
        if (const std::optional<QString> text = childPulseText(d))
            parts.append({ChildText::Run{*text, childAnnotationFont(fontSize), colour.value_or(QColor(Qt::black))}});
    if (parts.isEmpty())
        return std::nullopt;
    ChildText joined;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            joined.runs.append(ChildText::Run{QStringLiteral("  "), parts[i].first().font, parts[i].first().colour});
        joined.runs.append(parts[i]);
    }
    return joined;
}

QList<ChildText> childAnnotationVariants(
    const ChildDrawDescriptor &d, double fontSize, const std::optional<QColor> &colour)
{
    QList<ChildText> variants;
    // Drops the modulation label first, then the pulse text. Combinations without text are
    // skipped, so the list can be shorter than three or empty. Skipping does not depend on the
    // colour, so lists made for two colours match index by index, as childAnnotation needs.
    for (const auto &[modulationHz, pulse] : {std::pair{true, true}, std::pair{false, true}, std::pair{false, false}})
        if (std::optional<ChildText> text = childDescriptorAnnotation(d, fontSize, modulationHz, pulse, true, colour))
            variants.append(std::move(*text));
    return variants;
}

std::optional<ChildAnnotation> childBigTilde(const ChildDrawDescriptor &d, const QRectF &r)
{
    if (!d.modulation || r.width() < 3 || r.height() < 3)
        return std::nullopt;
    // The tilde aims at 1.7 times its height in width. In a rectangle of 34 by 21 the height is 20
    // and the width 33, one pixel short of the full 34. The pulses keep the whole rectangle and
    // the tilde lies over them.
    const double h = std::min(std::max(std::min(r.width() / 1.7, r.height() - 1), 2.0), 40.0);
    const double l = std::min(1.7 * h, r.width() - 1);
    const QRectF tilde(r.center().x() - l / 2, r.center().y() - h / 2, l, h);
    return ChildAnnotation{std::nullopt, std::nullopt, tilde, r, tilde};
}

// Searches tilde sizes from large to small, and for each one the text with and without its pulse
// part. The first combination that fits wins; if no text fits, the largest tilde that fitted alone
// is the answer. Modulation is not tested here: childAnnotation makes the call only for modulated
// descriptors.
std::optional<ChildAnnotation> childLeftTildeAnnotation(const ChildDrawDescriptor &d, const QRectF &r, bool pulsed)
{
    if (r.width() < 3 || r.height() < 3)
        return std::nullopt;
    const double baseHeight = std::clamp(r.height() - 1.5, 3.0, 40.0);
    const double baseWidth = std::max(std::min(0.8 * r.width(), 1.7 * baseHeight), 4.0);
    const double pulsedSize = std::clamp(0.55 * r.height() - 2, 9.0, 13.0);

    // Cap height grows in proportion to font size, so one measurement at 100 gives the size whose
    // capitals fill the height less 1 pixel. With a ratio of 0.7 and a height of 8 that is 10, and
    // the sizes tried are 10, 8.5 and 7. A fitting size under 7 is tried alone.
    const double ratio = QFontMetricsF(childAnnotationFont(100)).capHeight() / 100;
    const double fitting = std::min((r.height() - 0.75 - 0.25) / ratio, 13.0);
    QList<double> sizes;
    if (std::isfinite(fitting))
        sizes = fitting >= 7 ? QList<double>{fitting, (fitting + 7) / 2, 7} : QList<double>{fitting};

    std::optional<ChildAnnotation> fallback;
    for (const double scale : {1.0, 0.75, 0.5}) {
        const QRectF tilde(
            r.left() + 1, r.center().y() - scale * baseHeight / 2, scale * baseWidth, scale * baseHeight);
        // The tilde keeps a pixel free at both sides. In a tall card 5 wide the full tilde of
        // width 4 is refused and the one of width 3 is taken.
        if (tilde.right() > r.right() - 1 || scale * baseHeight > r.height())
            continue;
        if (!fallback)
            fallback = ChildAnnotation{std::nullopt, std::nullopt, tilde, r, tilde};
        // Giving up the pulse text comes before shrinking the tilde.
        for (const bool withPulse : {true, false}) {
            if (pulsed) {
                if (const std::optional<ChildText> text
                    = childDescriptorAnnotation(d, pulsedSize, true, withPulse, false, std::nullopt)) {
                    const QSizeF size = text->size();
                    const QRectF box(tilde.right() + 2, r.top(), size.width(), size.height());
                    // In a strip along the top, the text must leave the pulses at least 4 pixels;
                    // they get the rectangle below it.
                    if (box.right() <= r.right() - 1 && r.bottom() - box.bottom() >= 4)
                        return placed(*text,
                            *childDescriptorAnnotation(d, pulsedSize, true, withPulse, false, childOutlineColour()),
                            box, QRectF(r.left(), box.bottom(), r.width(), r.bottom() - box.bottom()), tilde);
                }
            }
            // Otherwise the text lies over the body, which keeps the whole rectangle, from the
            // largest size down.
            for (const double z : sizes) {
                const std::optional<ChildText> text
                    = childDescriptorAnnotation(d, z, true, withPulse, false, std::nullopt);
                if (!text)
                    continue;
                const QSizeF size = text->size();
                const QFontMetricsF metrics(childAnnotationFont(z));
                if (metrics.capHeight() > r.height() - 0.75)
                    continue;
                // Puts the baseline 0.75 above the bottom edge, since draw() adds the ascent back
                // to the box's top. Only the capitals have to fit the height, so the box itself
                // may reach beyond the rectangle.
                const QRectF box(tilde.right() + 2, r.bottom() - 0.75 - metrics.ascent(), size.width(), size.height());
                if (box.right() <= r.right() - 1)
                    return placed(*text, *childDescriptorAnnotation(d, z, true, withPulse, false, childOutlineColour()),
                        box, r, tilde);
            }
        }
    }
    return fallback;
}

std::optional<ChildAnnotation> childAnnotation(const ChildDrawDescriptor &d, const QRectF &r, bool pulsed)
{
    if (d.modulation)
        if (std::optional<ChildAnnotation> left = childLeftTildeAnnotation(d, r, pulsed))
            return left;
    // A pulsed card gives its text about half the height: 20 high yields size 9, while an unpulsed
    // card of that height yields 13.
    const double size = std::clamp((pulsed ? 0.55 * r.height() : r.height()) - 2, 9.0, 13.0);
    const QList<ChildText> halos = childAnnotationVariants(d, size, childOutlineColour());
    const QList<ChildText> texts = childAnnotationVariants(d, size, std::nullopt);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QSizeF measured = texts[i].size();
        const QRectF box(r.left() + 4, r.top(), measured.width(), measured.height());
        if (box.right() > r.right() - 2)
            continue;
        // Each variant has to fit both ways: the width leaves 2 pixels at the right, and the
        // height leaves 4 for pulses or, without them, holds the whole text. A variant that fails
        // gives way to the next shorter one.
        if (pulsed && r.bottom() - box.bottom() >= 4)
            return placed(
                texts[i], halos[i], box, QRectF(r.left(), box.bottom(), r.width(), r.bottom() - box.bottom()), {});
        if (!pulsed && box.bottom() <= r.bottom())
            return placed(texts[i], halos[i], box, r, {});
    }
    // Nothing fitted; an unmodulated descriptor gets no annotation from this call.
    return childBigTilde(d, r);
}

QPolygonF childTildePath(const QRectF &box)
{
    // The line is inset by half its thickness so that the pen stays inside the box. A box of 17 by
    // 10 has thickness 2, so x spans 15 starting at 1 and the amplitude is 4. The sine is
    // subtracted because y grows downwards.
    const double t = tildeThickness(box);
    const double x0 = box.left() + t / 2;
    const double w = std::max(box.width() - t, 1.0);
    const double a = std::max((box.height() - t) / 2, 0.5);
    QPolygonF points;
    for (int i = 0; i <= 24; ++i)
        points << QPointF(x0 + w * i / 24, box.center().y() - a * std::sin(2 * M_PI * i / 24));
    return points;
}

std::optional<QPainterPath> childPulsePath(const ChildDrawDescriptor &d, const QRectF &a)
{
    if (!drawsPulses(d))
        return std::nullopt;
    const double n = static_cast<double>(d.pulseCount);
    // The width of one period, whose first half is the pulse and second half the gap. Style 1
    // leaves out the last gap so that the train ends on a pulse: 4 pulses in 70 have a period of
    // 20, the last from 60 to 70. Its baseline still runs on to 80, where the card's clip cuts it.
    // Style 3 keeps the gap.
    const double w = d.pulseStyle == 1 ? a.width() / (n - 0.5) : a.width() / n;
    // The envelope over the whole train: shape 2 grows from left to right, shape 3 shrinks, others
    // stay at full height. A width of zero counts as position 0 to avoid the division.
    const auto height = [&](double position) {
        const double f = a.width() <= 0 ? 0 : position / a.width();
        const double k = d.shape == 2 ? f : (d.shape == 3 ? 1 - f : 1);
        return a.height() * std::clamp(k, 0.0, 1.0);
    };
    QPainterPath path(QPointF(a.left(), a.bottom()));
    for (qint64 i = 0; i < d.pulseCount; ++i) {
        const double x = a.left() + w * static_cast<double>(i);
        // A ramp comes from leaving out a corner: without the left one the top slopes up from the
        // base, without the right one it slopes down. With both ramps set, the pulse collapses
        // onto the baseline.
        if (!d.pulseRampUp)
            path.lineTo(x, a.bottom() - height(w * static_cast<double>(i)));
        if (!d.pulseRampDown)
            path.lineTo(x + w / 2, a.bottom() - height(w * (static_cast<double>(i) + 0.5)));
        path.lineTo(x + w / 2, a.bottom());
        path.lineTo(x + w, a.bottom());
    }
    path.closeSubpath();
    return path;
}

std::optional<ChildAnnotation> drawChildDescriptor(QPainter &painter, const ChildDrawDescriptor &d, const QRectF &r)
{
    std::optional<ChildAnnotation> annotation;
    if (drawsPulses(d)) {
        painter.fillRect(r, childPaper());
        // The annotation is laid out before the train because it decides which rectangle is left
        // for the pulses.
        annotation = childAnnotation(d, r, true);
        // The path can be dereferenced because childPulsePath makes the same drawsPulses test as
        // this branch.
        const QPainterPath path = *childPulsePath(d, annotation ? annotation->pulseRect : r);
        painter.fillPath(path, opaque(d.fillRed, d.fillGreen, d.fillBlue));
        QPen pen(childPulseColour(d), 0.75);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.strokePath(path, pen);
    } else {
        const QPen diagonal(QColor(Qt::gray), 1);
        // Shape 3 falls from the top left and shape 2 rises to the top right; paper fills the side
        // below the diagonal. Shape 1 fills the lower half, and other shapes leave the card's own
        // background.
        if (d.shape == 3 || d.shape == 2) {
            const bool falling = d.shape == 3;
            QPainterPath wedge;
            wedge.moveTo(falling ? r.topLeft() : r.bottomLeft());
            wedge.lineTo(falling ? r.bottomRight() : r.topRight());
            wedge.lineTo(falling ? r.bottomLeft() : r.bottomRight());
            wedge.closeSubpath();
            painter.fillPath(wedge, childPaper());
            painter.setPen(diagonal);
            painter.drawLine(falling ? r.topLeft() : r.bottomLeft(), falling ? r.bottomRight() : r.topRight());
        } else if (d.shape == 1) {
            painter.fillRect(QRectF(r.left(), r.center().y(), r.width(), r.height() / 2), childPaper());
        }
        annotation = childAnnotation(d, r, false);
    }
    if (d.label) {
        const QFont font = systemFont(std::max(r.height() - 2, 6.0), QFont::Normal);
        painter.setFont(font);
        painter.setPen(QColor(Qt::red));
        painter.drawText(QPointF(r.left() + 3, r.top() + QFontMetricsF(font).ascent()), *d.label);
    }
    return annotation;
}

void drawChildAnnotation(QPainter &painter, const ChildAnnotation &a, bool dimmed)
{
    if (dimmed) {
        // Through a layer of its own, so that the strokes and the halo beneath the text do not show
        // through each other: the whole annotation comes out at half its opacity.
        QRectF bounds = a.tildeBox ? a.tildeBox->united(a.box) : a.box;
        // The text is measured again so that the layer covers it even where it outgrows the box.
        // The margin added next takes in the halo and the pen's outer edge.
        if (a.text)
            bounds = bounds.united(QRectF(a.box.topLeft(), a.text->size()));
        bounds = bounds.adjusted(-4, -4, 4, 4);
        // The layer has the device's resolution, so dimmed text is as sharp as undimmed text. The
        // extra pixel makes up for rounding the size.
        const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
        QImage layer((bounds.size() * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull())
            return;
        layer.setDevicePixelRatio(scale);
        layer.fill(Qt::transparent);
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        lp.translate(-bounds.topLeft());
        // Recurses once, undimmed, into the layer; the layer's painter must end before the image
        // is drawn.
        drawChildAnnotation(lp, a, false);
        lp.end();
        painter.save();
        // Multiplying respects an opacity already set by the caller: 0.5 becomes 0.25.
        painter.setOpacity(painter.opacity() * 0.5);
        painter.drawImage(bounds.topLeft(), layer);
        painter.restore();
        return;
    }
    painter.save();
    if (a.tildeBox) {
        const QPolygonF path = childTildePath(*a.tildeBox);
        const double t = tildeThickness(*a.tildeBox);
        // The outline goes first and is 1.2 wider, so 0.6 of it shows on either side of the red
        // line.
        for (const auto &[colour, width] :
            {std::pair{childOutlineColour(), t + 1.2}, std::pair{childModulationColour(), t}}) {
            QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(path);
        }
    }
    if (a.text) {
        const QPointF origin = a.box.topLeft();
        if (a.halo) {
            // Eight copies shifted by 0.6 surround the glyphs with an outline; the text itself
            // must come last to cover their middle.
            static constexpr QPointF offsets[]
                = {{-0.6, 0}, {0.6, 0}, {0, -0.6}, {0, 0.6}, {-0.6, -0.6}, {0.6, -0.6}, {-0.6, 0.6}, {0.6, 0.6}};
            for (const QPointF offset : offsets)
                a.halo->draw(painter, origin + offset);
        }
        a.text->draw(painter, origin);
    }
    painter.restore();
}
