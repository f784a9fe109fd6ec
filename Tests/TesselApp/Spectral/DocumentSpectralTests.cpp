/*
 * Tests how the spectral side of a document opens an FFT for editing, guards memory and unsaved
 * documents, stores edits in the cache folder and takes in phases that arrive later. A fixture
 * joins a document, an undo manager and a recording presenter that stands in for the editor
 * window, so the tests read off which sessions were shown or replaced. Edits go through the
 * session, whose save starts a write in the background; waiting for the writes and then processing
 * events brings the outcome back to the document. The presenter is set for the whole process, so
 * the fixture made last receives the calls.
 */
#include "../Document/AnalysisStandIns.h"
#include "Support/SpectralFixtures.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselObjectDataCache.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Spectral/DocumentSpectral.h"
#include "TesselApp/Spectral/FFTEditorState.h"
#include "TesselApp/Spectral/FFTPreviewEngine.h"
#include "TesselApp/Spectral/FFTPreviewRenderer.h"

#include "../../TesselPlayback/PlaybackTestSupport.h"

#include "TesselAudioIO/TesselSTFT.h"
#include "TesselCore/TCUndoManager.h"

#include "TesselTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

using namespace SpectralTest;
using namespace TesselTest;

namespace {

/// Records what the document asks of the editor window; the last shown session counts as open.
class RecordingFFTEditorPresenter : public FFTEditorPresenter
{
public:
    // What one request to show an editor carried, kept so that a test can check it or go on
    // working with the session.
    struct Shown
    {
        std::shared_ptr<FFTEditSession> session;
        QString name;
        bool removeOnDiscard = false;
    };
    // Entries are only added, so the size counts the requests and the last entry is the open
    // editor. Nothing here closes an editor.
    std::vector<Shown> shown;
    QStringList frontMessages;
    // Set to false to play an editor that keeps its present session.
    bool acceptReplacement = true;
    int replacements = 0;

    std::optional<OpenEditor> openEditor() const override
    {
        if (shown.empty())
            return std::nullopt;
        return OpenEditor{shown.back().session->object()->uuid(), shown.back().name};
    }
    void bringOpenEditorToFront(const QString &message) override { frontMessages << message; }
    void show(
        TesselDocument &, std::shared_ptr<FFTEditSession> session, const QString &name, bool removeOnDiscard) override
    {
        shown.push_back({std::move(session), name, removeOnDiscard});
    }
    // Counts the attempt even when it refuses. Accepting swaps the session of the last entry, so
    // an editor must have been shown before.
    bool replaceSession(const QString &, std::shared_ptr<FFTEditSession> session) override
    {
        ++replacements;
        if (acceptReplacement)
            shown.back().session = std::move(session);
        return acceptReplacement;
    }
};

// Members are destroyed in reverse order: the presenter and the undo manager go before the
// document that points to them, which is why the destructor detaches both first. The folder goes
// last, so it is still there while the document finishes its writes.
struct Fixture
{
    QTemporaryDir folder;
    TesselDocument document;
    TCUndoManager undo;
    RecordingFFTEditorPresenter presenter;

    Fixture()
    {
        // Only the path is set and no document file is written; the cache folder is derived from
        // that path.
        document.setCurrentDocumentURL(folder.filePath(QStringLiteral("Piece.tessel")));
        document.undoManager = &undo;
        DocumentSpectral::setPresenter(&presenter);
    }
    ~Fixture()
    {
        DocumentSpectral::setPresenter(nullptr);
        document.undoManager = nullptr;
    }
    /// An unedited FFT with magnitudes and phases (so nothing is analysed first).
    std::shared_ptr<FFT> addFFT(const std::optional<QString> &name, std::int64_t frames = 20)
    {
        // A 64-point FFT has 64 / 2 + 1 = 33 bins, so 20 frames take 660 values per plane.
        auto fft = makeFFT(frames, 64, std::vector<float>(static_cast<std::size_t>(frames * 33), 0.5f));
        fft->setPhaseData(TCByteBlock::fromByteArray(floatBytes(std::vector<float>(std::size_t(frames * 33), 0.1f))));
        fft->dictionary().insert(TCKey("hopSize"), TCValue(qint64(16)));
        if (name)
            fft->setValueForKey(TCValue(*name), TCKey("name"));
        else
            fft->removeObjectForKey(TCKey("name"));
        document.model().objects().push_back(fft);
        // The object was put straight into the model, so the index has to be rebuilt before the
        // document can find it by its id.
        document.resetObjectIndex();
        return fft;
    }
    DocumentSpectral &spectral() { return DocumentSpectral::of(document); }
};

QString nameOf(const TesselObjectPtr &object)
{
    return object->valueForKey(u"name").text();
}

} // namespace

TEST(DocumentSpectral, EditingMakesAnUndoableWorkingCopy)
{
    Fixture f;
    auto violin = f.addFFT(QStringLiteral("Violin"));
    auto viola = f.addFFT(QStringLiteral("Viola"));
    bool finished = false;
    f.spectral().editFFT(violin->uuid(), [&] { finished = true; });
    ASSERT_TRUE(finished);
    ASSERT_EQ(f.presenter.shown.size(), 1u);
    EXPECT_EQ(f.presenter.shown[0].name, QStringLiteral("Violin_edit"));
    EXPECT_TRUE(f.presenter.shown[0].removeOnDiscard);
    // A reference into the model and not a copy, so the later size checks see the current list.
    const auto &roots = f.document.model().objects();
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(nameOf(roots.back()), QStringLiteral("Violin_edit"));
    EXPECT_EQ(f.document.pool().selectedTreeNodeIDs(), QSet<QString>{roots.back()->uuid()});
    // Holds a share of the copy, so its id can still be asked for after the undo has taken it out
    // of the document.
    auto copy = std::dynamic_pointer_cast<FFT>(roots.back());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEdited());
    EXPECT_FALSE(violin->isEdited());
    EXPECT_EQ(f.presenter.shown[0].session->object(), copy);
    EXPECT_EQ(f.undo.undoActionName(), QStringLiteral("Edit FFT"));

    // Another FFT while one is open: the open one comes forward with its name.
    f.spectral().editFFT(viola->uuid());
    EXPECT_EQ(f.presenter.frontMessages, QStringList{QStringLiteral("Save or discard \"Violin_edit\" first.")});
    EXPECT_EQ(f.presenter.shown.size(), 1u);
    EXPECT_EQ(roots.size(), 3u);

    // The same one (the copy, marked edited) opens in place.
    f.spectral().editFFT(copy->uuid());
    ASSERT_EQ(f.presenter.shown.size(), 2u);
    // Discarding must not remove an object that was there before this editor was opened, unlike
    // the copy made for the first one.
    EXPECT_FALSE(f.presenter.shown[1].removeOnDiscard);
    EXPECT_EQ(roots.size(), 3u);

    // A single undo is enough to get back to two objects, so opening the copy again in place added
    // no undo step.
    f.undo.undo();
    ASSERT_EQ(f.document.model().objects().size(), 2u);
    EXPECT_FALSE(f.document.objectIndex().contains(copy->uuid()));

    // Without a text name the copy is "fft_edit".
    Fixture unnamed;
    // This second fixture takes over the process-wide presenter, so the first one is not used for
    // editing from here on.
    auto plain = unnamed.addFFT(std::nullopt);
    unnamed.spectral().editFFT(plain->uuid());
    EXPECT_EQ(nameOf(unnamed.document.model().objects().back()), QStringLiteral("fft_edit"));
}

TEST(DocumentSpectral, UnsavedDocumentsAskForASaveFirst)
{
    Fixture f;
    // Without a path there is no place for a cache folder, so editing cannot begin.
    f.document.setCurrentDocumentURL(std::nullopt);
    auto violin = f.addFFT(QStringLiteral("Violin"));
    bool asked = false;
    f.spectral().saveAs = [&](std::function<void(bool)> done) {
        asked = true;
        done(false); // cancelled
    };
    f.spectral().editFFT(violin->uuid());
    EXPECT_TRUE(asked);
    EXPECT_EQ(f.document.notices().functionNotice(),
        QStringLiteral("Save this document first — an edited spectrum is stored beside it."));
    EXPECT_TRUE(f.presenter.shown.empty());

    // The path is set before the answer is given, because the editing carries on from that answer
    // and needs the path by then.
    f.spectral().saveAs = [&](std::function<void(bool)> done) {
        f.document.setCurrentDocumentURL(f.folder.filePath(QStringLiteral("Saved.tessel")));
        done(true);
    };
    f.spectral().editFFT(violin->uuid());
    ASSERT_EQ(f.presenter.shown.size(), 1u); // editing goes on without a second request
}

TEST(DocumentSpectral, MemoryGuardRefusesBeforeAnyCopy)
{
    Fixture f;
    // A sparse 9 GiB magnitude plane, mapped: nothing of it is ever read.
    const QString path = f.folder.filePath(QStringLiteral("planes.f32"));
    const qint64 bytes = qint64(9) << 30;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Growing an empty file leaves a hole, so on file systems with sparse files the 9 GiB take
        // up hardly any disk space.
        ASSERT_TRUE(file.resize(bytes));
    }
    TCByteBlock plane = TCMapRegularFile(path, bytes + 1);
    // A file system or address space that cannot hold the file says nothing about the guard, so
    // the test is skipped and not failed.
    if (plane.isNull() || plane.size() != std::size_t(bytes))
        GTEST_SKIP() << "cannot map a sparse 9 GiB file here";
    auto big = TesselObject::make<FFT>();
    big->setMagnitudeData(plane);
    // 2048 / 2 + 1 bins, to match the FFT size set below.
    big->setBinCount(1025);
    big->setSampleRate(48000);
    big->dictionary().insert(TCKey("fftSize"), TCValue(qint64(2048)));
    big->setValueForKey(TCValue(QStringLiteral("Organ")), TCKey("name"));
    f.document.model().objects().push_back(big);
    f.document.resetObjectIndex();
    // Half of 16 GiB is 8 GiB, and the plane of 9 GiB is above it.
    f.spectral().physicalMemory = [] { return std::uint64_t(16) << 30; };
    f.spectral().editFFT(big->uuid());
    EXPECT_EQ(f.document.notices().functionNotice(),
        QStringLiteral("Organ is 9.0 GB of spectrum; the editor keeps it in memory and this computer has 16.0 GB. "
                       "Analyse at a lower overlap to edit it."));
    // One object, no undo step and no editor: the refusal came before the document was changed.
    EXPECT_EQ(f.document.model().objects().size(), 1u);
    EXPECT_FALSE(f.undo.canUndo());
    EXPECT_TRUE(f.presenter.shown.empty());

    // Exactly half the memory is accepted.
    auto small = makeFFT(4, 64);
    small->removeObjectForKey(TCKey("name"));
    // The plane is 4 frames of 33 bins at 4 bytes, 528 bytes. A memory of 1056 bytes is exactly
    // twice that and passes; one byte less is refused.
    f.spectral().physicalMemory = [] { return std::uint64_t(2 * 4 * 33 * 4); };
    EXPECT_FALSE(f.spectral().memoryRefusal(*small));
    f.spectral().physicalMemory = [] { return std::uint64_t(2 * 4 * 33 * 4 - 1); };
    // The name was removed above, so the message has to start with a general term instead.
    EXPECT_EQ(f.spectral().memoryRefusal(*small)->left(12), QStringLiteral("This FFT is "));
}

TEST(DocumentSpectral, SaveWritesTheCacheAndReportsAFailedWrite)
{
    Fixture f;
    auto violin = f.addFFT(QStringLiteral("Violin"));
    f.spectral().editFFT(violin->uuid());
    ASSERT_EQ(f.presenter.shown.size(), 1u);
    auto session = f.presenter.shown[0].session;
    FFTEditorState state(session);
    // Without a fade the erased block has hard edges, so the values beside it keep exactly what
    // they had.
    state.setFadeAmount(0);
    // Both ranges include their ends: frames 2 and 3, bins 4 and 5, four values in all.
    state.setSelection(FFTEditorSelection::rectangle({2, 3}, {4, 5}));
    state.erase();
    ASSERT_TRUE(session->save());
    // The save only starts the write. This waits for the file, and the events processed next
    // deliver the result to the document, where an error would show.
    f.spectral().waitForWrites();
    QCoreApplication::processEvents();
    const QString folder = QDir::cleanPath(*TesselObjectDataCache::directoryURL(f.document.currentDocumentURL()));
    EXPECT_TRUE(folder.endsWith(QStringLiteral("Piece.tesselcache")));
    const QString file = folder + QStringLiteral("/") + session->object()->uuid() + QStringLiteral(".tfft");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_FALSE(f.document.notices().errorMessage());
    const auto cached = TesselObjectDataCache::unpackFFTCacheData(TCMapRegularFile(file, 1 << 24));
    ASSERT_TRUE(cached);
    const auto saved = floatsOf(cached->magnitudeData);
    // The plane is stored frame by frame, so frame 2, bin 4 is at 2 * 33 + 4 = 70. Bin 6 of that
    // frame lies just outside the block and keeps its 0.5.
    EXPECT_EQ(saved[2 * 33 + 4], 0.0f);
    EXPECT_EQ(saved[2 * 33 + 6], 0.5f);
    EXPECT_FALSE(cached->phaseData.isNull());

    // numpy reads the planes back and sees the erased block.
    if (hasProgram(QStringLiteral("python3"))) {
        writeFloatFile(f.folder.filePath(QStringLiteral("mag.f32")), saved);
        const auto result = runPython(QStringLiteral("import numpy as np, sys\n"
                                                     "m = np.fromfile(sys.argv[1], dtype='<f4').reshape(-1, 33)\n"
                                                     "print(int((m[2:4, 4:6] == 0).all()), int((m == 0).sum()))\n"),
            {f.folder.filePath(QStringLiteral("mag.f32"))});
        // The first number says that the block is all zero, the second that its four values are
        // the only zeros in the plane.
        EXPECT_EQ(result.standardOutput.trimmed(), QByteArray("1 4"));
    }

    // A cache folder that cannot be made: the save's error reaches the document.
    QFile::remove(file);
    QDir(folder).removeRecursively();
    {
        // A plain file under the folder's name makes creating the folder fail for any user, which
        // taking away permissions would not do for root.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    state.erase();
    state.setSelection(FFTEditorSelection::rectangle({6, 7}, {4, 5}));
    state.erase();
    ASSERT_TRUE(session->save());
    f.spectral().waitForWrites();
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.document.notices().errorMessage());
    // Only the start is compared, since what follows the dash is the reason for the failure and
    // may differ between systems.
    EXPECT_TRUE(
        f.document.notices().errorMessage()->startsWith(QStringLiteral("Couldn't save the spectrum of Violin_edit — ")))
        << f.document.notices().errorMessage()->toStdString();
}

TEST(DocumentSpectral, AdoptedPhasesCarryChannelsOnlyOverAnUneditedMix)
{
    Fixture f;
    auto source = f.addFFT(QStringLiteral("Violin"));
    const TCByteBlock channel = TCByteBlock::fromByteArray(floatBytes(std::vector<float>(20 * 33, 0.25f)));
    source->setChannelMagnitudeData({channel, channel});
    source->setChannelPhaseData({channel, channel});

    // Same magnitudes as the source but no phases and no channels, as an analysis without them
    // leaves it.
    auto unedited = std::dynamic_pointer_cast<FFT>(source->copy());
    unedited->setPhaseData({});
    unedited->setChannelMagnitudeData({});
    unedited->setChannelPhaseData({});
    f.spectral().adoptPhase(source, unedited);
    EXPECT_FALSE(unedited->phaseData().isNull());
    EXPECT_EQ(unedited->channelMagnitudeData().size(), 2u);

    auto edited = std::dynamic_pointer_cast<FFT>(unedited->copy());
    edited->setChannelMagnitudeData({});
    edited->setChannelPhaseData({});
    std::vector<float> mix(20 * 33, 0.5f);
    // One changed value is enough to make this an edited mix. The channels of the source no longer
    // belong to it, while the phases are still taken over.
    mix[0] = 0;
    edited->setMagnitudeData(TCByteBlock::fromByteArray(floatBytes(mix)));
    f.spectral().adoptPhase(source, edited);
    EXPECT_FALSE(edited->phaseData().isNull());
    EXPECT_TRUE(edited->channelMagnitudeData().empty());

    // The open editor of the target refuses the new session: the notice says when it will play.
    edited->setIsEdited(true);
    // Marked as edited, the object opens in place and not as a copy, so the open session is the
    // one of the object that is about to receive phases.
    f.document.model().objects().push_back(edited);
    f.document.resetObjectIndex();
    f.spectral().editFFT(edited->uuid());
    ASSERT_EQ(f.presenter.shown.size(), 1u);
    f.presenter.acceptReplacement = false;
    f.spectral().adoptPhase(source, edited);
    // The two earlier calls found no open editor and asked for no replacement, so this refused one
    // is the first to be counted.
    EXPECT_EQ(f.presenter.replacements, 1);
    EXPECT_EQ(f.document.notices().functionNotice(),
        nameOf(edited) + QStringLiteral(" can be played once its editor is opened again."));
}

TEST(DocumentSpectral, ClosingTheDocumentWaitsForItsCacheWrites)
{
    // The cache goes into a folder that outlives the fixture; the fixture's own folder is deleted
    // together with it, and the file could not be looked for afterwards.
    QTemporaryDir outer;
    QString file;
    {
        auto f = std::make_unique<Fixture>();
        f->document.setCurrentDocumentURL(outer.filePath(QStringLiteral("Closing.tessel")));
        auto violin = f->addFFT(QStringLiteral("Violin"), 400);
        f->spectral().editFFT(violin->uuid());
        ASSERT_EQ(f->presenter.shown.size(), 1u);
        auto session = f->presenter.shown[0].session;
        // All 400 frames and all 33 bins are halved, so the whole plane differs from the original
        // when it is saved.
        session->scale({session->region({0, 399}, {0, 32})}, 0.5f, {}, QStringLiteral("Attenuate"));
        ASSERT_TRUE(session->save());
        // The path is worked out while the document still exists, for use after it is gone.
        file = QDir::cleanPath(*TesselObjectDataCache::directoryURL(f->document.currentDocumentURL()))
            + QStringLiteral("/") + session->object()->uuid() + QStringLiteral(".tfft");
        // The document closes at once; its spectral facet goes with it and waits for the write.
    }
    EXPECT_TRUE(QFile::exists(file));
    // Whatever the write left queued is delivered now, with the document gone, and has to cope
    // with that.
    QCoreApplication::processEvents();
}

TEST(DocumentSpectral, APhaselessAnalysisOfSoxAudioOpensAtOnceAndBecomesPlayable)
{
    Fixture f;
    const QString wav = f.folder.filePath(QStringLiteral("Violin.wav"));
    // One second of a 440 Hz sine, mono at 44100 Hz, made without an input file.
    ASSERT_TRUE(runProgram(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("1"),
            wav, QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")})
                    .succeeded());
    auto audio = TesselObject::make<AudioFile>();
    audio->setValueForKey(TCValue(QStringLiteral("Violin.wav")), TCKey("name"));
    audio->setFilePath(wav);
    f.document.model().objects().push_back(audio);
    // The magnitudes of the same sine as an earlier analysis left them; its phases are gone.
    std::vector<float> sine(44100);
    // Worked out here with the same pitch, rate and length as the file, so the phases analysed
    // from the audio fit these magnitudes.
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / 44100));
    const auto stft = TesselSTFT::analyzeMonoFloat32(floatBytes(sine), 44100, 1024, 256, TesselWindowHann);
    auto violin = makeFFT(static_cast<std::int64_t>(stft->frameCount()), 1024, floatsOf(stft->magnitudes()), 44100);
    violin->setValueForKey(TCValue(QStringLiteral("Violin")), TCKey("name"));
    // Ties the spectrum to the audio object by name, so this has to equal the name given to that
    // object above.
    violin->setValueForKey(TCValue(QStringLiteral("Violin.wav")), TCKey("audioFile"));
    violin->setValueForKey(TCValue(256LL), TCKey("hopSize"));
    f.document.model().objects().push_back(violin);
    f.document.resetObjectIndex();
    // Needs a name of its own: an unnamed temporary would be destroyed at the end of this line,
    // before the analysis is asked for.
    const AnalysisStandIns::Registration analyses;

    bool finished = false;
    f.spectral().editFFT(violin->uuid(), [&] { finished = true; });
    ASSERT_TRUE(finished) << "the copy opens without waiting for the analysis";
    ASSERT_EQ(f.presenter.shown.size(), 1u);
    EXPECT_EQ(f.presenter.shown[0].name, QStringLiteral("Violin_edit"));
    // No phases yet, so the editor is open but cannot play.
    EXPECT_FALSE(f.presenter.shown[0].session->canPreview());
    EXPECT_EQ(f.document.notices().functionNotice(), std::nullopt);

    QElapsedTimer timer;
    timer.start();
    // The phases arrive through the event loop, so it is kept turning until the session is
    // replaced. After 20 seconds the loop gives up and the next check fails.
    while (f.presenter.replacements == 0 && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(f.presenter.replacements, 1);
    // Fetched again from the last entry, where the replacement has put the new session.
    const auto session = f.presenter.shown.back().session;
    EXPECT_TRUE(session->canPreview());
    EXPECT_EQ(f.document.notices().functionNotice(), std::nullopt);

    // The new session plays: its preview renders the sox sine, 440 zero crossings upward a second.
    PlaybackTesting::OfflineHost offline(44100, 1);
    ASSERT_TRUE(offline.start());
    ASSERT_TRUE(FFTPreviewEngine::make(session, offline.host.get()));
    // Half a second of sound, 22050 frames, starting a tenth of a second in and so away from the
    // beginning of the file.
    const std::vector<float> signal = FFTPreviewRenderer{session, std::nullopt}.render(4410, 4410 + 22050, 0);
    int crossings = 0;
    for (std::size_t i = 1; i < signal.size(); ++i)
        crossings += signal[i - 1] < 0 && signal[i] >= 0;
    // 440 a second over half a second makes 220. The margin of 2 allows for a crossing that falls
    // on either edge of the stretch.
    EXPECT_NEAR(crossings, 220, 2);
}
