// What a save does to the cache folder when it has nothing new for it: a document opened and saved
// again rewrites none of its cache files, so a cache folder that cannot be written does not stop
// the save; and a save that fails leaves no folder of its own making behind.

#include "ReliabilityTestSupport.h"

#include "RecordingPresenter.h"

#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselUserDefaults.h>

#include <map>
#include <sys/stat.h>

using namespace Reliability;

namespace {

/// Large enough that rewriting the spectrum would show, small enough to save in a moment.
const ReliabilityFixture::Sizes sizes{
    .events = 200, .envelopes = 2, .envelopeSamples = 200000, .fftFrames = 200, .fftBins = 1025};

/// Each cache file by name, with its inode and modification time in nanoseconds.
std::map<std::string, std::pair<ino_t, qint64>> cacheFileIdentities(const QString &folder)
{
    std::map<std::string, std::pair<ino_t, qint64>> identities;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        struct stat status
        { };
        if (::stat(QFile::encodeName(folder + name).constData(), &status) == 0)
            identities[name.toStdString()] = {status.st_ino, qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
    }
    return identities;
}

/// The folder read-only for as long as it lives: a read-only bind mount over it where the test may
/// mount (root ignores permission bits), else its permission bits.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder)
        : m_path(QFile::encodeName(folder))
    {
        if (::geteuid() == 0) {
            m_mounted = ::mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) == 0;
            m_readOnly = m_mounted
                && ::mount(nullptr, m_path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        } else {
            m_readOnly = ::chmod(m_path.constData(), 0555) == 0;
        }
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
        else
            ::chmod(m_path.constData(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;
    /// True once a write into the folder is refused.
    bool refusesWrites() const
    {
        if (!m_readOnly)
            return false;
        const QByteArray probe = m_path + "/probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
    bool m_readOnly = false;
};

class SaveCacheWriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_defaults = TesselUserDefaults::redirectStandardToSuite(m_settings.filePath(QStringLiteral("defaults.plist")));
    }
    void TearDown() override
    {
        TCSetFileStepObserver({});
        TCSetFileFailureInjection({});
        TesselUserDefaults::setStandard(nullptr);
    }

    TesselTest::TemporaryFolder m_folder;
    const QString path = m_folder.filePath(QStringLiteral("Piece.tessel"));
    const QString cache = *TesselObjectDataCache::directoryURL(path);
    TesselTest::TemporaryFolder m_settings;
    std::shared_ptr<TesselUserDefaults> m_defaults;
    RecordingPresenter m_presenter;
};

} // namespace

TEST_F(SaveCacheWriteTest, AnOpenedDocumentSavesWithoutRewritingItsCache)
{
    {
        DocumentController writer(m_presenter);
        DocumentRecord &record = writer.newDocument();
        ReliabilityFixture::applyGeneration(record.document(), sizes, 1);
        ASSERT_TRUE(writer.saveTo(record, path, true)) << m_presenter.alerts.join(u'\n').toStdString();
    }
    const auto written = cacheFileIdentities(cache);
    ASSERT_EQ(written.size(), std::size_t(sizes.envelopes + 1));

    DocumentController controller(m_presenter);
    DocumentRecord *opened = nullptr;
    controller.openDocumentWithContentsOfPath(path, false, [&](DocumentRecord *record, const DocumentOpenFailure *) {
        opened = record;
    });
    ASSERT_NE(opened, nullptr);
    bool hydrated = false;
    opened->document().objectData().hydrateCachedDataIfNeeded(path, [&] { hydrated = true; });
    ASSERT_TRUE(TesselTest::waitUntil([&] { return hydrated; }, 60000));

    // The first save after the open, of an edit outside the cached data, with the cache folder
    // read-only; then one more with it writable again.
    opened->document().model().objects().front()->setValueForKey(TCValue(QStringLiteral("edited")), TCKey("comment"));
    {
        const ReadOnlyFolder readOnly(cache);
        ASSERT_TRUE(readOnly.refusesWrites());
        EXPECT_TRUE(controller.saveTo(*opened, path, true)) << m_presenter.alerts.join(u'\n').toStdString();
    }
    EXPECT_EQ(cacheFileIdentities(cache), written) << "a save of unchanged data rewrote cache files";
    EXPECT_TRUE(controller.saveTo(*opened, path, true)) << m_presenter.alerts.join(u'\n').toStdString();
    EXPECT_EQ(cacheFileIdentities(cache), written) << "a save of unchanged data rewrote cache files";
    EXPECT_EQ(m_presenter.alerts, QStringList());
    EXPECT_EQ(temporaryFiles(m_folder.path()), QStringList());
    std::string why;
    EXPECT_TRUE(plistlibReads(path, &why)) << why;
    const CacheCheck saved = checkDocumentAndCache(path, sizes);
    EXPECT_TRUE(saved.fault.isEmpty()) << saved.fault.toStdString();
}

TEST_F(SaveCacheWriteTest, AFailedFirstSaveLeavesNoCacheFolder)
{
    DocumentController controller(m_presenter);
    DocumentRecord &record = controller.newDocument();
    ReliabilityFixture::applyGeneration(record.document(), sizes, 1);
    record.undoManager()->updateChangeCount(TCUndoManager::ChangeDone);

    // The cache files are staged; writing the document itself fails.
    QString current;
    TCSetFileStepObserver([&](TCFileStep, const QString &file) { current = file; });
    TCSetFileFailureInjection([&](TCFileStep step) { return step == TCFileStep::Write && current == path ? EIO : 0; });
    EXPECT_FALSE(controller.saveTo(record, path, true));
    TCSetFileFailureInjection({});
    TCSetFileStepObserver({});
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_TRUE(record.isEdited());
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
        << "the failed save left something behind";

    EXPECT_TRUE(controller.saveTo(record, path, true)) << m_presenter.alerts.join(u'\n').toStdString();
    const CacheCheck saved = checkDocumentAndCache(path, sizes);
    EXPECT_TRUE(saved.fault.isEmpty()) << saved.fault.toStdString();
}
