/*
 * Checks how dropped files become pool objects: first the sorting of a path into a kind or a
 * refused folder, then whole drops, imported at once or read on a worker. Small files made in a
 * temporary folder go through the pool, and the returned ids, selection, notice, alert and undo
 * steps are compared with what each drop should leave. Header readers with a gate hold a worker in
 * mid-read, so a test can look at the pool, cancel or close the document at a known moment. The
 * gate has to be opened before anything waits for the thread pool, or that wait wouldn't end.
 */
#include "PoolTestSupport.h"

#include "TesselApp/Pool/MediaHeaderReaders.h"
#include "TesselApp/Pool/PoolFileDropKind.h"
#include "TesselApp/Document/DocumentLoadProgress.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>
#include <QtCore/QtEndian>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <ostream>

#include <unistd.h>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

using Kind = PoolFileDropKind::Kind;

// Turns an answer into text, so a failed comparison shows kind names and an empty answer reads as
// a folder.
std::string describe(const std::optional<Kind> &kind)
{
    return kind ? PoolFileDropKind::name(*kind) : "(folder)";
}

// ---- Classification ----

enum class Entry { file, folder, missing, linkToFolder };

// One path to create and the kind expected for it; an empty `expected` means the path is refused
// as a folder. `contents` matters in the rows where the bytes might suggest another kind than the
// name, as with HTML inside Score.XML.
struct ClassificationCase
{
    const char *name;
    Entry entry;
    std::optional<Kind> expected;
    const char *contents = "";
};

TEST(PoolFileDropKindTest, ClassifiesByFolderThenNameThenMimeType)
{
    const ClassificationCase cases[] = {
        // The name rules come before the type lookup, and compare in lower case.
        {"Score.XML", Entry::file, Kind::musicXML, "<?xml version=\"1.0\"?><html/>"},
        {"Score.mxl", Entry::file, Kind::musicXML},
        {"Score.musicxml", Entry::file, Kind::musicXML},
        {"Spectrum.tesselfft", Entry::file, Kind::fftFile},
        {"Piece.tessel", Entry::file, Kind::other},
        // No type: data files, whatever a whole-name glob or the contents would say.
        {"README", Entry::file, Kind::other, "plain words\n"},
        {"Makefile", Entry::file, Kind::other, "all:\n\ttrue\n"},
        {"trailing.", Entry::file, Kind::other},
        {"take.zq9xv", Entry::file, Kind::other},
        {"table.csv", Entry::file, Kind::text},
        {"table.tsv", Entry::file, Kind::text},
        {"notes.txt", Entry::file, Kind::text},
        {"take.wav", Entry::file, Kind::audio},
        {"take.aiff", Entry::file, Kind::audio},
        {"take.flac", Entry::file, Kind::audio},
        {"take.mp3", Entry::file, Kind::audio},
        {"take.ogg", Entry::file, Kind::audio},
        {"take.oga", Entry::file, Kind::audio},
        {"take.opus", Entry::file, Kind::audio},
        {"take.caf", Entry::file, Kind::audio},
        {"TAKE.WAV", Entry::file, Kind::audio},
        {"clip.mp4", Entry::file, Kind::video},
        {"clip.mov", Entry::file, Kind::video},
        {"clip.mkv", Entry::file, Kind::video},
        {"song.mid", Entry::file, Kind::midi},
        {"manual.pdf", Entry::file, Kind::other, "%PDF-1.4\n"},
        // A folder is refused whatever its name says, also behind a link.
        {"Samples", Entry::folder, std::nullopt},
        {"Tool.app", Entry::folder, std::nullopt},
        {"Loops.wav", Entry::folder, std::nullopt},
        {"Linked", Entry::linkToFolder, std::nullopt},
        {"gone.wav", Entry::missing, Kind::audio},
        {"gone", Entry::missing, Kind::other},
    };
    TesselTest::TemporaryFolder folder;
    // Made before the loop because the link row points at it.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("target")));
    for (const ClassificationCase &row : cases) {
        const QString name = QString::fromUtf8(row.name);
        const QString path = folder.filePath(name);
        switch (row.entry) {
        case Entry::file:
            folder.write(name, QByteArray(row.contents));
            break;
        case Entry::folder:
            ASSERT_TRUE(QDir(folder.path()).mkdir(name)) << row.name;
            break;
        case Entry::linkToFolder:
            ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("target")), path)) << row.name;
            break;
        // Nothing is created, so the answer can rest on the name alone: gone.wav is still audio
        // and gone is still other.
        case Entry::missing:
            break;
        }
        EXPECT_EQ(describe(PoolFileDropKind::kind(path)), describe(row.expected)) << row.name;
    }
}

// Asks for five known extensions, then 1500 made-up ones from zq0x to zq1499x, and does both
// twice. The second round asks for the known ones after the odd ones have passed, so an answer
// that was lost or mixed up along the way would show there.
TEST(PoolFileDropKindTest, AnswersStayRightWhenManyOddExtensionsPassThrough)
{
    const std::pair<const char *, Kind> known[]
        = {{"wav", Kind::audio}, {"mp4", Kind::video}, {"mid", Kind::midi}, {"txt", Kind::text}, {"pdf", Kind::other}};
    for (int round = 0; round < 2; ++round) {
        for (const auto &[extension, expected] : known)
            EXPECT_EQ(PoolFileDropKind::name(PoolFileDropKind::kindForExtension(QString::fromLatin1(extension))),
                PoolFileDropKind::name(expected))
                << extension << " in round " << round;
        for (int i = 0; i < 1500; ++i)
            EXPECT_EQ(PoolFileDropKind::kindForExtension(QStringLiteral("zq%1x").arg(i)), Kind::other) << i;
    }
}

// ---- Fixtures ----

/// 16-bit mono PCM at 8 kHz, `frames` of silence.
QByteArray waveBytes(quint32 frames)
{
    QByteArray bytes;
    // Both helpers write the low byte first whatever the host's byte order, as RIFF requires.
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    };
    // Two bytes per frame, for one 16-bit channel: 4000 frames give 8000 bytes, which at 8000
    // frames a second last 0.5 s.
    const quint32 dataBytes = frames * 2;
    bytes.append("RIFF");
    // The RIFF size counts all that follows it: 4 bytes for WAVE, 8 + 16 for the format chunk and
    // 8 for the data chunk's header make 36, plus the samples. With 4000 frames that is 8036.
    u32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    // Size of the format chunk's body, the six fields that follow: 2 + 2 + 4 + 4 + 2 + 2. It has
    // to change if a field is added.
    u32(16);
    u16(1); // PCM
    u16(1); // channels
    u32(8000); // sample rate
    u32(8000 * 2); // byte rate
    u16(2); // block align
    u16(16); // bits
    bytes.append("data");
    u32(dataBytes);
    bytes.append(QByteArray(static_cast<qsizetype>(dataBytes), '\0'));
    return bytes;
}

/// Format 0, division 480, one middle C a quarter long (0.5 s at the default tempo).
QByteArray midiBytes()
{
    static const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0,
        0, 0, 13, 0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    // The length is passed because the table holds zero bytes; reading it as a C string would stop
    // after the first four.
    return QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

// The raw string starts right at the XML declaration, since XML allows nothing before it, not even
// a line break.
const char scoreText[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <part-list><score-part id="P1"><part-name>Flute</part-name></score-part></part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>1</divisions></attributes>
      <note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>
    </measure>
  </part>
</score-partwise>
)";

/// The library's readers, except that a video header (and an audio header once `audioWaits`) is only
/// answered once the test opens the gate.
class GatedReaders final : public MediaHeaderReaders
{
public:
    // Waits first if asked to, then gives the library's real answer, so a delayed sound still ends
    // up with true header values.
    std::shared_ptr<const TesselAudioFileHeader> audioHeader(const QString &path, TesselError *error) const override
    {
        if (audioWaits)
            wait();
        return library->audioHeader(path, error);
    }
    // The answer is made up and the path ignored, so tests can use a few words of text as a video.
    // They look for the 25.0 and 320 given here.
    std::optional<TesselVideoFileHeader> videoHeader(const QString &path, TesselError *error) const override
    {
        Q_UNUSED(path);
        Q_UNUSED(error);
        wait();
        return TesselVideoFileHeader(2.5, 25.0, 320, 240, true);
    }
    std::optional<TesselMIDIDecodedSequence> midiSequence(const QString &path, TesselError *error) const override
    {
        return library->midiSequence(path, error);
    }
    std::optional<TesselMusicXMLDecodedSequence> musicXMLSequence(
        const QString &path, TesselError *error) const override
    {
        return library->musicXMLSequence(path, error);
    }
    std::optional<TesselFFTFileInfo> fftInfo(const QString &path, TesselError *error) const override
    {
        return library->fftInfo(path, error);
    }

    // Blocks the calling thread until the gate is open. The condition is checked before sleeping
    // and after each wake, so a gate opened earlier lets the caller straight through and a
    // spurious wake doesn't.
    void wait() const
    {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return isOpen; });
    }
    // The flag changes under the lock, so a reader that has just found it false can't miss the
    // wake-up before it sleeps. The lock is released before notifying, so woken readers don't run
    // into it. The gate doesn't close again, and opening it twice does no harm, which TearDown
    // relies on.
    void open()
    {
        {
            std::lock_guard lock(mutex);
            isOpen = true;
        }
        opened.notify_all();
    }

    // Atomic because the test sets it while workers may read it. Set it only for background drops:
    // importDroppedFiles returns with the sound's header already in the object, so it would wait
    // for a gate that the same test has yet to open.
    std::atomic<bool> audioWaits = false;

private:
    std::shared_ptr<MediaHeaderReaders> library = MediaHeaderReaders::makeLibraryReaders();
    // Mutable, as is the condition, because the reader methods that wait are const.
    mutable std::mutex mutex;
    mutable std::condition_variable opened;
    bool isOpen = false;
};

// Gives the fixture's pool the gated readers and a temporary folder to drop from. Tests that build
// a second document hand it the same readers, so one call to open() frees them all.
class DroppedFilesTest : public PoolTest
{
protected:
    void SetUp() override
    {
        // The base comes first, as pool() belongs to it.
        PoolTest::SetUp();
        pool().setMediaHeaderReaders(readers);
    }
    void TearDown() override
    {
        // A read still waiting would outlive the test.
        readers->open();
        // This wait can finish only because the gate was opened just before. The turn after it
        // lets results that are ready reach the document before the base takes its part down.
        QThreadPool::globalInstance()->waitForDone();
        turn();
        PoolTest::TearDown();
    }

    QString file(const QString &name, const QByteArray &bytes = {}) { return files.write(name, bytes); }
    // Uses EXPECT because ASSERT returns without a value and so can't stand in a function that
    // returns one.
    QString folder(const QString &name)
    {
        EXPECT_TRUE(QDir(files.path()).mkdir(name));
        return files.filePath(name);
    }
    // An id the index doesn't hold gives null, so a test can assert on the object before using it.
    TesselObjectPtr object(const QString &id)
    {
        const auto &index = doc.objectIndex();
        const auto found = index.constFind(id);
        return found == index.constEnd() ? nullptr : found.value();
    }
    // The selection has no order, so ids are compared with it as a set. Equal ids would collapse
    // into one, which also makes the set's size a check that ids differ.
    QSet<QString> asSet(const QStringList &ids) const { return QSet<QString>(ids.cbegin(), ids.cend()); }

    // Fixture members are destroyed after TearDown, so the files are still there while the last
    // reads finish.
    TesselTest::TemporaryFolder files;
    std::shared_ptr<GatedReaders> readers = std::make_shared<GatedReaders>();
};

TEST_F(DroppedFilesTest, ImportsEveryKindSelectsThemAndNamesTheFolder)
{
    const QStringList paths{file(QStringLiteral("take.wav"), waveBytes(4000)),
        file(QStringLiteral("song.mid"), midiBytes()), file(QStringLiteral("Score.musicxml"), scoreText),
        file(QStringLiteral("table.csv"), "a,b\n1,2\n"), folder(QStringLiteral("Samples")),
        file(QStringLiteral("manual.pdf"), "%PDF-1.4\n%%EOF\n")};

    const QStringList ids = pool().importDroppedFiles(paths);

    // Six paths, one of them a folder, leave five ids. It's an ASSERT because the ids are indexed
    // below.
    ASSERT_EQ(ids.size(), 5);
    EXPECT_EQ(pool().selectedTreeNodeIDs(), asSet(ids));
    // The data file's own notice gives way to the folder's.
    EXPECT_EQ(notice(), QStringLiteral("\"Samples\" can't go into the pool: a folder doesn't."));
    const char *types[] = {"AudioFile", "MIDIFile", "MusicXMLFile", "TextFile", "DataFile"};
    // paths[4] is the folder, so it's left out here; the rest keep the order of the drop, which
    // the ids must follow too.
    const QStringList imported{paths[0], paths[1], paths[2], paths[3], paths[5]};
    for (int i = 0; i < ids.size(); ++i) {
        const TesselObjectPtr made = object(ids[i]);
        ASSERT_TRUE(made) << types[i];
        EXPECT_EQ(made->type(), QString::fromLatin1(types[i]));
        EXPECT_EQ(made->valueForKey(u"filePath").text(), imported[i]) << types[i];
        EXPECT_EQ(made->valueForKey(u"name").text(), QFileInfo(imported[i]).fileName()) << types[i];
    }
    // The objects carry what their headers told.
    const auto audio = std::dynamic_pointer_cast<AudioFile>(object(ids[0]));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate(), 8000.0);
    EXPECT_EQ(audio->channelCount(), 1);
    // 4000 frames at 8000 a second.
    EXPECT_DOUBLE_EQ(audio->valueForKey(u"duration").realValue(), 0.5);
    const auto midi = std::dynamic_pointer_cast<MIDIFile>(object(ids[1]));
    ASSERT_TRUE(midi);
    EXPECT_EQ(midi->trackCount(), 1);
    EXPECT_EQ(midi->division(), 480);
    EXPECT_DOUBLE_EQ(midi->valueForKey(u"duration").realValue(), 0.5);
}

TEST_F(DroppedFilesTest, RefusedFoldersAreNamedInOrderAndTheRestStillEnters)
{
    // The second folder is given with a slash at its end, where the text after the last slash is
    // empty; the notice must still call it Tool.app.
    const QStringList ids = pool().importDroppedFiles({folder(QStringLiteral("Drums")),
        file(QStringLiteral("take.wav"), waveBytes(800)), folder(QStringLiteral("Tool.app")) + u'/'});

    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(object(ids[0])->type(), QStringLiteral("AudioFile"));
    EXPECT_EQ(pool().selectedTreeNodeIDs(), asSet(ids));
    EXPECT_EQ(notice(), QStringLiteral("\"Drums\", \"Tool.app\" can't go into the pool: a folder doesn't."));
    EXPECT_EQ(top().size(), 1u);
}

TEST_F(DroppedFilesTest, OnlyFoldersLeaveTheSelectionAlone)
{
    const TesselObjectPtr kept = addRoot(makeObject(QStringLiteral("KEPT"), QStringLiteral("kept")));
    pool().setSelectedTreeNodeIDs({QStringLiteral("KEPT")});

    // With no object made, the selection has to stay as it was instead of becoming the empty set
    // of new ids.
    EXPECT_TRUE(pool().importDroppedFiles({folder(QStringLiteral("Drums"))}).isEmpty());
    EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("KEPT")});
    EXPECT_EQ(notice(), QStringLiteral("\"Drums\" can't go into the pool: a folder doesn't."));
}

TEST_F(DroppedFilesTest, OnlyReadableRegularFilesEnter)
{
    const QString kept = file(QStringLiteral("take.wav"), waveBytes(800));
    const QString locked = file(QStringLiteral("locked.txt"), "secret");
    // Takes away all permissions, so the file exists but can't be opened by an ordinary user.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // A missing file, an empty path, a device whose zeros don't end, and two /proc entries. Linux
    // reports the /proc entries as regular files, so the file type alone isn't enough to refuse
    // them.
    QStringList refused{files.filePath(QStringLiteral("nothing.wav")), QString(), QStringLiteral("/dev/zero"),
        QStringLiteral("/proc/self/mem"), QStringLiteral("/proc/self/status")};
    // Root may read a file whatever its permission bits say, so the locked file is dropped, and
    // expected in the notice, only for other users.
    const bool root = ::geteuid() == 0;
    if (!root)
        refused.append(locked);

    const QStringList ids = pool().importDroppedFiles(QStringList{kept} + refused);

    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(object(ids[0])->type(), QStringLiteral("AudioFile"));
    EXPECT_EQ(top().size(), 1u);
    // Names come in the order of the drop, the last part of each path only, so the empty path
    // shows as an empty pair of quotes.
    EXPECT_EQ(notice(),
        QStringLiteral("\"nothing.wav\", \"\", \"zero\", \"mem\", \"status\"") + (root ? "" : ", \"locked.txt\"")
            + QStringLiteral(" can't go into the pool: only files that exist and can be read can."));
}

TEST_F(DroppedFilesTest, AFailedScoreAddsNoIdAndKeepsItsAlert)
{
    // The .xml ending makes the first file a score whatever it holds, so its HTML fails on reading
    // instead of entering as another kind. That failure goes to the alert and the folder to the
    // notice, and neither may replace the other.
    const QStringList ids = pool().importDroppedFiles({file(QStringLiteral("notes.xml"), "<html><body/></html>"),
        file(QStringLiteral("notes.txt"), "words"), folder(QStringLiteral("Drums"))});

    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(object(ids[0])->type(), QStringLiteral("TextFile"));
    ASSERT_TRUE(doc.notices().errorMessage());
    EXPECT_TRUE(doc.notices().errorMessage()->startsWith(QStringLiteral("Couldn't import \"notes.xml\" — ")))
        << doc.notices().errorMessage()->toStdString();
    EXPECT_EQ(notice(), QStringLiteral("\"Drums\" can't go into the pool: a folder doesn't."));
}

TEST_F(DroppedFilesTest, EveryRefusalOfOneDropIsShownTogether)
{
    const QStringList ids = pool().importDroppedFiles({file(QStringLiteral("Score.mxl"), "PK\x03\x04 zipped"),
        file(QStringLiteral("notes.txt"), "words"), file(QStringLiteral("broken.mid"), "MThd")});

    ASSERT_EQ(ids.size(), 1);
    ASSERT_TRUE(doc.notices().errorMessage());
    // Each failed file has its own paragraph in the one alert, in the order of the drop. The text
    // file between the two failures still enters and adds no paragraph.
    const QStringList shown = doc.notices().errorMessage()->split(QStringLiteral("\n\n"));
    ASSERT_EQ(shown.size(), 2) << doc.notices().errorMessage()->toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Couldn't import \"Score.mxl\" \u2014 this is compressed MusicXML")))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("export the score as uncompressed MusicXML (.musicxml)")));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Couldn't import \"broken.mid\" \u2014 ")))
        << shown[1].toStdString();
}

TEST_F(DroppedFilesTest, EachDataFileIsItsOwnUndoStep)
{
    const QStringList ids = pool().importDroppedFiles({file(QStringLiteral("a.pdf"), "%PDF-1.4\n"),
        file(QStringLiteral("Makefile"), "all:\n"), file(QStringLiteral("Piece.tessel"), "bplist00")});

    ASSERT_EQ(ids.size(), 3);
    // Three different ids, not one repeated.
    EXPECT_EQ(asSet(ids).size(), 3);
    EXPECT_EQ(pool().selectedTreeNodeIDs(), asSet(ids));
    // Each file announces itself, so the last one's notice is what remains.
    EXPECT_EQ(notice(), QStringLiteral("Added \"Piece.tessel\"."));
    for (const QString &id : ids)
        EXPECT_EQ(object(id)->type(), QStringLiteral("DataFile"));
    // Each undo takes away one object: the three become 2, then 1, then 0. The counter is signed,
    // so it can pass below zero and end the loop.
    for (qsizetype remaining = 2; remaining >= 0; --remaining) {
        ASSERT_TRUE(undo.canUndo()) << remaining;
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Add Data File"));
        undo.undo();
        EXPECT_EQ(top().size(), static_cast<size_t>(remaining));
    }
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(DroppedFilesTest, TheSamePathTwiceGivesTwoObjects)
{
    const QString path = file(QStringLiteral("notes.txt"), "words");

    // Paths aren't merged: each mention makes an object with an id of its own, and both are
    // selected.
    const QStringList ids = pool().importDroppedFiles({path, path});

    ASSERT_EQ(ids.size(), 2);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(pool().selectedTreeNodeIDs(), asSet(ids));
    for (const QString &id : ids)
        EXPECT_EQ(object(id)->valueForKey(u"filePath").text(), path);
}

TEST_F(DroppedFilesTest, AnEmptyListChangesNothing)
{
    addRoot(makeObject(QStringLiteral("KEPT"), QStringLiteral("kept")));
    pool().setSelectedTreeNodeIDs({QStringLiteral("KEPT")});
    // Puts a known text in place, so a drop that cleared or replaced the notice would be noticed.
    doc.notices().setFunctionNotice(QStringLiteral("before"));

    EXPECT_TRUE(pool().importDroppedFiles({}).isEmpty());
    EXPECT_EQ(pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("KEPT")});
    EXPECT_EQ(notice(), QStringLiteral("before"));
    EXPECT_EQ(top().size(), 1u);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(DroppedFilesTest, AVideoEntersBeforeItsHeaderAndIsAskedAboutAfterIt)
{
    const QStringList ids = pool().importDroppedFiles({file(QStringLiteral("clip.mp4"), "not read")});

    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(pool().selectedTreeNodeIDs(), asSet(ids));
    const auto video = std::dynamic_pointer_cast<VideoFile>(object(ids[0]));
    ASSERT_TRUE(video);
    // The gate is still closed, so the header can't have arrived yet and these checks don't race
    // with the worker. The object is already in the pool and selected, with no width and no
    // question waiting.
    EXPECT_EQ(video->width(), 0);
    EXPECT_TRUE(pool().videoFileNodeIDsArriving.isEmpty());

    readers->open();
    QThreadPool::globalInstance()->waitForDone();
    // The worker being done isn't enough; the header reaches the object, and its id the list of
    // arriving videos, in a turn of the test's own thread.
    turn();
    EXPECT_EQ(video->width(), 320);
    EXPECT_EQ(video->frameRate(), 25.0);
    EXPECT_EQ(pool().videoFileNodeIDsArriving, ids);
}

TEST_F(DroppedFilesTest, AVideoWhoseDocumentClosedDuringTheReadAsksNothing)
{
    auto closing = std::make_unique<TesselDocument>();
    closing->pool().setMediaHeaderReaders(readers);
    const QStringList ids = closing->pool().importDroppedFiles({file(QStringLiteral("clip.mov"), "not read")});
    ASSERT_EQ(ids.size(), 1);

    // The document goes while its video's header can't yet be answered. The fixture shares the
    // readers, so the worker's gate outlives the document.
    closing.reset();
    readers->open();
    QThreadPool::globalInstance()->waitForDone();
    // Gives the late answer its chance to be delivered, now that there's no document to take it.
    turn();
    SUCCEED(); // reaching here without touching the closed document is the test (sanitizers watch it)
}

// ---- Drops read on a worker ----

/// What a drop left: each new object's type, the selection, the notice and alert, and the undo steps.
struct DropOutcome
{
    QStringList types;
    bool selectsThem = false;
    QString notice;
    QString alert;
    QStringList undoNames;
    // Compares every field, so one EXPECT_EQ covers the whole outcome. Ids aren't among the
    // fields, because importing a path again makes a new object with another id.
    friend bool operator==(const DropOutcome &, const DropOutcome &) = default;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// DropOutcome. Without it a mismatch would be printed as raw bytes.
void PrintTo(const DropOutcome &outcome, std::ostream *out)
{
    *out << outcome.types.join(u',').toStdString() << " | " << outcome.selectsThem << " | "
         << outcome.notice.toStdString() << " | " << outcome.alert.toStdString() << " | "
         << outcome.undoNames.join(u',').toStdString();
}

// Reads what the drop left and then undoes everything `manager` holds, newest step first, to
// collect the step names. Types, selection and messages have to be read before that, while the new
// objects are still there. The document is left without the drop, so call this once and last, with
// the manager that document uses.
DropOutcome outcomeOf(TesselDocument &document, TCUndoManager &manager, const QStringList &ids)
{
    DropOutcome outcome;
    for (const QString &id : ids) {
        const TesselObjectPtr made = document.objectIndex().value(id);
        outcome.types.append(made ? made->type() : QStringLiteral("(gone)"));
    }
    outcome.selectsThem = document.pool().selectedTreeNodeIDs() == QSet<QString>(ids.cbegin(), ids.cend());
    outcome.notice = document.notices().functionNotice().value_or(QString());
    outcome.alert = document.notices().errorMessage().value_or(QString());
    while (manager.canUndo()) {
        outcome.undoNames.append(manager.undoActionName());
        manager.undo();
    }
    return outcome;
}

// Finds the drop's progress entry by its message, as the list is shared by the whole process. It
// returns a copy, so a test can keep it after the entry has gone.
std::optional<DocumentLoadProgress::Entry> dropEntry()
{
    for (const DocumentLoadProgress::Entry &entry : DocumentLoadProgress::shared().entries())
        if (entry.message == u"Reading the dropped files\u2026")
            return entry;
    return std::nullopt;
}

TEST_F(DroppedFilesTest, ADropReadOnAWorkerEntersAtOneTurnAsTheDropAtOnceDoes)
{
    const QStringList paths{file(QStringLiteral("take.wav"), waveBytes(4000)),
        file(QStringLiteral("song.mid"), midiBytes()), file(QStringLiteral("Score.musicxml"), scoreText),
        file(QStringLiteral("broken.mid"), "MThd"), file(QStringLiteral("Score.mxl"), "PK\x03\x04 zipped"),
        file(QStringLiteral("table.csv"), "a,b\n1,2\n"), folder(QStringLiteral("Samples")),
        files.filePath(QStringLiteral("nothing.wav")), file(QStringLiteral("manual.pdf"), "%PDF-1.4\n%%EOF\n")};
    // The drop made at once sets the standard for the one on the worker. Of nine paths, the two
    // broken scores or songs, the folder and the missing file are refused, which leaves five
    // objects.
    const QStringList atOnce = pool().importDroppedFiles(paths);
    const DropOutcome expected = outcomeOf(doc, undo, atOnce);
    ASSERT_EQ(expected.types.size(), 5);

    // Declared before the document that points at it, so it's destroyed after it.
    TCUndoManager otherUndo;
    otherUndo.setGroupsByEvent(false);
    TesselDocument other;
    other.undoManager = &otherUndo;
    other.pool().setMediaHeaderReaders(readers);
    std::optional<QStringList> arrived;
    other.pool().importDroppedFilesInBackground(paths, [&](const QStringList &ids) { arrived = ids; });
    // No event has been processed since the call, so even a worker that has already finished can't
    // have entered anything.
    EXPECT_TRUE(other.model().objects().empty()) << "nothing enters before the worker has read the files";
    // Between turns the pool holds none of the drop or all of it.
    QSet<std::size_t> seen;
    // Notes the pool's size after each round of events. A drop that entered in parts would leave a
    // size such as 3 in the set; once 0 is removed, only 5 may remain.
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        seen.insert(other.model().objects().size());
        return arrived.has_value();
    }));
    seen.remove(0);
    EXPECT_EQ(seen, QSet<std::size_t>{5});
    EXPECT_EQ(outcomeOf(other, otherUndo, *arrived), expected);
}

TEST_F(DroppedFilesTest, ALongDropCountsItsFilesAndCancelAddsNothing)
{
    // Set before the drop starts, or the worker could read past the sound without stopping.
    readers->audioWaits = true;
    const QStringList paths{file(QStringLiteral("first.txt"), "words"), file(QStringLiteral("take.wav"), waveBytes(800)),
        file(QStringLiteral("last.txt"), "words")};
    bool arrived = false;
    pool().importDroppedFilesInBackground(paths, [&](const QStringList &) { arrived = true; });
    // The worker waits at the sound; the entry shows once the read takes longer than a moment.
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        QCoreApplication::processEvents();
        const std::optional<DocumentLoadProgress::Entry> entry = dropEntry();
        return entry && entry->completed == 1 && entry->total == 3 && entry->cancellable;
    }));
    EXPECT_EQ(dropEntry()->fileName, QStringLiteral("3 files"));
    // Cancelled while the worker is still held, so the cancel can't come too late. Only then is
    // the gate opened, to let the worker run out.
    DocumentLoadProgress::shared().cancel(dropEntry()->id);
    readers->open();
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return !dropEntry();
    }));
    // One more turn, so that an arrival still on its way would show up in the checks below. Even
    // first.txt, read before the cancel, must not have entered.
    turn();
    EXPECT_FALSE(arrived);
    EXPECT_TRUE(top().empty());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(DroppedFilesTest, ADropWhoseDocumentClosedDuringTheReadAddsNothing)
{
    readers->audioWaits = true;
    auto closing = std::make_unique<TesselDocument>();
    closing->pool().setMediaHeaderReaders(readers);
    bool arrived = false;
    closing->pool().importDroppedFilesInBackground(
        {file(QStringLiteral("take.wav"), waveBytes(800))}, [&](const QStringList &) { arrived = true; });
    // Seeing the entry proves that the read is under way, so the document really closes in the
    // middle of it.
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return dropEntry().has_value();
    }));

    closing.reset();
    readers->open();
    QThreadPool::globalInstance()->waitForDone();
    // The entry belongs to the shared progress list, not to the document, so it has to disappear
    // even though the document that started the drop is gone.
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return !dropEntry();
    }));
    EXPECT_FALSE(arrived);
}

} // namespace
