// The real Tessel started with scripting switches, driven through socat.
#include "TesselTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// One Tessel process with private XDG folders.
class TesselProcess
{
public:
    // Starts Tessel at once and waits up to ten seconds for the process to be there. The result of
    // that wait is not kept: if the start fails, waitForLog() finds the process not running and
    // returns false.
    TesselProcess(const QString &root, const QStringList &extraEnvironment)
    {
        // The system's environment is the base, so that paths and libraries are found as usual.
        // The XDG folders are then turned to the test's own root, which keeps the user's settings
        // and data out of the run.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", root + "/config");
        environment.insert("XDG_DATA_HOME", root + "/data");
        environment.insert("XDG_CACHE_HOME", root + "/cache");
        environment.insert("XDG_STATE_HOME", root + "/state");
        environment.insert("XDG_RUNTIME_DIR", root + "/runtime");
        // Scripting switches set in the shell that runs the tests must not reach Tessel. They are
        // removed before the extra entries go in, since the other order would delete the switches
        // a test asks for.
        environment.remove("TESSEL_SCRIPTING");
        environment.remove("TESSEL_SCRIPTING_SOCKET");
        // Splits at the first equals sign only. An entry such as
        // "QT_LOGGING_RULES=de.dravolt.tessel.startup.info=true" keeps the second one in its
        // value.
        for (const QString &entry : extraEnvironment)
            environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(TESSEL_EXECUTABLE), {});
        m_process.waitForStarted(10000);
    }
    // Asks the process to end, and kills it only after ten seconds without an exit. The last wait
    // lets a killed process be collected before m_process is destroyed.
    ~TesselProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    /// Waits until the standard error holds `text`; a start-up on a busy machine can take most of a minute.
    bool waitForLog(const QString &text, int milliseconds = 60000)
    {
        // Each round first moves new output into m_log and then searches the whole of it. A line
        // that came in two pieces is found that way, and so is one already read by an earlier
        // call. A process that has ended stops the wait early.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            m_log += QString::fromUtf8(m_process.readAllStandardError());
            if (m_log.contains(text))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            // Besides pausing for up to 100 ms, the blocking wait lets QProcess take in output and
            // notice an exit, as no event loop runs here.
            m_process.waitForReadyRead(100);
        }
        return false;
    }
    // Fetches what has arrived since the last read, so that a failure message shows the log up to
    // that moment.
    QString log()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }

private:
    QProcess m_process;
    // All standard error read so far. Reading empties QProcess's own buffer, so both readers
    // append here and nothing is lost between calls.
    QString m_log;
};

// Sends the input over one connection and returns the standard output alone, so a connection
// closed without an answer gives an empty array. The prefix is put before the command to run socat
// through another program, such as setpriv.
QByteArray socat(const QString &socket, const QByteArray &input, const QStringList &prefix = {})
{
    QStringList arguments = prefix;
    // Tessel closes its end once it has answered the last line; the wait after the input ends only
    // bounds a main thread held up on a busy machine.
    arguments << "socat"
              << "-t"
              << "30"
              << "-" << ("UNIX-CONNECT:" + socket);
    // The first word is the program to start: "socat" itself without a prefix, otherwise the
    // prefix's first entry, with socat among its arguments.
    const QString program = arguments.takeFirst();
    // The limit of 45 seconds lies above socat's own 30, so that socat can give up by itself
    // first.
    return TesselTest::runProgram(program, arguments, input, 45000).standardOutput;
}

/// The start-up steps' log, and its line once the first window is up.
const QString startUpSteps = QStringLiteral("QT_LOGGING_RULES=de.dravolt.tessel.startup.info=true");
// Tests that wait for this line start Tessel with startUpSteps, which turns on the log category.
const QString firstWindow = QStringLiteral("Start-up: first document window shown");

class ScriptingStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running, so the tests need no check of
        // their own for socat.
        if (!TesselTest::hasProgram("socat"))
            GTEST_SKIP() << "socat is not installed";
        root = folder.path();
        // The runtime folder has to exist and be closed to others before Tessel starts, or the
        // socket would not be placed in it.
        ASSERT_TRUE(QDir().mkpath(root + "/runtime"));
        ::chmod(QFile::encodeName(root + "/runtime").constData(), 0700);
        socket = root + "/runtime/tessel/tessel.sock";
    }

    // Belongs to the fixture and so outlives the processes, which are local to the test bodies and
    // end before the folder does.
    TesselTest::TemporaryFolder folder;
    QString root;
    QString socket;
};

TEST_F(ScriptingStartupTest, OffMakesNoSocket)
{
    // "true" is not the value that switches scripting on; only "1" is. The variable is set here to
    // show that its mere presence does nothing.
    TesselProcess tessel(root, {"TESSEL_SCRIPTING=true", startUpSteps});
    // The channel starts, when on, before the first window.
    ASSERT_TRUE(tessel.waitForLog(firstWindow, 60000)) << tessel.log().toStdString();
    EXPECT_TRUE(tessel.isRunning());
    EXPECT_FALSE(QFileInfo::exists(socket));
    EXPECT_FALSE(tessel.log().contains("Tessel scripting"));
}

TEST_F(ScriptingStartupTest, PingMalformedLinesAndQuitThroughSocat)
{
    TesselProcess tessel(root, {"TESSEL_SCRIPTING=1"});
    ASSERT_TRUE(tessel.waitForLog("Tessel scripting: listening on " + socket)) << tessel.log().toStdString();
    struct stat info
    { };
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &info), 0);
    // The mask drops the file type bits from the mode and leaves the permissions: the socket is
    // for its owner alone, and so is its folder below.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(root + "/runtime/tessel").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QByteArray ping = socat(socket,
        R"({"jsonrpc":"2.0","method":"app.ping","id":1})"
        "\n");
    EXPECT_EQ(ping.count('\n'), 1);
    // Compared only up to the time, which differs from run to run.
    EXPECT_TRUE(ping.startsWith(R"({"id":1,"jsonrpc":"2.0","result":{"pong":true,"time":)")) << ping.toStdString();

    // The first reply needs the raw string delimiter j, because its message has a closing
    // parenthesis right before a quote, which would end a plain raw string. Its id is null, as an
    // array carries none, while the other errors repeat the id of their request. The carriage
    // return after id 5 must be tolerated, and the bad "discard" of id 6 must not quit.
    const struct
    {
        QByteArray line;
        QByteArray reply;
    } cases[] = {
        {"[1,2]",
            R"j({"error":{"code":-32600,"message":"A request is a JSON object (batches are not supported)"},"id":null,"jsonrpc":"2.0"})j"},
        {R"({"id":2})",
            R"({"error":{"code":-32600,"message":"A request needs \"jsonrpc\": \"2.0\" and a \"method\""},"id":2,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"no.such","id":3})",
            R"({"error":{"code":-32601,"message":"No method 'no.such'"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"app.ping","params":[1],"id":4})",
            R"({"error":{"code":-32602,"message":"Parameters are given by name, as a JSON object"},"id":4,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"app.mainPing","id":5})"
         "\r",
            R"({"id":5,"jsonrpc":"2.0","result":{"pong":true}})"},
        {R"({"jsonrpc":"2.0","method":"app.quit","params":{"discard":"yes"},"id":6})",
            R"({"error":{"code":-32602,"message":"'discard' must be true or false"},"id":6,"jsonrpc":"2.0"})"},
    };
    QByteArray input;
    QByteArray expected;
    for (const auto &c : cases) {
        // Every request is followed by a line of blanks, which must get no reply. The six requests
        // make twelve lines on one connection and expect six replies, in the order sent.
        input += c.line + "\n   \n";
        expected += c.reply + "\n";
    }
    EXPECT_EQ(socat(socket, input).toStdString(), expected.toStdString());
    // Also shows that Tessel still runs after the refused quit. Only the start is compared, since
    // the rest of the message describes the parse error.
    const QByteArray notJSON = socat(socket, "{\"jsonrpc\n");
    EXPECT_TRUE(notJSON.startsWith(R"({"error":{"code":-32700,"message":"Not JSON: )")) << notJSON.toStdString();

    // Started before the request, so the 150 ms asked for below span the call to socat and the
    // exit together. The reply has to arrive in full before the process goes.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(socat(socket,
                  R"({"jsonrpc":"2.0","method":"app.quit","id":7})"
                  "\n"),
        R"({"id":7,"jsonrpc":"2.0","result":{"quitting":true}})"
        "\n");
    ASSERT_TRUE(tessel.process().waitForFinished(10000));
    EXPECT_GE(timer.elapsed(), 150);
    EXPECT_EQ(tessel.process().exitCode(), 0) << tessel.log().toStdString();
    // A normal exit takes the socket file away with it.
    EXPECT_FALSE(QFileInfo::exists(socket));
}

TEST_F(ScriptingStartupTest, FailedStartsAreLoggedAndTheApplicationRunsOn)
{
    // The 120 letters alone exceed the 108 bytes that Linux has for a Unix socket's path, however
    // short the root is.
    const QString tooLong = root + "/runtime/" + QString(120, 'l') + ".sock";
    TesselProcess longPath(root, {"TESSEL_SCRIPTING=1", "TESSEL_SCRIPTING_SOCKET=" + tooLong});
    EXPECT_TRUE(longPath.waitForLog("Tessel scripting: not started (The socket path is too long for a Unix socket)"))
        << longPath.log().toStdString();

    // Shares its root with the process above, which opened no socket, so the default path is still
    // free.
    TesselProcess first(root, {"TESSEL_SCRIPTING=1"});
    ASSERT_TRUE(first.waitForLog("Tessel scripting: listening on"));
    // The same root gives the same socket path. The second process has to notice the live listener
    // and leave its socket file in place.
    TesselProcess second(root, {"TESSEL_SCRIPTING=1", startUpSteps});
    EXPECT_TRUE(second.waitForLog("Tessel scripting: not started (Another process is already listening on the socket)"))
        << second.log().toStdString();
    EXPECT_TRUE(second.waitForLog(firstWindow, 60000)) << "and goes on to its window";
    EXPECT_TRUE(second.isRunning());
    EXPECT_TRUE(longPath.isRunning());
    // A reply here shows that the first process can still be reached after the second one's
    // attempt.
    EXPECT_TRUE(socat(socket,
        R"({"jsonrpc":"2.0","method":"app.ping","id":1})"
        "\n")
                    .contains("pong"));
}

TEST_F(ScriptingStartupTest, UpdateCommandsCheckAFeedFile)
{
    // Writes a small feed and returns its full path. The file is closed when the lambda returns,
    // so the text is on disk before Tessel is told to read it.
    const auto feed = [&](const QString &name, const QByteArray &version) {
        QFile file(root + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version":")" + version + R"(","page":"https://example.org/get"})");
        return file.fileName();
    };
    // The two versions lie far to either side of the running one, so the outcomes hold for any
    // ordinary version number.
    const QString newer = feed("newer.json", "99.0");
    const QString older = feed("older.json", "0.0.1");
    TesselProcess tessel(root, {"TESSEL_SCRIPTING=1"});
    ASSERT_TRUE(tessel.waitForLog("Tessel scripting: listening on " + socket)) << tessel.log().toStdString();
    // Opens a new connection for each call. The parameters are pasted in as JSON text and must be
    // a complete object.
    const auto call = [&](const QByteArray &method, const QByteArray &parameters) {
        return socat(
            socket, R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + parameters + R"(,"id":1})" + "\n");
    };
    // A check goes on after checkNow has answered, so its outcome is polled for up to a minute.
    // Running out of time adds a failure with the last status read, so the caller can ignore the
    // result.
    const auto statusReads = [&](const QByteArray &outcome) {
        QElapsedTimer timer;
        timer.start();
        QByteArray status;
        while (timer.elapsed() < 60000) {
            status = call("updates.status", "{}");
            if (status.contains(R"("lastOutcome":")" + outcome + '"'))
                return true;
            QThread::msleep(100);
        }
        ADD_FAILURE() << status.toStdString();
        return false;
    };
    // The two feeds expect different outcomes, so in the second round the "newer" left by the
    // first cannot pass for the new result.
    for (const auto &[path, outcome] :
        {std::pair{newer, QByteArray("newer")}, std::pair{older, QByteArray("upToDate")}}) {
        SCOPED_TRACE(outcome.toStdString());
        EXPECT_TRUE(call("updates.useFeed", R"({"path":")" + path.toUtf8() + R"("})").contains(path.toUtf8()));
        // Automatic, as at launch: the offer is up for the newer version, an older one is quiet.
        const QByteArray started = call("updates.checkNow", R"({"automatic":true})");
        EXPECT_TRUE(started.contains(R"("started":true)")) << started.toStdString() << tessel.log().toStdString();
        statusReads(outcome);
    }
    EXPECT_TRUE(tessel.isRunning());
}

TEST_F(ScriptingStartupTest, AnotherUsersConnectionIsRefused)
{
    // Only root can switch to another user, which setpriv does further down.
    if (::geteuid() != 0 || !TesselTest::hasProgram("setpriv"))
        GTEST_SKIP() << "needs root and setpriv";
    // nobody must be able to walk to the socket, or the refusal would never be reached.
    for (QDir up(QFileInfo(root).absolutePath()); !up.isRoot(); up.cdUp()) {
        struct stat info
        { };
        if (::stat(QFile::encodeName(up.absolutePath()).constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            GTEST_SKIP() << up.absolutePath().toStdString() << " is closed to other users";
    }
    // The test does not make this folder: Tessel creates it while starting, which is why the modes
    // are opened only after the listening line.
    const QString shared = root + "/shared";
    TesselProcess tessel(root, {"TESSEL_SCRIPTING=1", "TESSEL_SCRIPTING_SOCKET=" + shared + "/tessel.sock"});
    ASSERT_TRUE(tessel.waitForLog("Tessel scripting: listening on"));
    // Open the way, so that only the peer check stands between nobody and the socket.
    for (const QString &path : {root, shared})
        ::chmod(QFile::encodeName(path).constData(), 0711);
    ::chmod(QFile::encodeName(shared + "/tessel.sock").constData(), 0666);
    const QByteArray reply = socat(shared + "/tessel.sock",
        R"({"jsonrpc":"2.0","method":"app.ping","id":1})"
        "\n",
        {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    // Nobody gets no answer at all, not even a JSON error.
    EXPECT_TRUE(reply.isEmpty()) << reply.toStdString();
    // 65534 is the user number that nobody usually has on Linux.
    EXPECT_TRUE(tessel.waitForLog("Tessel scripting: refused a connection from user 65534"))
        << tessel.log().toStdString();
    // The refusal ends one connection and not the channel: the user who runs Tessel is still
    // answered.
    EXPECT_TRUE(socat(shared + "/tessel.sock",
        R"({"jsonrpc":"2.0","method":"app.ping","id":1})"
        "\n")
                    .contains("pong"));
}

} // namespace
