#include "TesselPlayback/JackServerCheck.h"
#include "TesselPlayback/RtAudioBackend.h"

#include "TesselTestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using namespace std::chrono_literals;

/// A JACK server's socket that takes connections and never answers: what a server stopped, or held
/// by its own fault, looks like to a client. JACK's library waits for its answer for ever.
class SilentJackServer
{
public:
    explicit SilentJackServer(const QByteArray &name)
        : m_path("/dev/shm/jack_" + name + "_" + QByteArray::number(getuid()) + "_0")
    {
        ::unlink(m_path.constData());
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.constData(), sizeof address.sun_path - 1);
        m_listening = m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(m_socket, 16) == 0;
    }
    ~SilentJackServer() { close(); }
    bool listening() const { return m_listening; }
    /// Pending connections are refused with it, so a client held by the server is let go.
    void close()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        ::unlink(m_path.constData());
    }

private:
    QByteArray m_path;
    int m_socket = -1;
    bool m_listening = false;
};

/// JACK_DEFAULT_SERVER for the scope, as JACK's library reads it at every open.
class DefaultServer
{
public:
    explicit DefaultServer(const QByteArray &name)
    {
        if (const char *was = std::getenv("JACK_DEFAULT_SERVER"))
            m_was = QByteArray(was);
        ::setenv("JACK_DEFAULT_SERVER", name.constData(), 1);
    }
    ~DefaultServer()
    {
        if (m_was)
            ::setenv("JACK_DEFAULT_SERVER", m_was->constData(), 1);
        else
            ::unsetenv("JACK_DEFAULT_SERVER");
    }

private:
    std::optional<QByteArray> m_was;
};

qint64 millisecondsOf(const std::function<void()> &call)
{
    QElapsedTimer timer;
    timer.start();
    call();
    return timer.elapsed();
}

} // namespace

// A server that never answers must cost a thread that asks no more than the bound, and the next
// asker nothing once the bound is past; once it lets go, the fixture's server answers again.
TEST(JackServerCheck, AServerThatNeverAnswersIsANoWithinTheBound)
{
    ASSERT_TRUE(jackServerAnswers(60s)) << "the fixture's server answers";

    const QByteArray name = "tessel-silent-" + QByteArray::number(getpid());
    SilentJackServer silent(name);
    ASSERT_TRUE(silent.listening());
    {
        const DefaultServer server(name);
        EXPECT_FALSE(jackServerAnswers(1s));
        // Held past its bound: every later asker hears no at once, whatever bound it gives.
        bool answer = true;
        EXPECT_LT(millisecondsOf([&answer] { answer = jackServerAnswers(60s); }), 30'000);
        EXPECT_FALSE(answer);
        // The audio probe does not wait on JACK's lock, which the held check keeps.
        EXPECT_LT(millisecondsOf([] { RtAudioBackend::probeOutputDevices(); }), 30'000);
        silent.close();
    }
    // Let go, the held check ends, and with it the hold on JACK's lock.
    EXPECT_TRUE(TesselTest::waitUntil([] { return jackServerAnswers(60s); }, 60'000));
}

// Other programs' clients join and leave the server while the checks are made, as on any studio's
// server. JACK's library ends a client's notification thread wherever it is when the client closes:
// a probe closed while it took in an arrival kept a lock for ever, and every later check heard no.
TEST(JackServerCheck, ChecksAnswerWhileOtherClientsComeAndGo)
{
    ASSERT_TRUE(jackServerAnswers(60s)) << "the fixture's server answers";
    std::atomic<bool> stop{false};
    // Their own close meets the same fault now and then: what is still running at the end is killed.
    std::vector<std::atomic<pid_t>> running(4);
    std::vector<std::thread> others;
    for (std::atomic<pid_t> &child : running)
        others.emplace_back([&stop, &child] {
            char program[] = "jack_wait";
            char check[] = "-c";
            char *arguments[] = {program, check, nullptr};
            while (!stop) {
                pid_t pid = 0;
                if (::posix_spawnp(&pid, program, nullptr, nullptr, arguments, environ) != 0)
                    return;
                child = pid;
                int status = 0;
                ::waitpid(pid, &status, 0);
                child = 0;
            }
        });
    int answered = 0;
    for (; answered < 400 && jackServerAnswers(30s); ++answered) {
    }
    stop = true;
    for (std::size_t i = 0; i < others.size(); ++i) {
        while (others[i].joinable()) {
            if (const pid_t pid = running[i])
                ::kill(pid, SIGKILL);
            if (TesselTest::waitUntil([&] { return running[i] == 0; }, 1000))
                others[i].join();
        }
    }
    EXPECT_EQ(answered, 400);
}

namespace {

/// A dummy JACK server of the test's own, started and stopped as a composer restarts theirs.
class OwnJackServer
{
public:
    explicit OwnJackServer(QByteArray name)
        : m_name(std::move(name))
    {
    }
    ~OwnJackServer() { stop(); }
    bool start()
    {
        char program[] = "jackd";
        char realtime[] = "--no-realtime";
        char named[] = "-n";
        char driver[] = "-d";
        char dummy[] = "dummy";
        char *arguments[] = {program, realtime, named, m_name.data(), driver, dummy, nullptr};
        posix_spawn_file_actions_t quiet;
        ::posix_spawn_file_actions_init(&quiet);
        ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const bool started = ::posix_spawnp(&m_pid, program, &quiet, nullptr, arguments, environ) == 0;
        ::posix_spawn_file_actions_destroy(&quiet);
        return started;
    }
    /// Asked to end, as a server is stopped: one killed outright keeps its slot in JACK's registry.
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
    }

private:
    QByteArray m_name;
    pid_t m_pid = 0;
};

} // namespace

// A server stopped and started again under its name, as a composer restarts theirs while the
// application runs: the check's kept client went with the first, and the second answers a new one.
TEST(JackServerCheck, AServerStartedAgainAnswersAgain)
{
    const QByteArray name = "tessel-again-" + QByteArray::number(getpid());
    const DefaultServer server(name);
    OwnJackServer own(name);
    ASSERT_TRUE(own.start());
    ASSERT_TRUE(TesselTest::waitUntil([] { return jackServerAnswers(5s); }, 60'000)) << "the first server";
    own.stop();
    EXPECT_TRUE(TesselTest::waitUntil([] { return !jackServerAnswers(5s); }, 30'000)) << "the stopped server";
    ASSERT_TRUE(own.start());
    EXPECT_TRUE(TesselTest::waitUntil([] { return jackServerAnswers(5s); }, 60'000)) << "the server started again";
}
