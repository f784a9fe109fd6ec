/*
 * Lays a DMX frame out as the bytes of an Art-Net or an Enttec packet: a fixed header first, then
 * the channels unchanged.
 */
#include "TesselPlayback/DMXWireFrames.h"

QByteArray ArtNetDMX::encodeArtDMX(int universe, std::uint8_t sequence, const DMXFrame &channels)
{
    QByteArray packet("Art-Net", 8); // the NUL included
    const int length = int(channels.size());
    // The universe goes low byte first and keeps 15 bits; the length goes high byte first, so 512
    // becomes 0x02, 0x00.
    const char header[] = {0x00, 0x50, 0x00, 0x0E, char(sequence), 0, char(universe & 0xFF),
        char((universe >> 8) & 0x7F), char((length >> 8) & 0xFF), char(length & 0xFF)};
    packet.append(header, sizeof header);
    packet.append(reinterpret_cast<const char *>(channels.data()), length);
    return packet;
}

QByteArray EnttecDMXUSBPro::encodeSendDMXPacket(const DMXFrame &channels)
{
    // Counts the zero start code that ends the header: 513, sent as 0x01, 0x02.
    const int length = int(channels.size()) + 1;
    QByteArray packet;
    packet.reserve(length + 5);
    const char header[] = {0x7E, 6, char(length & 0xFF), char((length >> 8) & 0xFF), 0x00};
    packet.append(header, sizeof header);
    packet.append(reinterpret_cast<const char *>(channels.data()), qsizetype(channels.size()));
    packet.append(char(0xE7));
    return packet;
}
