/*
 * Runs one expression in a separate host process and turns its reply, or the way the process ends,
 * into an Answer. run() packs the request into one frame, spawns the host with one end of a socket
 * pair as its standard input, then sends and receives in a single poll loop until there is an
 * answer, a passed deadline or a closed socket. Once the host is spawned, each way out goes
 * through stop() or exitStatusAfterClose(), which also collect the child. The cached host path is
 * the only state kept between calls.
 */
#include "TesselPlugins/Formula/FormulaProcess.h"

#include "TesselFormulaHost/FormulaHostProtocol.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace FormulaProcess {
namespace {

using Clock = std::chrono::steady_clock;

/// Starting a Qt program on a loaded machine is slow; what a formula can do begins after it.
constexpr std::chrono::seconds startLimit{30};

/// The exit status, or -1 where it is lost (children reaped elsewhere).
int reap(pid_t pid)
{
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, 0);
        if (done == pid)
            return status;
        // A signal can interrupt the wait before the child ends, so EINTR waits again. Any other
        // error gives -1, which no real wait status equals.
        if (done < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

// SIGKILL cannot be caught or ignored, which is what allows a blocking wait right after it.
// Collecting the child here leaves no zombie behind.
int stop(pid_t pid)
{
    ::kill(pid, SIGKILL);
    return reap(pid);
}

/// How the host ended, once it closed its end of the socket before answering.
int exitStatusAfterClose(pid_t pid)
{
    // It is on its way out; one that closed the socket and lives on is stopped.
    const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs, so this looks again about every 5
    // ms; poll on no descriptors serves as the sleep.
    while (Clock::now() < until) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return -1;
        ::poll(nullptr, 0, 5);
    }
    return stop(pid);
}

QString describeEnd(int status)
{
    // Tested first, because the wait macros mean something only for a real status, not for the -1
    // of a lost one.
    if (status < 0)
        return QStringLiteral("it ended");
    if (WIFSIGNALED(status))
        return QStringLiteral("it was ended by signal %1, %2")
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(::strsignal(WTERMSIG(status))));
    return QStringLiteral("it ended with status %1").arg(WEXITSTATUS(status));
}

struct Socket
{
    // -1 means nothing to close. run() sets it after closing an end early, so the destructor does
    // not close a number that may since have been given to another file.
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QString hostPath()
{
    // Worked out on the first call and kept for the life of the process. The link in /proc names
    // the running program whatever the working directory is.
    static const QString path = [] {
        const QFileInfo running(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
        const QFileInfo beside(running.dir().filePath(QString::fromLatin1(FormulaHost::programName)));
        if (beside.isFile() && beside.isExecutable())
            return beside.filePath();
        return QStringLiteral(TESSEL_FORMULA_HOST_BUILD_PATH);
    }();
    return path;
}

Answer run(const Request &request)
{
    Answer answer;
    TCDictionary message{{TCKey(u"expression"), request.expression}, {TCKey(u"offset"), request.offset},
        {TCKey(u"T"), request.total}, {TCKey(u"startIsKey"), request.startIsKey}};
    {
        QByteArray events;
        // Eight bytes a number and five numbers an event: 100 events make 500 numbers, 4000 bytes.
        events.reserve(qsizetype(request.events.size()) * 8);
        for (const double field : request.events)
            FormulaHost::appendReal(events, field);
        message.insert(TCKey(u"events"), std::move(events));
        QByteArray evaluated;
        evaluated.reserve(qsizetype(request.evaluated.size()));
        for (const bool each : request.evaluated)
            evaluated.append(char(each ? 1 : 0));
        message.insert(TCKey(u"evaluated"), std::move(evaluated));
    }
    const QByteArray outgoing = FormulaHost::frame(TCValue(std::move(message)));

    int sockets[2];
    // Close-on-exec keeps both ends out of any other program Tessel starts. The copy that dup2
    // makes on the host's standard input does not carry the flag, so that one survives the exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        answer.text = QString::fromLocal8Bit(std::strerror(errno));
        return answer;
    }
    Socket ours{sockets[0]};
    Socket theirs{sockets[1]};
    const QByteArray program = hostPath().toLocal8Bit();
    const QByteArray margin = QByteArray::number(qint64(request.memoryMargin));
    const QByteArray parent = QByteArray::number(qint64(::getpid()));
    // These pointers lead into the byte arrays above, which must therefore outlive the spawn call.
    // The null ends the list.
    char *const arguments[] = {const_cast<char *>(program.constData()), const_cast<char *>(FormulaHost::marginOption),
        const_cast<char *>(margin.constData()), const_cast<char *>(FormulaHost::parentOption),
        const_cast<char *>(parent.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.fd, STDIN_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(theirs.fd);
    // Tessel must not keep the host's end open, or the host's exit would never show as a close on
    // our end.
    theirs.fd = -1;
    // posix_spawn returns its error number instead of setting errno. The outcome is still
    // NotStarted here, the default of Answer.
    if (spawned != 0) {
        answer.text = QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(program),
            QString::fromLocal8Bit(std::strerror(spawned)));
        return answer;
    }
    ::fcntl(ours.fd, F_SETFL, ::fcntl(ours.fd, F_GETFL) | O_NONBLOCK);

    QByteArray incoming;
    qsizetype sent = 0;
    bool ready = false;
    // This first deadline covers only the start; the ready message replaces it with the request's
    // own limit.
    Clock::time_point deadline = Clock::now() + startLimit;
    char chunk[65536];
    for (;;) {
        // Rounded up, so that 0.4 ms left becomes a 1 ms wait and not a zero that would count as
        // time run out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            stop(pid);
            if (ready)
                answer.outcome = Outcome::TimedOut;
            else {
                answer.outcome = Outcome::Ended;
                answer.text = QStringLiteral("it did not start within %1 s").arg(startLimit.count());
            }
            return answer;
        }
        // POLLOUT is asked for only while bytes are unsent. A socket with room is writable at
        // once, so asking for longer would turn the loop into a busy spin.
        pollfd watched{ours.fd, short(POLLIN | (sent < outgoing.size() ? POLLOUT : 0)), 0};
        if (::poll(&watched, 1, int(std::min<std::int64_t>(left.count(), 1000))) < 0 && errno != EINTR)
            break;
        bool closed = false;
        if (watched.revents & POLLOUT) {
            // MSG_NOSIGNAL makes a write to a host that has gone an error here; otherwise SIGPIPE
            // could end Tessel.
            const ssize_t written = ::send(
                ours.fd, outgoing.constData() + sent, size_t(outgoing.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0)
                sent += written;
            else if (written < 0 && errno != EAGAIN && errno != EINTR)
                closed = true;
        }
        if (watched.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t size = ::recv(ours.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (size > 0)
                incoming.append(chunk, size);
            else if (size == 0 || (errno != EAGAIN && errno != EINTR))
                closed = true;
        }
        bool damaged = false;
        // One read may bring several frames or part of one, so complete frames are taken until
        // none is left and the remainder waits in the buffer for the next read.
        while (std::optional<TCValue> frame = FormulaHost::takeFrame(incoming, damaged)) {
            if (frame->value(u"ready").boolValue()) {
                ready = true;
                deadline = Clock::now() + request.timeLimit;
            } else if (frame->value(u"outOfMemory").boolValue()) {
                stop(pid);
                answer.outcome = Outcome::OutOfMemory;
                return answer;
            } else if (const TCValue error = frame->value(u"parseError"); error.isText()) {
                stop(pid);
                answer.outcome = Outcome::ParseError;
                answer.text = FormulaHost::readable(error.text());
                return answer;
            } else if (const TCValue results = frame->value(u"results"); results.isData()) {
                stop(pid);
                answer.outcome = Outcome::Finished;
                const QByteArray data = results.data();
                answer.results.reserve(size_t(data.size() / 8));
                // The division drops a trailing piece shorter than a number: 20 bytes give 2
                // results.
                for (qsizetype i = 0; i < data.size() / 8; ++i)
                    answer.results.push_back(FormulaHost::realAt(data, i));
                answer.failed = (unsigned long)(std::max<std::int64_t>(0, frame->value(u"failed").integerValue()));
                answer.firstFailure = FormulaHost::readable(frame->value(u"firstFailure").text());
                // Callers match results to events by position, so a count that differs is reported
                // as Ended even though numbers arrived.
                if (answer.results.size() != request.evaluated.size()) {
                    answer.outcome = Outcome::Ended;
                    answer.text = QStringLiteral("it answered %1 results for %2 events")
                                      .arg(answer.results.size())
                                      .arg(request.evaluated.size());
                }
                return answer;
            }
        }
        if (damaged) {
            stop(pid);
            answer.outcome = Outcome::Ended;
            answer.text = QStringLiteral("it answered what is no message");
            return answer;
        }
        // Looked at only after the frames, so that an answer read in the same turn as the close
        // still counts.
        if (closed)
            break;
    }
    const int status = exitStatusAfterClose(pid);
    // A host that ran out of memory may be unable to send a message, so its exit code can say it
    // instead. The check for 0 or more keeps a lost status away from the macros.
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == FormulaHost::exitOutOfMemory) {
        answer.outcome = Outcome::OutOfMemory;
        return answer;
    }
    answer.outcome = Outcome::Ended;
    answer.text = describeEnd(status);
    return answer;
}

} // namespace FormulaProcess
