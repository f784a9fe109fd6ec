/*
 * Reads a hexadecimal text into four doubles by way of one packed 32-bit number, and narrows them
 * to floats for QColor.
 */
#include "TesselApp/Preferences/TesselColour.h"

#include "Values/HexColour.h"

#include <QtGui/QColor>

std::optional<TesselColour> TesselColour::fromHex(QStringView text)
{
    const std::optional<HexColour::HexNumber> read = HexColour::readHexNumber(text);
    if (!read)
        return std::nullopt;
    quint32 packed = static_cast<quint32>(read->value);
    // Six digits get a full opacity byte, so both lengths unpack alike: 40E0D0 becomes 40E0D0FF,
    // and red is 0x40 / 255, about 0.251.
    if (read->length == 6)
        packed = (packed << 8) | 0xFF;
    auto byte = [packed](int shift) { return static_cast<double>((packed >> shift) & 0xFF) / 255.0; };
    return TesselColour{byte(24), byte(16), byte(8), byte(0)};
}

QColor TesselColour::toQColor() const
{
    return QColor::fromRgbF(
        static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), static_cast<float>(opacity));
}
