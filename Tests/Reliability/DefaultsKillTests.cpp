// The settings store's coalesced writes killed with SIGKILL at random instants: the file always
// reads, holds the unchanging payload whole, and a counter between the one it held before the
// run and the last one set.

#include "ReliabilityTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

using namespace Reliability;

// All rounds use the same file, so each driver starts from whatever the previous kill left there.
// The counter read back after one round becomes the lower bound for the next.
TEST(DefaultsKill, AKilledSettingsWriteLeavesAWholeFile)
{
    constexpr int kills = 40;
    constexpr int payloadBytes = 200000;
    std::uint64_t seed = 0x5e77165u;
    // The seed is read as decimal. It repeats the chosen delays and steps, not the exact instant
    // at which a kill lands.
    if (const char *given = std::getenv("TESSEL_RELIABILITY_SEED"))
        seed = std::strtoull(given, nullptr, 10);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (set TESSEL_RELIABILITY_SEED to repeat a run)");
    std::mt19937_64 random(seed);
    TesselTest::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("Tessel/de.dravolt.tessel.plist"));

    std::int64_t stored = 0;
    int insideWrites = 0;
    int writes = 0;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        DriverProcess driver;
        ASSERT_TRUE(driver.start({QStringLiteral("defaults"), path, QString::number(payloadBytes)}));
        // Waiting for the first "set " line ensures that lastSet below comes from this run.
        ASSERT_TRUE(driver.waitForLine("set "));
        // Half the kills fall anywhere, half just after a step of a file write begins.
        if (round % 2 == 0) {
            std::uniform_int_distribution<int> delay(0, 600);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        } else {
            static const char *const steps[] = {"step create ", "step write ", "step sync ", "step rename "};
            // The result is ignored on purpose: if the step does not show up within ten seconds,
            // the kill goes ahead anyway.
            driver.waitForLine(steps[random() % 4], 10000);
            std::uniform_int_distribution<int> delay(0, 200);
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        }
        // Also reaps the child and drains its pipe, so the lines counted below include what it
        // wrote just before dying.
        driver.kill();
        ASSERT_TRUE(driver.killedBySignal()) << driver.transcript().toStdString();

        std::int64_t lastSet = 0;
        bool inWrite = false;
        for (const QByteArray &line : driver.lines()) {
            if (line.startsWith("set "))
                lastSet = line.mid(4).toLongLong();
            else if (line.startsWith("step "))
                inWrite = !line.startsWith("step syncfolder ");
            if (line.startsWith("step rename "))
                ++writes;
        }
        if (inWrite)
            ++insideWrites;
        if (!QFileInfo::exists(path))
            continue; // killed before the first write
        // Python's plistlib gives a reading independent of the store's own code. The payload
        // repeats a to z, so byte 26 is "a" again, and comparing whole byte strings catches a
        // wrong length too.
        const TesselTest::ProgramResult read = TesselTest::runPython(
            QStringLiteral("import plistlib, sys\n"
                           "values = plistlib.load(open(sys.argv[1], 'rb'))\n"
                           "assert values['payload'] == bytes(ord('a') + i % 26 for i in range(int(sys.argv[2])))\n"
                           "print(values['counter'])\n"),
            {path, QString::number(payloadBytes)});
        ASSERT_TRUE(read.succeeded()) << read.describe();
        const std::int64_t counter = read.standardOutput.trimmed().toLongLong();
        // With 12 stored before and 20 set last, 12 to 20 pass; 11 would mean a lost write.
        EXPECT_GE(counter, stored);
        EXPECT_LE(counter, lastSet);
        stored = counter;
    }
    EXPECT_GT(writes, kills) << "the runs wrote the file";
    EXPECT_GT(stored, 0);
    // Earlier kills may have left temporary files as well, so this holds only if later runs clear
    // them.
    EXPECT_LE(temporaryFiles(QFileInfo(path).absolutePath()).size(), 1) << "at most the write the last kill cut short";
    std::printf("settings: %d kills, %d inside a write, %d writes completed\n", kills, insideWrites, writes);
}
