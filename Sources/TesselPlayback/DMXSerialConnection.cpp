/*
 * Opens a serial device in raw mode and rewrites the whole DMX frame to it at every channel
 * change. The descriptor stays −1 until each check in the constructor has passed, and `setChannel`
 * then drops its updates, so a failed open needs no handling by the caller.
 */
#include "TesselPlayback/DMXSerialConnection.h"

#include <QtCore/QLoggingCategory>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

Q_LOGGING_CATEGORY(dmxSerialLog, "de.dravolt.tessel.playback")

void logOpenFailure(const QString &path, int error)
{
    qCInfo(dmxSerialLog).noquote() << QString::asprintf("DMXPlayer: couldn't open serial device at %s (errno %d — %s).",
        path.toUtf8().constData(), error, std::strerror(error));
}

} // namespace

DMXSerialConnection::DMXSerialConnection(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the device
    // from becoming the process's controlling terminal.
    const int descriptor = ::open(path.toUtf8().constData(), O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        logOpenFailure(path, errno);
        return;
    }
    // Anything but a terminal (a user's regular file, say) would be overwritten by every update.
    termios attributes{};
    if (!isatty(descriptor) || tcgetattr(descriptor, &attributes) != 0) {
        ::close(descriptor);
        logOpenFailure(path, ENOTTY);
        return;
    }
    cfmakeraw(&attributes);
    cfsetispeed(&attributes, B57600);
    cfsetospeed(&attributes, B57600);
    attributes.c_cflag |= CLOCAL | CREAD | CSTOPB;
    tcsetattr(descriptor, TCSANOW, &attributes);
    // Writes block again from here on, so a packet isn't cut short merely because the output
    // buffer is full.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    m_fileDescriptor = descriptor;
}

DMXSerialConnection::~DMXSerialConnection()
{
    close();
}

void DMXSerialConnection::close()
{
    if (m_fileDescriptor >= 0)
        ::close(m_fileDescriptor);
    // Makes a second close, such as the destructor's after an explicit one, do nothing.
    m_fileDescriptor = -1;
}

void DMXSerialConnection::setChannel(int channel, std::uint8_t value)
{
    if (channel < 1 || channel > 512 || m_fileDescriptor < 0)
        return;
    m_channels[std::size_t(channel - 1)] = value;
    const QByteArray packet = EnttecDMXUSBPro::encodeSendDMXPacket(m_channels);
    [[maybe_unused]] const ssize_t written = ::write(m_fileDescriptor, packet.constData(), std::size_t(packet.size()));
}
