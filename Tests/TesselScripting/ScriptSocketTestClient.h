/*
 * Connects to a Unix socket in its constructor and then exchanges raw bytes with the server
 * through blocking calls. Bytes read past a line feed are kept for the next call, so replies that
 * arrive together are handed out one by one. A failed connect leaves the descriptor at -1, which a
 * test can ask about before it sends.
 */
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

/// A plain blocking client of the scripting socket for tests: writes raw bytes, reads reply lines
/// with a time limit.
class ScriptSocketTestClient
{
public:
    explicit ScriptSocketTestClient(const QString &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        // The address is zeroed and its last byte left out of the copy, so the path stays
        // zero-terminated.
        std::memcpy(
            address.sun_path, bytes.constData(), std::min<std::size_t>(bytes.size(), sizeof address.sun_path - 1));
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ScriptSocketTestClient() { close(); }
    ScriptSocketTestClient(const ScriptSocketTestClient &) = delete;
    ScriptSocketTestClient &operator=(const ScriptSocketTestClient &) = delete;

    bool isConnected() const { return m_fd >= 0; }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool send(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            // `send` may take part of the bytes, hence the loop; `MSG_NOSIGNAL` turns a closed
            // peer into an error return instead of a SIGPIPE that would end the test process.
            const ssize_t sent = ::send(m_fd, bytes.constData() + done, std::size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += sent;
        }
        return true;
    }

    /// The next reply line without its line feed; none when nothing came in time or the server closed.
    std::optional<QByteArray> readLine(int timeoutMilliseconds = 5000)
    {
        for (;;) {
            const qsizetype feed = m_pending.indexOf('\n');
            if (feed >= 0) {
                QByteArray line = m_pending.left(feed);
                m_pending.remove(0, feed + 1);
                return line;
            }
            // The limit holds for each wait, not for the whole line: a chunk without a line feed
            // starts it anew.
            pollfd watched{m_fd, POLLIN, 0};
            if (::poll(&watched, 1, timeoutMilliseconds) <= 0)
                return std::nullopt;
            char buffer[65536];
            const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
            if (count <= 0)
                return std::nullopt;
            m_pending.append(buffer, count);
        }
    }

    /// Whether the server closed the connection within the time.
    bool closedByServer(int timeoutMilliseconds = 5000)
    {
        pollfd watched{m_fd, POLLIN, 0};
        if (::poll(&watched, 1, timeoutMilliseconds) <= 0)
            return false;
        char byte;
        // Zero means end of stream; a waiting reply byte gives 1, so unread data counts as not
        // closed.
        return ::read(m_fd, &byte, 1) == 0;
    }

private:
    int m_fd = -1;
    QByteArray m_pending;
};
