// Cache files of pool objects and the preview cache of a video: listing, trashing, and the three
// questions asked about a video's preview cache.
#include "PoolTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <ScopedTrashHome.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselTestSupport.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <limits>

namespace {

using OwnedFile = TesselObjectDataCache::OwnedFile;

// Sets up a document at Song.tessel whose cache folder is Song.tesselcache beside it, both inside
// the test's own folder. Tests put files of known size there and ask the pool about them.
class CacheFilesTest : public PoolTesting::PoolTest
{
protected:
    QString documentPath() const { return m_folder.filePath(QStringLiteral("Song.tessel")); }
    QString cacheFolder() const { return m_folder.filePath(QStringLiteral("Song.tesselcache")); }
    // Only gives the document a path, from which the cache folder is derived. The cache folder
    // itself is made by `cacheFile` or by the test.
    void save() { doc.setCurrentDocumentURL(documentPath()); }

    /// A file of `size` bytes in the cache folder.
    QString cacheFile(const QString &name, qsizetype size)
    {
        QDir().mkpath(cacheFolder());
        const QString path = cacheFolder() + u'/' + name;
        QFile file(path);
        // A fatal assertion needs a function that returns void, so a failure here is recorded and
        // the helper goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }

    // The id matters beyond lookup, since a preview in the cache folder is named after it. An
    // empty path leaves the video without a source file.
    std::shared_ptr<VideoFile> addVideo(const QString &id, const QString &filePath = QStringLiteral("/films/take.mp4"))
    {
        std::shared_ptr<VideoFile> video = TesselObject::make<VideoFile>();
        video->adoptIdentity(id);
        if (!filePath.isEmpty())
            video->setFilePath(filePath);
        addRoot(video);
        return video;
    }

    std::optional<QString> alert() const { return doc.notices().errorMessage(); }
};

// MARK: Preview cache size

struct EstimateRow
{
    const char *name;
    std::optional<double> duration; ///< none: no "duration" value at all
    double frameRate;
    qint64 width;
    qint64 height;
    // A limit and not a target: a source 100 wide stays 100 wide under a maximum of 320.
    qint64 maxWidth;
    const char *format;
    // None wherever no estimate can be given.
    std::optional<qint64> expected;
};

// The estimate is a 64-byte header plus the frames. Width and height are scaled down together and
// rounded down to even numbers, with 2 as the least height in the 100 x 1 row, and at least one
// frame is counted.
TEST_F(CacheFilesTest, PreviewCacheEstimates)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // 1920 x 1080 shrinks to 320 x 180, which at 3 bytes a pixel is 172,800 bytes a frame. Ten
    // seconds at 25 fps are 250 frames, so raw gives 43,200,000 + 64. A JPEG frame is taken as a
    // tenth of that plus 12 bytes, 17,292, which gives 4,323,000 + 64. In the overflow row, 1e15 s
    // at 1000 fps are 1e18 frames, which fit in 64 bits, but multiplied by 172,800 bytes they do
    // not.
    const std::vector<EstimateRow> rows{
        {"10 s at 25 fps, raw", 10, 25, 1920, 1080, 320, "raw", 43'200'064},
        {"10 s at 25 fps, JPEG", 10, 25, 1920, 1080, 320, "jpeg", 4'323'064},
        {"only the exact word selects JPEG", 10, 25, 1920, 1080, 320, "JPEG", 43'200'064},
        {"0.01 s at 30 fps is one frame", 0.01, 30, 1920, 1080, 320, "raw", 64 + 320 * 180 * 3},
        {"100 x 1 becomes 100 x 2", 1, 1, 100, 1, 320, "raw", 64 + 100 * 2 * 3},
        {"odd width rounds down to even", 1, 1, 1001, 1000, 2000, "raw", 64 + 1000 * 1000 * 3},
        {"720p into 1000 wide", 2, 10, 1280, 720, 1000, "raw", 64 + 1000 * 562 * 3 * 20},
        {"maximum width 0, raw", 10, 25, 1920, 1080, 0, "raw", 64},
        {"maximum width 0, JPEG", 10, 25, 1920, 1080, 0, "jpeg", 64 + 12 * 250},
        {"header never read", 0, 0, 0, 0, 320, "raw", std::nullopt},
        {"duration 0", 0, 25, 1920, 1080, 320, "raw", std::nullopt},
        {"no duration value", std::nullopt, 25, 1920, 1080, 320, "raw", std::nullopt},
        {"negative duration", -5, 25, 1920, 1080, 320, "raw", std::nullopt},
        {"frame rate 0", 10, 0, 1920, 1080, 320, "raw", std::nullopt},
        {"width 0", 10, 25, 0, 1080, 320, "raw", std::nullopt},
        {"huge duration", 1e300, 25, 1920, 1080, 320, "raw", std::nullopt},
        {"huge duration, JPEG", 1e300, 25, 1920, 1080, 320, "jpeg", std::nullopt},
        {"infinite duration", infinity, 25, 1920, 1080, 320, "raw", std::nullopt},
        {"NaN duration", std::numeric_limits<double>::quiet_NaN(), 25, 1920, 1080, 320, "raw", std::nullopt},
        {"frames fit but pixels overflow", 1e15, 1000, 1920, 1080, 320, "raw", std::nullopt},
        {"huge source height", 1, 1, 2, std::numeric_limits<qint64>::max(), 320, "raw", std::nullopt},
    };
    for (const EstimateRow &row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name serves as the id, so names must be unique for each row to reach its own
        // video.
        const QString id = QString::fromUtf8(row.name);
        const std::shared_ptr<VideoFile> video = addVideo(id);
        // Skipped for the row that tests a video with no duration set.
        if (row.duration)
            video->setValueForKey(TCValue(*row.duration), TCKey("duration"));
        video->setFrameRate(row.frameRate);
        video->setWidth(row.width);
        video->setHeight(row.height);
        // Width limit and format are document settings, not values of the video, so they are set
        // anew before each estimate.
        doc.settings().videoPreviewMaxWidth = row.maxWidth;
        doc.settings().videoPreviewCacheFormat = QString::fromUtf8(row.format);
        EXPECT_EQ(pool().estimatedPreviewCacheSize(id), row.expected);
    }
}

// The kind of object decides as well as its values: a plain object with all four numbers gets no
// estimate, and neither does a video whose duration is the text "10".
TEST_F(CacheFilesTest, OnlyAVideoWithNumbersHasAnEstimate)
{
    TesselObjectPtr plain = addRoot(DocumentTesting::makeObject(QStringLiteral("plain")));
    plain->setValueForKey(TCValue(10.0), TCKey("duration"));
    plain->setValueForKey(TCValue(25.0), TCKey("frameRate"));
    plain->setValueForKey(TCValue(qint64(1920)), TCKey("width"));
    plain->setValueForKey(TCValue(qint64(1080)), TCKey("height"));
    EXPECT_EQ(pool().estimatedPreviewCacheSize(QStringLiteral("plain")), std::nullopt);
    EXPECT_EQ(pool().estimatedPreviewCacheSize(QStringLiteral("nobody")), std::nullopt);

    const std::shared_ptr<VideoFile> video = addVideo(QStringLiteral("text duration"));
    video->setValueForKey(TCValue(QStringLiteral("10")), TCKey("duration"));
    video->setFrameRate(25);
    video->setWidth(1920);
    video->setHeight(1080);
    EXPECT_EQ(pool().estimatedPreviewCacheSize(QStringLiteral("text duration")), std::nullopt);
}

// MARK: Preview cache location and existence

TEST_F(CacheFilesTest, DestinationPhrases)
{
    // The phrase names just the folder, not its full path.
    const QString inCacheFolder = QStringLiteral("in \"Song.tesselcache\"");
    const QString beside = QStringLiteral("next to the source file");
    const QString movie = m_folder.filePath(QStringLiteral("films/take.mp4"));
    addVideo(QStringLiteral("video"), movie);
    addVideo(QStringLiteral("no path"), QString());
    // Joined to the cache folder, this id would lead to the folder above it.
    addVideo(QStringLiteral("../escape"), movie);
    addRoot(DocumentTesting::makeObject(QStringLiteral("plain")));

    struct Row
    {
        const char *name;
        bool saved;
        const char *location;
        const char *id;
        QString expected;
    };
    // The cache folder is named only for a saved document, with that location chosen, and a video
    // that has a path and an id that stays inside the folder. If one of these is missing, the
    // answer is the source file's side, even for an unknown id.
    const std::vector<Row> rows{
        {"saved, cache folder", true, "localCacheDirectory", "video", inCacheFolder},
        {"unsaved, cache folder", false, "localCacheDirectory", "video", beside},
        {"saved, beside the movie", true, "besideSourceFile", "video", beside},
        {"a video without a path", true, "localCacheDirectory", "no path", beside},
        {"an id that would leave the folder", true, "localCacheDirectory", "../escape", beside},
        {"not a video", true, "localCacheDirectory", "plain", beside},
        {"unknown id", true, "localCacheDirectory", "nobody", beside},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Path and location are set for each row, so no row depends on the one before.
        doc.setCurrentDocumentURL(row.saved ? std::optional<QString>(documentPath()) : std::nullopt);
        doc.settings().videoPreviewCacheLocation = QString::fromUtf8(row.location);
        EXPECT_EQ(pool().previewCacheDestinationDescription(QString::fromUtf8(row.id)), row.expected);
    }
}

TEST_F(CacheFilesTest, ADocumentPathWithDotsStillNamesItsCacheFolder)
{
    // The folder is created so that the detour through it in the next line is a path that exists.
    QDir().mkpath(m_folder.filePath(QStringLiteral("sub")));
    doc.setCurrentDocumentURL(m_folder.path() + QStringLiteral("/sub/../Song.tessel"));
    addVideo(QStringLiteral("video"), m_folder.filePath(QStringLiteral("take.mp4")));
    EXPECT_EQ(
        pool().previewCacheDestinationDescription(QStringLiteral("video")), QStringLiteral("in \"Song.tesselcache\""));
}

// Looks just at the one place that the current settings would write to, so the answer changes with
// the location setting while the files stay the same.
TEST_F(CacheFilesTest, PreviewCacheExistsOnlyWhereItWouldBeWritten)
{
    const QString movie = m_folder.filePath(QStringLiteral("take.mp4"));
    addVideo(QStringLiteral("video"), movie);
    addVideo(QStringLiteral("no path"), QString());
    save();
    EXPECT_FALSE(pool().previewCacheAlreadyExists(QStringLiteral("video")));

    // In the cache folder the preview is named after the video's id; beside the movie it is named
    // after the movie, here take.tesselpreview.
    cacheFile(QStringLiteral("video.tesselpreview"), 10);
    EXPECT_TRUE(pool().previewCacheAlreadyExists(QStringLiteral("video")));
    // Beside the movie is another place: that cache is not this one.
    doc.settings().videoPreviewCacheLocation = QStringLiteral("besideSourceFile");
    EXPECT_FALSE(pool().previewCacheAlreadyExists(QStringLiteral("video")));
    QFile beside(m_folder.filePath(QStringLiteral("take.tesselpreview")));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    EXPECT_TRUE(pool().previewCacheAlreadyExists(QStringLiteral("video")));

    // Without a source path there is no place beside it to look, and an unknown id has no video.
    EXPECT_FALSE(pool().previewCacheAlreadyExists(QStringLiteral("no path")));
    EXPECT_FALSE(pool().previewCacheAlreadyExists(QStringLiteral("nobody")));
}

// MARK: Owned files

TEST_F(CacheFilesTest, ASequenceOwnsTheFilesOfAllItsDescendants)
{
    // A tree three levels deep, seq > inner > fft, plus an unrelated root whose file must not be
    // listed.
    TesselObjectPtr sequence = addRoot(DocumentTesting::makeObject(QStringLiteral("seq")));
    TesselObjectPtr inner = child(sequence, QStringLiteral("inner"));
    child(inner, QStringLiteral("fft"));
    addRoot(DocumentTesting::makeObject(QStringLiteral("other")));
    doc.resetObjectIndex();
    save();
    const QString seqEnvelope = cacheFile(QStringLiteral("seq.tenv"), 30);
    const QString innerPitch = cacheFile(QStringLiteral("inner.tpitch"), 20);
    const QString fftPlanes = cacheFile(QStringLiteral("fft.tfft"), 50);
    cacheFile(QStringLiteral("other.tfft"), 70);
    // The id matches, but the extension is not one of a cache file, so the file is not counted.
    cacheFile(QStringLiteral("fft.unknown"), 90);

    // The largest file comes first, whatever its owner's depth in the tree: 50, 30, 20.
    EXPECT_EQ(pool().cacheFilesOwned({QStringLiteral("seq")}),
        (QList<OwnedFile>{{fftPlanes, 50}, {seqEnvelope, 30}, {innerPitch, 20}}));
    EXPECT_EQ(pool().cacheFilesOwned({QStringLiteral("inner")}), (QList<OwnedFile>{{fftPlanes, 50}, {innerPitch, 20}}));
    EXPECT_TRUE(pool().cacheFilesOwned({}).isEmpty());
    EXPECT_TRUE(pool().cacheFilesOwned({QStringLiteral("nobody")}).isEmpty());

    // Without a document path there is no cache folder, so the same files are no longer found.
    doc.setCurrentDocumentURL(std::nullopt);
    EXPECT_TRUE(pool().cacheFilesOwned({QStringLiteral("seq")}).isEmpty());
}

// MARK: Moving to the Trash

class TrashCacheFilesTest : public CacheFilesTest
{
protected:
    QString home() const { return m_folder.filePath(QStringLiteral("home")); }
    // The place of the Trash below a home folder on a freedesktop.org desktop.
    QString trash() const { return home() + QStringLiteral("/.local/share/Trash"); }
    /// What a second program finds in the Trash: file names, then the original paths.
    std::pair<QStringList, QStringList> trashAsSeenByPython() const
    {
        // The Trash keeps the files in "files" and, for each, a record in "info" with its original
        // path. Python reads both, so the result does not rest on the code under test.
        const TesselTest::ProgramResult result = TesselTest::runPython(QStringLiteral(R"(
import glob, os, sys
trash = sys.argv[1]
for name in sorted(os.listdir(os.path.join(trash, "files"))):
    print("file", name)
for info in sorted(glob.glob(os.path.join(trash, "info", "*.trashinfo"))):
    with open(info) as f:
        for line in f:
            if line.startswith("Path="):
                print("path", line[5:].strip())
)"),
            {trash()});
        EXPECT_TRUE(result.succeeded()) << result.describe();
        QStringList files, paths;
        for (const QByteArray &line : result.standardOutput.split('\n')) {
            if (line.startsWith("file "))
                files.append(QString::fromUtf8(line.mid(5)));
            else if (line.startsWith("path "))
                paths.append(QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5))));
        }
        return {files, paths};
    }

    // Uses `home()`, which reads the inherited `m_folder`; base classes are built first, so the
    // folder is there by now.
    ScopedTrashHome m_trashHome{home()};
};

TEST_F(TrashCacheFilesTest, AnEmptyListSaysNothing)
{
    save();
    pool().trashCacheFiles({});
    EXPECT_EQ(notice(), std::nullopt);
    EXPECT_EQ(alert(), std::nullopt);
}

TEST_F(TrashCacheFilesTest, NothingMovedRaisesTheAlert)
{
    save();
    // The folder exists and only the files are missing, so the alert is about the files.
    QDir().mkpath(cacheFolder());
    pool().trashCacheFiles(
        {{cacheFolder() + QStringLiteral("/gone.tenv"), 100}, {cacheFolder() + QStringLiteral("/gone.tfft"), 200}});
    EXPECT_EQ(alert(), QStringLiteral("Couldn't move the cached data to the Trash."));
    EXPECT_EQ(notice(), std::nullopt);
}

TEST_F(TrashCacheFilesTest, MovedFilesLandInTheTrashAndTheTotalCountsTheWholeList)
{
    // The Trash is read back by a Python script, so without Python there is nothing to compare.
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "python3 is not installed";
    TesselObjectPtr sequence = addRoot(DocumentTesting::makeObject(QStringLiteral("seq")));
    child(sequence, QStringLiteral("fft"));
    doc.resetObjectIndex();
    save();
    cacheFile(QStringLiteral("seq.tenv"), 1000);
    cacheFile(QStringLiteral("fft.tfft"), 400);
    // Both files come from asking for the sequence alone, one of them through its child.
    QList<OwnedFile> owned = pool().cacheFilesOwned({QStringLiteral("seq")});
    ASSERT_EQ(owned.size(), 2);
    // One listed file has gone meanwhile; it still counts in the total.
    owned.append({cacheFolder() + QStringLiteral("/gone.tpitch"), 100});

    pool().trashCacheFiles(owned);

    // 1000 + 400 + 100 bytes make 1500, shown as 1.50 kB with 1000 bytes to the kilobyte. The
    // missing file adds its listed 100 bytes and raises no alert, since others were moved.
    EXPECT_EQ(notice(), QStringLiteral("Moved 1.50 kB of cached data to the Trash."));
    EXPECT_EQ(alert(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(cacheFolder() + QStringLiteral("/seq.tenv")));
    EXPECT_FALSE(QFileInfo::exists(cacheFolder() + QStringLiteral("/fft.tfft")));
    const auto [files, paths] = trashAsSeenByPython();
    EXPECT_EQ(files, (QStringList{QStringLiteral("fft.tfft"), QStringLiteral("seq.tenv")}));
    // The script sorts by record file; sorting by path makes the comparison independent of how the
    // records are named.
    QStringList sortedPaths = paths;
    sortedPaths.sort();
    EXPECT_EQ(sortedPaths,
        (QStringList{cacheFolder() + QStringLiteral("/fft.tfft"), cacheFolder() + QStringLiteral("/seq.tenv")}));
}

// An object id is taken from the document file as it stands; a crafted one must never reach a
// file outside the cache folder.
TEST_F(TrashCacheFilesTest, AnIdLeadingOutOfTheCacheFolderNeitherListsNorMovesAFile)
{
    addRoot(DocumentTesting::makeObject(QStringLiteral("../victim")));
    TesselObjectPtr sequence = addRoot(DocumentTesting::makeObject(QStringLiteral("seq")));
    child(sequence, QStringLiteral(".."));
    // Climbs out in the middle: from the cache folder, a/../../victim ends at the same file as
    // ../victim.
    child(sequence, QStringLiteral("a/../../victim"));
    doc.resetObjectIndex();
    save();
    QDir().mkpath(cacheFolder());
    const QString victim = m_folder.filePath(QStringLiteral("victim.tenv"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own file");
    file.close();
    // Starts with the same characters as the cache folder's path but lies beside the folder, so
    // comparing prefixes without the separator would take it for a file inside.
    const QString outside = m_folder.filePath(QStringLiteral("Song.tesselcache.tenv"));
    // The temporary file object creates an empty file and closes it at once.
    QFile(outside).open(QIODevice::WriteOnly);

    // Asked directly and then through the pool, so the lookup refuses the id by itself and not
    // thanks to its caller.
    EXPECT_TRUE(TesselObjectDataCache::ownedFiles({QStringLiteral("../victim")}, cacheFolder()).isEmpty());
    EXPECT_TRUE(pool().cacheFilesOwned({QStringLiteral("../victim"), QStringLiteral("seq")}).isEmpty());

    // A list that names such paths anyway moves none of them.
    pool().trashCacheFiles({{cacheFolder() + QStringLiteral("/../victim.tenv"), 19}, {victim, 19}, {outside, 0},
        {cacheFolder() + QStringLiteral("/sub/../../victim.tenv"), 19}});
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(alert(), QStringLiteral("Couldn't move the cached data to the Trash."));
    EXPECT_EQ(notice(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(trash() + QStringLiteral("/files/victim.tenv")));
}

TEST_F(TrashCacheFilesTest, AnUnsavedDocumentMovesNothing)
{
    const QString stray = m_folder.filePath(QStringLiteral("Song.tesselcache/seq.tenv"));
    // Creates the folder and the file although the document has no path, so a file is there that
    // could be moved.
    cacheFile(QStringLiteral("seq.tenv"), 10);
    pool().trashCacheFiles({{stray, 10}});
    // The path looks right, but an unsaved document has no cache folder that it could belong to,
    // so the file stays and the alert appears.
    EXPECT_TRUE(QFileInfo::exists(stray));
    EXPECT_EQ(alert(), QStringLiteral("Couldn't move the cached data to the Trash."));
}

} // namespace
