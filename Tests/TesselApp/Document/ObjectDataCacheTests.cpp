/*
 * Checks how the bulk data of envelopes, FFTs and pitch contours is kept in a cache folder beside
 * the document. The format tests pack and unpack bytes directly and compare some of them with
 * numpy. The document tests follow the whole path: a snapshot writes cache files named by object
 * id, the returned bytes are opened as a new document, and hydration fills its objects from the
 * files or analyses the audio again where a file is missing or does not fit. Hydration and the
 * write back finish while events are processed, so the tests wait for them before looking at
 * results.
 */
#include "AnalysisStandIns.h"
#include "DocumentTestSupport.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/TesselObjectDataCache.h"

#include <TesselAudioIO/TesselAudioDecode.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace DocumentTesting;
namespace Cache = TesselObjectDataCache;

namespace {

TCByteBlock floats(std::initializer_list<float> values)
{
    QByteArray bytes;
    // The floats go in as they lie in memory. That equals the "<f4" layout the numpy script reads
    // only on a little-endian machine, and the same holds for leDouble and leU32.
    for (float v : values)
        bytes.append(reinterpret_cast<const char *>(&v), 4);
    return TCByteBlock::fromByteArray(bytes);
}

std::vector<float> toFloats(const TCByteBlock &block)
{
    // The division drops a tail of fewer than four bytes, so a ragged block gives its whole
    // samples only. The copy is skipped for an empty block, whose data pointer may be null.
    std::vector<float> out(block.size() / 4);
    if (!out.empty())
        std::memcpy(out.data(), block.data(), out.size() * 4);
    return out;
}

TCByteBlock block(const QByteArray &bytes)
{
    return TCByteBlock::fromByteArray(bytes);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as a file with no bytes. Tests that
    // need to tell the two apart ask QFileInfo::exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT_TRUE returns from the function it stands in, so it needs a void function, and a
    // failure here leaves this helper but not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray leDouble(double v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), 8);
}

QByteArray leU32(quint32 v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), 4);
}

template <class T> std::shared_ptr<T> makeKind(const QString &id, const QString &name = {})
{
    auto object = TesselObject::make<T>();
    // The id is set by hand because it becomes the name of the cache file: "ENV" is stored as
    // ENV.tenv. Without a name argument the "name" value stays unset, and notices then call the
    // object "untitled".
    object->adoptIdentity(id);
    if (!name.isEmpty())
        object->setValueForKey(TCValue(name), TCKey("name"));
    return object;
}

void hydrate(TesselDocument &document, const std::optional<QString> &path)
{
    bool done = false;
    // The callback is the only sign that hydration has ended. The loop below has to process events
    // for it to arrive, and gives up after ten seconds so that a lost callback fails the test
    // instead of hanging it.
    document.objectData().hydrateCachedDataIfNeeded(path, [&] { done = true; });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(done);
}

void waitForCacheWrites(TesselDocument &document)
{
    QElapsedTimer timer;
    timer.start();
    // The count falls to zero as finished writes are taken in by the event loop. Hydration may
    // report done while rebuilt data is still being written, so a test that reads those files has
    // to wait here first.
    while (document.objectData().cacheWritesInFlight > 0 && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(document.objectData().cacheWritesInFlight, 0);
}

} // namespace

TEST(ObjectDataCacheFormats, PackingAndUnpackingEnvelopes)
{
    const QByteArray packed = Cache::packEnvelope(floats({0.5f, -1.0f, 0.25f}));
    // Eight bytes of magic, four for the peak as a float and two for each sample: 8 + 4 + 3 * 2 =
    // 18.
    ASSERT_EQ(packed.size(), 18);
    EXPECT_EQ(packed.left(8), Cache::envelopeCacheMagic);
    float peak;
    std::memcpy(&peak, packed.constData() + 8, 4);
    // The peak is taken from magnitudes, so -1.0 gives 1.0, and the sign is lost in this form.
    EXPECT_EQ(peak, 1.0f);
    quint16 q[3];
    std::memcpy(q, packed.constData() + 12, 6);
    // Samples are scaled by 65535 / peak and rounded with halves going up: 0.5 gives 32767.5 and
    // so 32768, and 0.25 gives 16383.75 and so 16384.
    EXPECT_EQ(q[0], 32768);
    EXPECT_EQ(q[1], 65535);
    EXPECT_EQ(q[2], 16384);
    const std::vector<float> back = toFloats(Cache::unpackEnvelope(block(packed)));
    ASSERT_EQ(back.size(), 3u);
    // Unpacking multiplies by peak / 65535, so 0.5 comes back as about 0.5000076. The expression
    // repeats that order of operations because the comparison is exact.
    EXPECT_EQ(back[0], 32768.0f * (1.0f / 65535.0f));
    EXPECT_EQ(back[1], 1.0f);
    EXPECT_NEAR(back[2], 0.2500038, 1e-6);

    struct Case
    {
        const char *name;
        TCByteBlock samples;
    };
    const float nan = std::nanf("");
    // Samples that are not finite count as zero, both for the peak and for their own step. With
    // {infinity, 0} the peak is therefore 0, and the packer must not divide by it.
    const Case zeros[]
        = {{"all zero", floats({0, 0})}, {"all NaN", floats({nan, nan})}, {"infinity", floats({INFINITY, 0})}};
    for (const Case &c : zeros) {
        const QByteArray p = Cache::packEnvelope(c.samples);
        // After the magic come four bytes of peak and two steps of two bytes each, eight bytes in
        // all, and all of them zero.
        EXPECT_EQ(p.mid(8), QByteArray(8, '\0')) << c.name;
        EXPECT_EQ(toFloats(Cache::unpackEnvelope(block(p))), (std::vector<float>{0, 0})) << c.name;
    }
    // An empty envelope still gets its header of 8 + 4 bytes, and unpacks to an empty block again.
    EXPECT_EQ(Cache::packEnvelope(TCByteBlock::fromByteArray(QByteArray())).size(), 12);
    EXPECT_TRUE(Cache::unpackEnvelope(block(Cache::packEnvelope(block(QByteArray())))).isEmpty());
    const QByteArray eleven("abcdefghijk");
    // Eleven bytes cannot hold the 12-byte header, so the block is handed back as it is, as plain
    // samples would be.
    EXPECT_EQ(Cache::unpackEnvelope(block(eleven)).toByteArray(), eleven);
    // An odd last byte is ignored.
    EXPECT_EQ(Cache::unpackEnvelope(block(packed + 'x')).size(), 12u);
}

TEST(ObjectDataCacheFormats, ReadingFFTForms)
{
    const QByteArray rate = leDouble(44100);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool accepted;
        // The size of the mixed magnitude plane in bytes; it is 0 both for refused input and for a
        // file that holds only a sample rate.
        std::size_t magnitudeBytes;
        bool phase;
        // The number of separate channel planes, with 0 where the form carries none.
        std::size_t channels;
    };
    // Form A is a sample rate of 8 bytes and magnitudes. Form B is magic, rate and two equal
    // planes. Form C is magic, rate, a 4-byte channel count C, and a magnitude and a phase plane
    // for the mix and for each channel, 2 * (C + 1) planes in all. With C = 2 a body of 24 bytes
    // gives six planes of 4 bytes, while 28 bytes do not divide evenly. With C = 0xFFFFFFFF the
    // plane count would wrap to 0 in 32 bits, and an empty body would seem to fit any count, so C
    // itself must be checked.
    const Case cases[] = {
        {"form C, C = 1", Cache::fftChannelsCacheMagic + rate + leU32(1) + QByteArray(16, 'a'), false, 0, false, 0},
        {"form C, body + 4", Cache::fftChannelsCacheMagic + rate + leU32(2) + QByteArray(24 + 4, 'a'), false, 0, false,
            0},
        {"form C, empty body, huge C", Cache::fftChannelsCacheMagic + rate + leU32(0xFFFFFFFFu), false, 0, false, 0},
        {"form C, two channels", Cache::fftChannelsCacheMagic + rate + leU32(2) + QByteArray(24, 'a'), true, 4, true,
            2},
        {"12 bytes with the phase magic", Cache::fftPhaseCacheMagic + QByteArray(4, 'b'), true, 4, false, 0},
        {"form B, 16 + 8", Cache::fftPhaseCacheMagic + rate + QByteArray(8, 'c'), true, 4, true, 0},
        {"form B, 16 + 4", Cache::fftPhaseCacheMagic + rate + QByteArray(4, 'c'), false, 0, false, 0},
        {"form A", rate + QByteArray(12, 'd'), true, 12, false, 0},
        {"form A, empty plane", rate, true, 0, false, 0},
        {"seven bytes", QByteArray(7, 'e'), false, 0, false, 0},
    };
    for (const Case &c : cases) {
        const TCByteBlock bytes = block(c.bytes);
        const auto data = Cache::unpackFFTCacheData(bytes);
        // An ASSERT here, because the lines below read the result, and only an accepted case may
        // go on to them.
        ASSERT_EQ(data.has_value(), c.accepted) << c.name;
        if (!data)
            continue;
        EXPECT_EQ(data->magnitudeData.size(), c.magnitudeBytes) << c.name;
        EXPECT_EQ(!data->phaseData.isNull(), c.phase) << c.name;
        EXPECT_EQ(data->channelMagnitudes ? data->channelMagnitudes->size() : 0, c.channels) << c.name;
        // Views into the bytes, never copies.
        EXPECT_TRUE(
            data->magnitudeData.data() >= bytes.data() && data->magnitudeData.data() <= bytes.data() + bytes.size())
            << c.name;
    }
    const QByteArray twelve = Cache::fftPhaseCacheMagic + QByteArray(4, 'b');
    double asRate;
    std::memcpy(&asRate, twelve.constData(), 8);
    EXPECT_EQ(std::memcmp(&asRate, Cache::fftPhaseCacheMagic.constData(), 8), 0);

    // Whole doubles are read and a shorter tail is dropped: 7 bytes give none, and 17 bytes give
    // two.
    EXPECT_TRUE(Cache::unpackDoubles(block(QByteArray(7, 'x'))).empty());
    EXPECT_EQ(Cache::unpackDoubles(block(leDouble(1.5) + leDouble(-2) + 'x')), (std::vector<double>{1.5, -2}));
}

TEST(ObjectDataCacheFormats, WritingChoosesTheRichestForm)
{
    TesselTest::TemporaryFolder folder;
    const QString dir = folder.filePath(QStringLiteral("C.tesselcache/"));
    // The magnitudes are 8 bytes and the short phase block is 7, so the two planes cannot belong
    // together.
    const TCByteBlock m = floats({1, 2}), p = floats({3, 4}), shortPhase = block(QByteArray(7, 'x'));
    struct Case
    {
        const char *name;
        TCByteBlock phase;
        std::optional<std::vector<TCByteBlock>> mags, phases;
        qsizetype size;
        QByteArray magic;
    };
    // A phase plane that does not match the magnitudes rules out both richer forms, even with two
    // channel pairs at hand: 8 bytes of rate and 8 of magnitudes are left. One channel pair adds
    // nothing to the mix, so form B is chosen with 16 + 16 bytes. Two pairs give form C, a header
    // of 20 bytes and six planes of 8, which is 68.
    const Case cases[] = {
        {"short phase", shortPhase, std::vector{m, m}, std::vector{p, p}, 8 + 8, QByteArray()},
        {"one pair", p, std::vector{m}, std::vector{p}, 16 + 16, Cache::fftPhaseCacheMagic},
        {"two pairs", p, std::vector{m, m}, std::vector{p, p}, 20 + 6 * 8, Cache::fftChannelsCacheMagic},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(Cache::writeFFT(48000, m, c.phase, c.mags, c.phases, QStringLiteral("ID"), dir)) << c.name;
        const QByteArray bytes = readAll(dir + QStringLiteral("ID.tfft"));
        EXPECT_EQ(bytes.size(), c.size) << c.name;
        if (!c.magic.isEmpty()) {
            EXPECT_TRUE(bytes.startsWith(c.magic)) << c.name;
        }
    }
    // The three writes went to the same id, each replacing the file before it. Hidden files are
    // listed too, so a temporary file left behind by a write would show here.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ID.tfft")});
}

TEST(ObjectDataCacheFormats, UnusableIdsNeverNameAFile)
{
    TesselTest::TemporaryFolder folder;
    const QString dir = folder.filePath(QStringLiteral("deep/D.tesselcache/"));
    // An id becomes part of a path, so it is refused when it is empty, a dot name, or holds a
    // separator or a NUL character. From deep/D.tesselcache/ the id "../../x" would lead to x.tfft
    // in the test folder itself, which is the place checked after the loop.
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../../x"),
             QStringLiteral("a") + QChar(0) + u'b'}) {
        EXPECT_FALSE(Cache::cacheFilePath(dir, id, QStringLiteral("tfft")).has_value());
        EXPECT_FALSE(Cache::writeFFT(1, floats({1}), {}, std::nullopt, std::nullopt, id, dir));
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("x.tfft"))));
    EXPECT_TRUE(Cache::cacheFilePath(dir, QStringLiteral("A1B2"), QStringLiteral("tenv")).has_value());
}

TEST(ObjectDataCacheStale, ScanMessagesAndTrash)
{
    TesselTest::TemporaryFolder folder;
    const QString dir = folder.filePath(QStringLiteral("S.tesselcache/"));
    // A folder, though its name ends like a cache file. The scan must pass over it.
    QDir().mkpath(dir + QStringLiteral("sub.tfft"));
    writeBytes(dir + QStringLiteral("A1B2.tfft"), QByteArray(10, 'a'));
    writeBytes(dir + QStringLiteral("A1B2.tfft.partial"), QByteArray(500, 'a'));
    writeBytes(dir + QStringLiteral(".dat.nosyncXYZ"), QByteArray(500, 'a'));
    writeBytes(dir + QStringLiteral("A1B2.tfft.bak"), QByteArray(5, 'a'));
    writeBytes(dir + QStringLiteral("notes.txt"), QByteArray(5, 'a'));
    writeBytes(dir + QStringLiteral("C3D4.tesselpreview"), QByteArray(2000, 'a'));
    // The id is given in lower case and still protects A1B2.tfft, so the scan compares ids without
    // regard to case. Files with endings the cache does not use, such as .bak and .txt, are not
    // reported at all, since they may belong to the user.
    const QList<Cache::StaleFile> stale = Cache::staleFiles(dir, {QStringLiteral("a1b2")});
    // The largest file comes first, and equal sizes follow by name, with ".dat" ahead of "A1B2". A
    // partial file counts as abandoned even though an object with its id exists.
    const QList<Cache::StaleFile> expected{
        {QStringLiteral("C3D4.tesselpreview"), 2000, Cache::StaleReason::unreferenced},
        {QStringLiteral(".dat.nosyncXYZ"), 500, Cache::StaleReason::abandonedWrite},
        {QStringLiteral("A1B2.tfft.partial"), 500, Cache::StaleReason::abandonedWrite}};
    EXPECT_EQ(stale, expected);
    EXPECT_TRUE(Cache::staleFiles(folder.filePath(QStringLiteral("none")), {}).isEmpty());

    // The message groups by reason, abandoned writes first, whatever the order of the list. Sizes
    // are decimal: 2000 + 500 + 500 bytes read as 3.00 kB.
    EXPECT_EQ(Cache::staleFilesMessage(expected),
        QStringLiteral("3.00 kB in 3 files Tessel will never read:\n\nAbandoned mid-write, safe to delete:\n"
                       "    .dat.nosyncXYZ  (500 bytes)\n    A1B2.tfft.partial  (500 bytes)\n\n"
                       "Not referenced by this document:\n    C3D4.tesselpreview  (2.00 kB)"));
    EXPECT_EQ(Cache::staleFilesMessage({expected.first()}),
        QStringLiteral("2.00 kB in 1 file Tessel will never read:\n\nNot referenced by this document:\n"
                       "    C3D4.tesselpreview  (2.00 kB)"));

    // Owned files use the ids unchanged.
    EXPECT_EQ(Cache::ownedFiles({QStringLiteral("A1B2")}, dir).size(), 1);
    EXPECT_TRUE(Cache::ownedFiles({QStringLiteral("a1b2"), QStringLiteral("NONE")}, dir).isEmpty());

    QDir().mkpath(folder.filePath(QStringLiteral("xdg")));
    // Whatever trash folder Qt settles on must lie inside the test folder.
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back as soon as the files have
    // been moved.
    QDir::setCurrent(folder.path());
    const TesselTest::ScopedEnvironmentVariable data(
        "XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("xdg"))));
    const QStringList paths{
        dir + QStringLiteral("notes.txt"), dir + QStringLiteral("gone"), dir + QStringLiteral("A1B2.tfft.bak")};
    // The return value counts the files that were moved: "gone" does not exist and is skipped
    // without stopping the one after it.
    EXPECT_EQ(Cache::moveToTrash(paths), 2);
    QDir::setCurrent(previous);
    // The desktop trash keeps one info file for each trashed item, so two entries confirm the
    // count from outside the code under test.
    const QStringList infos = QDir(folder.filePath(QStringLiteral("xdg/Trash/info"))).entryList(QDir::Files);
    EXPECT_EQ(infos.size(), 2) << infos.join(u',').toStdString();
}

class ObjectDataDocumentTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The cache folder takes the document's base name with its own ending, so a snapshot to
        // Piece.tessel writes into Piece.tesselcache/.
        m_path = m_folder.filePath(QStringLiteral("Piece.tessel"));
        m_cache = m_folder.filePath(QStringLiteral("Piece.tesselcache/"));
    }

    /// An envelope, an edited stereo FFT with phases, an unedited FFT (with phases) and a contour.
    void fill(TesselDocument &document)
    {
        auto envelope = makeKind<Envelope>(QStringLiteral("ENV"), QStringLiteral("Env"));
        envelope->setSampleData(floats({0.1f, 0.5f, 1.0f, 0.0f}));
        // The link to the audio is by name: this value has to equal the "name" of the AudioFile
        // below for a new analysis to find its source.
        envelope->setValueForKey(TCValue(QStringLiteral("t.wav")), TCKey("audioFile"));
        auto edited = makeKind<FFT>(QStringLiteral("EDIT"), QStringLiteral("Voice"));
        edited->setMagnitudeData(floats({1, 2, 3}));
        edited->setPhaseData(floats({4, 5, 6}));
        edited->setChannelMagnitudeData({floats({7, 8, 9}), floats({10, 11, 12})});
        edited->setChannelPhaseData({floats({13, 14, 15}), floats({16, 17, 18})});
        edited->setSampleRate(44100);
        // A size of 4 gives 4 / 2 + 1 = 3 bins, so each plane of three floats is exactly one
        // frame. Hydration checks the planes against this number.
        edited->setValueForKey(TCValue(std::int64_t(4)), TCKey("fftSize"));
        // The edited mark changes two things: the phases are stored along with the magnitudes, and
        // a missing file is reported and not analysed again, because an analysis could not bring
        // the edits back.
        edited->setIsEdited(true);
        auto plain = makeKind<FFT>(QStringLiteral("PLAIN"), QStringLiteral("Plain"));
        plain->setMagnitudeData(floats({0.5f, 0.25f, 0.125f}));
        plain->setPhaseData(floats({1, 1, 1}));
        plain->setSampleRate(48000);
        plain->setValueForKey(TCValue(std::int64_t(4)), TCKey("fftSize"));
        plain->setValueForKey(TCValue(QStringLiteral("t.wav")), TCKey("audioFile"));
        auto contour = makeKind<PitchContour>(QStringLiteral("PITCH"));
        contour->setPitchContour(TCArray{TCValue(60.5), TCValue(61.25)});
        auto audio = makeKind<AudioFile>(QStringLiteral("AUDIO"), QStringLiteral("t.wav"));
        // The pointers have different static types, so the list type is spelled out to turn each
        // of them into a TesselObjectPtr.
        for (TesselObjectPtr object : std::initializer_list<TesselObjectPtr>{envelope, edited, plain, contour, audio})
            document.model().objects().push_back(object);
    }

    std::unique_ptr<TesselDocument> saveAndReopen(TesselDocument &document)
    {
        // The snapshot writes the cache files as a side effect and returns the bytes of the
        // document itself, which are not put on disk here. The reopened document has its objects
        // but not their bulk data until hydrate is called on it.
        const std::optional<QByteArray> bytes = document.snapshot(m_path);
        EXPECT_TRUE(bytes.has_value());
        return TesselDocument::fromData(*bytes);
    }

    template <class T> std::shared_ptr<T> object(TesselDocument &document, const QString &id)
    {
        // Looks at top-level objects only. The result is null when no object has the id, and also
        // when the one that has it is of another type.
        for (const TesselObjectPtr &o : document.model().objects())
            if (o->uuid() == id)
                return std::dynamic_pointer_cast<T>(o);
        return nullptr;
    }

    QString m_path;
    QString m_cache;
};

TEST_F(ObjectDataDocumentTest, SavingWritesChangedObjectsAndReopeningBringsThemBack)
{
    TesselDocument document;
    fill(document);
    std::unique_ptr<TesselDocument> reopened = saveAndReopen(document);
    ASSERT_TRUE(reopened);
    const QStringList files = QDir(m_cache).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(files,
        (QStringList{QStringLiteral("EDIT.tfft"), QStringLiteral("ENV.tenv"), QStringLiteral("PITCH.tpitch"),
            QStringLiteral("PLAIN.tfft")}));
    EXPECT_TRUE(readAll(m_cache + QStringLiteral("EDIT.tfft")).startsWith(Cache::fftChannelsCacheMagic));
    // The unedited FFT had phases in memory, but its file holds only the 8-byte rate and 12 bytes
    // of magnitudes. This is why its phases are null after reopening.
    EXPECT_EQ(readAll(m_cache + QStringLiteral("PLAIN.tfft")).size(), 8 + 12);
    // This has to come before the steps below, which delete cache files; a later hydration would
    // find them missing and could not show that the data was read back.
    hydrate(*reopened, m_path);

    // A second save writes nothing; equal content in a new buffer is written again.
    const QDateTime before = QFileInfo(m_cache + QStringLiteral("ENV.tenv")).lastModified();
    // The file is removed to show that a save goes by what it remembers having written and does
    // not look at the folder: the contour has not changed, so its file does not return.
    QFile::remove(m_cache + QStringLiteral("PITCH.tpitch"));
    spin(20);
    ASSERT_TRUE(document.snapshot(m_path));
    EXPECT_FALSE(QFileInfo::exists(m_cache + QStringLiteral("PITCH.tpitch")));
    EXPECT_EQ(QFileInfo(m_cache + QStringLiteral("ENV.tenv")).lastModified(), before);
    auto envelope = object<Envelope>(document, QStringLiteral("ENV"));
    QFile::remove(m_cache + QStringLiteral("ENV.tenv"));
    envelope->setSampleData(TCByteBlock::copy(envelope->sampleData().data(), envelope->sampleData().size()));
    ASSERT_TRUE(document.snapshot(m_path));
    EXPECT_TRUE(QFileInfo::exists(m_cache + QStringLiteral("ENV.tenv")));
    // A new folder gets everything.
    ASSERT_TRUE(document.snapshot(m_folder.filePath(QStringLiteral("Other.tessel"))));
    EXPECT_EQ(QDir(m_folder.filePath(QStringLiteral("Other.tesselcache"))).entryList(QDir::Files).size(), 4);

    EXPECT_TRUE(reopened->objectData().hasLoadedObjectData);
    // Sixteen-bit steps do not give the samples back exactly, as 0.5 returns as about 0.5000076.
    // The expected values make the same trip through pack and unpack.
    EXPECT_EQ(toFloats(object<Envelope>(*reopened, QStringLiteral("ENV"))->sampleData()),
        toFloats(Cache::unpackEnvelope(block(Cache::packEnvelope(floats({0.1f, 0.5f, 1.0f, 0.0f}))))));
    auto edited = object<FFT>(*reopened, QStringLiteral("EDIT"));
    auto source = object<FFT>(document, QStringLiteral("EDIT"));
    // FFT planes are stored as plain floats, so they are compared with the source directly,
    // channel planes included.
    EXPECT_EQ(edited->magnitudeData(), source->magnitudeData());
    EXPECT_EQ(edited->phaseData(), source->phaseData());
    EXPECT_EQ(edited->channelMagnitudeData(), source->channelMagnitudeData());
    EXPECT_EQ(edited->channelPhaseData(), source->channelPhaseData());
    EXPECT_EQ(edited->sampleRate(), 44100);
    EXPECT_EQ(edited->binCount(), 3u);
    auto plain = object<FFT>(*reopened, QStringLiteral("PLAIN"));
    EXPECT_EQ(plain->magnitudeData(), floats({0.5f, 0.25f, 0.125f}));
    EXPECT_TRUE(plain->phaseData().isNull());
    EXPECT_TRUE(plain->channelMagnitudeData().empty());
    EXPECT_EQ(object<PitchContour>(*reopened, QStringLiteral("PITCH"))->pitchContour().array(),
        (TCArray{TCValue(60.5), TCValue(61.25)}));
}

// Plain objects hold no data and are passed over quickly: what lies below them is written still.
TEST_F(ObjectDataDocumentTest, DataBelowPlainSequencesIsWritten)
{
    TesselDocument document;
    auto envelope = makeKind<Envelope>(QStringLiteral("DEEP"), QStringLiteral("Deep"));
    envelope->setSampleData(floats({0.25f, 0.75f}));
    auto contour = makeKind<PitchContour>(QStringLiteral("CONTOUR"));
    contour->setPitchContour(TCArray{TCValue(62.0)});
    auto inner = makeKind<TesselObject>(QStringLiteral("INNER"));
    // The envelope lies two levels down and the contour one level, beside a plain object. The
    // cache folder stays flat, as each file is named by the object's own id and not by its place
    // in the tree.
    inner->addSubObject(envelope, false);
    auto outer = makeKind<TesselObject>(QStringLiteral("OUTER"));
    outer->addSubObject(inner, false);
    outer->addSubObject(contour, false);
    document.model().objects().push_back(outer);
    ASSERT_TRUE(document.snapshot(m_path));
    EXPECT_EQ(QDir(m_cache).entryList(QDir::Files, QDir::Name),
        (QStringList{QStringLiteral("CONTOUR.tpitch"), QStringLiteral("DEEP.tenv")}));
}

TEST_F(ObjectDataDocumentTest, MissingFilesAreReanalysedReportedAndStraysFound)
{
    TesselDocument document;
    fill(document);
    std::unique_ptr<TesselDocument> reopened = saveAndReopen(document);
    ASSERT_TRUE(reopened);
    // Taking away the whole folder makes all four data files missing at once, while the strays
    // written next give the scan one file of each sort to judge.
    QDir(m_cache).removeRecursively();
    QDir().mkpath(m_cache + QStringLiteral("subfolder"));
    writeBytes(m_cache + QStringLiteral(".dat.nosync1234"), QByteArray(30, 'x'));
    writeBytes(m_cache + QStringLiteral("EDIT.tfft.partial"), QByteArray(20, 'x'));
    writeBytes(m_cache + QStringLiteral("GONE.tesselpreview"), QByteArray(10, 'x'));
    writeBytes(m_cache + QStringLiteral("notes.txt"), QByteArray(40, 'x'));

    // The registered analyses answer one fixed sample or bin.
    const AnalysisStandIns::Registration analyses(AnalysisStandIns::Behaviour::fixed);
    QList<qint64> completed;
    QList<qint64> totals;
    QObject::connect(&DocumentLoadProgress::shared(), &DocumentLoadProgress::changed, [&] {
        const auto entries = DocumentLoadProgress::shared().entries();
        if (!entries.isEmpty()) {
            EXPECT_EQ(entries.first().message, QStringLiteral("Loading cached data\u2026"));
            EXPECT_EQ(entries.first().fileName, QStringLiteral("Piece.tessel"));
            // The first report may come before the amount of work is known, so the total is not
            // checked while nothing is complete. From then on it has to be 4000, which is 1000 for
            // each of the four objects. The second report is held to that total further down.
            EXPECT_EQ(entries.first().total, entries.first().completed == 0 ? entries.first().total : 4000);
            totals.append(entries.first().total);
            // Several signals may carry the same progress, and repeated values are folded so that
            // only the steps are compared.
            if (completed.isEmpty() || completed.last() != entries.first().completed)
                completed.append(entries.first().completed);
        }
    });
    hydrate(*reopened, m_path);
    // The lambda refers to locals of this test while the progress object is shared by the process,
    // so the connection must go before the test returns.
    QObject::disconnect(&DocumentLoadProgress::shared(), nullptr, nullptr, nullptr);
    EXPECT_EQ(completed, (QList<qint64>{0, 1000, 2000, 3000, 4000}));
    ASSERT_GE(totals.size(), 2);
    EXPECT_EQ(totals[1], 4000);
    EXPECT_TRUE(DocumentLoadProgress::shared().entries().isEmpty());
    const QList<AnalysisStandIns::Run> runs = AnalysisStandIns::runs();
    // Four files are missing but only two analyses run. "EDIT" is marked as edited, and "PITCH"
    // names no audio file.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].function, QStringLiteral("Audio2Envelope"));
    EXPECT_EQ(runs[1].function, QStringLiteral("Audio2FFT"));
    for (const AnalysisStandIns::Run &run : runs) {
        EXPECT_EQ(run.sourceName, QStringLiteral("t.wav"));
        // The analysis works away from the main thread, where the document's own objects may be
        // changing.
        EXPECT_FALSE(run.onMainThread);
        // A copy of the audio file, never the document's own object.
        EXPECT_NE(run.source, object<AudioFile>(*reopened, QStringLiteral("AUDIO")));
    }
    EXPECT_EQ(toFloats(object<Envelope>(*reopened, QStringLiteral("ENV"))->sampleData()), (std::vector<float>{0.75f}));
    EXPECT_EQ(object<FFT>(*reopened, QStringLiteral("PLAIN"))->magnitudeData(), floats({9}));
    EXPECT_TRUE(object<FFT>(*reopened, QStringLiteral("EDIT"))->magnitudeData().isNull());
    // One edited object is named in the message, while two or more are counted, as
    // HydrationEdgeCases shows. The missing contour file is not mentioned.
    EXPECT_EQ(reopened->notices().functionNotice(),
        QStringLiteral("\"Voice\" was edited and its cached spectrum is missing \u2014 it is empty, and was not "
                       "re-analysed."));
    // The rebuilt data was written back.
    waitForCacheWrites(*reopened);
    EXPECT_TRUE(QFileInfo::exists(m_cache + QStringLiteral("ENV.tenv")));
    EXPECT_TRUE(QFileInfo::exists(m_cache + QStringLiteral("PLAIN.tfft")));

    // What dead writes left went at the open; what no object owns is reported.
    EXPECT_FALSE(QFileInfo::exists(m_cache + QStringLiteral(".dat.nosync1234")));
    EXPECT_FALSE(QFileInfo::exists(m_cache + QStringLiteral("EDIT.tfft.partial")));
    const StaleCacheReport report = reopened->notices().staleCacheReport().value<StaleCacheReport>();
    // The subfolder and notes.txt are left out of the report, and so are the two abandoned writes,
    // which hydration has already deleted.
    EXPECT_EQ(report.files,
        (QList<Cache::StaleFile>{{QStringLiteral("GONE.tesselpreview"), 10, Cache::StaleReason::unreferenced}}));
    EXPECT_EQ(Cache::staleFilesMessage(report.files),
        QStringLiteral("10 bytes in 1 file Tessel will never read:\n\n"
                       "Not referenced by this document:\n    GONE.tesselpreview  (10 bytes)"));
    QDir().mkpath(m_folder.filePath(QStringLiteral("xdg")));
    const TesselTest::ScopedEnvironmentVariable data(
        "XDG_DATA_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("xdg"))));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_folder.path());
    // This works from the report kept in the notices, and clears it once the files are moved. A
    // second call would otherwise offer files that are gone.
    reopened->objectData().trashStaleCacheFiles();
    QDir::setCurrent(previous);
    EXPECT_EQ(reopened->notices().functionNotice(), QStringLiteral("Moved 1 unused file to the Trash."));
    EXPECT_FALSE(reopened->notices().staleCacheReport().isValid());
    EXPECT_TRUE(QFileInfo::exists(m_cache + QStringLiteral("notes.txt")));
}

TEST_F(ObjectDataDocumentTest, CacheFilesThatDoNotFitTheirObjectAreDroppedAndRecomputed)
{
    // numpy damages the files the save wrote, each case in its own way; the stand-in analyses give
    // the recomputed data.
    struct Case
    {
        const char *label;
        const char *damage;
        // Pieces of text that have to appear in the notice, including the reason the file was
        // turned down.
        std::vector<const char *> named;
    };
    const std::vector<Case> cases{
        // The save writes the sample rate, then the magnitudes (its phases are ones).
        {"a bit of the sample rate flipped", "f = bytearray(fft); f[7] ^= 0x10; fft = bytes(f)",
            {"\u201CPlain\u201D (its sample rate ", "e+81 is no audio file's)"}},
        {"a magnitude that is NaN", "fft = fft[:8] + np.array([np.nan], '<f4').tobytes() + fft[12:]",
            {"\u201CPlain\u201D (value 0 of its magnitude plane is not a finite number)"}},
        {"a magnitude that is infinite", "fft = fft[:-4] + np.array([-np.inf], '<f4').tobytes()",
            {"value 2 of its magnitude plane is not a finite number"}},
        {"cut short", "fft = fft[:-3]", {"\u201CPlain\u201D (its magnitudes (9 bytes) are no whole number of 3-bin frames)"}},
        {"a sample rate that is not finite", "fft = struct.pack('<d', np.inf) + fft[8:]",
            {"its sample rate inf is no audio file's"}},
        {"a plane of the wrong length", "fft = fft + bytes(4)",
            {"\u201CPlain\u201D (its magnitudes (16 bytes) are no whole number of 3-bin frames)"}},
        {"an envelope sample that is NaN", "env = np.array([0.5, np.nan, 1.0], '<f4').tobytes()",
            {"\u201CEnv\u201D (sample 1 is not a finite number)"}},
        {"an envelope of a ragged size", "env = np.array([-0.5, 1.0], '<f4').tobytes() + b'xy'",
            {"\u201CEnv\u201D (10 bytes are no whole number of samples)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A new document for each case remembers no earlier writes, so its save puts all four
        // files back in good order before the next damage is done.
        TesselDocument document;
        fill(document);
        std::unique_ptr<TesselDocument> reopened = saveAndReopen(document);
        ASSERT_TRUE(reopened);
        // The script loads both files, runs the damage text on the variables fft and env, and
        // writes both back. The one the text does not touch keeps its bytes.
        const TesselTest::ProgramResult python = TesselTest::runPython(QStringLiteral(R"(
import struct, sys, numpy as np
d = sys.argv[1]
fft = open(d + 'PLAIN.tfft', 'rb').read()
env = open(d + 'ENV.tenv', 'rb').read()
exec(sys.argv[2])
open(d + 'PLAIN.tfft', 'wb').write(fft)
open(d + 'ENV.tenv', 'wb').write(env)
)"),
            {m_cache, QString::fromLatin1(c.damage)});
        ASSERT_TRUE(python.succeeded()) << python.describe();
        const AnalysisStandIns::Registration analyses(AnalysisStandIns::Behaviour::fixed);
        hydrate(*reopened, m_path);
        // Only the damaged object is analysed again from the pool's audio file; the rest is read.
        const QList<AnalysisStandIns::Run> runs = AnalysisStandIns::runs();
        ASSERT_EQ(runs.size(), 1) << reopened->notices().functionNotice().value_or(QString()).toStdString() << " / "
                                  << readAll(m_cache + QStringLiteral("PLAIN.tfft")).toHex().toStdString();
        // The text of a damage starts with the variable it assigns, and only the envelope cases
        // start with "env". A new case has to keep to this, or the wrong object is expected to be
        // analysed.
        const bool envelopeCase = QByteArray(c.damage).startsWith("env");
        EXPECT_EQ(runs[0].function, envelopeCase ? QStringLiteral("Audio2Envelope") : QStringLiteral("Audio2FFT"));
        if (envelopeCase) {
            EXPECT_EQ(toFloats(object<Envelope>(*reopened, QStringLiteral("ENV"))->sampleData()),
                (std::vector<float>{0.75f}));
            // The FFT still has the values from its file, so damage to one object must not throw
            // away the data of another.
            EXPECT_EQ(object<FFT>(*reopened, QStringLiteral("PLAIN"))->magnitudeData(), floats({0.5f, 0.25f, 0.125f}));
        } else {
            EXPECT_EQ(object<FFT>(*reopened, QStringLiteral("PLAIN"))->magnitudeData(), floats({9}));
        }
        const QString notice = reopened->notices().functionNotice().value_or(QString());
        EXPECT_TRUE(notice.startsWith(QStringLiteral("The cached data of \u201C"))) << notice.toStdString();
        EXPECT_TRUE(notice.endsWith(QStringLiteral(
            " did not fit it and was not used \u2014 each is analysed again from its audio file where the pool holds it.")))
            << notice.toStdString();
        for (const char *words : c.named)
            EXPECT_TRUE(notice.contains(QString::fromUtf8(words))) << notice.toStdString();
        // The recomputed data is written back in the background. Without the wait a late write of
        // this case could replace a file the next case has just saved or damaged.
        waitForCacheWrites(*reopened);
    }
}

TEST_F(ObjectDataDocumentTest, HydrationEdgeCases)
{
    {
        // Never saved: no folder, no scan; the edited FFT is reported.
        TesselDocument document;
        fill(document);
        auto edited = object<FFT>(document, QStringLiteral("EDIT"));
        // An empty block takes the magnitudes away in memory, so this edited FFT lacks its
        // spectrum just like the second one, which never had any. The other objects keep their
        // data and need nothing.
        edited->setMagnitudeData({});
        auto second = makeKind<FFT>(QStringLiteral("EDIT2"));
        second->setIsEdited(true);
        document.model().objects().push_back(second);
        hydrate(document, std::nullopt);
        EXPECT_EQ(document.notices().functionNotice(),
            QStringLiteral("2 edited FFTs have no cached spectrum \u2014 they are empty, and were not re-analysed."));
        EXPECT_TRUE(document.objectData().hasLoadedObjectData);
    }
    {
        // No jobs: no progress entry, still the scan.
        QDir().mkpath(m_cache);
        // No object has the id X, so the scan has something to report even though the document is
        // empty.
        writeBytes(m_cache + QStringLiteral("X.tenv"), "abcd");
        TesselDocument document;
        int changes = 0;
        auto connection
            = QObject::connect(&DocumentLoadProgress::shared(), &DocumentLoadProgress::changed, [&] { ++changes; });
        hydrate(document, m_path);
        QObject::disconnect(connection);
        EXPECT_EQ(changes, 0);
        EXPECT_TRUE(document.notices().staleCacheReport().isValid());
        EXPECT_TRUE(document.objectData().hasLoadedObjectData);
    }
    {
        // An empty envelope file gives a present, empty buffer; form C with one channel is refused;
        // an unusable id reads nothing; no "fftSize" gives one bin.
        QDir(m_cache).removeRecursively();
        QDir().mkpath(m_cache);
        writeBytes(m_cache + QStringLiteral("E.tenv"), QByteArray());
        // Four planes of 4 bytes would fit one channel exactly, so it is the count of 1 that gets
        // the file refused and not its length.
        const QByteArray oneChannel = Cache::fftChannelsCacheMagic + leDouble(1) + leU32(1) + QByteArray(16, 'a');
        writeBytes(m_cache + QStringLiteral("C1.tfft"), oneChannel);
        writeBytes(m_cache + QStringLiteral("C1E.tfft"), oneChannel);
        writeBytes(m_cache + QStringLiteral("A.tfft"), leDouble(8000) + QByteArray(8, 'a'));
        // This lies one level above the cache folder, just where the id "../x" would lead. The
        // file is a valid envelope, so if the id were used as a path the object would get data and
        // the last check would fail.
        writeBytes(m_folder.filePath(QStringLiteral("x.tenv")), Cache::packEnvelope(floats({1})));
        TesselDocument document;
        auto empty = makeKind<Envelope>(QStringLiteral("E"));
        auto refused = makeKind<FFT>(QStringLiteral("C1"));
        refused->setValueForKey(TCValue(QStringLiteral("t.wav")), TCKey("audioFile"));
        auto refusedEdited = makeKind<FFT>(QStringLiteral("C1E"), QStringLiteral("Solo"));
        refusedEdited->setIsEdited(true);
        auto formA = makeKind<FFT>(QStringLiteral("A"));
        auto outside = makeKind<Envelope>(QStringLiteral("../x"));
        auto audio = makeKind<AudioFile>(QStringLiteral("AUDIO"), QStringLiteral("t.wav"));
        for (TesselObjectPtr o :
            std::initializer_list<TesselObjectPtr>{empty, refused, refusedEdited, formA, outside, audio})
            document.model().objects().push_back(o);
        // The analysis is made to fail, so that nothing can fill the refused FFT and hide what
        // became of the file.
        const AnalysisStandIns::Registration analyses(AnalysisStandIns::Behaviour::fail);
        hydrate(document, m_path);
        // Null means that no data was found, while empty means that the file was read and held no
        // samples. Callers can tell the two apart, and an empty file is not a reason to analyse
        // again.
        EXPECT_FALSE(empty->sampleData().isNull());
        EXPECT_TRUE(empty->sampleData().isEmpty());
        // Only "C1" both names an audio file and is unedited, so it alone is tried, and its run
        // fails.
        EXPECT_EQ(AnalysisStandIns::runs().size(), 1);
        EXPECT_TRUE(refused->magnitudeData().isNull());
        // Both messages share one notice. "Solo" appears in each: its file was refused, and being
        // edited it is not replaced.
        EXPECT_EQ(document.notices().functionNotice().value_or(QString()).toStdString(),
            "\"Solo\" was edited and its cached spectrum is missing \u2014 it is empty, and was not re-analysed. 2 cache "
            "files did not fit their objects and were not used: \u201Cuntitled\u201D (it is no spectrum file); "
            "\u201CSolo\u201D (it is no spectrum file) \u2014 each is analysed again from its audio file where the pool "
            "holds it.");
        EXPECT_EQ(formA->binCount(), 1u);
        EXPECT_EQ(formA->sampleRate(), 8000);
        EXPECT_TRUE(formA->phaseData().isNull());
        EXPECT_TRUE(outside->sampleData().isNull());
    }
}

TEST_F(ObjectDataDocumentTest, FailedWritesAreReportedAndTriedAgain)
{
    TesselDocument document;
    fill(document);
    // A plain file takes the name of the cache folder, so the folder cannot be made and each of
    // the four writes fails.
    writeBytes(m_folder.filePath(QStringLiteral("Piece.tesselcache")), "not a folder");
    TesselError error;
    const std::optional<QByteArray> bytes = document.snapshot(m_path, &error);
    // A document file saved without its data would count as safe while the data is only in memory.
    EXPECT_FALSE(bytes.has_value());
    EXPECT_TRUE(error.message().contains(m_cache)) << error.message().toStdString();
    // Only writes that succeeded may be remembered. If these records were filled now, the next
    // save would take the data for stored and skip it.
    EXPECT_TRUE(document.objectData().writtenCacheData.isEmpty());
    EXPECT_TRUE(document.objectData().writtenPitchCurves.isEmpty());
    ASSERT_TRUE(document.notices().errorMessage().has_value());
    EXPECT_TRUE(document.notices().errorMessage()->contains(QStringLiteral("4 objects")));
    EXPECT_TRUE(document.notices().errorMessage()->contains(m_cache));

    QFile::remove(m_folder.filePath(QStringLiteral("Piece.tesselcache")));
    ASSERT_TRUE(document.snapshot(m_path));
    EXPECT_EQ(QDir(m_cache).entryList(QDir::Files).size(), 4);
    // The envelope and the two FFTs are recorded here. The contour is the fourth file and is
    // remembered in writtenPitchCurves.
    EXPECT_EQ(document.objectData().writtenCacheData.size(), 3);
}

TEST_F(ObjectDataDocumentTest, NegativeEnvelopesKeepTheirSign)
{
    TesselDocument document;
    auto envelope = makeKind<Envelope>(QStringLiteral("NEG"));
    envelope->setSampleData(floats({-0.5f, 0.25f, -1.0f}));
    document.model().objects().push_back(envelope);
    std::unique_ptr<TesselDocument> reopened = saveAndReopen(document);
    ASSERT_TRUE(reopened);
    // Three plain floats of 4 bytes each. The packed form would be 18 bytes and keeps magnitudes
    // only, so the save must not choose it for samples below zero.
    EXPECT_EQ(readAll(m_cache + QStringLiteral("NEG.tenv")).size(), 12);
    hydrate(*reopened, m_path);
    EXPECT_EQ(toFloats(object<Envelope>(*reopened, QStringLiteral("NEG"))->sampleData()),
        (std::vector<float>{-0.5f, 0.25f, -1.0f}));
}

TEST_F(ObjectDataDocumentTest, FramesHeldAsAListSurviveSavingAndReopening)
{
    TesselDocument document;
    // The list mixes reals and an integer, and both have to become samples. Its largest value, 2,
    // sets the step of the packed form.
    const TCArray frames{TCValue(0.5), TCValue(0.25), TCValue(0.1), TCValue(std::int64_t(2))};
    document.model().objects().push_back(
        TesselObject::objectFromXMLDictionary(TCDictionary{{TCKey("type"), TCValue(QStringLiteral("Envelope"))},
            {TCKey("id"), TCValue(QStringLiteral("LIST"))}, {TCKey("envelope"), TCValue(frames)}}));
    // They come back at the precision of every envelope's cached samples.
    const auto expectFrames = [&](TesselDocument &reopened) {
        const auto envelope = object<Envelope>(reopened, QStringLiteral("LIST"));
        ASSERT_TRUE(envelope);
        const std::vector<float> samples = toFloats(envelope->sampleData());
        ASSERT_EQ(samples.size(), std::size_t(frames.size()));
        // The tolerance is relative and close for the small values. With a peak of 2, the frame
        // 0.1 scales to 3276.75, is stored as 3277 and returns as about 0.1000076, inside the
        // allowed 0.00001.
        for (qsizetype i = 0; i < frames.size(); ++i)
            EXPECT_NEAR(samples[std::size_t(i)], frames[i].realValue(), 1e-4 * frames[i].realValue()) << i;
    };
    std::unique_ptr<TesselDocument> reopened = saveAndReopen(document);
    ASSERT_TRUE(reopened);
    hydrate(*reopened, m_path);
    expectFrames(*reopened);
    // The second trip starts from a document whose frames came from the cache and no longer from
    // the list, so it shows that they survive being saved in that state too.
    std::unique_ptr<TesselDocument> again = saveAndReopen(*reopened);
    ASSERT_TRUE(again);
    hydrate(*again, m_path);
    expectFrames(*again);
}

TEST_F(ObjectDataDocumentTest, UnsafeIdsWriteNothing)
{
    TesselDocument document;
    auto envelope = makeKind<Envelope>(QStringLiteral("../../escape"));
    envelope->setSampleData(floats({1}));
    document.model().objects().push_back(envelope);
    // An unusable id is not treated as a failed write: the save succeeds, and with nothing else to
    // store the cache folder is not even created. A folder that cannot be written makes the save
    // fail instead.
    ASSERT_TRUE(document.snapshot(m_path));
    EXPECT_FALSE(QFileInfo::exists(m_folder.filePath(QStringLiteral("../escape.tenv"))));
    EXPECT_FALSE(QFileInfo::exists(m_cache));
}

TEST(ObjectDataCachePeers, NumpyReadsOurFilesAndWritesDamagedOnes)
{
    using namespace TesselTest;
    TemporaryFolder folder;
    const QString dir = folder.filePath(QStringLiteral("P.tesselcache/"));
    // Enough samples for many whole blocks and a ragged tail, with halves, signs, a value above
    // the rest and every kind of non-finite sample.
    std::vector<float> samples(1003);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.8f * std::sin(static_cast<float>(i) * 0.37f);
    samples[5] = std::nanf("");
    samples[6] = INFINITY;
    samples[7] = -INFINITY;
    samples[500] = -1.25f;
    samples[1001] = 0.5f * 1.25f;
    const TCByteBlock raw = TCByteBlock::copy(samples.data(), samples.size() * 4);
    // The raw samples and the unpacked result are stored beside the packed file, so that numpy can
    // work out both directions by itself and compare.
    ASSERT_TRUE(Cache::writeFileAtomically(dir, QStringLiteral("S.f32"), raw.toByteArray()));
    ASSERT_TRUE(Cache::writeFileAtomically(dir, QStringLiteral("ENV.tenv"), Cache::packEnvelope(raw)));
    const TCByteBlock unpacked = Cache::unpackEnvelope(block(readAll(dir + QStringLiteral("ENV.tenv"))));
    ASSERT_TRUE(Cache::writeFileAtomically(dir, QStringLiteral("U.f32"), unpacked.toByteArray()));
    // The numbers 1 to 12 are all different, so a plane written in the wrong place would show. On
    // disk the channels are interleaved as magnitudes and phases, though they are passed in here
    // as two separate lists.
    ASSERT_TRUE(Cache::writeFFT(22050, floats({1, 2}), floats({3, 4}), std::vector{floats({5, 6}), floats({7, 8})},
        std::vector{floats({9, 10}), floats({11, 12})}, QStringLiteral("C"), dir));
    ASSERT_TRUE(Cache::writeFFT(
        48000, floats({1, 2, 3}), floats({4, 5, 6}), std::nullopt, std::nullopt, QStringLiteral("B"), dir));
    ASSERT_TRUE(Cache::writeFileAtomically(dir, QStringLiteral("P.tpitch"), Cache::packDoubles({60.5, -1e300})));

    // The first half of the script checks files written above; unpacked floats are compared as bit
    // patterns, which allows no rounding difference. The second half writes files for the C++
    // reader to judge further down, so those checks depend on the script having succeeded.
    const ProgramResult python = runPython(QStringLiteral(R"(
import struct, sys, numpy as np
d = sys.argv[1]
x = np.fromfile(d + 'S.f32', '<f4')
b = open(d + 'ENV.tenv', 'rb').read()
assert b[:8] == b'TENV16\x00\x01', b[:8]
assert len(b) == 12 + 2 * len(x)
peak = np.frombuffer(b, '<f4', 1, 8)[0]
finite = np.isfinite(x)
assert peak == np.abs(x[finite]).max(), peak
p = np.where(finite, np.abs(x), np.float32(0)).astype(np.float32) * (np.float32(65535) / peak)
t = np.trunc(p)
want = np.clip(t + (p - t >= 0.5), 0, 65535).astype('<u2')
q = np.frombuffer(b, '<u2', offset=12)
assert (q == want).all(), np.nonzero(q != want)
u = np.fromfile(d + 'U.f32', '<f4')
assert (u.view('<u4') == (q.astype(np.float32) * (peak / np.float32(65535))).view('<u4')).all()
c = open(d + 'C.tfft', 'rb').read()
assert c[:8] == b'TFFTS\x00\x00\x01'
assert struct.unpack('<dI', c[8:20]) == (22050.0, 2)
# The mixed planes, then each channel's magnitudes and phases in turn.
assert list(np.frombuffer(c, '<f4', offset=20)) == [1, 2, 3, 4, 5, 6, 9, 10, 7, 8, 11, 12]
f = open(d + 'B.tfft', 'rb').read()
assert f[:8] == b'TFFTP\x00\x00\x01' and struct.unpack('<d', f[8:16])[0] == 48000.0
assert (np.frombuffer(f, '<f4', offset=16) == np.arange(1, 7, dtype=np.float32)).all()
assert (np.fromfile(d + 'P.tpitch', '<f8') == [60.5, -1e300]).all()
def put(name, data):
    open(d + name, 'wb').write(data)
put('huge.tfft', b'TFFTS\x00\x00\x01' + struct.pack('<dI', 44100, 0xFFFFFFFF))
put('plus4.tfft', b'TFFTS\x00\x00\x01' + struct.pack('<dI', 44100, 2) + bytes(8 * 3 + 4))
put('one.tfft', b'TFFTS\x00\x00\x01' + struct.pack('<dI', 44100, 1) + bytes(16))
put('b16p4.tfft', b'TFFTP\x00\x00\x01' + struct.pack('<d', 8000) + bytes(4))
put('b16p8.tfft', b'TFFTP\x00\x00\x01' + struct.pack('<d', 8000) + np.array([2, 3], '<f4').tobytes())
put('short.tfft', b'TFFTP\x00\x00\x01' + bytes(4))
put('odd.tenv', b'TENV16\x00\x01' + struct.pack('<f', 2.0) + np.array([0, 65535, 32768], '<u2').tobytes() + b'x')
put('seventeen.tpitch', np.array([1.5, 2.5], '<f8').tobytes() + b'z')
)"),
        {dir});
    ASSERT_TRUE(python.succeeded()) << python.describe();

    // The block passed in is a temporary, so the planes in the result have to keep its bytes alive
    // on their own.
    const auto fft
        = [&](const char *name) { return Cache::unpackFFTCacheData(block(readAll(dir + QString::fromLatin1(name)))); };
    EXPECT_FALSE(fft("huge.tfft"));
    EXPECT_FALSE(fft("plus4.tfft"));
    EXPECT_FALSE(fft("one.tfft"));
    EXPECT_FALSE(fft("b16p4.tfft"));
    // The body of 8 bytes splits into one float of magnitude and one of phase; with 4 bytes, as in
    // b16p4.tfft, half a float each would remain.
    const auto b = fft("b16p8.tfft");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->sampleRate, 8000);
    EXPECT_EQ(b->magnitudeData, floats({2}));
    EXPECT_EQ(b->phaseData, floats({3}));
    // Too short for its magic: the older form, the magic's bytes read as the sample rate.
    const auto shortFile = fft("short.tfft");
    ASSERT_TRUE(shortFile);
    EXPECT_TRUE(shortFile->phaseData.isNull());
    EXPECT_EQ(shortFile->magnitudeData.size(), 4u);
    // Three steps and one stray byte with a peak of 2: step 0 gives 0, step 65535 gives the peak,
    // and 32768 gives just over 1.
    EXPECT_EQ(toFloats(Cache::unpackEnvelope(block(readAll(dir + QStringLiteral("odd.tenv"))))),
        (std::vector<float>{0, 2.0f, 32768.0f * (2.0f / 65535.0f)}));
    EXPECT_EQ(Cache::unpackDoubles(block(readAll(dir + QStringLiteral("seventeen.tpitch")))),
        (std::vector<double>{1.5, 2.5}));
}

TEST(ObjectDataCacheFormats, TinyPeaksSaturate)
{
    // 65535 / peak overflows float32: nonzero samples take the top step, zeros stay 0.
    const QByteArray packed = Cache::packEnvelope(floats({1e-38f, 0.0f, -1e-38f}));
    quint16 q[3];
    std::memcpy(q, packed.constData() + 12, 6);
    EXPECT_EQ(q[0], 65535);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[2], 65535);
}

TEST_F(ObjectDataDocumentTest, SoxAudioIsReanalysedIntoTheEnvelope)
{
    using namespace TesselTest;
    const QString wav = m_folder.filePath(QStringLiteral("t.wav"));
    // One second at 44100 frames, with a different tone in each of the two channels. In blocks of
    // 4410 frames this gives the ten peaks expected below.
    const ProgramResult sox = runProgram(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
            wav, QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440"),
            QStringLiteral("sine"), QStringLiteral("660")});
    ASSERT_TRUE(sox.succeeded()) << sox.describe();

    TesselDocument document;
    auto envelope = makeKind<Envelope>(QStringLiteral("ENV"), QStringLiteral("Env"));
    envelope->setSampleData(floats({0.5f}));
    envelope->setValueForKey(TCValue(QStringLiteral("t.wav")), TCKey("audioFile"));
    auto audio = makeKind<AudioFile>(QStringLiteral("AUDIO"), QStringLiteral("t.wav"));
    // The name links the envelope to this object, and the path is what lets the analysis decode
    // real audio.
    audio->setFilePath(wav);
    document.model().objects().push_back(envelope);
    document.model().objects().push_back(audio);
    std::unique_ptr<TesselDocument> reopened = saveAndReopen(document);
    ASSERT_TRUE(reopened);
    // The save stored the single sample 0.5. Its file has to go, or hydration would read it and
    // never start the analysis.
    ASSERT_TRUE(QFile::remove(m_cache + QStringLiteral("ENV.tenv")));

    // The registered envelope analysis gives the peak of each block of 4410 decoded frames.
    const AnalysisStandIns::Registration analyses;
    hydrate(*reopened, m_path);
    const std::vector<float> peaks = toFloats(object<Envelope>(*reopened, QStringLiteral("ENV"))->sampleData());
    ASSERT_EQ(peaks.size(), 10u);
    for (const float peak : peaks)
        EXPECT_GT(peak, 0.5f);
    // Written back, and read back as the same 16-bit steps.
    waitForCacheWrites(*reopened);
    const TCByteBlock stored = Cache::unpackEnvelope(block(readAll(m_cache + QStringLiteral("ENV.tenv"))));
    EXPECT_EQ(toFloats(stored).size(), 10u);
}

TEST_F(ObjectDataDocumentTest, AudioFilesByNameAndDismissedNotices)
{
    TesselDocument document;
    // This one has the wanted name only as the last part of its path and no "name" value, so the
    // search must not return it, although it stands before the right object.
    auto byPath = makeKind<AudioFile>(QStringLiteral("A1"));
    byPath->setFilePath(QStringLiteral("/x/t.wav"));
    auto outer = makeKind<AudioFile>(QStringLiteral("A2"), QStringLiteral("t.wav"));
    auto inner = makeKind<AudioFile>(QStringLiteral("A3"), QStringLiteral("t.wav"));
    outer->addSubObject(inner, false);
    auto envelope = makeKind<Envelope>(QStringLiteral("E"), QStringLiteral("t.wav"));
    for (TesselObjectPtr object : std::initializer_list<TesselObjectPtr>{envelope, byPath, outer})
        document.model().objects().push_back(object);
    // By the "name" value only, of audio files only, each object before its children.
    EXPECT_EQ(document.objectData().audioFileNamed(QStringLiteral("t.wav")), outer);
    EXPECT_EQ(document.objectData().audioFileNamed(QStringLiteral("T.wav")), nullptr);

    document.notices().setFunctionNotice(QStringLiteral("old"));
    // A dismissal clears the notice only if its text is still the one given when the time runs
    // out. "old" has been replaced by then, so its timer must leave "new" alone.
    document.objectData().dismissNotice(QStringLiteral("old"), std::chrono::milliseconds(1));
    // Long enough that a busy machine still checks before it runs out.
    document.objectData().dismissNotice(QStringLiteral("new"), std::chrono::milliseconds(400));
    document.notices().setFunctionNotice(QStringLiteral("new"));
    QElapsedTimer timer;
    timer.start();
    // Fifteen milliseconds of event handling let the first timer of 1 ms run out while the second
    // is still waiting.
    while (timer.elapsed() < 15)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(document.notices().functionNotice(), QStringLiteral("new"));
    while (document.notices().functionNotice() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(document.notices().functionNotice().has_value());
}
