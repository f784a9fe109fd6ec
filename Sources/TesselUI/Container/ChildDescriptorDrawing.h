#pragma once

#include "Values/ChildDrawDescriptor.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPolygonF>

#include <optional>

class QPainter;
class QPainterPath;

/// One line of text whose parts carry their own font and colour.
struct ChildText
{
    struct Run
    {
        QString text;
        QFont font;
        QColor colour;
    };
    QList<Run> runs;

    QString plain() const;
    /// The runs side by side: their advances summed, the tallest line height.
    QSizeF size() const;
    /// Draws the runs on one baseline, the line's top-left corner at `origin`.
    void draw(QPainter &painter, QPointF origin) const;
};

/// What a card still has to paint after its descriptor's body: the tilde, the halo and the text.
struct ChildAnnotation
{
    std::optional<ChildText> text;
    std::optional<ChildText> halo;
    QRectF box;
    QRectF pulseRect;
    std::optional<QRectF> tildeBox;
};

/// The card paper ("f0ead6"), its 85 % outline, the modulation red and the veil over muted pulses.
const QColor &childPaper();
const QColor &childOutlineColour();
const QColor &childModulationColour();
const QColor &childMutedPulseVeil();
/// The system font at `size` points in the annotations' heavy weight.
QFont childAnnotationFont(double size);

/// The pulse train's outline: the fill brought down to a luminance of 0.45.
QColor childPulseColour(const ChildDrawDescriptor &descriptor);
/// `pulseLabel`, else for styles 2 and 4 the whole hertz followed by "Hz, f" or "Hz, uf".
std::optional<QString> childPulseText(const ChildDrawDescriptor &descriptor);
std::optional<ChildText> childDescriptorAnnotation(const ChildDrawDescriptor &descriptor, double fontSize,
    bool modulationHz, bool pulse, bool tilde, const std::optional<QColor> &colour);
/// From the fullest text to the tilde alone.
QList<ChildText> childAnnotationVariants(
    const ChildDrawDescriptor &descriptor, double fontSize, const std::optional<QColor> &colour);
std::optional<ChildAnnotation> childAnnotation(const ChildDrawDescriptor &descriptor, const QRectF &rect, bool pulsed);
std::optional<ChildAnnotation> childLeftTildeAnnotation(
    const ChildDrawDescriptor &descriptor, const QRectF &rect, bool pulsed);
std::optional<ChildAnnotation> childBigTilde(const ChildDrawDescriptor &descriptor, const QRectF &rect);
/// One sine period of 25 points inside `box`, rising first.
QPolygonF childTildePath(const QRectF &box);
/// The closed outline of the pulse train in `area` (none unless the style draws pulses).
std::optional<QPainterPath> childPulsePath(const ChildDrawDescriptor &descriptor, const QRectF &area);

/// Paints the descriptor's shape or pulse train and its label into a card (already clipped to it), and
/// answers the annotation still to be painted.
std::optional<ChildAnnotation> drawChildDescriptor(
    QPainter &painter, const ChildDrawDescriptor &descriptor, const QRectF &rect);
/// Paints the tilde, the halo and the text; a dimmed annotation at half the opacity.
void drawChildAnnotation(QPainter &painter, const ChildAnnotation &annotation, bool dimmed);
