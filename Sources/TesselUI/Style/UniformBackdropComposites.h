#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QRect>
#include <QtGui/QRegion>

#include <functional>

class QPainter;

/// Keeps what a small widget's paint left over a backdrop of one opaque colour, keyed by that
/// colour and by everything the paint depends on: the next paint of the same look over the same
/// colour lays those pixels instead (a row of strip controls repeats a few looks on one colour).
/// A paint over anything else, or of a part, or not straight into an image, paints as usual.
/// Main thread only.
class UniformBackdropComposites
{
public:
    /// Paints `rect` (the painter's points) with `paint`, or lays the kept pixels. `look` names
    /// everything `paint` draws with; `dirty` is what is being repainted.
    static void paint(QPainter &painter, const QRect &rect, const QRegion &dirty, const QByteArray &look,
        const std::function<void(QPainter &)> &paint);

    /// The paints laid from kept pixels so far.
    static qint64 laid();
};
