// The engine's Csound host: the patch performs in a process of its own, which a crash, a hang or
// Stop ends without taking the test process along.

#include "TesselTestSupport.h"

#include <TesselCsound/TesselCsoundEngine.h>

#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QStringList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString header = QStringLiteral("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\n");

bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

/// Processes of the group that are not zombies (those wait for whoever adopted them to reap them).
int liveMembers(pid_t group)
{
    const QList<TesselTest::ListedProcess> listed = TesselTest::listedProcesses();
    return int(std::ranges::count_if(
        listed, [group](const TesselTest::ListedProcess &process) { return process.state != 'Z' && process.group == group; }));
}

struct Played
{
    std::shared_ptr<TesselCsoundEngine> engine;
    std::shared_ptr<QStringList> messages = std::make_shared<QStringList>();
    std::shared_ptr<QMutex> lock = std::make_shared<QMutex>();

    QStringList said() const
    {
        QMutexLocker guard(lock.get());
        return *messages;
    }

    /// Reads a period as the audio thread does: the host renders ahead only as far as its lead, and an
    /// event goes in before its next block.
    void readOn()
    {
        std::vector<float> left(256), right(256);
        float *buffers[] = {left.data(), right.data()};
        engine->readFrames(256, buffers, 2, false);
    }
};

/// The patch started, rendering ahead, with instrument 1 sounding from now on.
Played playing(const QString &body)
{
    Played played;
    played.engine = TesselCsoundEngine::create();
    played.engine->setOnMessage([messages = played.messages, lock = played.lock](const QString &text) {
        QMutexLocker guard(lock.get());
        *messages << text;
    });
    EXPECT_TRUE(played.engine->compileOrchestra(header + body));
    EXPECT_TRUE(played.engine->start());
    played.engine->prepareRing(2048);
    EXPECT_TRUE(played.engine->startRenderingAhead());
    played.engine->fireInstrumentEvent({1, 0, 10});
    return played;
}

} // namespace

TEST(CsoundHost, ACrashIsTheHostsAndNamesItsSignal)
{
    ASSERT_TRUE(TesselCsoundEngine::isAvailable());
    Played played = playing(
        QStringLiteral("opcode rec, i, i\n  ix xin\n  iy rec ix + 1\n  xout iy\nendop\ninstr 1\n  ir rec 1\nendin\n"));
    const pid_t host = played.engine->hostProcess();
    ASSERT_GT(host, 0);
    ASSERT_TRUE(TesselTest::waitUntil(
        [&] {
            played.readOn();
            return played.engine->endReport().has_value();
        },
        30000));
    EXPECT_TRUE(played.engine->endReport()->startsWith(QStringLiteral("Tessel: Csound was ended by SIGSEGV")))
        << played.engine->endReport()->toStdString();
    EXPECT_TRUE(played.said().contains(*played.engine->endReport()));
    EXPECT_FALSE(processExists(host));
    // The reader goes on in silence.
    played.readOn();
    played.engine->stop();
}

TEST(CsoundHost, StopEndsAHostInsideABlockThatNeverReturnsAndWhatItStarted)
{
    ASSERT_TRUE(TesselCsoundEngine::isAvailable());
    struct Case
    {
        const char *name;
        QString body;
    };
    const Case cases[] = {
        {"k-rate loop", QStringLiteral("instr 1\n  kn = 0\n  while kn >= 0 do\n    kn += 1\n  od\nendin\n")},
        {"i-time loop", QStringLiteral("instr 1\n  ii = 0\n  again:\n  ii += 1\n  igoto again\nendin\n")},
        {"system_i", QStringLiteral("instr 1\n  i1 system_i 1, \"sleep 40\"\nendin\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Played played = playing(c.body);
        const pid_t host = played.engine->hostProcess();
        ASSERT_TRUE(TesselTest::waitUntil(
            [&] {
                played.readOn();
                const auto inside = played.engine->currentCallDuration();
                return inside && *inside > std::chrono::milliseconds(600);
            },
            30000));
        const auto started = std::chrono::steady_clock::now();
        played.engine->stop();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_TRUE(played.engine->isAbandoned());
        EXPECT_FALSE(processExists(host));
        // Its process group, the shell and sleep of system_i among it, is gone with it.
        EXPECT_TRUE(TesselTest::waitUntil([&] { return liveMembers(host) == 0; }, 1000));
        EXPECT_FALSE(played.engine->endReport());
    }
}

TEST(CsoundHost, AMemoryBombIsRefusedInTheHost)
{
    ASSERT_TRUE(TesselCsoundEngine::isAvailable());
    auto engine = TesselCsoundEngine::create();
    auto said = std::make_shared<QStringList>();
    auto lock = std::make_shared<QMutex>();
    engine->setOnMessage([said, lock](const QString &text) {
        QMutexLocker guard(lock.get());
        *said << text;
    });
    ASSERT_TRUE(engine->compileOrchestra(header
        + QStringLiteral("gi1 ftgen 1, 0, 2^28, -2, 0\n"
                         "gi2 ftgen 2, 0, 2^28, -2, 0\n"
                         "instr 1\nendin\n")));
    EXPECT_FALSE(engine->start() && !engine->endReport());
    QMutexLocker guard(lock.get());
    EXPECT_TRUE(said->join(QString()).contains(QStringLiteral("memory allocate failure")))
        << said->join(QString()).toStdString();
}

TEST(CsoundHost, AHostThatRendersNothingWhileReadIsTakenAsHangingAndEnded)
{
    ASSERT_TRUE(TesselCsoundEngine::isAvailable());
    Played played = playing(QStringLiteral("instr 1\n  outs a(0.1), a(0.1)\nendin\n"));
    const pid_t host = played.engine->hostProcess();
    for (int period = 0; period < 20; ++period)
        played.readOn();
    EXPECT_FALSE(played.engine->currentCallDuration() > std::chrono::milliseconds(100));
    // Frozen outside any Csound call: the ring stops moving while the reader drains it.
    ASSERT_EQ(::kill(host, SIGSTOP), 0);
    ASSERT_TRUE(TesselTest::waitUntil(
        [&] {
            played.readOn();
            const auto stalled = played.engine->currentCallDuration();
            return stalled && *stalled > std::chrono::milliseconds(600);
        },
        10000));
    const auto started = std::chrono::steady_clock::now();
    played.engine->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_FALSE(processExists(host));
}

TEST(CsoundHost, TheHostGetsItsSocketAndRingWhateverNumbersTheyAreGiven)
{
    // The socket and the ring are placed on fixed numbers in the host by way of copies; whichever
    // numbers the parent's descriptors happen to have (a process with more files open gives them
    // others), the host must end with the socket and the ring each in its place and sound.
    ASSERT_TRUE(TesselCsoundEngine::isAvailable());
    for (const int first : {16, 17, 18, 19, 20, 21}) {
        SCOPED_TRACE(first);
        // Every free number below `first` held, and `first` and the two after it free (the last
        // case's engine may still be closing its own).
        std::vector<int> held;
        const auto floorAtFirst = [&] {
            for (const int fd : std::exchange(held, {}))
                ::close(fd);
            for (;;) {
                const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    return false;
                if (fd >= first) {
                    ::close(fd);
                    break;
                }
                held.push_back(fd);
            }
            for (int fd = first; fd < first + 3; ++fd)
                if (::fcntl(fd, F_GETFD) >= 0)
                    return false;
            return true;
        };
        ASSERT_TRUE(TesselTest::waitUntil(floorAtFirst, 5000)) << "descriptors from " << first << " stay taken";
        auto engine = TesselCsoundEngine::create();
        for (const int fd : held)
            ::close(fd);
        ASSERT_TRUE(engine->compileOrchestra(header + QStringLiteral("instr 1\n  outs a(0.5), a(0.5)\nendin\n")));
        ASSERT_TRUE(engine->start());
        engine->prepareRing(2048);
        engine->fireInstrumentEvent({1, 0, 10});
        std::vector<float> left(256), right(256);
        float *buffers[] = {left.data(), right.data()};
        float loudest = 0;
        for (int period = 0; period < 8; ++period) {
            engine->readFrames(256, buffers, 2, true);
            loudest = std::max(loudest, *std::ranges::max_element(left));
        }
        EXPECT_FLOAT_EQ(loudest, 0.5f);
        engine->stop();
    }
}

TEST(CsoundHost, TheHostRunsWithinItsFloor)
{
    ASSERT_TRUE(TesselCsoundEngine::isAvailable());
    auto engine = TesselCsoundEngine::create();
    ASSERT_TRUE(engine->hasInstance());
    const pid_t host = engine->hostProcess();
    const auto limit = [host](const char *name) {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(host));
        if (!limits.open(QIODevice::ReadOnly))
            return QStringList();
        for (const QByteArray &line : limits.readAll().split('\n'))
            if (line.startsWith(name))
                return QString::fromLatin1(line.mid(26)).split(u' ', Qt::SkipEmptyParts);
        return QStringList();
    };
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory comes on top of the floor's address space.
    const QStringList space = limit("Max address space");
    ASSERT_EQ(space.size(), 3);
    EXPECT_GT(space[0].toULongLong(), 3221225472ULL);
    EXPECT_EQ(space[1], space[0]);
#else
    EXPECT_EQ(limit("Max address space"),
        (QStringList{QStringLiteral("3221225472"), QStringLiteral("3221225472"), QStringLiteral("bytes")}));
#endif
    EXPECT_EQ(
        limit("Max open files"), (QStringList{QStringLiteral("256"), QStringLiteral("256"), QStringLiteral("files")}));
    EXPECT_EQ(limit("Max cpu time").value(0), QStringLiteral("120"));
    // The piece's budget: its length and the margin past what the host has used, then a hard end.
    engine->setCPUBudget(10);
    ASSERT_TRUE(engine->compileOrchestra(header + QStringLiteral("instr 1\nendin\n")));
    const QStringList cpu = limit("Max cpu time");
    ASSERT_EQ(cpu.size(), 3);
    EXPECT_GE(cpu[0].toInt(), 71);
    EXPECT_LE(cpu[0].toInt(), 75);
    EXPECT_EQ(cpu[1].toInt(), cpu[0].toInt() + 5);
    // The host is in a process group of its own, so that ending it ends what its patch starts.
    EXPECT_EQ(::getpgid(host), host);
}
