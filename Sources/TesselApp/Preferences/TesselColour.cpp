#include "TesselColour.h"

#include <QtGui/QColor>

std::optional<TesselColour> TesselColour::fromHex(QStringView text)
{
    QStringView digits = text.trimmed();
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    quint32 packed = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        quint32 nibble;
        if (u >= u'0' && u <= u'9')
            nibble = u - u'0';
        else if (u >= u'a' && u <= u'f')
            nibble = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            nibble = u - u'A' + 10;
        else
            return std::nullopt;
        packed = (packed << 4) | nibble;
    }
    if (digits.size() == 6)
        packed = (packed << 8) | 0xFF;
    auto byte = [packed](int shift) { return static_cast<double>((packed >> shift) & 0xFF) / 255.0; };
    return TesselColour{byte(24), byte(16), byte(8), byte(0)};
}

QColor TesselColour::toQColor() const
{
    return QColor::fromRgbF(
        static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), static_cast<float>(opacity));
}
