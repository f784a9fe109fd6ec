#pragma once

#include "TesselPlayback/DMXWireFrames.h"

#include <QtCore/QString>

/// The current frame of one Enttec DMX USB Pro interface, written whole on every change. Only a
/// terminal is kept open: any other file named as the device is closed again untouched.
class DMXSerialConnection
{
public:
    explicit DMXSerialConnection(const QString &path);
    ~DMXSerialConnection();
    DMXSerialConnection(const DMXSerialConnection &) = delete;
    DMXSerialConnection &operator=(const DMXSerialConnection &) = delete;

    bool isOpen() const { return m_fileDescriptor >= 0; }
    void close();
    void setChannel(int channel, std::uint8_t value);

private:
    int m_fileDescriptor = -1;
    DMXFrame m_channels{};
};
