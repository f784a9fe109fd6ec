/*
 * Measures how far the middle of a minus sign lies above the text baseline, so that scale labels
 * can be lined up with their dashes; when the glyph cannot be measured, half the capital height
 * stands in.
 */
#include "Meters/ScaleTickAlignment.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QRawFont>

#include <mutex>

QFont ScaleTickAlignment::scaleFont(double fontSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, int(std::lround(fontSize))));
    font.setWeight(weight);
    return font;
}

// Uses the box of the sample's first glyph, not the line height: a box from −4 to −3 px has its
// middle 3.5 px above the baseline.
double ScaleTickAlignment::glyphCenterAboveBaseline(double fontSize, const QString &sample)
{
    const QFont font = scaleFont(fontSize);
    const double fallback = QFontMetricsF(font).capHeight() / 2;
    if (sample.isEmpty())
        return fallback;
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return fallback;
    const QList<quint32> glyphs = raw.glyphIndexesForString(sample);
    // A character the font lacks maps to glyph 0 rather than failing.
    if (glyphs.isEmpty() || glyphs.first() == 0)
        return fallback;
    const QRectF box = raw.boundingRect(glyphs.first());
    if (!(box.height() > 0))
        return fallback;
    // Qt's y axis points down from the baseline.
    return -(box.top() + box.bottom()) / 2;
}

double ScaleTickAlignment::tickCenterAboveBaseline()
{
    // Measured once, with the application font at the time of the first call.
    static std::once_flag once;
    static double value = 0;
    std::call_once(once, [] { value = glyphCenterAboveBaseline(8, QStringLiteral("\u2212")); });
    return value;
}

double ScaleTickAlignment::dashCenterAboveBaseline(double fontSize)
{
    if (fontSize == 8)
        return tickCenterAboveBaseline();
    return glyphCenterAboveBaseline(fontSize, QStringLiteral("\u2212"));
}
