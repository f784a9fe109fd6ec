// File objects whose files moved: relinking them, finding the file again, carrying a rename along
// to everything that names the file, and revealing a linked file.
#include "PoolTestSupport.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/MediaHeaderReaders.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselTestSupport.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

#include <functional>

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace TesselTest;

namespace {

/// Answers what the test sets for each class; a class with nothing set cannot be read.
class FakeReaders final : public MediaHeaderReaders
{
public:
    // Like the other overrides, records the path, ignores the error argument and hands out the
    // value set by the test. The path list is mutable because these methods are const.
    std::shared_ptr<const TesselAudioFileHeader> audioHeader(const QString &path, TesselError *) const override
    {
        asked.append(path);
        return audio;
    }
    std::optional<TesselVideoFileHeader> videoHeader(const QString &path, TesselError *) const override
    {
        asked.append(path);
        return video;
    }
    std::optional<TesselMIDIDecodedSequence> midiSequence(const QString &path, TesselError *) const override
    {
        asked.append(path);
        return midi;
    }
    std::optional<TesselMusicXMLDecodedSequence> musicXMLSequence(const QString &path, TesselError *) const override
    {
        asked.append(path);
        return score;
    }
    std::optional<TesselFFTFileInfo> fftInfo(const QString &path, TesselError *) const override
    {
        asked.append(path);
        return fft;
    }

    std::shared_ptr<const TesselAudioFileHeader> audio;
    std::optional<TesselVideoFileHeader> video;
    std::optional<TesselMIDIDecodedSequence> midi;
    std::optional<TesselMusicXMLDecodedSequence> score;
    std::optional<TesselFFTFileInfo> fft;
    // Reads run on the main thread only (relinks), so no lock is needed.
    mutable QStringList asked;
};

// Builds a file object of the given class without adding it to the document. An empty path leaves
// "filePath" unset, which is not the same as storing an empty text.
template <class File> std::shared_ptr<File> fileObject(const QString &id, const QString &name, const QString &path)
{
    const std::shared_ptr<File> file = TesselObject::make<File>();
    file->adoptIdentity(id);
    file->setValueForKey(TCValue(name), TCKey("name"));
    if (!path.isEmpty())
        file->setFilePath(path);
    return file;
}

// Builds a decoded sequence from pairs of start and duration. The remaining note fields are fixed,
// since the tests look at the header values and at where the notes end.
TesselMIDIDecodedSequence midiSequence(
    qint64 format, qint64 tracks, qint64 division, QList<std::pair<double, double>> notes)
{
    QList<TesselMIDIDecodedNote> decoded;
    for (const auto &[start, duration] : notes)
        decoded.append(TesselMIDIDecodedNote(0, 0, 60, 100, 0, start, duration));
    return TesselMIDIDecodedSequence(TesselMIDIFileHeader(format, tracks, division), {}, decoded, {});
}

// Counts the running searches for one file name. The progress list is shared by the whole process,
// so both the name and the message must match; a true comparison adds 1.
qsizetype searchEntries(const QString &fileName)
{
    qsizetype count = 0;
    for (const DocumentLoadProgress::Entry &entry : DocumentLoadProgress::shared().entries())
        count += entry.fileName == fileName && entry.message == QStringLiteral("Looking for the file\u2026");
    return count;
}

// Creates the parent folders and the file, and returns the path so that a call can stand inside an
// expression. One byte is enough for tests in which the file just has to exist.
QString makeFile(const QString &path, const QByteArray &bytes = "x")
{
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

class MissingMediaTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        // The pool and the test share this object. Tests later change it in place, and the pool
        // sees the new answers without being given another reader.
        pool().setMediaHeaderReaders(readers);
        // The search climbs no higher than below the home folder; pointing it here keeps every
        // search inside the test's own folder.
        m_savedHome = qgetenv("HOME");
        setHome(m_folder.path());
    }
    void TearDown() override
    {
        // Background work is waited for first, then the event loop turns once so that queued
        // results are delivered while the fixture still exists. Only afterwards does HOME return
        // to its saved value; a search still running would otherwise see the real home folder.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        qputenv("HOME", m_savedHome);
        PoolTest::TearDown();
    }
    // Adds the object like addRoot, but returns it with its own class, so that tests can call
    // accessors such as channelCount.
    template <class File> std::shared_ptr<File> added(std::shared_ptr<File> file)
    {
        addRoot(file);
        return file;
    }
    // Changes the environment of the whole process, which is why SetUp saves the old value and
    // TearDown puts it back.
    static void setHome(const QString &folder) { qputenv("HOME", folder.toUtf8()); }
    QString path(const QString &relative) const { return m_folder.filePath(relative); }
    /// The values of `keys`, a null value for each key the object lacks.
    static QList<TCValue> valuesOf(const TesselObject &object, const QStringList &keys)
    {
        QList<TCValue> values;
        for (const QString &key : keys)
            values.append(object.valueForKey(key));
        return values;
    }

    // Starts with no answers, so every class of file counts as unreadable until a test sets one.
    std::shared_ptr<FakeReaders> readers = std::make_shared<FakeReaders>();

private:
    QByteArray m_savedHome;
};

// MARK: Relink

TEST_F(MissingMediaTest, RelinkReadsEachClassAgainAndUndoPutsTheOldValuesBack)
{
    // One row per kind of file: how to build it, what the reader answers, and which values the
    // relink must write. Rows for text and plain data expect no value beyond the path.
    struct Row
    {
        const char *label;
        std::function<TesselObjectPtr()> make;
        std::function<void(FakeReaders &)> answer;
        QString actionName;
        /// The values after the relink, "filePath" aside.
        QList<std::pair<QString, TCValue>> after;
    };
    const QString old = path(QStringLiteral("old"));
    // Starts with values that differ from the reader's answer, so that undo has something to bring
    // back: 1 channel, 16 bits, 44100 Hz and 9.5 s.
    const auto oldAudio = [&] {
        auto file = fileObject<AudioFile>("f", "a.wav", old);
        file->setChannelCount(1);
        file->setBitDepth(16);
        file->setSampleRate(44100);
        file->setValueForKey(TCValue(9.5), TCKey("duration"));
        return file;
    };
    // No duration is given here. The expected 4 s follow from 375 frames * 512 samples per hop /
    // 48000 Hz = 192000 / 48000.
    TesselFFTFileInfo info;
    info.name = QStringLiteral("Spectrum");
    info.sampleRate = 48000;
    info.fftSize = 2048;
    info.hopSize = 512;
    info.windowType = QStringLiteral("hann");
    info.frameCount = 375;
    info.binCount = 1025;
    info.hasPhase = true;
    // The audio duration is derived as well: 96000 frames / 48000 Hz = 2 s. The video answer
    // carries its 12.5 s directly.
    const QList<Row> rows{
        {"audio", oldAudio,
            [](FakeReaders &r) { r.audio = std::make_shared<const TesselAudioFileHeader>(2, 24, 48000, 96000); },
            QStringLiteral("Relink Audio File"),
            {{"channelCount", TCValue(2LL)}, {"bitDepth", TCValue(24LL)}, {"sampleRate", TCValue(48000.0)},
                {"duration", TCValue(2.0)}}},
        // Nothing but the path before: undo removes what the relink added.
        {"video without values", [&] { return fileObject<VideoFile>("f", "v.mp4", {}); },
            [](FakeReaders &r) { r.video = TesselVideoFileHeader(12.5, 25, 1920, 1080, true); },
            QStringLiteral("Relink Video File"),
            {{"frameRate", TCValue(25.0)}, {"width", TCValue(1920LL)}, {"height", TCValue(1080LL)},
                {"hasAudioTrack", TCValue(true)}, {"duration", TCValue(12.5)}}},
        {"midi",
            [&] {
                // Format, track count and duration are set, but the division is not, so this row
                // mixes replaced values with one that is written for the first time.
                auto file = fileObject<MIDIFile>("f", "m.mid", old);
                file->setMidiFormat(0);
                file->setTrackCount(1);
                file->setValueForKey(TCValue(1.0), TCKey("duration"));
                return file;
            },
            // The last note to start is not the last to end.
            [](FakeReaders &r) {
                // The first note ends at 0.5 + 4 = 4.5 and the second at 2 + 1 = 3. The duration
                // is the latest end, 4.5.
                r.midi = midiSequence(1, 3, 960, {{0.5, 4.0}, {2.0, 1.0}});
            },
            QStringLiteral("Relink File"),
            {{"midiFormat", TCValue(1LL)}, {"trackCount", TCValue(3LL)}, {"division", TCValue(960LL)},
                {"duration", TCValue(4.5)}}},
        {"midi without notes", [&] { return fileObject<MIDIFile>("f", "m.mid", old); },
            [](FakeReaders &r) { r.midi = midiSequence(0, 1, 480, {}); }, QStringLiteral("Relink File"),
            {{"midiFormat", TCValue(0LL)}, {"trackCount", TCValue(1LL)}, {"division", TCValue(480LL)},
                {"duration", TCValue(0.0)}}},
        {"musicxml", [&] { return fileObject<MusicXMLFile>("f", "s.musicxml", old); },
            [](FakeReaders &r) {
                TesselMusicXMLDecodedSequence score;
                score.partCount = 2;
                // Ends at 1 + 7 = 8, later than the next note at 3 + 1 = 4, so the expected
                // duration is 8.
                score.notes.append({0, std::nullopt, 1, 60, 1.0, 7.0, std::nullopt});
                score.notes.append({1, std::nullopt, 1, 62, 3.0, 1.0, std::nullopt});
                r.score = score;
            },
            QStringLiteral("Relink File"), {{"partCount", TCValue(2LL)}, {"duration", TCValue(8.0)}}},
        {"fft",
            [&] {
                auto file = fileObject<FFTFile>("f", "x.tesselfft", old);
                // The old window and phase flag differ from the new ones, which shows that text
                // and boolean values are replaced too.
                file->setWindowType(QStringLiteral("blackman"));
                file->setHasPhase(false);
                return file;
            },
            [&](FakeReaders &r) { r.fft = info; }, QStringLiteral("Relink File"),
            {{"spectrumName", TCValue(QStringLiteral("Spectrum"))}, {"sampleRate", TCValue(48000.0)},
                {"fftSize", TCValue(2048LL)}, {"hopSize", TCValue(512LL)},
                {"windowType", TCValue(QStringLiteral("hann"))}, {"frameCount", TCValue(375LL)},
                {"binCount", TCValue(1025LL)}, {"hasPhase", TCValue(true)}, {"duration", TCValue(4.0)}}},
        {"text", [&] { return fileObject<TextFile>("f", "t.txt", old); }, [](FakeReaders &) {},
            QStringLiteral("Relink File"), {}},
        {"plain data", [&] { return fileObject<DataFile>("f", "d.bin", old); }, [](FakeReaders &) {},
            QStringLiteral("Relink File"), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // The rows reuse the id "f", so the previous object must go first. The undo history is
        // emptied as well, so that the checks below see this row's step alone.
        top().clear();
        undo.removeAllActions();
        *readers = FakeReaders();
        // The readers were reset in place just before, which keeps the pool's pointer valid and
        // stops the previous row's answer from leaking into this one.
        row.answer(*readers);
        const TesselObjectPtr file = addRoot(row.make());
        QStringList keys{QStringLiteral("filePath")};
        for (const auto &[key, value] : row.after)
            keys.append(key);
        // Keys the object lacks are recorded as null values. Comparing with this list after undo
        // therefore also proves that keys added by the relink are gone again.
        const QList<TCValue> before = valuesOf(*file, keys);
        // No file is created at this path. The relink takes the path as given and leaves it to the
        // reader whether there is anything to read.
        const QString fresh = path(QStringLiteral("new/file"));

        QStringList steps;
        // Records the names of the refresh steps in the order in which the pool runs them.
        pool().refreshProbe = [&](const char *step) { steps.append(QString::fromLatin1(step)); };
        step([&] { EXPECT_TRUE(pool().relinkFile(QStringLiteral("f"), fresh)); });
        // A copy, because the list is cleared before undo and then compared with this one.
        const QStringList oneRound = steps;
        EXPECT_EQ(oneRound.first(), QStringLiteral("dropCaches"));
        EXPECT_EQ(oneRound.last(), QStringLiteral("playbackPreparation"));
        EXPECT_TRUE(oneRound.contains(QStringLiteral("editRevision")));
        // Also proves that the structure step took place: indexOf gives -1 for a missing entry,
        // which could not be greater than the position of "editRevision".
        EXPECT_TRUE(
            oneRound.indexOf(QStringLiteral("editRevision")) < oneRound.indexOf(QStringLiteral("structureRevision")));

        EXPECT_EQ(file->valueForKey(u"filePath"), TCValue(fresh));
        for (const auto &[key, value] : row.after)
            EXPECT_EQ(file->valueForKey(key), value) << key.toStdString();
        EXPECT_EQ(undo.undoActionName(), row.actionName);

        steps.clear();
        ASSERT_TRUE(undo.undo());
        // Undo has to refresh the same things in the same order as the relink did.
        EXPECT_EQ(steps, oneRound);
        EXPECT_EQ(valuesOf(*file, keys), before);
        // Nothing to redo.
        EXPECT_FALSE(undo.canRedo());
        // The probe refers to this row's local list, so it must be removed before the list goes
        // out of scope.
        pool().refreshProbe = nullptr;
    }
}

// A relink still succeeds when the new file cannot be read: the path changes and the old values
// stay, without an error or a notice.
TEST_F(MissingMediaTest, AnUnreadableFileChangesOnlyThePath)
{
    for (const char *type : {"AudioFile", "VideoFile", "MIDIFile", "MusicXMLFile", "FFTFile"}) {
        SCOPED_TRACE(type);
        top().clear();
        undo.removeAllActions();
        TesselObjectPtr file;
        const QString oldPath = path(QStringLiteral("old.mid"));
        if (QString::fromLatin1(type) == u"AudioFile")
            file = fileObject<AudioFile>("f", "a", oldPath);
        else if (QString::fromLatin1(type) == u"VideoFile")
            file = fileObject<VideoFile>("f", "a", oldPath);
        else if (QString::fromLatin1(type) == u"MIDIFile")
            file = fileObject<MIDIFile>("f", "a", oldPath);
        else if (QString::fromLatin1(type) == u"MusicXMLFile")
            file = fileObject<MusicXMLFile>("f", "a", oldPath);
        else
            file = fileObject<FFTFile>("f", "a", oldPath);
        // Both values are set on every class, also where the class may have no use for them, so
        // that any clearing of old values would show.
        file->setValueForKey(TCValue(3.0), TCKey("duration"));
        file->setValueForKey(TCValue(7LL), TCKey("trackCount"));
        addRoot(file);
        const TCDictionary before = file->dictionary();
        // The file exists, but it is the reader with no answer set that makes it unreadable, not
        // these bytes.
        const QString fresh = makeFile(path(QStringLiteral("garbage.mid")), "not a file of any kind");

        step([&] { EXPECT_TRUE(pool().relinkFile(QStringLiteral("f"), fresh)); });
        // Exactly one read, and of the new path; the old file is not asked for.
        EXPECT_EQ(readers->asked, QStringList{fresh});
        readers->asked.clear();
        // The expected object is the old dictionary with the path replaced. Comparing whole
        // dictionaries catches keys that were added or dropped as well as changed values.
        TCDictionary expected = before;
        expected.insert(TCKey("filePath"), TCValue(fresh));
        EXPECT_EQ(TCValue(file->dictionary()), TCValue(expected));
        EXPECT_FALSE(doc.notices().errorMessage());
        EXPECT_FALSE(notice());

        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(file->valueForKey(u"filePath"), TCValue(oldPath));
    }
}

// Covers an object of another kind, an unknown id and a file of the wrong class. The audio and
// video variants are judged by their effect, since their calls are not checked for a result.
TEST_F(MissingMediaTest, RelinkRefusesWhatIsNoFileObject)
{
    addRoot(makeObject(QStringLiteral("seq"), QStringLiteral("Sequence")));
    addRoot(fileObject<VideoFile>("video", "v.mp4", path(QStringLiteral("v.mp4"))));
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    step([&] {
        EXPECT_FALSE(pool().relinkFile(QStringLiteral("seq"), elsewhere));
        EXPECT_FALSE(pool().relinkFile(QStringLiteral("nobody"), elsewhere));
        // The audio relink leaves a video alone.
        pool().relinkAudioFile(QStringLiteral("video"), elsewhere);
        pool().relinkVideoFile(QStringLiteral("seq"), elsewhere);
    });
    EXPECT_FALSE(doc.objectIndex().value(QStringLiteral("seq"))->hasValueForKey(u"filePath"));
    EXPECT_EQ(doc.objectIndex().value(QStringLiteral("video"))->valueForKey(u"filePath"),
        TCValue(path(QStringLiteral("v.mp4"))));
    // The step around the refused calls has no content and must not become undoable.
    EXPECT_FALSE(undo.canUndo());
    // The refusal comes before any file is read.
    EXPECT_TRUE(readers->asked.isEmpty());
}

// MARK: Search roots

class MissingMediaRootsTest : public MissingMediaTest
{
protected:
    // The base class saves the real HOME first, then HOME moves on to a subfolder. This leaves
    // room inside the test folder for paths that lie outside the home folder.
    void SetUp() override
    {
        MissingMediaTest::SetUp();
        home = path(QStringLiteral("home"));
        QDir().mkpath(home);
        setHome(home);
    }
    QString home;
};

// The expected order is the document's folder, then the folders of top-level files that exist,
// then the climb from the missing file's own folder upwards. The climb ends at Music, one below
// the home folder.
TEST_F(MissingMediaRootsTest, InsideTheHomeFolderTheClimbStopsBelowIt)
{
    const QString missing = home + QStringLiteral("/Music/Project/Audio/take.wav");
    QDir().mkpath(home + QStringLiteral("/Music/Project/Audio"));
    doc.setCurrentDocumentURL(home + QStringLiteral("/Docs/Song.tessel"));
    QDir().mkpath(home + QStringLiteral("/Docs"));
    // An existing top-level file elsewhere makes its folder, Samples, a place to search.
    const QString kick = makeFile(home + QStringLiteral("/Samples/kick.wav"));
    // Same folder as the document: listed once.
    const QString notes = makeFile(home + QStringLiteral("/Docs/notes.txt"));
    addRoot(fileObject<AudioFile>("missing", "take.wav", missing));
    addRoot(fileObject<AudioFile>("kick", "kick.wav", kick));
    addRoot(fileObject<TextFile>("notes", "notes.txt", notes));
    // Neither a file that is gone nor a file below the top level gives a folder.
    addRoot(fileObject<AudioFile>("gone", "gone.wav", home + QStringLiteral("/Gone/gone.wav")));
    const TesselObjectPtr holder = addRoot(makeObject(QStringLiteral("seq")));
    holder->addSubObject(
        fileObject<AudioFile>("nested", "n.wav", makeFile(home + QStringLiteral("/Nested/n.wav"))), false);

    EXPECT_EQ(pool().mediaSearchRoots(missing),
        (QStringList{home + QStringLiteral("/Docs"), home + QStringLiteral("/Samples"),
            home + QStringLiteral("/Music/Project/Audio"), home + QStringLiteral("/Music/Project"),
            home + QStringLiteral("/Music")}));
}

// Without a document path or other files, the climb is the sole source of folders here. The
// missing file lies beside the home folder, not in it, so the home folder does not stop the climb.
TEST_F(MissingMediaRootsTest, OutsideTheHomeFolderTheClimbStopsBelowTheRoot)
{
    const QString outside = path(QStringLiteral("outside"));
    QDir().mkpath(outside + QStringLiteral("/a"));
    // The missing file's own folder is gone too; the climb goes on above it.
    const QString missing = outside + QStringLiteral("/a/b/take.wav");
    const QStringList roots = pool().mediaSearchRoots(missing);
    // An assertion that ends the test, because the checks below take the first two entries for
    // granted.
    ASSERT_GE(roots.size(), 2);
    EXPECT_EQ(roots.mid(0, 2), (QStringList{outside + QStringLiteral("/a"), outside}));
    EXPECT_FALSE(roots.contains(QStringLiteral("/")));
    EXPECT_FALSE(roots.contains(home));
    // Every folder up to the one below the root, nearest first.
    QString expected = outside;
    // Starts at the second entry and expects each folder to be the parent of the one before it.
    // With a folder such as /tmp/x/outside the entries would be that folder, /tmp/x and /tmp. The
    // expected value then stands at "/", which shows that the climb skipped nothing and went as
    // far as it may.
    for (const QString &root : roots.mid(1)) {
        EXPECT_EQ(root, expected);
        expected = QFileInfo(expected).path();
    }
    EXPECT_EQ(expected, QStringLiteral("/"));
}

TEST_F(MissingMediaRootsTest, TheHomeFolderItselfIsNeverClimbedInto)
{
    // The file lay directly in the home folder, so there is no folder below home to search and the
    // list is empty.
    const QString missing = home + QStringLiteral("/take.wav");
    EXPECT_TRUE(pool().mediaSearchRoots(missing).isEmpty());
    // A home path with a trailing slash is the same folder.
    setHome(home + u'/');
    QDir().mkpath(home + QStringLiteral("/Music"));
    EXPECT_EQ(pool().mediaSearchRoots(home + QStringLiteral("/Music/take.wav")),
        QStringList{home + QStringLiteral("/Music")});
}

// MARK: Repair

class MissingMediaRepairTest : public MissingMediaTest
{
protected:
    void SetUp() override
    {
        MissingMediaTest::SetUp();
        // As in the window: steps registered outside a group form one step per event.
        undo.setGroupsByEvent(true);
    }
    // Shared between the test and the completion, because the completion may run after repair has
    // returned.
    struct Outcome
    {
        bool called = false;
        bool relinked = false;
    };
    // Starts a repair and returns at once. The outcome is filled in by the completion, either
    // during the call or later from the event loop, and a second completion counts as a failure.
    std::shared_ptr<Outcome> repair(const QString &id)
    {
        auto outcome = std::make_shared<Outcome>();
        pool().repairPath(id, [outcome](bool relinked) {
            EXPECT_FALSE(outcome->called);
            outcome->called = true;
            outcome->relinked = relinked;
        });
        return outcome;
    }
};

// Follows a successful repair from the progress entry through to undo. The file is found although
// its name differs in case, and the path and the values read from it change together.
TEST_F(MissingMediaRepairTest, AMovedTakeIsFoundBelowTheDocumentFolder)
{
    doc.setCurrentDocumentURL(path(QStringLiteral("Project/Song.tessel")));
    const QString missing = path(QStringLiteral("Project/Old/Media/take.wav"));
    // Two levels below the document folder; the one sharing "Media" beats the nearer one.
    makeFile(path(QStringLiteral("Project/Elsewhere/take.wav")));
    // Shares the folder name "Media" with the missing path, which Elsewhere does not, and so wins
    // over it. The copy below Deep has that folder name too, but lies six folders down and must
    // not be chosen.
    const QString moved = makeFile(path(QStringLiteral("Project/Moved/Media/TAKE.WAV")));
    makeFile(path(QStringLiteral("Project/Deep/1/2/3/4/Media/take.wav")));
    const auto take = added(fileObject<AudioFile>("take", "take.wav", missing));
    take->setChannelCount(1);
    // Three seconds of samples at 48000 Hz, hence the duration of 3 expected below.
    readers->audio = std::make_shared<const TesselAudioFileHeader>(2, 24, 48000, 48000 * 3);

    const auto outcome = repair(QStringLiteral("take"));
    // The progress entry is there as soon as the call returns, before any result.
    EXPECT_EQ(searchEntries(QStringLiteral("take.wav")), 1);
    // The result arrives through the event loop, which has not turned yet; waitUntil below gives
    // it the chance.
    EXPECT_FALSE(outcome->called);
    ASSERT_TRUE(waitUntil([&] { return outcome->called; }));
    EXPECT_TRUE(outcome->relinked);
    EXPECT_EQ(searchEntries(QStringLiteral("take.wav")), 0);
    EXPECT_EQ(take->filePath(), moved);
    EXPECT_EQ(take->channelCount(), 2);
    EXPECT_EQ(take->bitDepth(), 24);
    EXPECT_EQ(take->valueForKey(u"duration"), TCValue(3.0));
    // The step is named after the repair, not "Relink Audio File" as a relink by hand would be.
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Repair Path"));

    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(take->filePath(), missing);
    EXPECT_EQ(take->channelCount(), 1);
}

// Five reasons not to search: the file exists, the path is empty, missing or not a text, or the id
// is unknown. The completion then runs with false before the call returns.
TEST_F(MissingMediaRepairTest, NothingToRepairCompletesAtOnceWithoutProgress)
{
    const QString present = makeFile(path(QStringLiteral("here/take.wav")));
    addRoot(fileObject<AudioFile>("present", "take.wav", present));
    addRoot(fileObject<AudioFile>("empty", "take.wav", {}))->setValueForKey(TCValue(QString()), TCKey("filePath"));
    addRoot(fileObject<AudioFile>("unset", "take.wav", {}));
    addRoot(fileObject<AudioFile>("number", "take.wav", {}))->setValueForKey(TCValue(4LL), TCKey("filePath"));
    for (const char *id : {"present", "empty", "unset", "number", "nobody"}) {
        SCOPED_TRACE(id);
        // The progress list is shared, so the test compares its size before and after and does not
        // expect it to be empty.
        const qsizetype entriesBefore = DocumentLoadProgress::shared().entries().size();
        const auto outcome = repair(QString::fromLatin1(id));
        EXPECT_TRUE(outcome->called);
        EXPECT_FALSE(outcome->relinked);
        EXPECT_EQ(DocumentLoadProgress::shared().entries().size(), entriesBefore);
    }
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(MissingMediaRepairTest, NoCandidateCompletesFalse)
{
    doc.setCurrentDocumentURL(path(QStringLiteral("Project/Song.tessel")));
    // The document's folder exists but holds no file of that name, so the search runs and comes
    // back with nothing.
    QDir().mkpath(path(QStringLiteral("Project")));
    const QString missing = path(QStringLiteral("Project/Media/lost.wav"));
    const auto lost = added(fileObject<AudioFile>("lost", "lost.wav", missing));
    const auto outcome = repair(QStringLiteral("lost"));
    ASSERT_TRUE(waitUntil([&] { return outcome->called; }));
    EXPECT_FALSE(outcome->relinked);
    EXPECT_EQ(lost->filePath(), missing);
    // A search without a result must remove its progress entry as well.
    EXPECT_EQ(searchEntries(QStringLiteral("lost.wav")), 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(MissingMediaRepairTest, WhatChangedDuringTheSearchIsKept)
{
    struct Row
    {
        const char *label;
        // Runs after the search has started and before its result is delivered.
        std::function<void(MissingMediaTest &, const QString &missing)> meanwhile;
        // Nullopt means that the object keeps the missing path.
        std::optional<QString> pathAfter;
    };
    const QString manual = path(QStringLiteral("Chosen/manual.wav"));
    // In each case a result that arrives late must be dropped, because what the search set out to
    // repair is no longer in that state.
    const QList<Row> rows{
        {"relinked by hand",
            [&](MissingMediaTest &, const QString &) { pool().relinkAudioFile(QStringLiteral("take"), manual); },
            manual},
        {"the file came back", [](MissingMediaTest &, const QString &missing) { makeFile(missing); }, std::nullopt},
        {"the object was deleted",
            [&](MissingMediaTest &, const QString &) { pool().deleteTreeNode(QStringLiteral("take")); }, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        top().clear();
        doc.resetObjectIndex();
        undo.removeAllActions();
        const QString missing = path(QStringLiteral("Project/Media/take.wav"));
        // The row in which the file comes back leaves it on disk. Without removing it, the next
        // row would find nothing to repair and would complete before its change is made.
        QFile::remove(missing);
        doc.setCurrentDocumentURL(path(QStringLiteral("Project/Song.tessel")));
        // A good candidate is present in every row, so the repair would succeed if the change in
        // between were ignored.
        makeFile(path(QStringLiteral("Project/Found/Media/take.wav")));
        const auto take = added(fileObject<AudioFile>("take", "take.wav", missing));

        const auto outcome = repair(QStringLiteral("take"));
        // The completion cannot run before the event loop turns, so this lands during the search.
        row.meanwhile(*this, missing);
        ASSERT_TRUE(waitUntil([&] { return outcome->called; }));
        EXPECT_FALSE(outcome->relinked);
        // The test holds its own reference to the object, so its path can be checked even after it
        // was deleted from the document.
        EXPECT_EQ(take->filePath(), row.pathAfter.value_or(missing));
        // Relinking by hand leaves its own step; a step named after the repair would mean that the
        // late result was applied on top.
        EXPECT_NE(undo.undoActionName(), QStringLiteral("Repair Path"));
    }
}

// The progress entry is shared by the process and must go away without its document, while the
// completion must not run any more.
TEST_F(MissingMediaRepairTest, ADocumentClosedDuringTheSearchOnlyEndsItsProgress)
{
    // A document of its own, held by pointer, because the fixture's document cannot be destroyed
    // in the middle of a test.
    auto closing = std::make_unique<TesselDocument>();
    closing->setCurrentDocumentURL(path(QStringLiteral("Project/Song.tessel")));
    makeFile(path(QStringLiteral("Project/Found/gone.wav")));
    closing->model().objects().push_back(
        fileObject<AudioFile>("take", "gone.wav", path(QStringLiteral("Project/Media/gone.wav"))));
    // The object was pushed straight into the model, and repairPath looks it up by id.
    closing->resetObjectIndex();
    bool called = false;
    closing->pool().repairPath(QStringLiteral("take"), [&called](bool) { called = true; });
    EXPECT_EQ(searchEntries(QStringLiteral("gone.wav")), 1);
    closing.reset();
    ASSERT_TRUE(waitUntil([] { return searchEntries(QStringLiteral("gone.wav")) == 0; }));
    // Turns the event loop once more, so that a completion that is merely late would still be
    // noticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// MARK: Renames

class MissingMediaRenameTest : public MissingMediaTest
{
protected:
    /// What the inspector's name edit does: one step that renames and carries the references.
    int rename(const TesselObjectPtr &object, const QString &newName)
    {
        int count = 0;
        // The old name is read before it is overwritten, since followRename needs it to find the
        // references. The object already has its new name when followRename runs and takes that
        // name from it.
        step([&] {
            const QString oldName = nameOf(object);
            setName(object, newName, oldName);
            count = pool().followRename(object, oldName);
        });
        return count;
    }
    // Registers its own opposite with the two names swapped. When undo runs it, the call registers
    // again, and that is what redo uses; this way it works for any number of rounds.
    void setName(const TesselObjectPtr &object, const QString &name, const QString &previous)
    {
        object->setValueForKey(TCValue(name), TCKey("name"));
        undo.registerUndo(this, [this, object, name, previous] { setName(object, previous, name); });
        undo.setActionName(QStringLiteral("Rename"));
    }
    // Builds a strip whose name equals its id. Nullopt means no override, which is different from
    // an override with some text.
    static Strip strip(const QString &id, std::optional<QString> audio, std::optional<QString> video = {})
    {
        Strip s;
        s.id = id;
        s.name = id;
        s.audioFileNameOverride = std::move(audio);
        s.videoFileNameOverride = std::move(video);
        return s;
    }
    QString valueOf(const QString &id, const char *key)
    {
        const TCValue value = doc.objectIndex().value(id)->valueForKey(QLatin1StringView(key));
        return value.isText() ? value.text() : QStringLiteral("<none>");
    }
    std::optional<QString> audioOverride(int index) const
    {
        return doc.strips().strips().at(index).audioFileNameOverride;
    }
};

// The expected count of 5 is made up of the objects e1, e3 and deep and the strips s1 and s3. e2
// names another file, and s2 has no override.
TEST_F(MissingMediaRenameTest, AnAudioRenameCarriesObjectsAndStripsAlongAndUndoesWholly)
{
    const auto drums = added(fileObject<AudioFile>("drums", "drums.wav", {}));
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("seq")));
    for (const auto &[id, audio] :
        QList<std::pair<const char *, const char *>>{{"e1", "drums.wav"}, {"e2", "bass.wav"}, {"e3", "drums.wav"}})
        child(sequence, QString::fromLatin1(id))
            ->setValueForKey(TCValue(QString::fromLatin1(audio)), TCKey("audioFile"));
    // Deeper down, and under other keys that an audio rename leaves alone.
    const TesselObjectPtr deep = child(doc.objectIndex().value(QStringLiteral("e3")), QStringLiteral("deep"));
    // valueOf looks objects up by id, so the index is reset once the tree is complete.
    doc.resetObjectIndex();
    deep->setValueForKey(TCValue(QStringLiteral("drums.wav")), TCKey("audioFile"));
    deep->setValueForKey(TCValue(QStringLiteral("drums.wav")), TCKey("videoFile"));
    deep->setValueForKey(TCValue(QStringLiteral("drums.wav")), TCKey("sourceFile"));
    // s3 names the file for video too. That override must stay "drums.wav", because only
    // references to audio files follow an audio file.
    doc.strips().setStrips({strip(QStringLiteral("s1"), QStringLiteral("drums.wav")), strip(QStringLiteral("s2"), {}),
        strip(QStringLiteral("s3"), QStringLiteral("drums.wav"), QStringLiteral("drums.wav"))});

    EXPECT_EQ(rename(drums, QStringLiteral("beat.wav")), 5);
    // Checks the references that must follow and, with fixed values, those that must stay. The
    // same function serves after the rename, after undo and after redo.
    const auto expectNamed = [&](const QString &name) {
        EXPECT_EQ(nameOf(drums), name);
        EXPECT_EQ(valueOf(QStringLiteral("e1"), "audioFile"), name);
        EXPECT_EQ(valueOf(QStringLiteral("e2"), "audioFile"), QStringLiteral("bass.wav"));
        EXPECT_EQ(valueOf(QStringLiteral("e3"), "audioFile"), name);
        EXPECT_EQ(valueOf(QStringLiteral("deep"), "audioFile"), name);
        EXPECT_EQ(valueOf(QStringLiteral("deep"), "videoFile"), QStringLiteral("drums.wav"));
        EXPECT_EQ(valueOf(QStringLiteral("deep"), "sourceFile"), QStringLiteral("drums.wav"));
        EXPECT_EQ(audioOverride(0), name);
        EXPECT_EQ(audioOverride(1), std::nullopt);
        EXPECT_EQ(audioOverride(2), name);
        EXPECT_EQ(doc.strips().strips().at(2).videoFileNameOverride, QStringLiteral("drums.wav"));
    };
    expectNamed(QStringLiteral("beat.wav"));
    // Carrying the references along must not replace the name of the step.
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Rename"));

    // The second round proves that redo leaves an undo as complete as the first one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(undo.undo());
        expectNamed(QStringLiteral("drums.wav"));
        EXPECT_EQ(undo.redoActionName(), QStringLiteral("Rename"));
        ASSERT_TRUE(undo.redo());
        expectNamed(QStringLiteral("beat.wav"));
    }
}

// A video rewrites "videoFile" and the strips' video override, which makes 2 changes. The other
// classes here rewrite "sourceFile" alone, which makes 1.
TEST_F(MissingMediaRenameTest, EachFileClassRewritesItsOwnKey)
{
    struct Row
    {
        const char *label;
        std::function<TesselObjectPtr()> make;
        const char *key;
        bool strips;
    };
    const QList<Row> rows{
        {"video", [] { return fileObject<VideoFile>("file", "old", {}); }, "videoFile", true},
        {"midi", [] { return fileObject<MIDIFile>("file", "old", {}); }, "sourceFile", false},
        {"text", [] { return fileObject<TextFile>("file", "old", {}); }, "sourceFile", false},
        {"musicxml", [] { return fileObject<MusicXMLFile>("file", "old", {}); }, "sourceFile", false},
        {"fft", [] { return fileObject<FFTFile>("file", "old", {}); }, "sourceFile", false},
        {"plain data", [] { return fileObject<DataFile>("file", "old", {}); }, "sourceFile", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        top().clear();
        undo.removeAllActions();
        const TesselObjectPtr file = addRoot(row.make());
        const TesselObjectPtr user = addRoot(makeObject(QStringLiteral("user")));
        // The old name stands under all three keys, so a rename that touched a key of another
        // class would show.
        for (const char *key : {"audioFile", "videoFile", "sourceFile"})
            user->setValueForKey(TCValue(QStringLiteral("old")), TCKey(key));
        doc.strips().setStrips({strip(QStringLiteral("s"), QStringLiteral("old"), QStringLiteral("old"))});

        EXPECT_EQ(rename(file, QStringLiteral("new")), row.strips ? 2 : 1);
        for (const char *key : {"audioFile", "videoFile", "sourceFile"})
            EXPECT_EQ(valueOf(QStringLiteral("user"), key),
                QString::fromLatin1(key) == QLatin1StringView(row.key) ? QStringLiteral("new") : QStringLiteral("old"))
                << key;
        EXPECT_EQ(doc.strips().strips().at(0).videoFileNameOverride,
            row.strips ? QStringLiteral("new") : QStringLiteral("old"));
        // No row renames an audio file, so the audio override stays as it was throughout.
        EXPECT_EQ(audioOverride(0), QStringLiteral("old"));
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(valueOf(QStringLiteral("user"), row.key), QStringLiteral("old"));
        EXPECT_EQ(doc.strips().strips().at(0).videoFileNameOverride, QStringLiteral("old"));
    }
}

// References stay put if the name did not change, if another file of the same kind still has the
// old name, or if the renamed object is no file at all. In the second case the references may just
// as well mean the other file.
TEST_F(MissingMediaRenameTest, ARenameThatChangesNoReferenceCountsNothing)
{
    struct Row
    {
        const char *label;
        std::function<TesselObjectPtr()> renamed;
        QString newName;
    };
    // The factories with a twin add it to the document themselves, ahead of the object to rename.
    // A text file can be the twin of a MIDI file because both are referred to through
    // "sourceFile".
    const QList<Row> rows{
        {"the same name", [] { return fileObject<AudioFile>("a", "old", {}); }, QStringLiteral("old")},
        {"another audio file still has the old name",
            [this] {
                addRoot(fileObject<AudioFile>("twin", "old", {}));
                return fileObject<AudioFile>("a", "old", {});
            },
            QStringLiteral("new")},
        {"another source file still has the old name",
            [this] {
                addRoot(fileObject<TextFile>("twin", "old", {}));
                return fileObject<MIDIFile>("a", "old", {});
            },
            QStringLiteral("new")},
        {"not a file object", [] { return makeObject(QStringLiteral("a"), QStringLiteral("old")); },
            QStringLiteral("new")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        top().clear();
        doc.resetObjectIndex();
        const TesselObjectPtr renamed = addRoot(row.renamed());
        const TesselObjectPtr user = addRoot(makeObject(QStringLiteral("user")));
        for (const char *key : {"audioFile", "videoFile", "sourceFile"})
            user->setValueForKey(TCValue(QStringLiteral("old")), TCKey(key));
        doc.strips().setStrips({strip(QStringLiteral("s"), QStringLiteral("old"), QStringLiteral("old"))});

        EXPECT_EQ(rename(renamed, row.newName), 0);
        for (const char *key : {"audioFile", "videoFile", "sourceFile"})
            EXPECT_EQ(valueOf(QStringLiteral("user"), key), QStringLiteral("old")) << key;
        EXPECT_EQ(audioOverride(0), QStringLiteral("old"));
    }
    // A name that is no text.
    top().clear();
    const auto file = added(fileObject<AudioFile>("a", "old", {}));
    // A number is no name that references could take over, so nothing is rewritten. A null object
    // gives 0 in the same way.
    file->setValueForKey(TCValue(3LL), TCKey("name"));
    EXPECT_EQ(pool().followRename(file, QStringLiteral("old")), 0);
    EXPECT_EQ(pool().followRename(nullptr, QStringLiteral("old")), 0);
}

// MARK: Reveal

TEST_F(MissingMediaTest, RevealFindsTheFileOrFallsBackToTheAutomationSource)
{
    // Three files share one name, so it is the key passed to the call that decides which of them
    // is revealed.
    addRoot(fileObject<AudioFile>("audio", "take.wav", {}));
    addRoot(fileObject<VideoFile>("video", "take.wav", {}));
    addRoot(fileObject<MIDIFile>("midi", "take.wav", {}));
    addRoot(makeObject(QStringLiteral("curve"), QStringLiteral("curve")));
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("seq")));
    // The link sits on the sequence, while the event inspected below has none of its own. Finding
    // "curve" therefore requires a look at the parent.
    sequence->setValueForKey(
        TCValue(linkValue(QStringLiteral("curve"), QStringLiteral("gain"))), TCKey("audioFileAutomationLink"));
    child(sequence, QStringLiteral("event"));
    doc.resetObjectIndex();

    struct Row
    {
        const char *key;
        const char *name;
        // The id selected in the strips, or nullopt for an empty selection. An id that no object
        // has must reveal nothing.
        std::optional<QString> inspected;
        QSet<QString> revealed;
    };
    // The fallback needs both a missing audio file and an inspected object. The video row with the
    // same event reveals nothing, since the link belongs to the audio key.
    const QList<Row> rows{
        {"audioFile", "take.wav", std::nullopt, {QStringLiteral("audio")}},
        {"videoFile", "take.wav", std::nullopt, {QStringLiteral("video")}},
        {"sourceFile", "take.wav", std::nullopt, {QStringLiteral("midi")}},
        // No audio file of the name: the link on the inspected event's parent.
        {"audioFile", "other.wav", QStringLiteral("event"), {QStringLiteral("curve")}},
        {"videoFile", "other.wav", QStringLiteral("event"), {}},
        {"audioFile", "other.wav", std::nullopt, {}},
        {"audioFile", "other.wav", QStringLiteral("gone"), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + row.name);
        // Cleared for each row; otherwise a row that expects nothing could be failed by the
        // selection of the row before.
        pool().setSelectedTreeNodeIDs({});
        doc.strips().setSelection(row.inspected ? QSet<QString>{*row.inspected} : QSet<QString>{});
        pool().revealLinkedFile(QString::fromLatin1(row.key), QString::fromLatin1(row.name));
        EXPECT_EQ(pool().selectedTreeNodeIDs(), row.revealed);
    }
}

// MARK: Real files

class MissingMediaPeerTest : public MissingMediaTest
{
protected:
    // The base class installs the readers with preset answers, so the real ones have to be set
    // after it.
    void SetUp() override
    {
        MissingMediaTest::SetUp();
        pool().setMediaHeaderReaders(MediaHeaderReaders::makeLibraryReaders());
    }
    // Drops the line break at the end, so that the text can be converted to a number.
    static QString output(const ProgramResult &result) { return QString::fromUtf8(result.standardOutput).trimmed(); }
};

// Writes a real file with sox and compares what the relink read from it with what soxi reports.
TEST_F(MissingMediaPeerTest, ARelinkedWaveAgreesWithSoxi)
{
    if (!hasProgram(QStringLiteral("sox")) || !hasProgram(QStringLiteral("soxi")))
        GTEST_SKIP() << "sox is not installed";
    const QString wave = path(QStringLiteral("take.wav"));
    // Generates 0.75 s of a 440 Hz sine without an input file, in stereo with 24 bits at 48000 Hz.
    // That is 36000 frames, and 36000 / 48000 gives the 0.75 s back.
    const ProgramResult made = runProgram(
        QStringLiteral("sox"), {"-n", "-r", "48000", "-c", "2", "-b", "24", wave, "synth", "0.75", "sine", "440"});
    ASSERT_TRUE(made.succeeded()) << made.describe();
    const auto audio = added(fileObject<AudioFile>("take", "take.wav", path(QStringLiteral("gone.wav"))));
    step([&] { EXPECT_TRUE(pool().relinkFile(QStringLiteral("take"), wave)); });

    // soxi prints one property per flag: -c the channels, -r the rate, -b the bits and -D the
    // duration in seconds.
    const auto soxi = [&](const char *flag) {
        const ProgramResult result = runProgram(QStringLiteral("soxi"), {QString::fromLatin1(flag), wave});
        EXPECT_TRUE(result.succeeded()) << result.describe();
        return output(result);
    };
    EXPECT_EQ(audio->channelCount(), soxi("-c").toLongLong());
    EXPECT_DOUBLE_EQ(audio->sampleRate(), soxi("-r").toDouble());
    EXPECT_EQ(audio->bitDepth(), soxi("-b").toLongLong());
    // Allows a small difference, because soxi prints the duration as decimal text.
    EXPECT_NEAR(audio->valueForKey(u"duration").realValue(), soxi("-D").toDouble(), 1e-6);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Relink Audio File"));
}

TEST_F(MissingMediaPeerTest, ARelinkedMovieAgreesWithFfprobe)
{
    if (!hasProgram(QStringLiteral("ffmpeg")) || !hasProgram(QStringLiteral("ffprobe")))
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const QString movie = path(QStringLiteral("clip.mp4"));
    // Makes a movie of about one second with a 320 by 240 test picture at 25 frames per second and
    // a sine as its sound track.
    const ProgramResult made = runProgram(QStringLiteral("ffmpeg"),
        {"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "mpeg4", "-c:a", "aac", movie});
    ASSERT_TRUE(made.succeeded()) << made.describe();
    const auto video = added(fileObject<VideoFile>("clip", "clip.mp4", path(QStringLiteral("gone.mp4"))));
    step([&] { EXPECT_TRUE(pool().relinkFile(QStringLiteral("clip"), movie)); });

    const ProgramResult probed = runProgram(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", movie});
    ASSERT_TRUE(probed.succeeded()) << probed.describe();
    // Holds the first video stream of the report; sound becomes true once an audio stream has been
    // seen.
    QHash<QByteArray, QByteArray> picture;
    bool sound = false;
    QHash<QByteArray, QByteArray> stream;
    // The report lists each stream as lines of key=value closed by [/STREAM]. Pairs are gathered
    // until that line, and then the stream is sorted by its codec_type.
    for (const QByteArray &line : probed.standardOutput.split('\n')) {
        if (line.startsWith("[/STREAM]")) {
            if (stream.value("codec_type") == "video" && picture.isEmpty())
                picture = stream;
            sound = sound || stream.value("codec_type") == "audio";
            // Emptied so that values of one stream cannot pass for those of the next.
            stream.clear();
        } else if (const qsizetype equals = line.indexOf('='); equals > 0) {
            // Splits at the first equals sign, so a value may contain further ones. Lines without
            // a key, such as the opening [STREAM], are skipped by the condition above.
            stream.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    // The rate is printed as a fraction, such as 25/1, and has to be divided before it can be
    // compared.
    const QList<QByteArray> rate = picture.value("r_frame_rate").split('/');
    ASSERT_EQ(rate.size(), 2);
    EXPECT_NEAR(video->frameRate(), rate[0].toDouble() / rate[1].toDouble(), 1e-6);
    EXPECT_EQ(video->width(), picture.value("width").toLongLong());
    EXPECT_EQ(video->height(), picture.value("height").toLongLong());
    EXPECT_EQ(video->hasAudioTrack(), sound);
    // The tolerance is wide because encoded tracks need not end exactly at one second: AAC works
    // in blocks of 1024 samples, and 48000 / 1024 = 46.875 is not a whole number.
    EXPECT_NEAR(video->valueForKey(u"duration").realValue(), 1.0, 0.1);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Relink Video File"));
}

TEST_F(MissingMediaPeerTest, ARelinkedMIDIFileEndsWhereItsLastNoteEnds)
{
    if (!hasProgram(QStringLiteral("csvmidi")))
        GTEST_SKIP() << "csvmidi is not installed";
    // 480 ticks a quarter at 120 bpm: a tick is 1/960 s. The note that starts first ends last,
    // at tick 2880 (3 s).
    const QByteArray csv = "0, 0, Header, 1, 2, 480\n"
                           "1, 0, Start_track\n"
                           "1, 0, Tempo, 500000\n"
                           "1, 0, End_track\n"
                           "2, 0, Start_track\n"
                           "2, 0, Note_on_c, 0, 48, 90\n"
                           "2, 960, Note_on_c, 0, 64, 90\n"
                           "2, 1440, Note_off_c, 0, 64, 0\n"
                           "2, 2880, Note_off_c, 0, 48, 0\n"
                           "2, 2880, End_track\n"
                           "0, 0, End_of_file\n";
    // csvmidi turns this text into a real MIDI file, so the expected ticks can be read off the
    // lines above.
    const QString csvPath = m_folder.write(QStringLiteral("song.csv"), csv);
    const QString midiPath = path(QStringLiteral("song.mid"));
    const ProgramResult made = runProgram(QStringLiteral("csvmidi"), {csvPath, midiPath});
    ASSERT_TRUE(made.succeeded()) << made.describe();
    const auto midi = added(fileObject<MIDIFile>("song", "song.mid", path(QStringLiteral("gone.mid"))));
    step([&] { EXPECT_TRUE(pool().relinkFile(QStringLiteral("song"), midiPath)); });
    EXPECT_EQ(midi->midiFormat(), 1);
    // The track that holds just the tempo counts too.
    EXPECT_EQ(midi->trackCount(), 2);
    EXPECT_EQ(midi->division(), 480);
    // 2880 ticks / 960 ticks per second = 3 s. Going by the note that starts last would give 1440
    // / 960 = 1.5 s.
    EXPECT_NEAR(midi->valueForKey(u"duration").realValue(), 3.0, 1e-9);
}

} // namespace
