/*
 * Checks where the planes of an analysis live: on the heap below a size threshold, in a mapped
 * file from the threshold up. Guard objects set the cache folder, the free-space answer and the
 * threshold, and each must stay in scope while planes are allocated under it. A plane is written
 * through its floats and then published as a byte block for reading. When space is refused, the
 * plane comes back invalid and the analysis comes back null.
 */
#include "AudioTestSupport.h"

#include <TesselAudioIO/TesselSTFT.h>
#include <TesselAudioIO/TesselSTFTPlane.h>

#include <QtCore/QDir>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>

using namespace AudioTest;
using TesselTest::TemporaryFolder;

namespace {

// Serves two purposes: a free-space answer that satisfies every request made here, and a threshold
// that no plane in these tests reaches.
constexpr std::uint64_t plenty = std::uint64_t(1) << 62;

// Hidden and system entries are listed too, so an empty list means that the folder holds nothing,
// not even a dot file.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The count takes in "." and ".." and the descriptor opendir itself holds, so only the difference
// between two calls means anything.
int openDescriptorCount()
{
    int count = 0;
    if (DIR *fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds))
            ++count;
        ::closedir(fds);
    }
    return count;
}

} // namespace

TEST(STFTPlane, MappedFromTheThresholdUp)
{
    TemporaryFolder cache;
    PlaneFolderGuard guard(cache.path(), [](const QString &) { return plenty; });
    ASSERT_EQ(TesselSTFT::mappedPlaneThreshold.load(), 33554432u);

    TesselSTFTPlane atThreshold = TesselSTFTPlane::allocate(33554432);
    ASSERT_TRUE(atThreshold.isValid());
    EXPECT_TRUE(atThreshold.isMapped());
    // One float less than the threshold, which pins the comparison as "at or above" for mapping.
    TesselSTFTPlane below = TesselSTFTPlane::allocate(33554428);
    ASSERT_TRUE(below.isValid());
    EXPECT_FALSE(below.isMapped());

    // Both start zero-filled and keep what is written through them.
    atThreshold.floats()[8388607] = 2.5f;
    // The last float of each plane: 33554428 / 4 - 1 = 8388606, and one more for the plane at the
    // threshold.
    below.floats()[8388606] = -1.5f;
    EXPECT_EQ(atThreshold.floats()[0], 0.0f);
    EXPECT_EQ(below.floats()[0], 0.0f);
    const TCByteBlock mapped = atThreshold.publish();
    const TCByteBlock heap = below.publish();
    ASSERT_EQ(mapped.size(), 33554432u);
    ASSERT_EQ(heap.size(), 33554428u);
    EXPECT_TRUE(mapped.isFileBacked());
    EXPECT_FALSE(heap.isFileBacked());
    EXPECT_EQ(floatsOf(mapped.slice(33554428, 4).view()), std::vector<float>{2.5f});
    EXPECT_EQ(floatsOf(heap.slice(33554424, 4).view()), std::vector<float>{-1.5f});

    const TesselSTFTPlane empty = TesselSTFTPlane::allocate(0);
    EXPECT_TRUE(empty.isValid());
    EXPECT_FALSE(empty.isMapped());
}

TEST(STFTPlane, WithThresholdZeroEveryPlaneIsMappedAndNamelessInItsFolder)
{
    TemporaryFolder cache;
    PlaneFolderGuard guard(cache.path());
    ThresholdGuard threshold(0);
    const QString folder = TesselSTFTPlane::folder();
    EXPECT_EQ(folder, cache.path() + QStringLiteral("/Tessel/TesselSTFT"));

    TesselSTFTPlane plane = TesselSTFTPlane::allocate(4);
    ASSERT_TRUE(plane.isMapped());
    struct stat status
    { };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // The plane is still alive here, so its backing file has no directory entry even while in use.
    EXPECT_EQ(namesIn(folder), QStringList());

    std::vector<float> samples(3000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i % 17) / 17.0f;
    auto result = TesselSTFT::analyzeMonoFloat32(bytesOf(samples), 44100, 256, 0, TesselWindowHann);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->magnitudes().isFileBacked());
    EXPECT_TRUE(result->phases().isFileBacked());
    EXPECT_EQ(namesIn(folder), QStringList());
    auto mixed = TesselSTFT::mixOfResults({result, result});
    ASSERT_TRUE(mixed);
    EXPECT_TRUE(mixed->magnitudes().isFileBacked());
    EXPECT_FLOAT_EQ(mixed->magnitudeAtFrame(3, 10), result->magnitudeAtFrame(3, 10));

    // The same numbers as heap planes give.
    ThresholdGuard heapOnly(plenty);
    auto onHeap = TesselSTFT::analyzeMonoFloat32(bytesOf(samples), 44100, 256, 0, TesselWindowHann);
    ASSERT_TRUE(onHeap);
    EXPECT_FALSE(onHeap->magnitudes().isFileBacked());
    // Compared without tolerance: where a plane is stored must not change a single value.
    EXPECT_EQ(onHeap->magnitudes(), result->magnitudes());
    EXPECT_EQ(onHeap->phases(), result->phases());

    plane.publish();
    result.reset();
    mixed.reset();
    EXPECT_EQ(namesIn(folder), QStringList());
}

TEST(STFTPlane, FreeSpaceShortfallGivesNull)
{
    TemporaryFolder cache;
    const std::uint64_t length = 1 << 20;
    std::uint64_t reported = 0;
    PlaneFolderGuard guard(cache.path(), [&](const QString &) { return reported; });
    ThresholdGuard threshold(0);

    // One byte short of length plus headroom is refused and the exact sum is accepted. The guard's
    // lambda holds `reported` by reference, so each assignment changes its next answer.
    reported = length + TesselSTFTPlane::headroom - 1;
    EXPECT_FALSE(TesselSTFTPlane::allocate(length).isValid());
    reported = length + TesselSTFTPlane::headroom;
    EXPECT_TRUE(TesselSTFTPlane::allocate(length).isValid());

    // With no space reported the analysis gives null; it does not fall back to heap planes.
    reported = 0;
    EXPECT_FALSE(
        TesselSTFT::analyzeMonoFloat32(bytesOf(std::vector<float>(4096, 0.5f)), 44100, 1024, 0, TesselWindowHann));
    // Planes below the threshold never ask.
    ThresholdGuard heapOnly(plenty);
    EXPECT_TRUE(
        TesselSTFT::analyzeMonoFloat32(bytesOf(std::vector<float>(4096, 0.5f)), 44100, 1024, 0, TesselWindowHann));
}

// The plane's space is reserved before it is mapped. A sparse file would be made at any size and
// kill the process with SIGBUS once writing through the mapping found the volume full; tmpfs
// refuses at once a reservation larger than the whole volume, so the test costs no memory.
TEST(STFTPlane, ASpaceReservationThatFailsGivesNull)
{
    struct statfs fileSystem
    { };
    struct statvfs volume
    { };
    if (::statfs("/dev/shm", &fileSystem) != 0 || fileSystem.f_type != 0x01021994
        || ::statvfs("/dev/shm", &volume) != 0)
        GTEST_SKIP() << "needs /dev/shm on tmpfs";
    QTemporaryDir cache(QStringLiteral("/dev/shm/tessel-plane-test-XXXXXX"));
    ASSERT_TRUE(cache.isValid());
    // Reporting plenty of space gets the request past the free-space check, so the refusal has to
    // come from the reservation itself.
    PlaneFolderGuard guard(cache.path(), [](const QString &) { return plenty; });
    ThresholdGuard threshold(0);

    // f_blocks counts units of f_frsize. On a volume of 8 GiB the request below is for 9 GiB.
    const std::uint64_t volumeSize = static_cast<std::uint64_t>(volume.f_blocks) * volume.f_frsize;
    const int descriptors = openDescriptorCount();
    TesselSTFTPlane plane = TesselSTFTPlane::allocate(volumeSize + (std::uint64_t(1) << 30));
    EXPECT_FALSE(plane.isValid());
    // Counted while the invalid plane is still in scope, so the failed allocation itself must have
    // closed its file.
    EXPECT_EQ(openDescriptorCount(), descriptors);
    EXPECT_EQ(namesIn(TesselSTFTPlane::folder()), QStringList());
}
