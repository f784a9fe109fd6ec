// A test process that crashes or stalls says where: a fatal signal prints every thread's stack
// before the process dies, and a test that runs on past a limit has its stacks printed while it
// runs, so that a run killed at its time limit still shows what each thread was waiting for.
#include "TestStallReport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <execinfo.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Prepared before any signal: nothing in the handler may allocate.
char g_gdb[256];
char g_pid[32];
char g_testName[512];

bool findGdb()
{
    for (const char *path : {"/usr/bin/gdb", "/usr/local/bin/gdb"})
        if (::access(path, X_OK) == 0) {
            std::snprintf(g_gdb, sizeof g_gdb, "%s", path);
            return true;
        }
    return false;
}

void writeText(const char *text)
{
    const std::size_t length = std::strlen(text);
    std::size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(STDERR_FILENO, text + written, length - written);
        if (n <= 0)
            return;
        written += std::size_t(n);
    }
}

/// Every thread's stack through gdb, else this thread's through glibc. Safe in a signal handler:
/// fork, exec and waitpid only.
void printStacks()
{
    if (g_gdb[0] != '\0') {
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            const char *arguments[] = {g_gdb, "-nx", "-batch", "-p", g_pid, "-ex", "set print thread-events off", "-ex",
                "thread apply all bt 40", nullptr};
            ::execv(g_gdb, const_cast<char *const *>(arguments));
            ::_exit(127);
        }
        if (child > 0) {
            int status = 0;
            ::waitpid(child, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return;
        }
    }
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

void onFatalSignal(int number)
{
    writeText("\n*** fatal signal ");
    writeText(number == SIGSEGV ? "SIGSEGV"
            : number == SIGBUS  ? "SIGBUS"
            : number == SIGFPE  ? "SIGFPE"
            : number == SIGILL  ? "SIGILL"
                                : "SIGABRT");
    writeText(" in ");
    writeText(g_testName[0] != '\0' ? g_testName : "(between tests)");
    writeText("; the stacks:\n");
    printStacks();
    ::signal(number, SIG_DFL);
    ::raise(number);
}

/// Wakes after `limit` of one test and every `limit` after, printing the stacks, until the test ends.
/// Never destroyed: a death test's child leaves through the exit handlers with only the thread that
/// forked it, and neither the watch thread nor its lock and condition would be whole there.
class StallWatch
{
public:
    explicit StallWatch(std::chrono::seconds limit)
        : m_limit(limit)
        , m_thread([this] { watch(); })
    {
        m_thread.detach();
    }

    void testStarted(const ::testing::TestInfo &test)
    {
        std::lock_guard lock(m_mutex);
        std::snprintf(g_testName, sizeof g_testName, "%s.%s", test.test_suite_name(), test.name());
        m_started = std::chrono::steady_clock::now();
        m_running = true;
        ++m_generation;
        m_wake.notify_all();
    }
    void testEnded()
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        g_testName[0] = '\0';
        m_wake.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_running) {
                m_wake.wait(lock);
                continue;
            }
            const unsigned long generation = m_generation;
            auto deadline = m_started + m_limit;
            while (m_running && generation == m_generation) {
                if (m_wake.wait_until(lock, deadline) != std::cv_status::timeout)
                    continue;
                const auto seconds
                    = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_started);
                std::fprintf(stderr, "\n*** %s has run %lld s; the stacks:\n", g_testName,
                    static_cast<long long>(seconds.count()));
                std::fflush(stderr);
                lock.unlock();
                printStacks();
                lock.lock();
                deadline += m_limit;
            }
        }
    }

    const std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_started;
    bool m_running = false;
    unsigned long m_generation = 0;
    std::thread m_thread;
};

/// Hands gtest's test events to the watch; gtest owns and destroys this one.
class StallListener : public ::testing::EmptyTestEventListener
{
public:
    explicit StallListener(StallWatch *watch)
        : m_watch(watch)
    { }
    void OnTestStart(const ::testing::TestInfo &test) override { m_watch->testStarted(test); }
    void OnTestEnd(const ::testing::TestInfo &) override { m_watch->testEnded(); }

private:
    StallWatch *const m_watch;
};

} // namespace

namespace TesselTest {

void installStallReport()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    std::snprintf(g_pid, sizeof g_pid, "%d", int(::getpid()));
    findGdb();
    // A helper that is not root may trace this process only when it allows it.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    // glibc loads its unwinder on the first backtrace: do it now, not in a crashing process.
    void *frame[1];
    ::backtrace(frame, 1);
    for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction action
        { };
        action.sa_handler = onFatalSignal;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(number, &action, nullptr);
    }
    long seconds = 150;
    if (const char *given = std::getenv("TESSEL_TEST_STALL_SECONDS"))
        seconds = std::strtol(given, nullptr, 10);
    if (seconds > 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(
            new StallListener(new StallWatch(std::chrono::seconds(seconds))));
}

} // namespace TesselTest
