// Saves killed with SIGKILL at random instants: the document file is always the previous save's
// or the new one's, byte for byte; every cache file it names is there, whole and no older than
// it; and what a killed save leaves behind is removed when the document next opens, or by the
// next save.

#include "ReliabilityTestSupport.h"

#include <QtCore/QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <thread>

using namespace Reliability;

namespace {

/// About 50 MB on disk: a 4.5 MB document file and 42 MB of cache files.
const ReliabilityFixture::Sizes killSizes{
    .events = 5000, .envelopes = 4, .envelopeSamples = 1000000, .fftFrames = 700, .fftBins = 2049};

// 208 kills in all, in shards that each end well within the suite's time limit on a loaded
// machine with a slow disk, where one save of the 50 MB takes seconds.
constexpr int shards = 8;
constexpr int killsPerShard = 26;

std::uint64_t seedFor(int shard)
{
    if (const char *given = std::getenv("TESSEL_RELIABILITY_SEED"))
        return std::strtoull(given, nullptr, 10) + std::uint64_t(shard);
    return 0x7e55e1u + std::uint64_t(shard);
}

/// Where the last step line before the kill places it: "cache write", "document rename", ...
QString phaseOf(const QList<QByteArray> &lines)
{
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QByteArray &line = lines[i];
        if (line.startsWith("saved "))
            return QStringLiteral("completed");
        if (line.startsWith("step ")) {
            const QList<QByteArray> parts = line.split(' ');
            const QString file = QString::fromUtf8(parts.value(2));
            return (file.contains(QStringLiteral(".tesselcache/")) ? QStringLiteral("cache ")
                                                                   : QStringLiteral("document "))
                + QString::fromUtf8(parts.value(1));
        }
        if (line.startsWith("saving "))
            return QStringLiteral("before the first write");
    }
    return QStringLiteral("starting");
}

class SaveKillTest : public ::testing::TestWithParam<int>
{ };

} // namespace

TEST_P(SaveKillTest, AKilledSaveLeavesTheOldOrTheNewDocumentWithItsCache)
{
    const int shard = GetParam();
    const std::uint64_t seed = seedFor(shard);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (set TESSEL_RELIABILITY_SEED to repeat a run)");
    std::mt19937_64 random(seed);
    const ReliabilityFixture::Sizes &sizes = killSizes;
    TesselTest::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("Piece.tessel"));
    const QString cacheFolder = *TesselObjectDataCache::directoryURL(path);

    // Two whole saves: the first makes the files, the second measures a save over existing ones.
    DriverProcess first;
    ASSERT_TRUE(first.start(documentDriverArguments(path, 1, 2, sizes)));
    ASSERT_EQ(first.wait(), 0) << first.transcript().toStdString();
    const std::optional<QByteArray> saving = first.waitForLine("saving 2 ");
    const std::optional<QByteArray> saved = first.waitForLine("saved 2 ");
    ASSERT_TRUE(saving && saved) << first.transcript().toStdString();
    const int saveMilliseconds = std::max(1, saved->split(' ').value(2).toInt());
    ASSERT_EQ(ReliabilityFixture::hashOf(readAll(path)), saving->split(' ').value(2))
        << "the driver announces the bytes it then writes";
    std::string why;
    ASSERT_TRUE(plistlibReads(path, &why)) << why;

    std::map<QString, int> phases;
    std::set<QByteArray> readByPlistlib{saving->split(' ').value(2)};
    int kills = 0;
    int cacheAhead = 0;
    bool mixed = false;
    std::uint64_t generation = 3;
    const QStringList targets{QStringLiteral("step write ") + cacheFolder, QStringLiteral("step rename ") + cacheFolder,
        QStringLiteral("step create ") + path, QStringLiteral("step write ") + path,
        QStringLiteral("step sync ") + path, QStringLiteral("step close ") + path,
        QStringLiteral("step rename ") + path, QStringLiteral("step syncfolder ") + path};
    for (int attempt = 0; kills < killsPerShard && attempt < 3 * killsPerShard; ++attempt, ++generation) {
        SCOPED_TRACE("generation " + std::to_string(generation));
        const QByteArray previous = ReliabilityFixture::hashOf(readAll(path));
        DriverProcess driver;
        ASSERT_TRUE(driver.start(documentDriverArguments(path, generation, 1, sizes)));
        const std::optional<QByteArray> announced = driver.waitForLine("saving ");
        ASSERT_TRUE(announced) << driver.transcript().toStdString();
        const QByteArray next = announced->split(' ').value(2);
        // Half the kills fall anywhere in the save, half just after a step begins, so that the
        // short steps (rename, folder sync) are hit too.
        if (attempt % 2 == 0) {
            std::uniform_int_distribution<int> delay(0, saveMilliseconds * 1000);
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        } else {
            const QString target = targets[qsizetype(random() % std::uint64_t(targets.size()))];
            // Exact, since the document's path is also the start of its cache folder's.
            driver.waitForLine(target.toUtf8(), 30000, !target.contains(cacheFolder));
            std::uniform_int_distribution<int> delay(0, 300);
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        }
        driver.kill();
        const QString phase = driver.killedBySignal() ? phaseOf(driver.lines()) : QStringLiteral("completed");
        ++phases[phase];
        if (phase != u"completed")
            ++kills;

        const QByteArray now = ReliabilityFixture::hashOf(readAll(path));
        ASSERT_TRUE(now == previous || now == next)
            << "killed at " << phase.toStdString() << ": the document is neither the previous nor the new save\n"
            << driver.transcript().toStdString();
        if (!readByPlistlib.count(now)) {
            ASSERT_TRUE(plistlibReads(path, &why)) << phase.toStdString() << ": " << why;
            readByPlistlib.insert(now);
        }
        const CacheCheck check = checkDocumentAndCache(path, sizes);
        ASSERT_TRUE(check.fault.isEmpty()) << "killed at " << phase.toStdString() << ": " << check.fault.toStdString();
        // Counted when a kill makes it so: the state stays until a save completes.
        if (check.cacheNewerThanDocument && !mixed)
            ++cacheAhead;
        mixed = check.cacheNewerThanDocument;
    }

    // One more save killed once the cache files are staged and the document is being written:
    // temporaries of both beside the old files. Opening the document removes them, and both
    // files it finds are whole.
    {
        SCOPED_TRACE("killed while the document is written, then opened");
        DriverProcess killed;
        ASSERT_TRUE(killed.start(documentDriverArguments(path, generation, 1, sizes)));
        ASSERT_TRUE(killed.waitForLine(QStringLiteral("step write ").toUtf8() + path.toUtf8(), 60000, true))
            << killed.transcript().toStdString();
        killed.kill();
        ASSERT_NE(temporaryFiles(folder.path()), QStringList());
        ASSERT_NE(temporaryFiles(cacheFolder), QStringList());
        const std::unique_ptr<TesselDocument> reopened = openWithItsData(path);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(temporaryFiles(folder.path()), QStringList());
        EXPECT_EQ(temporaryFiles(cacheFolder), QStringList());
        const CacheCheck opened = checkDocumentAndCache(path, sizes);
        EXPECT_TRUE(opened.fault.isEmpty()) << opened.fault.toStdString();
        ++generation;
    }

    // A whole save after the last kill leaves no temporary file behind, anywhere.
    DriverProcess last;
    ASSERT_TRUE(last.start(documentDriverArguments(path, generation, 1, sizes)));
    ASSERT_EQ(last.wait(), 0) << last.transcript().toStdString();
    EXPECT_EQ(temporaryFiles(folder.path()), QStringList());
    EXPECT_EQ(temporaryFiles(cacheFolder), QStringList());
    const CacheCheck check = checkDocumentAndCache(path, sizes);
    EXPECT_TRUE(check.fault.isEmpty()) << check.fault.toStdString();
    EXPECT_FALSE(check.cacheNewerThanDocument);
    EXPECT_EQ(check.documentGeneration, generation);

    EXPECT_GE(kills, killsPerShard);
    QString summary = QStringLiteral("shard %1: %2 kills, %3 left the cache newer than the document; by phase:")
                          .arg(shard)
                          .arg(kills)
                          .arg(cacheAhead);
    for (const auto &[phase, count] : phases)
        summary += QStringLiteral(" %1=%2").arg(phase).arg(count);
    std::printf("%s\n", qPrintable(summary));
    RecordProperty("summary", summary.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Shards, SaveKillTest, ::testing::Range(0, shards));
