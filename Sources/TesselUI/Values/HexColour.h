#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtGui/QColor>

#include <algorithm>
#include <cmath>
#include <optional>

/// Colours as documents and preferences store them: RRGGBB or RRGGBBAA text. Every reader and
/// writer of such text goes through these two functions.
namespace HexColour {

namespace Detail {
inline int hexDigit(QChar character)
{
    const char16_t c = character.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

inline QString twoDigits(long long channel)
{
    QString digits = QString::number(channel, 16).toUpper();
    if (digits.size() < 2)
        digits.prepend(u'0');
    return digits;
}
} // namespace Detail

/// The number and length of a hex colour text: white space at both ends and one leading "#" are
/// dropped, then exactly 6 or 8 characters read as one unsigned number in base 16. Like an ordinary
/// integer reading, a leading "+" is accepted, and a "-" when only zeros follow; the sign counts
/// toward the length, so "+FFFFF" is 0x0FFFFF of length 6.
struct HexNumber
{
    quint64 value = 0;
    qsizetype length = 0;
};

inline std::optional<HexNumber> readHexNumber(QStringView text)
{
    QStringView rest = text.trimmed();
    if (rest.startsWith(u'#'))
        rest = rest.mid(1);
    const qsizetype length = rest.size();
    if (length != 6 && length != 8)
        return std::nullopt;
    bool negative = false;
    QStringView digits = rest;
    if (digits.front() == u'+' || digits.front() == u'-') {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    quint64 number = 0;
    for (QChar character : digits) {
        const int digit = Detail::hexDigit(character);
        if (digit < 0)
            return std::nullopt;
        number = number * 16 + quint64(digit);
    }
    if (negative && number != 0)
        return std::nullopt;
    return HexNumber{number, length};
}

/// The colour of a hex text read by `readHexNumber`: 6 characters are opaque, of 8 the last pair is
/// the opacity.
inline std::optional<QColor> fromHex(QStringView text)
{
    const std::optional<HexNumber> read = readHexNumber(text);
    if (!read)
        return std::nullopt;
    const quint64 number = read->value;
    const bool withOpacity = read->length == 8;
    const auto channels = static_cast<quint32>(withOpacity ? number >> 8 : number);
    const double opacity = withOpacity ? double(number & 0xFF) / 255.0 : 1.0;
    QColor colour;
    colour.setRgbF(float(double((channels >> 16) & 0xFF) / 255.0), float(double((channels >> 8) & 0xFF) / 255.0),
        float(double(channels & 0xFF) / 255.0), float(opacity));
    return colour;
}

/// RRGGBB in upper-case digits without "#", followed by AA only when the colour is not opaque.
/// (QColor::name(HexArgb) would put the opacity first, which stored texts never do.)
inline QString hexString(const QColor &colour)
{
    // Extended-range channels are clamped: a stored text has exactly two digits per channel.
    const QColor rgb = colour.toRgb();
    const auto channel = [](double component) { return static_cast<long long>(std::round(component * 255.0)); };
    QString text = Detail::twoDigits(channel(rgb.redF())) + Detail::twoDigits(channel(rgb.greenF()))
        + Detail::twoDigits(channel(rgb.blueF()));
    const long long alpha = channel(std::clamp(double(rgb.alphaF()), 0.0, 1.0));
    if (alpha < 255)
        text += Detail::twoDigits(alpha);
    return text;
}

struct Components
{
    double first = 0;
    double second = 0;
    double third = 0;

    friend bool operator==(const Components &, const Components &) = default;
};

/// Red, green and blue in sRGB (extended-range colours may leave 0 … 1); no alpha.
inline Components rgbComponents(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return {double(rgb.redF()), double(rgb.greenF()), double(rgb.blueF())};
}

/// Hue, saturation and brightness, each 0 … 1; a grey's undefined hue reads as 0.
inline Components hsbComponents(const QColor &colour)
{
    float hue = 0, saturation = 0, value = 0;
    colour.toRgb().getHsvF(&hue, &saturation, &value);
    return {hue < 0 ? 0.0 : double(hue), double(saturation), double(value)};
}

/// Each channel moved toward white by the fraction (clamped to 0 … 1); the opacity is kept.
inline QColor brightened(const QColor &colour, double fraction)
{
    const double f = fraction > 0 ? (fraction > 1 ? 1.0 : fraction) : 0.0;
    const QColor rgb = colour.toRgb();
    const auto toward = [f](float c) { return float(double(c) + f * (1.0 - double(c))); };
    QColor result;
    result.setRgbF(toward(rgb.redF()), toward(rgb.greenF()), toward(rgb.blueF()), rgb.alphaF());
    return result;
}

} // namespace HexColour
