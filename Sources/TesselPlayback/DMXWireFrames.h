#pragma once

#include <QtCore/QByteArray>

#include <array>
#include <cstdint>

/// One DMX frame: channel n (1…512) is byte n − 1.
using DMXFrame = std::array<std::uint8_t, 512>;

/// Art-Net ArtDmx: an 18-byte header and the frame (530 bytes for a whole frame).
namespace ArtNetDMX {
QByteArray encodeArtDMX(int universe, std::uint8_t sequence, const DMXFrame &channels);
}

/// Enttec DMX USB Pro "Send DMX Packet" (label 6): 518 bytes for a whole frame.
namespace EnttecDMXUSBPro {
QByteArray encodeSendDMXPacket(const DMXFrame &channels);
}
