/*
 * Keeps one 512-channel frame and sends all of it as an Art-Net packet whenever a channel is set.
 * The socket is opened by start and closed by cancel or the destructor; without one, the frame and
 * sequence still advance but nothing is sent.
 */
#include "TesselPlayback/DMXArtNetConnection.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

DMXArtNetConnection::DMXArtNetConnection(const QString &host, quint16 port, int universe)
    : m_host(host)
    , m_port(port)
    , m_universe(universe)
{ }

DMXArtNetConnection::~DMXArtNetConnection()
{
    cancel();
}

void DMXArtNetConnection::start()
{
    if (m_socket >= 0)
        return;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo(m_host.toUtf8().constData(), QByteArray::number(m_port).constData(), &hints, &found) != 0)
        return;
    for (addrinfo *address = found; address && m_socket < 0; address = address->ai_next) {
        const int descriptor = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (descriptor < 0)
            continue;
        const int on = 1;
        // Has to precede connect, which the system can refuse for a broadcast address without this
        // option.
        setsockopt(descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        if (::connect(descriptor, address->ai_addr, address->ai_addrlen) == 0)
            m_socket = descriptor;
        else
            ::close(descriptor);
    }
    freeaddrinfo(found);
}

void DMXArtNetConnection::cancel()
{
    if (m_socket >= 0)
        ::close(m_socket);
    // Marks the socket as gone, so a second cancel doesn't close a descriptor number reused
    // elsewhere.
    m_socket = -1;
}

void DMXArtNetConnection::setChannel(int channel, std::uint8_t value)
{
    if (channel < 1 || channel > 512)
        return;
    // Channels count from 1: channel 1 is index 0 and channel 512 is index 511.
    m_channels[std::size_t(channel - 1)] = value;
    const QByteArray packet = ArtNetDMX::encodeArtDMX(m_universe, m_sequence, m_channels);
    // Runs from 1 to 255 and back to 1, skipping 0, which in Art-Net means that sequencing is off.
    m_sequence = m_sequence == 255 ? 1 : std::uint8_t(m_sequence + 1);
    if (m_socket >= 0)
        ::send(m_socket, packet.constData(), std::size_t(packet.size()), MSG_NOSIGNAL);
}
