/*
 * Draws one symbol as a small button that takes no keyboard focus. The setters store what to draw
 * and ask for a repaint; painting picks a colour from the tone and an opacity from the button's
 * state, then fetches the tinted image. That image comes from a cache shared by all buttons and by
 * outside painters that call the static function.
 */
#include "Controls/TesselSymbolButton.h"

#include "Controls/TesselKitColours.h"

#include <QtCore/QHash>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cmath>

TesselSymbolButton::TesselSymbolButton(const QString &symbol, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setFixedSize(16, 16);
    setFocusPolicy(Qt::NoFocus);
}

void TesselSymbolButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void TesselSymbolButton::setTone(Tone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

void TesselSymbolButton::setIconOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void TesselSymbolButton::setVerticalShift(double shift)
{
    m_shift = shift;
    update();
}

QImage TesselSymbolButton::tinted(const QString &symbol, const QColor &colour, QSize size, double devicePixelRatio)
{
    const QSize pixels(
        int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio)));
    // Every strip header paints a few symbols: parse each drawing once, not on every paint.
    static QHash<QString, QImage> made;
    // The ratio is part of the key because equal pixel counts can mean different logical sizes: 16
    // at ratio 2 and 32 at ratio 1 both give 32 pixels, but must be drawn at different sizes.
    const QString key = QStringLiteral("%1/%2/%3x%4/%5")
                            .arg(symbol)
                            .arg(colour.rgba(), 0, 16)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(devicePixelRatio);
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    if (made.size() > 512)
        made.clear();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/TesselUI/symbols/%1.svg").arg(symbol));
    QPainter painter(&image);
    renderer.render(&painter);
    // Replaces the colour of every drawn pixel while keeping its alpha, so soft edges survive the
    // tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    // Painting has to end before the image is copied into the cache and returned.
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    made.insert(key, image);
    return image;
}

void TesselSymbolButton::paintEvent(QPaintEvent *)
{
    QColor colour = TesselKitColours::secondary(palette());
    // This tone is the primary colour at 0.3, fainter than the kit's own tertiary at 0.45.
    if (m_tone == Tone::tertiary)
        colour = TesselKitColours::faded(TesselKitColours::primary(palette()), 0.3);
    // State dims the set opacity rather than replacing it: at 0.5, a disabled button draws at 0.2
    // and a pressed one at 0.3. It goes to the painter and not into the colour, so one cached
    // image serves all these states.
    double opacity = m_opacity;
    if (!isEnabled())
        opacity *= 0.4;
    else if (isDown())
        opacity *= 0.6;
    QPainter painter(this);
    painter.setOpacity(opacity);
    painter.drawImage(QPointF(0, m_shift), tinted(m_symbol, colour, size(), devicePixelRatioF()));
}
