/*
 * Runs the real application offscreen as a child process and checks that SIGTERM gives a normal
 * exit with code 0, both after the first window and in the middle of the start-up. The first case
 * waits for a line in the child's log, the second for the child's signal handler to appear in
 * /proc, which ties that test to Linux. Expectations print the log collected so far when they
 * fail. The last test checks the version text without starting a process.
 */
#include "TesselTestSupport.h"

#include <TesselApp/Shell/TesselApplicationInfo.h>
#include <TesselApp/Shell/TesselVersion.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {
// Whether the process has a handler for the signal: its "SigCgt" mask in /proc.
bool catchesSignal(qint64 pid, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // The file is gone once the process has ended, so callers have to watch the process state as
    // well.
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // The mask is hexadecimal, with signal n at bit n - 1. SIGTERM is 15, so its bit is 14: a mask
    // of 4000 shifted right by 14 leaves 1.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

// The folder is declared before the process, so it is destroyed after it: QProcess ends a child
// that is still running before the child's home is removed.
struct StartedApplication {
    TesselTest::TemporaryFolder home;
    QProcess process;
    QByteArray errors;

    // Only launches the process; the test still has to wait for it to start.
    StartedApplication()
    {
        process.setProcessEnvironment(TesselTest::applicationEnvironment(home, QStringLiteral("offscreen")));
        process.start(QStringLiteral(TESSEL_EXECUTABLE), {});
    }

    bool waitForError(const QByteArray &text, int milliseconds)
    {
        return TesselTest::waitUntil(
            [&] {
                process.waitForReadyRead(20);
                errors += process.readAllStandardError();
                // Searches everything collected so far, so a line that arrives in two pieces is
                // still found. A child that has ended stops the wait early, and the check after
                // the wait turns that into false unless the text did come.
                return errors.contains(text) || process.state() != QProcess::Running;
            },
            milliseconds)
            && errors.contains(text);
    }

    std::string output()
    {
        errors += process.readAllStandardError();
        return errors.toStdString();
    }
};
} // namespace

// A session manager's SIGTERM ends the application as its Quit command does, whenever it comes: once
// the first window is up, and while the start-up is still building it (seconds on a loaded machine).
TEST(ApplicationStart, RunsOffscreenAndQuitsCleanlyOnSigterm)
{
    StartedApplication app;
    ASSERT_TRUE(app.process.waitForStarted(10000));
    ASSERT_TRUE(app.waitForError("Start-up: first document window shown", 300000)) << app.output();
    // Makes sure the exit below is the signal's doing and not the application ending by itself.
    ASSERT_EQ(app.process.state(), QProcess::Running) << app.output();

    ::kill(static_cast<pid_t>(app.process.processId()), SIGTERM);
    ASSERT_TRUE(app.process.waitForFinished(60000)) << app.output();
    // A process killed outright by the signal would be reported as CrashExit.
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << app.output();
    EXPECT_EQ(app.process.exitCode(), 0) << app.output();
}

TEST(ApplicationStart, ASigtermDuringTheStartUpQuitsOnceTheLoopRuns)
{
    StartedApplication app;
    ASSERT_TRUE(app.process.waitForStarted(10000));
    const qint64 pid = app.process.processId();
    // Before the handler is in place, SIGTERM would simply kill the process. The short poll
    // catches the moment it appears, so that the signal lands early in the start-up.
    ASSERT_TRUE(TesselTest::waitUntil(
        [&] {
            QThread::msleep(1);
            return catchesSignal(pid, SIGTERM) || app.process.state() != QProcess::Running;
        },
        300000));
    ASSERT_EQ(app.process.state(), QProcess::Running) << app.output();
    ::kill(static_cast<pid_t>(pid), SIGTERM);

    // Longer than in the test above, because the rest of the start-up may have to finish before
    // the quit takes effect.
    ASSERT_TRUE(app.process.waitForFinished(300000)) << app.output();
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << app.output();
    EXPECT_EQ(app.process.exitCode(), 0) << app.output();
}

TEST(ApplicationInfo, DescribesVersionBuildAndCommit)
{
    EXPECT_EQ(TesselApplicationInfo::applicationName(), QStringLiteral("Tessel"));
    const QString description = TesselVersion::full();
    EXPECT_TRUE(description.startsWith(TesselApplicationInfo::version() + QStringLiteral(" (build ")));
    EXPECT_TRUE(description.contains(TesselApplicationInfo::gitCommit()));
}
