// Plug-in child drawing: pulse trains, shapes, the pulse texts, tildes and their fits, the dimmed
// annotation, and a card of the canvas drawn from its descriptor (read back with grab()).
#include "Container/ChildDescriptorDrawing.h"
#include "Container/ContainerView.h"

#include "ContainerTestSupport.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

namespace {

ChildDrawDescriptor pulses(std::int64_t style, std::int64_t count, std::int64_t shape = 1)
{
    ChildDrawDescriptor d;
    d.pulseStyle = style;
    d.pulseCount = count;
    d.shape = shape;
    return d;
}

// An element converts to its position and loses its type, so a closed outline shows up as a last
// point equal to the first.
QList<QPointF> points(const QPainterPath &path)
{
    QList<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out << QPointF(path.elementAt(i));
    return out;
}

/// The descriptor drawn into a transparent 100 × 20 card.
QImage drawn(const ChildDrawDescriptor &d, std::optional<ChildAnnotation> *annotation = nullptr)
{
    QImage image(100, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const std::optional<ChildAnnotation> a = drawChildDescriptor(painter, d, QRectF(0, 0, 100, 20));
    if (annotation)
        *annotation = a;
    return image;
}

TEST(ChildDescriptorDrawing, PulseTrains)
{
    const QRectF area(0, 0, 100, 20);
    // One pulse of style 1 fills the whole area (its slot is twice as wide); of style 3 the left half.
    const QPainterPath single = *childPulsePath(pulses(1, 1), area);
    EXPECT_TRUE(single.contains(QPointF(99, 10)));
    const QPainterPath half = *childPulsePath(pulses(3, 1), area);
    EXPECT_TRUE(half.contains(QPointF(40, 10)));
    EXPECT_FALSE(half.contains(QPointF(60, 10)));

    // A rising wedge grows the pulse heights from left to right.
    EXPECT_EQ(points(*childPulsePath(pulses(3, 2, 2), area)),
        (QList<QPointF>{{0, 20}, {25, 15}, {25, 20}, {50, 20}, {50, 10}, {75, 5}, {75, 20}, {100, 20}, {0, 20}}))
        << "a rising edge of height 0 adds no point";
    // A pulse takes its height from the wedge at its own x. Rising, 25 of 100 gives 5 of 20, so y
    // = 15, and 75 gives y = 5; falling, the height is 20 at x = 0 and 10 at x = 50. Two pulses of
    // style 3 have slots of 50 and fill the left half of each.
    EXPECT_EQ(points(*childPulsePath(pulses(3, 1, 3), area)),
        (QList<QPointF>{{0, 20}, {0, 0}, {50, 10}, {50, 20}, {100, 20}, {0, 20}}))
        << "a falling wedge";
    ChildDrawDescriptor ramps = pulses(1, 3);
    ramps.pulseRampUp = ramps.pulseRampDown = true;
    EXPECT_EQ(childPulsePath(ramps, area)->boundingRect().height(), 0) << "both ramps leave only the baseline";

    for (const ChildDrawDescriptor &none : {pulses(1, 0), pulses(3, -2), pulses(2, 5), pulses(0, 5)})
        EXPECT_FALSE(childPulsePath(none, area)) << none.pulseStyle << " " << none.pulseCount;

    std::optional<ChildAnnotation> annotation;
    const QImage train = drawn(pulses(1, 4), &annotation);
    EXPECT_EQ(train.pixelColor(20, 2), childPaper()) << "paper between the pulses";
    EXPECT_EQ(train.pixelColor(60, 10), QColor(Qt::white)) << "a pulse in the descriptor's fill";
    EXPECT_FALSE(annotation);
}

TEST(ChildDescriptorDrawing, ShapesAndTheLabel)
{
    // Starts out filled, so that finding it empty afterwards proves that drawn() wrote the result
    // back.
    std::optional<ChildAnnotation> annotation = ChildAnnotation{};
    const QImage plain = drawn(ChildDrawDescriptor{}, &annotation);
    EXPECT_EQ(plain.pixelColor(50, 4).alpha(), 0) << "the default shape leaves the upper half";
    EXPECT_EQ(plain.pixelColor(50, 15), childPaper()) << "and paints the lower half in paper";
    EXPECT_FALSE(annotation) << "the default descriptor has nothing to annotate";
    EXPECT_EQ(drawn(pulses(1, 0)), plain) << "no pulses: the shape case";

    // The probes sit near the two ends, where the wedge is nearly full or nearly gone, so they
    // tell rising from falling without depending on the exact edge.
    const QImage rising = drawn(pulses(0, 0, 2));
    EXPECT_EQ(rising.pixelColor(95, 17), childPaper());
    EXPECT_EQ(rising.pixelColor(5, 3).alpha(), 0);
    const QImage falling = drawn(pulses(0, 0, 3));
    EXPECT_EQ(falling.pixelColor(5, 17), childPaper());
    EXPECT_EQ(falling.pixelColor(95, 3).alpha(), 0);
    EXPECT_EQ(drawn(pulses(0, 0, 7)).pixelColor(50, 15).alpha(), 0) << "other shapes draw nothing";

    ChildDrawDescriptor labelled = pulses(0, 0, 0);
    labelled.label = QStringLiteral("W");
    const QImage label = drawn(labelled);
    // Fonts and glyph positions differ between machines, so one sufficiently red pixel near the
    // start is enough. Transparent pixels read as black and don't count.
    bool red = false;
    for (int x = 3; x < 20; ++x)
        for (int y = 0; y < 20; ++y)
            red |= label.pixelColor(x, y).red() > 150 && label.pixelColor(x, y).green() < 80;
    EXPECT_TRUE(red) << "the label in red at the card's start";
}

TEST(ChildDescriptorDrawing, PulseTextsAndColours)
{
    struct Case
    {
        std::int64_t style;
        double hz;
        std::optional<QString> label;
        std::optional<QString> text;
    };
    // The frequency loses its fraction towards zero, 40.7 to 40 and -3.9 to -3, and NaN becomes 0.
    // Styles 2 and 4 build a hertz text with their own suffix; styles 1 and 3 have no text without
    // a label, and a label is shown as it stands for styles 0 and 1.
    const Case cases[]
        = {{2, 40.7, {}, "40Hz, f"}, {4, 40.7, {}, "40Hz, uf"}, {2, -3.9, {}, "-3Hz, f"}, {1, 40, "pulse", "pulse"},
            {0, 40, "any style", "any style"}, {1, 40, {}, {}}, {3, 40, {}, {}}, {2, std::nan(""), {}, "0Hz, f"}};
    for (const Case &c : cases) {
        ChildDrawDescriptor d = pulses(c.style, 3);
        d.pulseFrequencyHz = c.hz;
        d.pulseLabel = c.label;
        EXPECT_EQ(childPulseText(d), c.text) << c.style << " " << c.hz;
    }

    EXPECT_NEAR(childPulseColour(ChildDrawDescriptor{}).redF(), 0.45, 1e-3) << "white becomes a 0.45 gray";
    ChildDrawDescriptor dark;
    dark.fillRed = dark.fillGreen = dark.fillBlue = 0.2;
    EXPECT_NEAR(childPulseColour(dark).greenF(), 0.2, 1e-3) << "dark fills keep their colour";
    // rgb() leaves out the alpha, so this compares the colour alone; the next line checks the
    // alpha.
    EXPECT_EQ(childOutlineColour().rgb(), childPaper().rgb());
    EXPECT_NEAR(childOutlineColour().alphaF(), 0.85, 1e-2);
}

TEST(ChildDescriptorDrawing, AnnotationsFitOrFallBack)
{
    ChildDrawDescriptor modulated;
    modulated.modulation = true;
    // Too long for either fallback card below, which forces the choice of the tilde alone.
    modulated.modulationLabel = QStringLiteral("a modulation label far too long");
    EXPECT_FALSE(childAnnotation(modulated, QRectF(0, 0, 2, 2), false)) << "below 3 × 3 there is no tilde";

    // Texts that fit beside no tilde leave the tilde alone, at the largest scale that fits.
    struct Fallback
    {
        QRectF card;
        QRectF tilde;
    };
    // The tilde starts 1 from the left and is centred in height: (14 - 12.5) / 2 = 0.75 and (14 -
    // 9.375) / 2 = 2.3125. In the wide card it has the proportion 34 to 20, scaled by 0.625; in
    // the narrow one it is squeezed to a width of 4.8.
    const Fallback fallbacks[]
        = {{QRectF(0, 0, 30, 14), QRectF(1, 0.75, 21.25, 12.5)}, {QRectF(0, 0, 8, 14), QRectF(1, 2.3125, 4.8, 9.375)}};
    for (const Fallback &f : fallbacks) {
        const std::optional<ChildAnnotation> a = childAnnotation(modulated, f.card, false);
        ASSERT_TRUE(a) << f.card.width();
        EXPECT_FALSE(a->text);
        EXPECT_EQ(a->tildeBox, f.tilde) << f.card.width();
        EXPECT_EQ(a->box, f.tilde);
    }

    // The frequency text comes from style 2 and needs no pulses, so a count of 0 still gives an
    // annotation.
    ChildDrawDescriptor hertz = pulses(2, 0);
    hertz.pulseFrequencyHz = 40;
    EXPECT_FALSE(childAnnotation(hertz, QRectF(0, 0, 20, 14), false)) << "no room and no modulation: nothing";
    const std::optional<ChildAnnotation> fits = childAnnotation(hertz, QRectF(10, 0, 300, 20), false);
    ASSERT_TRUE(fits && fits->text && fits->halo);
    EXPECT_EQ(fits->text->plain(), "40Hz, f");
    // The text starts 4 inside the card, whose left edge is at 10.
    EXPECT_EQ(fits->box.left(), 14);
    EXPECT_EQ(fits->pulseRect, QRectF(10, 0, 300, 20));
    EXPECT_EQ(fits->halo->runs.first().colour, childOutlineColour());

    ChildDrawDescriptor beside = modulated;
    beside.modulationLabel = QStringLiteral("5Hz");
    const std::optional<ChildAnnotation> left = childAnnotation(beside, QRectF(0, 0, 300, 24), false);
    ASSERT_TRUE(left && left->text && left->tildeBox);
    EXPECT_EQ(left->text->plain(), "5Hz");
    EXPECT_EQ(left->box.left(), left->tildeBox->right() + 2) << "the text beside the tilde";
    // Among the variants the tilde is a character of the text; in the finished annotation it is a
    // box of its own and the text is just 5Hz.
    EXPECT_EQ(childAnnotationVariants(beside, 10, std::nullopt).first().plain(), "~ 5Hz");

    const QPolygonF tilde = childTildePath(QRectF(0, 0, 34, 20));
    // 24 steps carry one period, so index 6 is the first crest. An inset of 2 leaves x from 2 to
    // 32 and an amplitude of 10 - 2 = 8 around the middle at y = 10; rising means a smaller y.
    ASSERT_EQ(tilde.size(), 25);
    EXPECT_DOUBLE_EQ(tilde.first().x(), 2) << "inset by half the 4-point stroke";
    EXPECT_DOUBLE_EQ(tilde[6].y(), 10 - 8) << "a sine that rises first";
    EXPECT_DOUBLE_EQ(tilde.last().x(), 32);
}

TEST(ChildDescriptorDrawing, ADimmedAnnotationHasHalfTheOpacity)
{
    ChildDrawDescriptor modulated;
    modulated.modulation = true;
    const std::optional<ChildAnnotation> a = childBigTilde(modulated, QRectF(0, 0, 60, 30));
    ASSERT_TRUE(a && a->tildeBox);
    // Indexed by dimmed: 0 for the normal drawing, 1 for the dimmed one.
    int alphas[2] = {0, 0};
    for (const bool dimmed : {false, true}) {
        QImage image(60, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawChildAnnotation(painter, *a, dimmed);
        painter.end();
        for (int x = 0; x < 60; ++x)
            for (int y = 0; y < 30; ++y)
                alphas[dimmed] = std::max(alphas[dimmed], image.pixelColor(x, y).alpha());
    }
    // The strongest dimmed pixel is half of 255. Two overlapping layers dimmed one by one would
    // reach about 191, and the narrow tolerance leaves no room for that.
    EXPECT_EQ(alphas[0], 255);
    EXPECT_NEAR(alphas[1], 128, 2);
}

TEST(ChildDescriptorDrawing, TheCanvasDrawsCardsFromTheirDescriptors)
{
    ContainerInputs inputs;
    ContainerEvent muted = containerEvent("muted", 4, 2, 50);
    muted.muted = true;
    inputs.events = {containerEvent("wedge", 1, 2, 50), muted};
    inputs.geometry = containerTestGeometry();
    // The same 20 goes into geometry.rect() below; with another height the probes could miss the
    // cards.
    inputs.config.barHeight = 20;
    inputs.config.defaultStrokeColour = QColor(Qt::black);
    ContainerCallbacks callbacks;
    callbacks.childDrawDescriptor = [](const ContainerEvent &event) -> std::optional<ChildDrawDescriptor> {
        ChildDrawDescriptor d = event.id == u"wedge" ? pulses(0, 0, 3) : pulses(1, 2);
        // Both cards get a red fill. Drawn alone, a wedge leaves the part above it transparent, so
        // red found there shows that the canvas filled the card with the descriptor's colour
        // first.
        d.fillRed = 1;
        d.fillGreen = d.fillBlue = 0;
        return d;
    };
    ContainerView view;
    view.resize(1000, 200);
    view.setInputs(inputs, callbacks);
    const QImage image = view.grab().toImage();
    const QRectF wedge = inputs.geometry.rect(inputs.events[0], 20, false);
    EXPECT_EQ(image.pixelColor(QPointF(wedge.right() - 5, wedge.top() + 3).toPoint()), QColor(Qt::red))
        << "the fill above the falling wedge";
    EXPECT_EQ(image.pixelColor(QPointF(wedge.left() + 5, wedge.bottom() - 3).toPoint()), childPaper())
        << "paper below it";
    // A muted pulse train lies under the veil.
    const QRectF train = inputs.geometry.rect(muted, 20, false);
    // Without the veil a pulse would be pure red, 255 against 0 in green. The check asks only that
    // the two channels come within 40 of each other, so it doesn't depend on the veil's exact
    // shade.
    const QColor veiled = image.pixelColor(QPointF(train.left() + 10, train.bottom() - 3).toPoint());
    EXPECT_NEAR(veiled.red(), veiled.green(), 40) << "gray, not red";
}

} // namespace
