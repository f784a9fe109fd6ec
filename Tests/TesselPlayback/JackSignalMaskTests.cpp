#include "TesselPlayback/RtAudioBackend.h"
#include "TesselPlayback/RtMidiOutputPort.h"

#include <QtCore/QFile>

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

/// Whether a program started from a thread made after `opener` ran starts with SIGPIPE blocked.
bool childStartsWithBrokenPipeBlocked(const std::function<void()> &opener)
{
    bool blocked = true;
    std::thread caller([&] {
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        opener();
        std::thread later([&] {
            char sleepProgram[] = "sleep";
            char seconds[] = "30";
            char *arguments[] = {sleepProgram, seconds, nullptr};
            pid_t child = 0;
            if (posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ) != 0)
                return;
            QFile status(QStringLiteral("/proc/%1/status").arg(child));
            if (status.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : status.readAll().split('\n')) {
                    if (line.startsWith("SigBlk:"))
                        blocked = (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGPIPE - 1)) & 1;
                }
            }
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        });
        later.join();
    });
    caller.join();
    return blocked;
}

} // namespace

// A JACK client opened anywhere in the application must not leave later programs (LilyPond, Csound,
// shell commands) with a closed pipe that cannot end them quietly.
TEST(JackSignalMask, ProgramsStartedAfterAJackClientOpenedHaveBrokenPipeUnblocked)
{
    // What JACK does on its own, and proof that the fixture's server answers the default name.
    const bool rawOpenBlocks = childStartsWithBrokenPipeBlocked([] {
        jack_status_t status{};
        jack_client_t *client = jack_client_open("tessel-mask-probe", JackNoStartServer, &status);
        ASSERT_NE(client, nullptr) << "no JACK server (status " << status << ")";
        jack_client_close(client);
    });
    if (!rawOpenBlocks)
        GTEST_LOG_(INFO) << "this JACK leaves SIGPIPE alone";

    const struct {
        const char *opener;
        std::function<void()> open;
    } cases[] = {
        {"audio device probe", [] { EXPECT_FALSE(RtAudioBackend::probeOutputDevices().empty()); }},
        {"MIDI output client",
            [] {
                RtMidiOutputPort port;
                port.createClient();
                port.open(0);
            }},
        {"MIDI destination listing", [] { RtMidiOutputPort::destinationPortNames(); }},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(childStartsWithBrokenPipeBlocked(c.open)) << c.opener;
}
