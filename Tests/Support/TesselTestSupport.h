#pragma once

#include <QtCore/QLocale>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <sys/types.h>

namespace TesselTest {

/// A folder removed with everything in it when the test ends.
class TemporaryFolder
{
public:
    TemporaryFolder();
    QString path() const { return m_dir.path(); }
    /// Absolute path of `name` inside the folder.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    /// Writes `bytes` to `name` inside the folder and answers its path; fails the test on error.
    QString write(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
};

/// The environment of a Tessel started by a test: this one's, on `platform`, with the settings,
/// data, cache and state of the user in folders of `home`, so that nothing of the machine's user is
/// read or written.
QProcessEnvironment applicationEnvironment(const TemporaryFolder &home, const QString &platform);

struct ProgramResult
{
    bool started = false; ///< false when the program could not be run at all
    bool timedOut = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return started && !timedOut && exitCode == 0; }
    /// Both streams, for failure messages.
    std::string describe() const;
};

/// Runs a peer program to completion, feeding `input` on its standard input.
ProgramResult runProgram(const QString &program, const QStringList &arguments, const QByteArray &input = {},
    int timeoutMilliseconds = 60000, const QString &workingDirectory = {});

/// Runs Debian's python3 (the one with numpy, mido and plistlib) on a script text.
ProgramResult runPython(const QString &script, const QStringList &arguments = {}, const QByteArray &input = {},
    int timeoutMilliseconds = 60000);

/// Runs the current test again in a child process of this binary, with `environment` ("NAME=value")
/// added, for what a process does only once; answers how it ended.
ProgramResult runCurrentTestInChild(const QStringList &environment = {});
/// Whether this process is such a child (or the run as nobody below).
bool isChildRun();
/// Whether a child run passed its one test, rather than matching none.
bool childPassed(const ProgramResult &result);
/// For a test of what a process draws only once, from whatever the registries held then: outside a
/// child run, runs the current test in a child, expects it to pass there and answers true (the caller
/// returns); in the child, answers false and the test goes on.
bool passedOnToChild(const QStringList &environment = {});

/// Permission bits do not bind root. As root, runs the current test again in a child process of this
/// binary as the user nobody, with `folder` made over to nobody and named in the child's
/// TESSEL_TEST_NOBODY_FOLDER, and answers how it ended; a reason instead when it cannot be run so.
std::variant<ProgramResult, std::string> runCurrentTestAsNobody(const QString &folder);
/// The folder the run as nobody was handed, in that child; empty elsewhere.
QString nobodyFolder();

/// What the window manager says on the root window (xprop): the window it made active, and its
/// windows from the bottom of the stack to the top. Nothing or empty where it says nothing.
std::optional<quint64> managedActiveWindow();
QList<quint64> managedStackingOrder();

/// Whether an executable of that name is on PATH.
bool hasProgram(const QString &program);

/// Whether a UDP socket of this machine is bound to `port` (a peer listens there), by the kernel's tables.
bool udpPortBound(int port);

/// One process as the kernel's process table has it (/proc/<pid>/stat).
struct ListedProcess
{
    pid_t pid = 0;
    QByteArray name; ///< the command name, cut by the kernel at 15 bytes
    char state = 0; ///< 'R', 'S', 'Z' (a zombie, waiting to be reaped), …
    pid_t parent = 0;
    pid_t group = 0;
};
/// Every process the kernel lists now; one that ends while the table is read is left out.
QList<ListedProcess> listedProcesses();

/// Path of a file under Tests/Fixtures.
QString fixturePath(const QString &relativePath);

/// Folder where the service fixtures keep their state (pid files, the Xvfb display number);
/// TESSEL_TEST_SERVICES_DIR replaces the build's own.
QString servicesDirectory();

/// Sets the environment every test process shares: offscreen Qt, no JACK auto-start.
void prepareTestEnvironment();

/// The JACK server the test fixture started (JACK_DEFAULT_SERVER, else the fixture's default).
QString jackServerName();

/// Spins the event loop until `condition` holds; false once `milliseconds` have passed.
inline bool waitUntil(const std::function<bool()> &condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

/// Sets an environment variable for one test and puts the previous value back, or unsets it again.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char *name, const QByteArray &value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironmentVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable &) = delete;
    ScopedEnvironmentVariable &operator=(const ScopedEnvironmentVariable &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

/// Pins the default locale for one test and puts the previous one back.
class PinnedLocale
{
public:
    explicit PinnedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~PinnedLocale() { QLocale::setDefault(m_previous); }
    PinnedLocale(const PinnedLocale &) = delete;
    PinnedLocale &operator=(const PinnedLocale &) = delete;

private:
    QLocale m_previous;
};

} // namespace TesselTest
