// A JACK server that dies while the document plays: the run stops with a message naming the
// server, and once a server of that name runs again Play plays, with the same host. The test
// starts a dummy server of its own, so that killing it touches no other test.
#include "../TesselApp/Playback/DocumentPlaybackTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselPlayback/RtAudioBackend.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include <csignal>

using namespace EventCardsTesting;
using namespace PlaybackTesting;

namespace {

/// A dummy JACK server under a name of its own, killed with SIGKILL on request. At the end it is
/// asked to quit: a killed server keeps its slot in JACK's registry of eight until a server of the
/// same name starts, and the names here are never used again.
class OwnJackServer
{
public:
    explicit OwnJackServer(QString name)
        : m_name(std::move(name))
    { }
    ~OwnJackServer()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            kill();
    }

    bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QStringLiteral("jackd"),
            {QStringLiteral("--no-realtime"), QStringLiteral("-n"), m_name, QStringLiteral("-d"), QStringLiteral("dummy"),
                QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-p"), QStringLiteral("256")});
        if (!m_server.waitForStarted(10000))
            return false;
        return TesselTest::waitUntil(
            [&] {
                if (m_server.state() != QProcess::Running)
                    return true;
                const TesselTest::ProgramResult answer = TesselTest::runProgram(
                    QStringLiteral("jack_wait"), {QStringLiteral("-s"), m_name, QStringLiteral("-c")}, {}, 5000);
                return answer.standardOutput.trimmed() == "running";
            },
            20000)
            && m_server.state() == QProcess::Running;
    }
    void kill()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_server.processId()), SIGKILL);
        m_server.waitForFinished(10000);
    }
    QString log() { return QString::fromLocal8Bit(m_server.readAll()); }

private:
    QString m_name;
    QProcess m_server;
};

class AudioServerLoss : public PlaybackTest
{ };

} // namespace

TEST_F(AudioServerLoss, PlaybackStopsWhenTheServerDiesAndPlaysOnceItIsBack)
{
    ASSERT_TRUE(TesselTest::hasProgram(QStringLiteral("jackd")));
    ASSERT_TRUE(TesselTest::hasProgram(QStringLiteral("jack_wait")));
    const QString name = QStringLiteral("tessel-loss-%1").arg(QCoreApplication::applicationPid());
    const TesselTest::ScopedEnvironmentVariable server("JACK_DEFAULT_SERVER", name.toUtf8());
    OwnJackServer jack(name);
    ASSERT_TRUE(jack.start()) << jack.log().toStdString();

    TesselAudioHost host(std::make_unique<RtAudioBackend>(name + QStringLiteral("-client")));
    TesselError error;
    ASSERT_TRUE(host.start(&error)) << error.message().toStdString();
    ASSERT_EQ(host.backend().serverName(), QStringLiteral("JACK"));

    // A run far longer than the test: a command at its start and one a minute in.
    const TesselObjectPtr shell = addRoot(make(QStringLiteral("s"), 0, 0));
    adopt(shell, make(QStringLiteral("s1"), 0.1, 0.1));
    adopt(shell, make(QStringLiteral("s2"), 60, 0.1));
    doc.resetObjectIndex();
    put(shell, "shellCommand", TCValue(QStringLiteral("true")));
    put(shell, "shellKind", TCValue(QStringLiteral("bash")));
    addPlayerStrip(QStringLiteral("shell"), QStringLiteral("s"));
    doc.noteEdit();

    playback().startPlayback(host, 0);
    ASSERT_TRUE(playback().isPlaying());
    ASSERT_TRUE(TesselTest::waitUntil([&] { return host.currentTime() > 0.3; }, 20000)) << "the clock never ran";

    jack.kill();
    EXPECT_TRUE(TesselTest::waitUntil([&] { return !playback().isPlaying(); }, 10000))
        << "the run went on after its server died";
    const std::optional<QString> message = doc.notices().errorMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(*message,
        QStringLiteral("Playback stopped: the JACK audio server quit or dropped Tessel. Press Play once it runs again."));
    EXPECT_FALSE(host.isRunning());

    // Once a server of that name runs again, Play plays through it.
    doc.notices().setErrorMessage(std::nullopt);
    ASSERT_TRUE(jack.start()) << jack.log().toStdString();
    playback().startPlayback(host, 0);
    // The stream opens again on a worker; the run begins once it plays.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return !playback().isStarting(); }, 20000));
    EXPECT_TRUE(playback().isPlaying()) << doc.notices().errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(host.backend().serverName(), QStringLiteral("JACK"));
    EXPECT_TRUE(TesselTest::waitUntil([&] { return host.currentTime() > 0.3; }, 20000)) << "the clock never ran again";
    EXPECT_FALSE(doc.notices().errorMessage());
    playback().stopPlayback(host);
    playback().players.clear();
    host.stop();
}
