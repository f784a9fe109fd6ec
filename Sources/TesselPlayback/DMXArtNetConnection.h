#pragma once

#include "TesselPlayback/DMXWireFrames.h"

#include <QtCore/QString>

/// The current frame of one Art-Net host, port and universe, sent whole on every change over a
/// connected UDP socket (broadcast addresses allowed). Used from the DMX player's queue only.
class DMXArtNetConnection
{
public:
    DMXArtNetConnection(const QString &host, quint16 port, int universe);
    ~DMXArtNetConnection();
    DMXArtNetConnection(const DMXArtNetConnection &) = delete;
    DMXArtNetConnection &operator=(const DMXArtNetConnection &) = delete;

    /// Resolves and connects; a failure leaves the connection without socket, its updates dropped.
    void start();
    void cancel();
    void setChannel(int channel, std::uint8_t value);

private:
    QString m_host;
    quint16 m_port;
    int m_socket = -1;
    DMXFrame m_channels{};
    std::uint8_t m_sequence = 1;
    int m_universe;
};
