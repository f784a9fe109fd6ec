/*
 * Helpers for the test suites that start programs, rerun a test in a child process and read what
 * the kernel and the window manager report. The reruns, the Python scripts and the xprop queries
 * all go through runProgram, which hands back a ProgramResult. Parent and child talk through
 * environment variables: the parent puts them on an `env` command line, and isChildRun and
 * nobodyFolder read them in the child. prepareTestEnvironment belongs before the Qt application
 * object is built, because Qt picks its platform then.
 */
#include "TesselTestSupport.h"

#include "TestStallReport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TesselTest {

TemporaryFolder::TemporaryFolder()
{
    EXPECT_TRUE(m_dir.isValid()) << "could not create a temporary folder";
}

QProcessEnvironment applicationEnvironment(const TemporaryFolder &home, const QString &platform)
{
    // Starting from this process's environment keeps PATH and DISPLAY; insert replaces a variable
    // that is already there.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    return environment;
}

QString TemporaryFolder::write(const QString &name, const QByteArray &bytes) const
{
    const QString path = filePath(name);
    // `name` may hold subfolders, as in "a/b.txt"; open would fail without them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
    return path;
}

std::string ProgramResult::describe() const
{
    std::string out = "exit code " + std::to_string(exitCode);
    if (!started)
        out += " (not started)";
    if (timedOut)
        out += " (timed out)";
    // Each stream is cut to its first 4000 bytes, so a chatty program does not flood the test log.
    out += "\n--- stdout ---\n" + standardOutput.left(4000).toStdString();
    out += "\n--- stderr ---\n" + standardError.left(4000).toStdString();
    return out;
}

ProgramResult runProgram(const QString &program, const QStringList &arguments, const QByteArray &input,
    int timeoutMilliseconds, const QString &workingDirectory)
{
    ProgramResult result;
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    // The untouched result says started false and exit code -1, so succeeded() is false.
    if (!process.waitForStarted(10000))
        return result;
    result.started = true;
    if (!input.isEmpty())
        process.write(input);
    // Closing the channel gives the program end of input once the pending bytes are written. One
    // that reads its input to the end would otherwise hang until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMilliseconds)) {
        result.timedOut = true;
        process.kill();
        // The second wait reaps the killed process, so that what it printed before the kill can
        // still be read below.
        process.waitForFinished(5000);
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    // A program ended by a signal has no exit code of its own and gets -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

ProgramResult runPython(
    const QString &script, const QStringList &arguments, const QByteArray &input, int timeoutMilliseconds)
{
    // With -c the script finds the first of `arguments` in sys.argv[1].
    QStringList args{QStringLiteral("-c"), script};
    args += arguments;
    return runProgram(QStringLiteral(TESSEL_SYSTEM_PYTHON_PATH), args, input, timeoutMilliseconds);
}

namespace {

/// `env` arguments that run the current test alone in this binary, marked as a child run.
QStringList childArguments(const QStringList &environment)
{
    // There is a current test only while one runs, so the rerun helpers must be called from inside
    // a test body.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringList{QStringLiteral("TESSEL_TEST_CHILD=1")} + environment
        + QStringList{QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=%1.%2")
                .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))};
}

} // namespace

ProgramResult runCurrentTestInChild(const QStringList &environment)
{
    return runProgram(QStringLiteral("env"), childArguments(environment));
}

bool isChildRun()
{
    return qEnvironmentVariableIsSet("TESSEL_TEST_CHILD");
}

bool childPassed(const ProgramResult &result)
{
    // Exit code 0 is not enough: a filter that matches nothing also ends with 0. A child that
    // skips its test reports 0 passed and fails here too.
    return result.succeeded() && result.standardOutput.contains("[  PASSED  ] 1 test.");
}

bool passedOnToChild(const QStringList &environment)
{
    // This ends the recursion: the child carries TESSEL_TEST_CHILD and runs the test body instead
    // of starting another child.
    if (isChildRun())
        return false;
    const ProgramResult child = runCurrentTestInChild(environment);
    // EXPECT records a failure and goes on, so the caller gets true and returns either way.
    EXPECT_TRUE(childPassed(child)) << child.describe();
    return true;
}

std::variant<ProgramResult, std::string> runCurrentTestAsNobody(const QString &folder)
{
    const struct passwd *nobody = ::getpwnam("nobody");
    if (!nobody || !hasProgram(QStringLiteral("setpriv")))
        return std::string("needs the user nobody and setpriv");
    // nobody must be able to walk to the folder.
    for (QDir up(QFileInfo(folder).absolutePath()); !up.isRoot(); up.cdUp()) {
        struct stat info
        { };
        // Passing through a folder takes its execute bit for others. For /tmp/a/b this checks
        // /tmp/a and /tmp; b itself is handed over below.
        if (::stat(QFile::encodeName(up.absolutePath()).constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return up.absolutePath().toStdString() + " is closed to other users";
    }
    // Only the folder changes hands; entries already in it keep their owner.
    if (::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
        return "could not make " + folder.toStdString() + " over to nobody";
    // setpriv drops the user, the group and root's supplementary groups first, then starts env,
    // which sets the variables and runs this binary.
    return runProgram(QStringLiteral("setpriv"),
        QStringList{QStringLiteral("--reuid=") + QString::number(nobody->pw_uid),
            QStringLiteral("--regid=") + QString::number(nobody->pw_gid), QStringLiteral("--clear-groups"),
            QStringLiteral("env")}
            + childArguments({QStringLiteral("TESSEL_TEST_NOBODY_FOLDER=") + folder}));
}

QString nobodyFolder()
{
    return qEnvironmentVariable("TESSEL_TEST_NOBODY_FOLDER");
}

namespace {

/// The window ids of a root window property of type WINDOW, as xprop prints them.
QList<quint64> rootWindows(const QString &property)
{
    const ProgramResult read = runProgram(QStringLiteral("xprop"), {QStringLiteral("-root"), property}, {}, 10000);
    QList<quint64> windows;
    // xprop prints the ids after a '#', as in "window id # 0x1400003, 0x1600007". A property that
    // is not set has no '#' and gives an empty list.
    const qsizetype hash = read.standardOutput.indexOf('#');
    if (!read.succeeded() || hash < 0)
        return windows;
    for (const QByteArray &part : read.standardOutput.mid(hash + 1).split(',')) {
        bool ok = false;
        const quint64 id = part.trimmed().toULongLong(&ok, 16);
        // Id 0 stands for no window, as when nothing is active.
        if (ok && id != 0)
            windows.append(id);
    }
    return windows;
}

} // namespace

std::optional<quint64> managedActiveWindow()
{
    const QList<quint64> active = rootWindows(QStringLiteral("_NET_ACTIVE_WINDOW"));
    return active.isEmpty() ? std::nullopt : std::optional(active.first());
}

QList<quint64> managedStackingOrder()
{
    return rootWindows(QStringLiteral("_NET_CLIENT_LIST_STACKING"));
}

bool hasProgram(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool udpPortBound(int port)
{
    // A socket bound to an IPv6 address is listed only in the second table; a table that cannot be
    // opened is passed over.
    for (const char *table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // "sl local_address rem_address ...", the local address as "0100007F:B798".
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            bool number = false;
            // The port is hexadecimal: "0100007F:B798" gives B798, which is 47000. The heading
            // line does not parse, and `number` keeps its 0 from matching port 0.
            if (fields.size() > 1 && fields[1].split(':').last().toInt(&number, 16) == port && number)
                return true;
        }
    }
    return false;
}

QList<ListedProcess> listedProcesses()
{
    QList<ListedProcess> found;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        // /proc also holds folders such as "sys" that are not processes.
        if (!number)
            continue;
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses, the fields after it not.
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        // For "42 (a b) S 1 42", open is 3 and close is 7, so the fields start at index 9 with
        // "S", "1", "42". Taking the last ')' keeps a name with parentheses whole.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        // A process that ends between open and read can leave the text empty or short.
        if (open < 0 || close < open || fields.size() < 3 || fields[0].isEmpty())
            continue;
        found.append({pid, text.mid(open + 1, close - open - 1), fields[0][0], pid_t(fields[1].toInt()),
            pid_t(fields[2].toInt())});
    }
    return found;
}

QString fixturePath(const QString &relativePath)
{
    return QDir(QStringLiteral(TESSEL_FIXTURES_PATH)).filePath(relativePath);
}

QString servicesDirectory()
{
    // A run outside ctest starts its services on a state folder of its own.
    return qEnvironmentVariable("TESSEL_TEST_SERVICES_DIR", QStringLiteral(TESSEL_SERVICES_PATH));
}

void prepareTestEnvironment()
{
    installStallReport();
    // A platform chosen by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("JACK_NO_START_SERVER", "1");
    // No test reaches the update server; the update check's own tests lift this for themselves.
    if (!qEnvironmentVariableIsSet("TESSEL_NO_UPDATE_CHECK"))
        qputenv("TESSEL_NO_UPDATE_CHECK", "1");
    // A server name of their own keeps test clients off the user's default JACK server.
    // jackServerName falls back to the same name, so the two must change together.
    if (!qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER"))
        qputenv("JACK_DEFAULT_SERVER", "tessel-test");
}

QString jackServerName()
{
    const QByteArray name = qgetenv("JACK_DEFAULT_SERVER");
    // A variable that is set but empty counts as not set here.
    return name.isEmpty() ? QStringLiteral("tessel-test") : QString::fromLocal8Bit(name);
}

} // namespace TesselTest
