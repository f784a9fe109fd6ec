// Saves and exports that meet a full disk, a read-only disk or a folder renamed away by another process in
// the middle of the write, on a small tmpfs of the test's own: the save says it failed, naming
// the file and the reason; the files on disk stay as the last good save left them; the document
// stays edited; and the same save succeeds once the obstacle is gone.

#include "ReliabilityTestSupport.h"

#include "RecordingPresenter.h"

#include "TesselApp/Shell/DocumentController.h"

#include <TesselPlugins/SequenceFiles/TesselSequenceFileWriting.h>

#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>

#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselUserDefaults.h>

#include <functional>
#include <map>

using namespace Reliability;

namespace {

/// The work folder on the small disk, moved aside by a second process once a step of a write to
/// `file` begins, and moved back on request.
class FolderThief
{
public:
    // Registers an observer that holds `this`, so the object must stay at one address for as long
    // as the observer is set. Nothing moves at construction: the folder goes when a write reports
    // `step` for exactly `file`, which is the final path as the observer receives it and not a
    // temporary name.
    FolderThief(const QString &folder, TCFileStep step, const QString &file)
        : m_folder(folder)
    {
        TCSetFileStepObserver([this, step, file](TCFileStep at, const QString &path) {
            // The m_moved test makes this a single move: later steps of the same save find the
            // flag set and return. If mv fails the flag stays false, so the next matching step
            // tries again, and the tests notice through moved().
            if (m_moved || at != step || path != file)
                return;
            // Both names have the same parent, so this is a plain rename on one file system. File
            // descriptors already open stay valid and keep writing into the moved folder, while
            // any later call that names a path under m_folder finds nothing there.
            const TesselTest::ProgramResult moved
                = TesselTest::runProgram(QStringLiteral("mv"), {m_folder, m_folder + QStringLiteral(".moved")});
            m_moved = moved.succeeded();
        });
    }
    // Clears the observer because it points into this object. The folder is not moved back here,
    // so a test that wants it again has to call moveBack() before letting go of the thief.
    ~FolderThief() { TCSetFileStepObserver({}); }
    bool moved() const { return m_moved; }
    bool moveBack()
    {
        // The observer goes first, so the retried save in the restored folder isn't disturbed. The
        // name m_folder must be free at this point: mv puts its source inside a destination folder
        // that already exists. m_moved keeps its value, so moved() still answers true afterwards.
        TCSetFileStepObserver({});
        return TesselTest::runProgram(QStringLiteral("mv"), {m_folder + QStringLiteral(".moved"), m_folder})
            .succeeded();
    }

private:
    QString m_folder;
    bool m_moved = false;
};

/// One obstacle to a single file's write: set up before the write, gone before the second one.
/// One that moves the folder is set up by a FolderThief instead.
struct Obstacle
{
    const char *name;
    // Empty for the obstacle that moves the folder, as is `clear`. Calling an empty std::function
    // throws std::bad_function_call, so users of this struct test movesFolder before they call
    // either one.
    std::function<void(SmallFileSystem &disk)> arrange;
    std::function<void(SmallFileSystem &disk)> clear;
    QString reason;
    bool movesFolder = false;
};

class SaveObstacleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown still runs. It therefore
        // has to work when m_folder and m_defaults were not yet set.
        if (!m_disk.mounted())
            GTEST_SKIP() << m_disk.failure().toStdString();
        m_folder = m_disk.filePath(QStringLiteral("Work"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        // The standard defaults are redirected to a file in m_settings, not on m_disk, so filling
        // the small disk or making it read-only stops the write under test and not a write of
        // preferences.
        m_defaults = TesselUserDefaults::redirectStandardToSuite(m_settings.filePath(QStringLiteral("defaults.plist")));
    }
    void TearDown() override
    {
        // Repeats what a FolderThief does on destruction, so no observer carries over into the
        // next test. The standard defaults are reset here, while m_defaults and the settings
        // folder still exist, since members are destroyed after TearDown.
        TCSetFileStepObserver({});
        TesselUserDefaults::setStandard(nullptr);
    }

    QString movedFolder() const { return m_folder + QStringLiteral(".moved"); }
    /// Every file of the folder and its cache folder, by name relative to the folder.
    std::map<QString, QByteArray> filesIn(const QString &folder) const
    {
        // Keys look like "Piece.tessel" or "Piece.tesselcache/" plus a file name, so the maps of
        // the original and the moved folder compare directly. Hidden files are included. A folder
        // that doesn't exist lists as empty and adds nothing.
        std::map<QString, QByteArray> files;
        for (const QString &sub : {QString(), QStringLiteral("Piece.tesselcache/")})
            for (const QString &name : QDir(folder + u'/' + sub).entryList(QDir::Files | QDir::Hidden))
                files[sub + name] = readAll(folder + u'/' + sub + name);
        return files;
    }

    // 24 << 20 is 25,165,824 bytes. Declared first, the disk is destroyed last, after the other
    // members.
    SmallFileSystem m_disk{qint64(24) << 20};
    TesselTest::TemporaryFolder m_settings;
    QString m_folder;
    std::shared_ptr<TesselUserDefaults> m_defaults;
};

/// A document file of 1.3 MB, larger than its two cache files together.
const ReliabilityFixture::Sizes smallSizes{
    .events = 1500, .envelopes = 1, .envelopeSamples = 100000, .fftFrames = 40, .fftBins = 257};

// strerror may reuse its buffer on the next call, so each text is copied into a QString at once.
// The tests look for these texts inside the messages shown to the user.
const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
const QString readOnly = QString::fromLocal8Bit(std::strerror(EROFS));
const QString noSuchFile = QString::fromLocal8Bit(std::strerror(ENOENT));

/// What stops a single file's write: the full disk, the read-only disk, the folder moved away.
std::vector<Obstacle> singleFileObstacles()
{
    // An ASSERT inside one of these lambdas leaves the lambda and not the test that called it. The
    // last entry has no functions, because its obstacle needs the folder and file that only the
    // test knows.
    return {
        {"full disk", [](SmallFileSystem &disk) { ASSERT_TRUE(disk.leaveFree(0)); },
            [](SmallFileSystem &disk) { disk.releaseFiller(); }, noSpace},
        {"read-only disk", [](SmallFileSystem &disk) { ASSERT_TRUE(disk.setReadOnly(true)); },
            [](SmallFileSystem &disk) { ASSERT_TRUE(disk.setReadOnly(false)); }, readOnly},
        {"folder renamed away during the write", {}, {}, noSuchFile, true},
    };
}

} // namespace

// Each case runs good save, edit, failed save, checks, obstacle removed, same save again. A case
// uses two generations: the first saves 1 and then fails and retries 2, the next starts at 3, and
// the fifth ends with 10. The files of one case are what the next one saves over.
TEST_F(SaveObstacleTest, ADocumentSaveThatCannotFinishKeepsTheLastSaveAndTheEdits)
{
    const ReliabilityFixture::Sizes &sizes = smallSizes;
    const QString path = m_folder + QStringLiteral("/Piece.tessel");
    const QString cache = *TesselObjectDataCache::directoryURL(path);
    const QString envelopeFile
        = *TesselObjectDataCache::cacheFilePath(cache, ReliabilityFixture::envelopeID(0), QStringLiteral("tenv"));
    const QString spectrumFile
        = *TesselObjectDataCache::cacheFilePath(cache, ReliabilityFixture::fftID(), QStringLiteral("tfft"));

    struct Case
    {
        const char *name;
        /// Sets the obstacle up, knowing the sizes of the files of the last good save.
        std::function<void(std::unique_ptr<FolderThief> &thief)> arrange;
        std::function<void(std::unique_ptr<FolderThief> &thief)> clear;
        QString failingFile;
        QString reason;
    };
    // Builds a new QFileInfo per call, since an instance may cache its size. The cases call this
    // from `arrange`, after the good save, so they measure files that exist.
    const auto fileSize = [](const QString &file) { return QFileInfo(file).size(); };
    const auto releaseDisk = [&](std::unique_ptr<FolderThief> &) {
        m_disk.releaseFiller();
        ASSERT_TRUE(m_disk.setReadOnly(false));
    };
    const auto moveBack = [&](std::unique_ptr<FolderThief> &thief) {
        ASSERT_TRUE(thief->moved()) << "the second process did not move the folder";
        ASSERT_TRUE(thief->moveBack());
    };
    const Case cases[] = {
        {"full disk: room for the cache files but not the document",
            [&](std::unique_ptr<FolderThief> &) {
                // Checks that the case fails at the intended file. For a document of 1.3 MB, 650
                // KB stay free; both cache files plus a 64 KB margin must fit in that, while the
                // document itself cannot.
                ASSERT_GT(fileSize(path) / 2, fileSize(spectrumFile) + fileSize(envelopeFile) + 65536);
                ASSERT_TRUE(m_disk.leaveFree(fileSize(path) / 2));
            },
            releaseDisk, path, noSpace},
        {"full disk: room for the envelope file but not the spectrum's",
            [&](std::unique_ptr<FolderThief> &) {
                // The space left is 8 KB less than the spectrum file needs. This check makes it
                // also more than 8 KB larger than the envelope file, so the envelope fits and the
                // spectrum is the one that fails.
                ASSERT_LT(fileSize(envelopeFile) + 16384, fileSize(spectrumFile));
                ASSERT_TRUE(m_disk.leaveFree(fileSize(spectrumFile) - 8192));
            },
            releaseDisk, spectrumFile, noSpace},
        {"read-only disk", [&](std::unique_ptr<FolderThief> &) { ASSERT_TRUE(m_disk.setReadOnly(true)); }, releaseDisk,
            envelopeFile, readOnly},
        {"folder renamed away while the document is written",
            [&](std::unique_ptr<FolderThief> &thief) {
                thief = std::make_unique<FolderThief>(m_folder, TCFileStep::Write, path);
            },
            // The document's bytes reach the moved folder; the first rename, a cache file's, fails.
            moveBack, envelopeFile, noSuchFile},
        {"folder renamed away while a cache file is written",
            [&](std::unique_ptr<FolderThief> &thief) {
                thief = std::make_unique<FolderThief>(m_folder, TCFileStep::Write, envelopeFile);
            },
            moveBack, envelopeFile, noSuchFile},
    };

    std::uint64_t generation = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPresenter presenter;
        DocumentController controller(presenter);
        DocumentRecord &record = controller.newDocument();
        ReliabilityFixture::applyGeneration(record.document(), sizes, generation);
        ASSERT_TRUE(controller.saveTo(record, path, true)) << presenter.alerts.join(u'\n').toStdString();
        const std::map<QString, QByteArray> before = filesIn(m_folder);

        ReliabilityFixture::applyGeneration(record.document(), sizes, ++generation);
        // Marks the record as edited explicitly, so that isEdited() after the failed save shows
        // whether the mark survived, and after the retry whether it was cleared.
        record.undoManager()->updateChangeCount(TCUndoManager::ChangeDone);
        std::unique_ptr<FolderThief> thief;
        c.arrange(thief);
        // A failed ASSERT in `arrange` only returns from the lambda. Without this check the save
        // would run with no obstacle and the failures after it would mislead.
        if (HasFatalFailure())
            return;
        EXPECT_FALSE(controller.saveTo(record, path, true));
        // The presenter is new for each case, so one alert means that the good save raised none
        // and the failed one a single alert. It has to be an ASSERT because alerts[0] is read
        // next.
        ASSERT_EQ(presenter.alerts.size(), 1);
        EXPECT_TRUE(
            presenter.alerts[0].startsWith(QStringLiteral("The document \"Piece.tessel\" could not be saved. | ")))
            << presenter.alerts[0].toStdString();
        EXPECT_TRUE(presenter.alerts[0].contains(c.failingFile)) << presenter.alerts[0].toStdString();
        EXPECT_TRUE(presenter.alerts[0].contains(c.reason)) << presenter.alerts[0].toStdString();
        EXPECT_TRUE(record.isEdited());

        // The last good save, where the obstacle left it.
        const QString where = thief && thief->moved() ? movedFolder() : m_folder;
        const std::map<QString, QByteArray> after = filesIn(where);
        EXPECT_EQ(after.at(QStringLiteral("Piece.tessel")), before.at(QStringLiteral("Piece.tessel")));
        // Every file is written before any is renamed, so none was replaced.
        for (const auto &[name, bytes] : before) {
            // Walks the files of the good save, so temporaries that the failed save added don't
            // count as differences. A file that has disappeared compares as empty bytes and is
            // reported by name.
            if (!name.contains(QStringLiteral(".tmp-"))) {
                EXPECT_EQ(after.count(name) ? after.at(name) : QByteArray(), bytes) << name.toStdString();
            }
        }
        const CacheCheck left = checkDocumentAndCache(where + QStringLiteral("/Piece.tessel"), sizes);
        EXPECT_TRUE(left.fault.isEmpty()) << left.fault.toStdString();
        EXPECT_EQ(left.documentGeneration, generation - 1);

        c.clear(thief);
        if (HasFatalFailure())
            return;
        // The edit is not applied again: generation N must come from the record still in memory,
        // which proves that the failed save lost nothing. The later checks for temporary files
        // also cover those left by the failed attempt.
        EXPECT_TRUE(controller.saveTo(record, path, true)) << presenter.alerts.join(u'\n').toStdString();
        EXPECT_FALSE(record.isEdited());
        const CacheCheck saved = checkDocumentAndCache(path, sizes);
        EXPECT_TRUE(saved.fault.isEmpty()) << saved.fault.toStdString();
        EXPECT_EQ(saved.documentGeneration, generation);
        EXPECT_FALSE(saved.cacheNewerThanDocument);
        EXPECT_EQ(temporaryFiles(m_folder), QStringList());
        EXPECT_EQ(temporaryFiles(cache), QStringList());
        ++generation;
    }
}

TEST_F(SaveObstacleTest, AnExportThatCannotFinishKeepsTheOldFile)
{
    auto sequence = TesselObject::make<TesselObject>();
    sequence->adoptIdentity(ReliabilityFixture::eventID(1));
    for (int i = 0; i < 200; ++i) {
        auto event = TesselObject::make<TesselObject>();
        event->setValueForKey(TCValue(double(i)), TCKey("startTime"));
        sequence->addSubObject(event, false);
    }
    auto spectrum = TesselObject::make<FFT>();
    spectrum->setBinCount(257);
    spectrum->setSampleRate(48000);
    spectrum->setMagnitudeData(ReliabilityFixture::plane(257 * 100, 1, 0.001f));
    spectrum->setPhaseData(ReliabilityFixture::plane(257 * 100, 1, 0.002f));
    struct Writer
    {
        const char *name;
        QString fileName;
        TesselObjectPtr object;
        /// Writes the object; false with the reason.
        std::function<bool(const QString &path, QString *reason)> write;
        /// The FFT file's own message for a temporary file it cannot create names no reason.
        bool reasonWhenCreationFails = true;
    };
    // Each lambda writes the same object that `object` points to, so a name set through
    // writer.object in the loop ends up in the file. That changed name is what tells one round's
    // bytes from the next.
    const Writer writers[] = {
        {"sequence file", QStringLiteral("Phrase.tesselseq"), sequence,
            [&](const QString &path, QString *reason) { return TOWriteSequenceFile(path, *sequence, reason); }},
        {"FFT file", QStringLiteral("Voice.tesselfft"), spectrum,
            [&](const QString &path, QString *reason) {
                TesselError error;
                const bool written = TesselFFTFileFormat::writeFFT(*spectrum, path, &error);
                *reason = error.message();
                return written;
            },
            false},
    };
    // Runs on across both writers: 1 to 3 for the sequence file, 4 to 6 for the FFT file. No two
    // rounds share a name, so a file left from an earlier round can't pass for the current one.
    int round = 0;
    for (const Writer &writer : writers) {
        const QString path = m_folder + u'/' + writer.fileName;
        for (const Obstacle &obstacle : singleFileObstacles()) {
            SCOPED_TRACE(std::string(writer.name) + ", " + obstacle.name);
            writer.object->setValueForKey(TCValue(QStringLiteral("round %1").arg(++round)), TCKey("name"));
            QString reason;
            ASSERT_TRUE(writer.write(path, &reason)) << reason.toStdString();
            const QByteArray before = readAll(path);
            writer.object->setValueForKey(TCValue(QStringLiteral("round %1, edited").arg(round)), TCKey("name"));
            std::unique_ptr<FolderThief> thief;
            if (obstacle.movesFolder)
                thief = std::make_unique<FolderThief>(m_folder, TCFileStep::Write, path);
            else
                obstacle.arrange(m_disk);
            EXPECT_FALSE(writer.write(path, &reason));
            EXPECT_TRUE(reason.contains(writer.fileName)) << reason.toStdString();
            // Of the six combinations, only the FFT file on the read-only disk takes the else
            // branch, where the whole message is compared. The other five must contain the
            // system's reason.
            if (writer.reasonWhenCreationFails || obstacle.reason != readOnly)
                EXPECT_TRUE(reason.contains(obstacle.reason)) << reason.toStdString();
            else
                EXPECT_EQ(reason, QStringLiteral("Couldn't write to ") + writer.fileName + u'.');
            EXPECT_EQ(readAll(thief ? movedFolder() + u'/' + writer.fileName : path), before);
            if (thief) {
                ASSERT_TRUE(thief->moved());
                ASSERT_TRUE(thief->moveBack());
            } else {
                obstacle.clear(m_disk);
            }
            ASSERT_TRUE(writer.write(path, &reason)) << reason.toStdString();
            EXPECT_TRUE(readAll(path).contains("round " + QByteArray::number(round) + ", edited"));
            EXPECT_EQ(temporaryFiles(m_folder), QStringList());
        }
    }
}

TEST_F(SaveObstacleTest, ASettingsWriteThatCannotFinishKeepsTheFileAndTheChange)
{
    // SetUp makes only the Work folder, so the first flush succeeds only if the store has created
    // this one. The thief moves this folder, not m_folder.
    const QString folder = m_disk.filePath(QStringLiteral("Config"));
    const QString path = folder + QStringLiteral("/de.dravolt.tessel.plist");
    const std::vector<Obstacle> obstacles = singleFileObstacles();
    std::int64_t round = 0;
    for (const Obstacle &obstacle : obstacles) {
        SCOPED_TRACE(obstacle.name);
        TesselUserDefaults store(path);
        store.setValue(QStringLiteral("round"), TCValue(++round));
        store.setValue(QStringLiteral("payload"), TCValue(QByteArray(20000, 'p')));
        TesselError error;
        ASSERT_TRUE(store.flush(&error)) << error.message().toStdString();
        const QByteArray before = readAll(path);

        store.setValue(QStringLiteral("round"), TCValue(round * 100));
        std::unique_ptr<FolderThief> thief;
        if (obstacle.movesFolder)
            thief = std::make_unique<FolderThief>(folder, TCFileStep::Write, path);
        else
            obstacle.arrange(m_disk);
        EXPECT_FALSE(store.flush(&error));
        EXPECT_TRUE(error.message().contains(path) && error.message().contains(obstacle.reason))
            << error.message().toStdString();
        EXPECT_EQ(readAll(thief ? folder + QStringLiteral(".moved/de.dravolt.tessel.plist") : path), before);
        EXPECT_TRUE(store.hasPendingChanges());
        // The value comes from memory, as the file still holds the old one. In the first round the
        // file says 1 and the store says 100; the next flush then writes 100 without another
        // setValue.
        EXPECT_EQ(store.value(QStringLiteral("round")), TCValue(round * 100));
        if (thief) {
            ASSERT_TRUE(thief->moved());
            ASSERT_TRUE(thief->moveBack());
        } else {
            obstacle.clear(m_disk);
        }
        ASSERT_TRUE(store.flush(&error)) << error.message().toStdString();
        EXPECT_FALSE(store.hasPendingChanges());
        std::string why;
        // plistlib reads the file independently of the store's own code, so a mistake shared by
        // its writer and reader would still show. print adds a newline, which is trimmed before
        // comparing.
        const TesselTest::ProgramResult read = TesselTest::runPython(
            QStringLiteral("import plistlib, sys\nprint(plistlib.load(open(sys.argv[1], 'rb'))['round'])\n"), {path});
        EXPECT_EQ(read.standardOutput.trimmed(), QByteArray::number(round * 100)) << read.describe();
        EXPECT_EQ(temporaryFiles(folder), QStringList());
    }
}
