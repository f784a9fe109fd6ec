/*
 * Runs Csound in a separate host process, driven by framed requests over a socket pair, with the
 * audio read from a ring in shared memory. The constructor spawns the host and waits for its
 * hello; later requests go through Connection::call, which pairs an answer with its request by id,
 * or through Connection::post, which waits for none. A reader thread takes the incoming frames
 * and, when the host ends, reaps it, records a report and wakes the waiting callers. start() must
 * succeed before prepareRing(), and prepareRing() before audio can be read or rendered ahead. Once
 * the host has ended, the engine cannot be started again.
 */
#include "TesselCsoundEngine.h"

#include "TesselCsoundLoader.h"
#include "TesselCsoundLog.h"

#include "TesselCsoundHost/CsoundHostProtocol.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

/// Starting a Qt program on a loaded machine is slow; what a patch can do begins after it.
constexpr std::chrono::seconds startLimit{30};

// Monotonic time has one origin for all processes on the machine, so this can be subtracted from
// the ring's `callStarted`.
std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

/// Hosts are started from one thread that lives as long as Tessel: a host ends when the thread that
/// started it ends (`PR_SET_PDEATHSIG`), and engines are made on threads that come and go.
class Spawner
{
public:
    static Spawner &shared()
    {
        static Spawner *spawner = new Spawner; // never destroyed: hosts must outlive static teardown
        return *spawner;
    }

    // Blocks the caller until the work has run on the spawner thread, then hands back its result
    // or rethrows its exception. A job must not call this itself: the single thread would wait for
    // its own queue.
    template <typename Work> auto run(Work work) -> decltype(work())
    {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        {
            std::lock_guard lock(m_lock);
            m_jobs.emplace_back([&task] { task(); });
        }
        m_changed.notify_one();
        return result.get();
    }

private:
    Spawner()
    {
        std::thread([this] {
            pthread_setname_np(pthread_self(), "Tessel Csound spawn");
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(m_lock);
                    m_changed.wait(lock, [this] { return !m_jobs.empty(); });
                    job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                }
                // Run with the lock released, so that other threads can queue work while a spawn
                // is going on.
                job();
            }
        }).detach();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
};

// Gives a name for the log: 11 becomes "SIGSEGV (Segmentation fault)" in an English locale. A
// number without an abbreviation becomes "signal N" with the description after it.
QString signalName(int number)
{
    const char *abbreviation = sigabbrev_np(number);
    const QString name = abbreviation ? QStringLiteral("SIG") + QLatin1StringView(abbreviation)
                                      : QStringLiteral("signal %1").arg(number);
    return name + QStringLiteral(" (") + QString::fromLocal8Bit(strsignal(number)) + u')';
}

} // namespace

// The link to one host process, shared by the calling threads and the reader thread. `lock` guards
// the replies, the hello, the end state and the last patch line, and `changed` is notified when
// something a waiter looks at has changed. The handler and the socket's write side have locks of
// their own, so that a slow write does not hold up the delivery of answers.
class TesselCsoundEngine::Connection
{
public:
    pid_t pid = 0;
    int socket = -1;
    int ringFile = -1;
    // Stays below 0 where the system offers no pid file; the reader then watches the socket alone.
    int pidFile = -1;
    std::thread reader;

    mutable std::mutex lock;
    std::condition_variable changed;
    // Answers by request id, kept until the call that waits for that id takes its own out.
    std::map<std::int64_t, TCValue> replies;
    std::optional<TCValue> hello;
    // Set once, by finish(), after the host has been waited for and its report is ready.
    bool ended = false;
    // Set by terminate() before it sends a signal, so that finish() can tell an end Tessel asked
    // for from one to report.
    bool endRequested = false;
    std::optional<QString> report;
    QString lastPatchLine;
    std::atomic<std::int64_t> nextID{1};

    mutable std::mutex handlerLock;
    MessageHandler handler;
    std::mutex writeLock;

    // Runs when the engine and the reader have both let go, so the reader does not poll a
    // descriptor number that was closed and given to something else.
    ~Connection()
    {
        for (const int fd : {socket, ringFile, pidFile})
            if (fd >= 0)
                ::close(fd);
    }

    // The handler is copied under its lock and called outside it, so it may itself replace the
    // handler without a deadlock.
    void say(const QString &text) const
    {
        MessageHandler target;
        {
            std::lock_guard guard(handlerLock);
            target = handler;
        }
        if (target)
            target(text);
    }

    bool isEnded() const
    {
        std::lock_guard guard(lock);
        return ended;
    }

    /// Writes a whole frame, waiting for room until `deadline`; false when the host is gone or full.
    bool send(const TCValue &value, Clock::time_point deadline)
    {
        const QByteArray bytes = CsoundHost::frame(value);
        // Held for the whole frame: a frame may take several writes, and those of two threads must
        // not mix on the stream.
        std::lock_guard guard(writeLock);
        const char *data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            // MSG_NOSIGNAL turns a closed socket into an error instead of a SIGPIPE for Tessel,
            // and MSG_DONTWAIT leaves the waiting to the poll below, which knows the deadline.
            const ssize_t written = ::send(socket, data, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0) {
                data += written;
                left -= written;
                continue;
            }
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && errno != EAGAIN)
                return false;
            // Rounded up, so that a remaining 0.3 ms counts as 1 ms and not as no time left.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (wait <= 0)
                return false;
            // Waits in slices of at most 100 ms and then tries again: with 250 ms left and no
            // room, slices of 100, 100 and 50.
            pollfd room{socket, POLLOUT, 0};
            ::poll(&room, 1, int(std::min<std::int64_t>(wait, 100)));
        }
        return true;
    }

    /// A request and its answer; none when the host is gone or did not answer within `limit` (it is
    /// then ended).
    std::optional<TCValue> call(TCDictionary request, std::chrono::milliseconds limit, bool sayWhenLate = true)
    {
        const std::int64_t id = nextID.fetch_add(1);
        request.insert(TCKey(u"id"), TCValue(static_cast<long long>(id)));
        // One deadline covers both the sending and the wait for the answer.
        const Clock::time_point deadline = Clock::now() + limit;
        if (isEnded() || !send(TCValue(std::move(request)), deadline))
            return std::nullopt;
        std::unique_lock guard(lock);
        // The host's end wakes the wait as well, so a call to a dying host returns then and does
        // not use up its limit.
        if (!changed.wait_until(guard, deadline, [&] { return ended || replies.contains(id); })) {
            // terminate() takes the same lock, which is not recursive.
            guard.unlock();
            terminate(sayWhenLate ? QStringLiteral("Tessel: Csound did not answer for %1 seconds, so Tessel ended it.")
                                        .arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count())
                                  : QString());
            return std::nullopt;
        }
        // An answer that arrived just before the host ended is still used; without one, the end
        // was what woke the wait.
        const auto found = replies.find(id);
        if (found == replies.end())
            return std::nullopt;
        TCValue answer = std::move(found->second);
        replies.erase(found);
        return answer;
    }

    // Sends without waiting for an answer, so the caller does not learn whether the host acted on
    // it. It gives up when the socket has had no room for 100 ms.
    void post(TCDictionary request)
    {
        // `nextID` starts at 1, so no call ever waits for id 0.
        request.insert(TCKey(u"id"), TCValue(0LL));
        if (!isEnded())
            (void)send(TCValue(std::move(request)), Clock::now() + std::chrono::milliseconds(100));
    }

    /// Ends the host and everything it started (its process group): SIGTERM, then SIGKILL if it must.
    /// `note`, when not empty, goes to the Csound Log.
    void terminate(const QString &note)
    {
        {
            std::lock_guard guard(lock);
            if (ended)
                return;
            endRequested = true;
        }
        if (!note.isEmpty())
            say(note);
        // Without a host, `-pid` would be 0, and kill() would then signal Tessel's own process
        // group.
        if (pid <= 0)
            return;
        ::kill(-pid, SIGTERM);
        // Waits up to 200 ms after SIGTERM and, if that was not enough, up to 800 ms after
        // SIGKILL, so about a second at the longest. `ended` comes from the reader thread.
        std::unique_lock guard(lock);
        if (!changed.wait_for(guard, std::chrono::milliseconds(200), [&] { return ended; })) {
            ::kill(-pid, SIGKILL);
            changed.wait_for(guard, std::chrono::milliseconds(800), [&] { return ended; });
        }
    }

    // The reader thread's whole life: it collects bytes, hands on complete frames and ends with
    // finish(), whichever way the loop was left, so that no caller waits for a host that has gone.
    void readLoop()
    {
        pthread_setname_np(pthread_self(), "Tessel Csound pipe");
        // Lives across the reads, because a frame may arrive in pieces.
        QByteArray buffer;
        char chunk[65536];
        for (;;) {
            // A pid file becomes readable when its process exits.
            pollfd watched[2] = {{socket, POLLIN, 0}, {pidFile, POLLIN, 0}};
            const int count = pidFile >= 0 ? 2 : 1;
            if (::poll(watched, nfds_t(count), -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            bool closed = false;
            if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                // Does not block, since the pid file alone may have ended the poll. A size of 0
                // means the other end was closed; EAGAIN and EINTR mean there is nothing to read
                // yet.
                const ssize_t size = ::recv(socket, chunk, sizeof chunk, MSG_DONTWAIT);
                if (size > 0)
                    buffer.append(chunk, size);
                else if (size == 0 || (errno != EAGAIN && errno != EINTR))
                    closed = true;
            }
            // Moves past the complete frames; the incomplete rest stays in the buffer for the next
            // read to add to.
            qsizetype offset = 0;
            bool damaged = false;
            while (std::optional<TCValue> frame = CsoundHost::takeFrame(buffer, offset, damaged))
                take(*frame);
            buffer.remove(0, offset);
            // A host that has died may leave a child holding the socket open: its pid file says so.
            if (closed || damaged || (count == 2 && (watched[1].revents & POLLIN)))
                break;
        }
        finish();
    }

private:
    // Sorts a frame by its key: a message goes to the handler, the hello and the answers go to the
    // waiting threads.
    void take(const TCValue &frame)
    {
        if (const TCValue message = frame.value(u"message"); message.isText()) {
            static const QRegularExpression patchLine(QStringLiteral(R"(\bline \d+)"));
            const QString text = message.text();
            if (patchLine.match(text).hasMatch()) {
                std::lock_guard guard(lock);
                lastPatchLine = text.trimmed();
            }
            say(text);
            // No caller waits for a message, so nothing is notified.
            return;
        }
        std::lock_guard guard(lock);
        if (frame.value(u"hello").isBoolean())
            hello = frame;
        else
            replies[frame.value(u"reply").integerValue()] = frame;
        // Wakes all waiters, since several calls may be waiting for different ids and a single
        // wake-up could reach the wrong one.
        changed.notify_all();
    }

    // Reaps the host, works out why it ended and publishes that. For an end that was asked for, no
    // sentence is made and the report stays empty.
    void finish()
    {
        int status = 0;
        pid_t done;
        do
            done = ::waitpid(pid, &status, 0);
        while (done < 0 && errno == EINTR);
        // What the patch started ends with it.
        ::kill(-pid, SIGKILL);
        // Copied out under the lock, because the handler called below must not run while it is
        // held.
        bool requested;
        QString line;
        {
            std::lock_guard guard(lock);
            requested = endRequested;
            line = lastPatchLine;
        }
        std::optional<QString> sentence;
        if (!requested) {
            QString how;
            // When waitpid() gave no result, `status` says nothing and the sentence stays general.
            // Otherwise the host either died by a signal or exited, as stopped processes are not
            // asked for, so the exit status can be read once the signal cases are ruled out.
            if (done != pid)
                how = QStringLiteral("Csound's host ended");
            else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
                how = QStringLiteral("Csound used more CPU time than the piece allows and was ended by ")
                    + signalName(WTERMSIG(status));
            else if (WIFSIGNALED(status))
                how = QStringLiteral("Csound was ended by ") + signalName(WTERMSIG(status));
            else if (WEXITSTATUS(status) == CsoundHost::exitOutOfMemory)
                how = QStringLiteral("Csound ran out of the memory Tessel gives it");
            else
                how = QStringLiteral("Csound ended with status %1").arg(WEXITSTATUS(status));
            QString text = QStringLiteral("Tessel: ") + how
                + QStringLiteral("; the other strips play on, and the next Play starts Csound afresh.");
            if (!line.isEmpty())
                text += QStringLiteral(" Csound last named a line of the patch: ") + line;
            sentence = text;
        }
        // Said before it is known, so that whoever sees the report finds the sentence in the log.
        if (sentence) {
            qCWarning(tesselCsoundLog, "%s", qPrintable(*sentence));
            say(*sentence);
        }
        {
            std::lock_guard guard(lock);
            ended = true;
            report = sentence;
        }
        changed.notify_all();
    }
};

// Worked out once and then kept. A host program next to the running executable wins; otherwise the
// path fixed at build time is returned unchecked, and a missing file shows up when the spawn
// fails.
QString TesselCsoundEngine::hostPath()
{
    static const QString path = [] {
        // The link names the real executable, even when Tessel was started through the search path
        // or a symbolic link.
        const QFileInfo running(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
        const QFileInfo beside(running.dir().filePath(QString::fromLatin1(CsoundHost::programName)));
        if (beside.isFile() && beside.isExecutable())
            return beside.filePath();
        return QStringLiteral(TESSEL_CSOUND_HOST_BUILD_PATH);
    }();
    return path;
}

std::shared_ptr<TesselCsoundEngine> TesselCsoundEngine::create()
{
    return std::shared_ptr<TesselCsoundEngine>(new TesselCsoundEngine);
}

// Starts the host and waits for its hello. `m_hasInstance` is set on the last line, so a failure
// on the way logs a warning and returns an engine without an instance.
TesselCsoundEngine::TesselCsoundEngine()
    : m_connection(std::make_shared<Connection>())
{
    if (!TesselCsoundLoader::isAvailable())
        return;
    Connection &connection = *m_connection;
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: no socket for the Csound host: %s", std::strerror(errno));
        return;
    }
    connection.socket = sockets[0];
    const int theirs = sockets[1];
    // Not given a size here: prepareRing() maps as many bytes as the host's answer names.
    connection.ringFile = ::memfd_create("tessel-csound-ring", MFD_CLOEXEC);
    if (connection.ringFile < 0) {
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: no memory for the Csound ring: %s", std::strerror(errno));
        ::close(theirs);
        return;
    }
    const QByteArray program = hostPath().toLocal8Bit();
    const QByteArray parent = QByteArray::number(qint64(::getpid()));
    // Copies above both targets, so that neither dup2 overwrites the other's source, whatever numbers
    // the socket and the ring were given; being close-on-exec, the copies themselves stay behind.
    const int firstFree = std::max(CsoundHost::controlDescriptor, CsoundHost::ringDescriptor) + 1;
    const int socketCopy = ::fcntl(theirs, F_DUPFD_CLOEXEC, firstFree);
    const int ringCopy = ::fcntl(connection.ringFile, F_DUPFD_CLOEXEC, firstFree);
    ::close(theirs);
    if (socketCopy < 0 || ringCopy < 0) {
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: no descriptors for the Csound host: %s", std::strerror(errno));
        for (const int fd : {socketCopy, ringCopy})
            if (fd >= 0)
                ::close(fd);
        return;
    }
    // The lambda may use the locals by reference, since run() does not return before it has
    // finished.
    const int spawned = Spawner::shared().run([&] {
        char *const arguments[] = {const_cast<char *>(program.constData()),
            const_cast<char *>(CsoundHost::parentOption), const_cast<char *>(parent.constData()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The descriptors dup2 makes are not close-on-exec, which is how these two reach the host.
        posix_spawn_file_actions_adddup2(&actions, socketCopy, CsoundHost::controlDescriptor);
        posix_spawn_file_actions_adddup2(&actions, ringCopy, CsoundHost::ringDescriptor);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The signal mask and ignored signals pass through exec. An empty mask and default actions
        // keep Tessel's own settings out of the host, so that SIGTERM can end it.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigfillset(&defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Group 0 makes the host the leader of a new process group numbered like its pid, so
        // kill(-pid) reaches the host and its children but not Tessel.
        posix_spawnattr_setpgroup(&attributes, 0);
        // An attribute set above has no effect unless its flag is given here.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        const int result = ::posix_spawn(&pid, program.constData(), &actions, &attributes, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // After a failed spawn the pid is not defined, so 0 is kept to mean that there is no host.
        connection.pid = result == 0 ? pid : 0;
        return result;
    });
    ::close(socketCopy);
    ::close(ringCopy);
    // posix_spawn returns the error number itself, which is why `spawned` and not errno goes into
    // the warning.
    if (spawned != 0) {
        qCWarning(
            tesselCsoundLog, "TesselCsoundEngine: couldn't start %s: %s", program.constData(), std::strerror(spawned));
        return;
    }
#ifdef SYS_pidfd_open
    // Opened before the reader starts: the reader reaps the host, and after that its pid could
    // belong to another process.
    connection.pidFile = int(::syscall(SYS_pidfd_open, connection.pid, 0));
#endif
    // Started once the socket, pid and pid file are set, since the reader uses them without a
    // lock. The captured pointer keeps the connection alive for as long as the loop runs.
    connection.reader = std::thread([held = m_connection] { held->readLoop(); });
    std::unique_lock guard(connection.lock);
    // Ends early when the host dies during its start, so a broken host does not cost the full 30
    // seconds.
    if (!connection.changed.wait_for(guard, startLimit, [&] { return connection.hello || connection.ended; })) {
        guard.unlock();
        connection.terminate(QString());
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: the Csound host did not start within %lld s.",
            static_cast<long long>(startLimit.count()));
        return;
    }
    // False when the host ended without a hello, and also when its hello carries false.
    m_hasInstance = connection.hello && connection.hello->value(u"hello").boolValue();
}

TesselCsoundEngine::~TesselCsoundEngine()
{
    stop();
    // stop() passes over a host that never reported an instance, so it is ended here. If the host
    // has already ended, this returns at once.
    m_connection->terminate(QString());
    if (m_connection->reader.joinable()) {
        // A message handler may drop the last reference on the reader thread. That thread cannot
        // join itself, so it is detached and finishes its loop on the connection it holds.
        if (std::this_thread::get_id() == m_connection->reader.get_id())
            m_connection->reader.detach();
        else
            m_connection->reader.join();
    }
    unmapRing();
}

// Stops the engine now, even if other references to it remain; stop() on its own would otherwise
// come with the last of them.
void TesselCsoundEngine::retire(std::shared_ptr<TesselCsoundEngine> engine)
{
    if (engine)
        engine->stop();
}

bool TesselCsoundEngine::isAvailable()
{
    return TesselCsoundLoader::isAvailable();
}

int TesselCsoundEngine::installedVersion()
{
    return TesselCsoundLoader::installedVersion();
}

// A message already on its way may still reach the old handler after this returns.
void TesselCsoundEngine::setOnMessage(MessageHandler handler)
{
    std::lock_guard guard(m_connection->handlerLock);
    m_connection->handler = std::move(handler);
}

TesselCsoundEngine::MessageHandler TesselCsoundEngine::onMessage() const
{
    std::lock_guard guard(m_connection->handlerLock);
    return m_connection->handler;
}

// Empty while the host runs, and also after an end that Tessel asked for.
std::optional<QString> TesselCsoundEngine::endReport() const
{
    std::lock_guard guard(m_connection->lock);
    return m_connection->report;
}

// 0 when no host was started; the number is kept after the host has ended.
pid_t TesselCsoundEngine::hostProcess() const
{
    return m_connection->pid;
}

void TesselCsoundEngine::end(const QString &reason)
{
    // Asked before terminate(), because currentCallDuration() reports nothing once the host has
    // ended.
    if (currentCallDuration())
        m_abandoned.store(true);
    m_connection->terminate(reason);
    m_running.store(false, std::memory_order_release);
    m_aheadRunning.store(false, std::memory_order_release);
}

// Rounds up to whole seconds and adds the margin: 2.3 is sent as 3 + cpuMarginSeconds. The clamp
// turns negative values into 0 and keeps large ones within the integer's range.
void TesselCsoundEngine::setCPUBudget(double seconds)
{
    if (m_hasInstance)
        m_connection->post({{TCKey(u"op"), TCValue(QStringLiteral("budget"))},
            {TCKey(u"seconds"),
                TCValue(
                    static_cast<long long>(std::ceil(std::clamp(seconds, 0.0, 1e7))) + CsoundHost::cpuMarginSeconds)}});
}

namespace {

// No answer counts as a refusal, so callers see one kind of failure.
bool ok(const std::optional<TCValue> &answer)
{
    return answer && answer->value(u"ok").boolValue();
}

} // namespace

bool TesselCsoundEngine::setOption(const QString &option)
{
    if (!m_hasInstance)
        return false;
    return ok(m_connection->call(
        {{TCKey(u"op"), TCValue(QStringLiteral("option"))}, {TCKey(u"text"), TCValue(option)}}, compileAnswerLimit));
}

// False means that the host refused the text or gave no answer. If the time limit ran out, call()
// has also ended the host.
bool TesselCsoundEngine::compileOrchestra(const QString &text)
{
    if (!m_hasInstance)
        return false;
    return ok(m_connection->call(
        {{TCKey(u"op"), TCValue(QStringLiteral("compile"))}, {TCKey(u"text"), TCValue(text)}}, compileAnswerLimit));
}

bool TesselCsoundEngine::start()
{
    if (isRunning())
        return true;
    if (!m_hasInstance)
        return false;
    const std::optional<TCValue> answer
        = m_connection->call({{TCKey(u"op"), TCValue(QStringLiteral("start"))}}, compileAnswerLimit);
    if (!ok(answer))
        return false;
    // The format is stored before `m_running` is released, so a thread that sees the engine
    // running through an acquiring load sees these values too.
    m_sampleRate = answer->value(u"sr").realValue();
    m_ksmps = unsigned(answer->value(u"ksmps").integerValue());
    m_channels = unsigned(answer->value(u"nchnls").integerValue());
    m_zeroDBFS = answer->value(u"0dbfs").realValue();
    m_running.store(true, std::memory_order_release);
    return true;
}

void TesselCsoundEngine::stop()
{
    // Rendering ahead ends first, so that the stop request does not meet a host still filling the
    // ring.
    stopRenderingAhead();
    if (m_hasInstance && !m_connection->isEnded()) {
        // A host whose Csound stops in time exits by itself; one that does not is ended.
        (void)m_connection->call({{TCKey(u"op"), TCValue(QStringLiteral("stop"))}}, retireWait, false);
        m_connection->terminate(QString());
    }
    m_running.store(false, std::memory_order_release);
}

// Read from the shared header without a request to the host, so it does not block. The double
// travels as the bits of an atomic integer; without a ring the time is 0.
double TesselCsoundEngine::scoreTime()
{
    if (!isRunning() || !m_ring)
        return 0;
    return std::bit_cast<double>(m_ring->scoreTimeBits.load(std::memory_order_acquire));
}

bool TesselCsoundEngine::readScore(const QString &text)
{
    if (!isRunning())
        return false;
    return ok(m_connection->call(
        {{TCKey(u"op"), TCValue(QStringLiteral("score"))}, {TCKey(u"text"), TCValue(text)}}, answerLimit));
}

// 0 means that no table was made: no values, an engine not running, or no positive answer.
int TesselCsoundEngine::createTable(const std::vector<double> &values)
{
    if (values.empty() || !isRunning())
        return 0;
    const std::optional<TCValue> answer = m_connection->call(
        {{TCKey(u"op"), TCValue(QStringLiteral("table"))}, {TCKey(u"values"), TCValue(CsoundHost::doubles(values))}},
        answerLimit);
    return ok(answer) ? int(answer->value(u"number").integerValue()) : 0;
}

double TesselCsoundEngine::instrumentNumberForName(const QString &name)
{
    if (!isRunning())
        return 0;
    const std::optional<TCValue> answer = m_connection->call(
        {{TCKey(u"op"), TCValue(QStringLiteral("instrument"))}, {TCKey(u"name"), TCValue(name)}}, answerLimit);
    return ok(answer) ? answer->value(u"number").realValue() : 0;
}

void TesselCsoundEngine::fireInstrumentEvent(const std::vector<double> &pFields)
{
    if (!isRunning()) {
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: -fireInstrumentEvent: ignored — engine not started.");
        return;
    }
    // Sent as given: the instance in the host completes the fields as Csound needs them.
    m_connection->post(
        {{TCKey(u"op"), TCValue(QStringLiteral("event"))}, {TCKey(u"fields"), TCValue(CsoundHost::doubles(pFields))}});
}

// Returns how late the event is: for time 2.0 at score time 2.5 it gives 0.5, for time 3.0 it
// gives 0. The 0 for an ignored event looks the same as one in time. At least two fields are
// needed.
double TesselCsoundEngine::fireInstrumentEvent(const std::vector<double> &pFields, double time)
{
    if (!isRunning() || pFields.size() < 2)
        return 0;
    const double now = scoreTime();
    m_connection->post({{TCKey(u"op"), TCValue(QStringLiteral("event"))},
        {TCKey(u"fields"), TCValue(CsoundHost::doubles(pFields))}, {TCKey(u"at"), TCValue(time)}});
    return std::max(0.0, now - time);
}

// Tells how long the host has been stuck, or nothing when it is not. Lack of progress is measured
// between calls of this method: the first call only sets the mark, so it has to be asked
// repeatedly to notice a standstill.
std::optional<std::chrono::milliseconds> TesselCsoundEngine::currentCallDuration() const
{
    if (!m_ring || m_connection->isEnded())
        return std::nullopt;
    const std::int64_t now = steadyNanoseconds();
    // A host that makes no progress while the reader waits for it hangs too, inside Csound or not.
    const std::uint64_t written = m_ring->written.load(std::memory_order_acquire);
    std::optional<std::int64_t> since;
    // The mark moves to now when standing still is no sign of trouble: on the first look, after
    // new frames, with the lead already full, at the end of the piece, or when nothing renders
    // ahead.
    if (m_lastProgress == 0 || written != m_lastWritten || m_ring->available() >= m_ring->leadFrames
        || m_ring->finished.load(std::memory_order_acquire) != 0 || !m_aheadRunning.load()) {
        m_lastWritten = written;
        m_lastProgress = now;
    } else {
        since = m_lastProgress;
    }
    const std::int64_t started = m_ring->callStarted.load(std::memory_order_acquire);
    // The earlier start counts: no progress for 300 ms inside a call that began 500 ms ago gives
    // 500 ms.
    if (started != 0)
        since = since ? std::min(*since, started) : started;
    if (!since)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(now - *since));
}

// The ring.

void TesselCsoundEngine::unmapRing()
{
    if (m_ring)
        ::munmap(m_ring, m_ringBytes);
    m_ring = nullptr;
    m_ringBytes = 0;
}

// Replaces the ring. The old one is unmapped first, so any failure leaves none and readFrames()
// gives silence. No other thread may be reading meanwhile, because the mapping is taken away
// without a lock.
void TesselCsoundEngine::prepareRing(unsigned leadFrames)
{
    stopRenderingAhead();
    unmapRing();
    if (!isRunning())
        return;
    const std::optional<TCValue> answer
        = m_connection->call({{TCKey(u"op"), TCValue(QStringLiteral("ring"))},
                                 {TCKey(u"lead"), TCValue(static_cast<long long>(leadFrames))}},
            answerLimit);
    if (!ok(answer))
        return;
    const std::size_t bytes = std::size_t(answer->value(u"bytes").integerValue());
    void *memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_connection->ringFile, 0);
    if (memory == MAP_FAILED) {
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: couldn't map the Csound ring: %s", std::strerror(errno));
        return;
    }
    auto *ring = static_cast<TesselCsoundRingHeader *>(memory);
    // The header must carry the expected mark, and the size its capacity and channels call for
    // must fit into the mapping; otherwise reads would run past its end.
    if (ring->magic != TesselCsoundRingHeader::expectedMagic
        || TesselCsoundRingHeader::bytesFor(ring->capacity, ring->channels) > bytes) {
        ::munmap(memory, bytes);
        return;
    }
    m_ring = ring;
    m_ringBytes = bytes;
    // Debts and underruns counted on the old ring do not carry over to the new one.
    m_owedFrames = 0;
    m_underrunFrames.store(0);
}

void TesselCsoundEngine::writeSilenceFrames(unsigned frames)
{
    if (m_ring)
        (void)m_connection->call({{TCKey(u"op"), TCValue(QStringLiteral("silence"))},
                                     {TCKey(u"frames"), TCValue(static_cast<long long>(frames))}},
            answerLimit);
}

bool TesselCsoundEngine::performBlockIntoRing()
{
    if (!m_ring || !isRunning())
        return false;
    return ok(m_connection->call({{TCKey(u"op"), TCValue(QStringLiteral("block"))}}, answerLimit));
}

// With `performIfNeeded` the call may wait for the host to fill the ring. Without it no request is
// sent, and the read makes do with the frames already there.
unsigned TesselCsoundEngine::readFrames(
    unsigned frames, float *const *buffers, unsigned channelCount, bool performIfNeeded)
{
    if (!m_ring) {
        for (unsigned c = 0; c < channelCount; ++c)
            std::fill(buffers[c], buffers[c] + frames, 0.0f);
        return 0;
    }
    // Frames still owed are asked for as well: 512 frames with 64 owed make 576.
    const std::uint64_t wanted = std::uint64_t(frames) + m_owedFrames;
    if (performIfNeeded && isRunning() && m_ring->available() < wanted
        && m_ring->finished.load(std::memory_order_acquire) == 0)
        (void)m_connection->call({{TCKey(u"op"), TCValue(QStringLiteral("fill"))},
                                     {TCKey(u"frames"), TCValue(static_cast<long long>(wanted))}},
            answerLimit);
    return TesselCsoundRing::read(*m_ring, frames, buffers, channelCount, m_owedFrames, m_underrunFrames);
}

void TesselCsoundEngine::setDebugStallMilliseconds(int milliseconds)
{
    if (m_hasInstance)
        m_connection->post({{TCKey(u"op"), TCValue(QStringLiteral("stall"))},
            {TCKey(u"milliseconds"), TCValue(static_cast<long long>(milliseconds))}});
}

// Also false when rendering ahead is already on, so false does not mean that it is off.
bool TesselCsoundEngine::startRenderingAhead()
{
    if (!isRunning() || !m_ring || m_aheadRunning.load())
        return false;
    const bool started = ok(m_connection->call({{TCKey(u"op"), TCValue(QStringLiteral("ahead"))}}, answerLimit));
    m_aheadRunning.store(started, std::memory_order_release);
    return started;
}

// The stuck time is measured before the flag is cleared, because currentCallDuration() counts a
// standstill only while rendering ahead is on. The exchange lets one caller through; a second call
// returns without another request.
void TesselCsoundEngine::stopRenderingAhead()
{
    // A host already stuck past the device's patience is not waited for again.
    const std::optional<std::chrono::milliseconds> inside = currentCallDuration();
    const bool stuck = inside && *inside > renderAheadStopWait;
    if (!m_aheadRunning.exchange(false) || m_connection->isEnded())
        return;
    // The limit lies 500 ms beyond `renderAheadStopWait`, so an `abandoned` answer given when that
    // wait runs out can still arrive.
    const std::optional<TCValue> answer = stuck
        ? std::nullopt
        : m_connection->call({{TCKey(u"op"), TCValue(QStringLiteral("stopAhead"))}},
            renderAheadStopWait + std::chrono::milliseconds(500), false);
    if (!answer || answer->value(u"abandoned").boolValue()) {
        // Csound never returned from its block: its host is ended, and with it the block.
        m_abandoned.store(true);
        m_connection->terminate(QString());
        m_running.store(false, std::memory_order_release);
        qCWarning(tesselCsoundLog, "TesselCsoundEngine: Csound did not return from a block; its host was ended.");
    }
}

void TesselCsoundEngine::flushAheadMessages()
{
    if (m_hasInstance)
        m_connection->post({{TCKey(u"op"), TCValue(QStringLiteral("flush"))}});
}
