#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <optional>

class QPainter;
class QRectF;

/// The pool list's backgrounds with the grain texture already blended in: one image for plain rows
/// (and the empty space below them) and one for selected rows, made once per size, colour and
/// opacity. Rows copy their strip of it, so a repaint blends nothing and the texture lies under the
/// text, not over it.
class PoolBackdrop
{
public:
    /// Draws the background of `rect` (viewport coordinates): the texture's image while it is on,
    /// else the plain colour.
    void paint(QPainter &painter, const QRectF &rect, const QSize &viewport, bool selected, const QColor &base,
        const QColor &selection);
    /// How many times the images were made.
    int builds() const { return m_builds; }

private:
    const QImage *image(bool selected, const QSize &viewport, qreal scale, const QColor &base, const QColor &selection);

    struct Key
    {
        QSize size;
        qreal scale = 1;
        QRgb base = 0;
        QRgb selection = 0;
        double opacity = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };
    std::optional<Key> m_key;
    QImage m_plain;
    QImage m_selected;
    int m_builds = 0;
};
