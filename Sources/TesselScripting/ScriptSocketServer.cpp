/*
 * Serves script requests over a Unix socket to processes of the same user. start checks the
 * folder, binds the socket and starts a thread that polls the listening socket and an eventfd.
 * Each accepted connection gets its own thread, which splits the input into lines, hands them to
 * the registry and waits for each reply before taking the next line. stop ends the accepting;
 * closeConnections then shuts the sockets down, settles the replies still awaited and joins the
 * threads. The threads hold State by shared pointer.
 */
#include "ScriptSocketServer.h"

#include "ScriptCommandRegistry.h"
#include "ScriptLogging.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <future>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr std::size_t readBufferBytes = 65536;

/// The one reply a connection waits for; either the command or the shutdown settles it.
struct ReplySlot
{
    // A promise throws when it is set twice, so the exchange on settled lets the first caller
    // through and drops the second, such as a command that ends after the shutdown.
    std::promise<std::optional<QByteArray>> promise;
    std::atomic<bool> settled{false};
    void settle(std::optional<QByteArray> reply)
    {
        if (!settled.exchange(true))
            promise.set_value(std::move(reply));
    }
};

// Shared by its own thread, the list in State and closeConnections. The descriptor is closed and
// finished is set under lock, so whoever holds lock and sees finished unset may still use fd.
struct Connection
{
    int fd = -1;
    std::thread thread;
    std::atomic<bool> finished{false};
    std::mutex lock;
    bool closing = false; // guarded by lock
    std::shared_ptr<ReplySlot> pending; // guarded by lock
};

// send may take only part of the data, so it loops until all is gone. MSG_NOSIGNAL turns a client
// that has left into an error; otherwise SIGPIPE could end the process.
bool sendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

// An empty line counts as blank, and so does the lone \r that a client ending its lines with \r\n
// sends.
bool isBlank(const QByteArray &line)
{
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    return true;
}

// Copies without a length check: the path must leave one byte of sun_path for the terminator, so
// start tests the length first.
sockaddr_un addressOf(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    address.sun_path[path.size()] = '\0';
    return address;
}

} // namespace

struct ScriptSocketServer::State : std::enable_shared_from_this<ScriptSocketServer::State>
{
    std::shared_ptr<ScriptCommandRegistry> registry;
    std::mutex lock;
    int listenFD = -1; // guarded by lock
    int wakeFD = -1; // guarded by lock
    std::thread acceptThread;
    std::list<std::shared_ptr<Connection>> connections; // guarded by lock
    bool closingConnections = false; // guarded by lock

    void acceptLoop(int listening, int wake);
    void serve(const std::shared_ptr<Connection> &connection);
    /// Runs one line; false when the connection must end.
    bool handleLine(Connection &connection, const QByteArray &line);
    void reapFinished();
};

// description() reads the kind, the call and the error number, so m_what must be declared after
// them in the class.
ScriptSocketServer::StartError::StartError(Kind kind, QString call, int errorNumber)
    : m_kind(kind)
    , m_call(std::move(call))
    , m_errorNumber(errorNumber)
    , m_what(description().toStdString())
{ }

QString ScriptSocketServer::StartError::description() const
{
    switch (m_kind) {
    case Kind::system:
        return m_call + QStringLiteral(" failed: ") + QString::fromLocal8Bit(std::strerror(m_errorNumber));
    case Kind::pathTooLong:
        return QStringLiteral("The socket path is too long for a Unix socket");
    case Kind::inUse:
        return QStringLiteral("Another process is already listening on the socket");
    case Kind::folderNotPrivate:
        return QStringLiteral("The socket's folder is not private to this user");
    }
    return {};
}

ScriptSocketServer::ScriptSocketServer(QString path, std::shared_ptr<ScriptCommandRegistry> registry)
    : m_path(std::move(path))
    , m_state(std::make_shared<State>())
    , m_changeMode(&::chmod)
{
    m_state->registry = std::move(registry);
}

// Accepting ends first, so no new connection can appear while the existing ones are closed.
ScriptSocketServer::~ScriptSocketServer()
{
    stop();
    closeConnections();
}

// Walks down from the root and creates what is missing with mode 0700. Folders that already exist
// keep their mode, so true does not mean the last one is private; isPrivateFolder tests that.
bool ScriptSocketServer::makePrivateFolder(const QString &folder)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString walked;
    for (const QString &part : parts) {
        walked += QLatin1Char('/') + part;
        const QByteArray bytes = QFile::encodeName(walked);
        struct stat info
        { };
        // stat follows links, so a link to a folder passes as a folder.
        if (::stat(bytes.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return false;
            continue;
        }
        if (::mkdir(bytes.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        // Past the umask, which may have taken bits the owner needs.
        if (::chmod(bytes.constData(), 0700) != 0)
            return false;
    }
    return true;
}

// Others may read the folder but not write to it: 0755 passes, 0775 does not. It must also belong
// to the effective user.
bool ScriptSocketServer::isPrivateFolder(const QString &folder)
{
    struct stat info
    { };
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool ScriptSocketServer::isListening() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->listenFD >= 0;
}

void ScriptSocketServer::start()
{
    if (isListening())
        return;
    const QString folder = QFileInfo(m_path).path();
    // The result is not needed, because the folder is examined next whether it was made now or
    // earlier.
    makePrivateFolder(folder);
    struct stat folderInfo
    { };
    // A folder that could not be made is reported by bind.
    if (::stat(QFile::encodeName(folder).constData(), &folderInfo) == 0 && !isPrivateFolder(folder))
        throw StartError(StartError::Kind::folderNotPrivate);

    const QByteArray pathBytes = QFile::encodeName(m_path);
    if (pathBytes.size() > maximumPathBytes)
        throw StartError(StartError::Kind::pathTooLong);
    const sockaddr_un address = addressOf(pathBytes);
    const auto *socketAddress = reinterpret_cast<const sockaddr *>(&address);

    struct stat existing
    { };
    // lstat does not follow a link, so just a socket lying at the path itself is probed. Any other
    // file stays where it is and makes bind fail.
    if (::lstat(pathBytes.constData(), &existing) == 0 && S_ISSOCK(existing.st_mode)) {
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe >= 0) {
            // connect succeeds only while some process is listening; a socket file left by an
            // ended process refuses it.
            const bool answered = ::connect(probe, socketAddress, sizeof address) == 0;
            ::close(probe);
            if (answered)
                throw StartError(StartError::Kind::inUse);
        }
        // Stale, from an earlier run; only our own is removed (another's makes bind fail).
        if (existing.st_uid == ::geteuid())
            ::unlink(pathBytes.constData());
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw StartError(StartError::Kind::system, QStringLiteral("socket"), errno);
    if (::bind(fd, socketAddress, sizeof address) != 0) {
        // Saved at once, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw StartError(StartError::Kind::system, QStringLiteral("bind"), error);
    }
    // Before listen, while nobody can connect yet.
    int modeError = 0;
    // On Linux, connecting needs write permission on the socket file, so 0600 keeps other ordinary
    // users out.
    if (m_changeMode(pathBytes.constData(), 0600) != 0) {
        modeError = errno;
    } else {
        // Reads the mode back in case the call reported success without applying it; a mismatch is
        // reported as EPERM.
        struct stat made
        { };
        if (::stat(pathBytes.constData(), &made) != 0)
            modeError = errno;
        else if ((made.st_mode & 07777) != 0600)
            modeError = EPERM;
    }
    if (modeError != 0) {
        ::close(fd);
        ::unlink(pathBytes.constData());
        throw StartError(StartError::Kind::system, QStringLiteral("chmod"), modeError);
    }
    if (::listen(fd, backlog) != 0) {
        const int error = errno;
        ::close(fd);
        throw StartError(StartError::Kind::system, QStringLiteral("listen"), error);
    }
    // stop writes to this descriptor to wake the accept thread, whose poll has no timeout.
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(pathBytes.constData());
        throw StartError(StartError::Kind::system, QStringLiteral("eventfd"), error);
    }
    // Both descriptors and the thread are set under one lock, so stop finds either all of them or
    // none.
    std::lock_guard guard(m_state->lock);
    m_state->listenFD = fd;
    m_state->wakeFD = wake;
    m_state->acceptThread = std::thread([state = m_state, fd, wake] { state->acceptLoop(fd, wake); });
}

void ScriptSocketServer::stop()
{
    int listening = -1;
    int wake = -1;
    std::thread acceptThread;
    {
        // The lock covers only the taking. Joining under it could deadlock, as the accept thread
        // takes the same lock to add a connection.
        std::lock_guard guard(m_state->lock);
        listening = std::exchange(m_state->listenFD, -1);
        wake = std::exchange(m_state->wakeFD, -1);
        acceptThread = std::move(m_state->acceptThread);
    }
    // Not started, or already stopped: a second call finds -1 and does nothing.
    if (listening < 0)
        return;
    const std::uint64_t one = 1;
    // The count is never read back, so the eventfd stays readable and the wake-up cannot be
    // missed, even if the thread is not in poll yet.
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    // Joined before the descriptors are closed, so the thread never polls a number the system has
    // given to another file.
    if (acceptThread.joinable())
        acceptThread.join();
    ::shutdown(listening, SHUT_RDWR);
    ::close(listening);
    ::close(wake);
    ::unlink(QFile::encodeName(m_path).constData());
}

void ScriptSocketServer::closeConnections()
{
    std::list<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard guard(m_state->lock);
        // From here until the end the accept thread closes new connections instead of adding them
        // to a list that was already taken.
        m_state->closingConnections = true;
        // Taking the list out lets the joins below run without holding the lock.
        connections.swap(m_state->connections);
    }
    // All connections are told to end before the first join, so the threads wind down side by
    // side.
    for (const auto &connection : connections) {
        std::shared_ptr<ReplySlot> pending;
        {
            // Under this lock handleLine either has its slot registered or will see closing; no
            // thread can slip between and wait for good.
            std::lock_guard guard(connection->lock);
            connection->closing = true;
            pending = connection->pending;
            if (!connection->finished.load())
                ::shutdown(connection->fd, SHUT_RDWR);
        }
        // shutdown wakes a thread blocked in read, but one waiting for a command's reply needs its
        // slot settled.
        if (pending)
            pending->settle(std::nullopt);
    }
    for (const auto &connection : connections) {
        if (connection->thread.joinable())
            connection->thread.join();
    }
    std::lock_guard guard(m_state->lock);
    // Cleared so that connections are accepted again if the server is started anew.
    m_state->closingConnections = false;
}

// A finished thread has left its loop and needs no State lock, so joining it here cannot deadlock.
// Without the join, destroying its std::thread would end the process.
void ScriptSocketServer::State::reapFinished()
{
    // With lock held.
    for (auto it = connections.begin(); it != connections.end();) {
        if ((*it)->finished.load()) {
            (*it)->thread.join();
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
}

void ScriptSocketServer::State::acceptLoop(int listening, int wake)
{
    // Linux allows at most 15 characters for a thread name.
    pthread_setname_np(pthread_self(), "tessel-accept");
    for (;;) {
        pollfd watched[2] = {{listening, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the listening socket, so a stop wins over clients still waiting.
        if (watched[1].revents != 0)
            return;
        if (watched[0].revents == 0)
            continue;
        const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // An interrupted call, or a client that gave up before it was accepted, is no reason
            // to stop listening.
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED)
                continue;
            return;
        }
        // The kernel supplies these credentials, not the client. A failed query is refused just
        // like a foreign user.
        ucred peer{};
        socklen_t peerSize = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::geteuid()) {
            qCInfo(tesselScriptingLog, "Tessel scripting: refused a connection from user %lld",
                static_cast<long long>(peerSize == sizeof peer ? peer.uid : uid_t(-1)));
            ::close(fd);
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        // Held from the check to push_back, so closeConnections either finds this connection in
        // the list or has already set the flag.
        std::lock_guard guard(lock);
        if (closingConnections) {
            ::close(fd);
            continue;
        }
        reapFinished();
        // The thread keeps the state, and with it the registry, alive while it serves.
        connection->thread = std::thread([self = shared_from_this(), connection] { self->serve(connection); });
        connections.push_back(connection);
    }
}

void ScriptSocketServer::State::serve(const std::shared_ptr<Connection> &connection)
{
    pthread_setname_np(pthread_self(), "tessel-conn");
    std::vector<char> buffer(readBufferBytes);
    QByteArray pending;
    // True while the rest of an over-long line is being skipped, which may take many reads.
    bool discarding = false;
    for (;;) {
        const ssize_t count = ::read(connection->fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        // Zero means the client closed its side or closeConnections shut the socket down.
        if (count <= 0)
            break;
        const char *bytes = buffer.data();
        const char *end = bytes + count;
        if (discarding) {
            // The rest of an over-long line is read and dropped unkept.
            const auto *feed = static_cast<const char *>(std::memchr(bytes, '\n', std::size_t(end - bytes)));
            if (feed == nullptr)
                continue;
            discarding = false;
            bytes = feed + 1;
        }
        // A read may end in mid-line or bring several lines: pending keeps the unfinished part,
        // and the loop below takes out every complete line.
        pending.append(bytes, qsizetype(end - bytes));
        qsizetype start = 0;
        bool ended = false;
        for (;;) {
            const qsizetype feed = pending.indexOf('\n', start);
            if (feed < 0)
                break;
            const QByteArray line(pending.constData() + start, feed - start);
            start = feed + 1;
            if (!handleLine(*connection, line)) {
                ended = true;
                break;
            }
        }
        if (ended)
            break;
        // Removes the handled lines in one go, so the bytes are not shifted once per line.
        pending.remove(0, start);
        // Bounds the memory one client can take: pending exceeds the limit by at most one read
        // buffer. The error goes out now, without waiting for the line to end.
        if (pending.size() > maximumLineBytes) {
            pending = QByteArray();
            discarding = true;
            const QByteArray reply
                = ScriptCommandRegistry::encode(ScriptValue(),
                      ScriptError::parseError(QStringLiteral("Not JSON: a request line longer than 16 MiB")))
                + '\n';
            if (!sendAll(connection->fd, reply.constData(), std::size_t(reply.size())))
                break;
        }
    }
    // The close and the flag belong under one lock, or closeConnections could shut down a number
    // already reused for another file.
    std::lock_guard guard(connection->lock);
    ::close(connection->fd);
    connection->finished.store(true);
}

bool ScriptSocketServer::State::handleLine(Connection &connection, const QByteArray &line)
{
    if (isBlank(line))
        return true;
    std::optional<QByteArray> reply;
    // serve checks unfinished lines; this catches a line that crosses the limit in the same read
    // that brings its end.
    if (line.size() > maximumLineBytes) {
        reply = ScriptCommandRegistry::encode(
            ScriptValue(), ScriptError::parseError(QStringLiteral("Not JSON: a request line longer than 16 MiB")));
    } else {
        auto slot = std::make_shared<ReplySlot>();
        std::future<std::optional<QByteArray>> result = slot->promise.get_future();
        {
            // The slot is registered before the command starts, so a shutdown can settle it at any
            // time from then on.
            std::lock_guard guard(connection.lock);
            if (connection.closing)
                return false;
            connection.pending = slot;
        }
        // The callback shares the slot, so a command that outlasts the connection still has
        // something valid to settle.
        registry->respond(line, [slot](std::optional<QByteArray> bytes) { slot->settle(std::move(bytes)); });
        // Blocks until the command or the shutdown settles the slot, so one connection's requests
        // run one after another and their replies keep the order.
        reply = result.get();
        std::lock_guard guard(connection.lock);
        connection.pending.reset();
        // The shutdown settles with no reply, which would look like a notification below; closing
        // tells the two apart.
        if (connection.closing)
            return false;
    }
    if (!reply)
        return true;
    reply->append('\n');
    // A failed send returns false, which ends the connection.
    return sendAll(connection.fd, reply->constData(), std::size_t(reply->size()));
}
