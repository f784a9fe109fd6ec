// Text and data file objects opened in the code editor: reading, the cut note, saving in place.
#include "PoolTestSupport.h"

#include "TesselApp/Pool/PoolFileViewer.h"
#include "TesselApp/Shell/CodeEditorPresenter.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <vector>

using PoolTesting::PoolTest;
using Viewing = TextFileEditing::Viewing;

namespace {

/// Keeps every show call; the tests commit through the handler it was given.
class RecordingCodeEditor : public CodeEditorPresenter
{
public:
    // One show call, argument for argument. Keeping `onCommit` lets a test play the user's commit
    // later, at a moment it chooses, for instance after the file's folder has been removed.
    struct Shown
    {
        QString key;
        QString value;
        bool readOnly = false;
        std::optional<QString> equationPrefix;
        std::optional<QString> language;
        CommitHandler onCommit;
    };

    void show(const QString &key, const QString &value, bool readOnly, const std::optional<QString> &equationPrefix,
        const std::optional<QString> &language, CommitHandler onCommit) override
    {
        // The braces fill `Shown` by position, so the order here must follow the order its fields
        // are declared in; `key` and `value` are both strings and a swap would still compile.
        shown.push_back({key, value, readOnly, equationPrefix, language, std::move(onCommit)});
    }

    // Grows by one entry per call and is not emptied by itself. A test that opens several files in
    // a loop clears it first, because the checks read `front()`.
    std::vector<Shown> shown;
};

const QString note2of3 = QStringLiteral("\n\n\u2014 The first 2.0 MB of 3.0 MB are shown. \u2014\n");
constexpr qsizetype threeMiB = 3 * 1'048'576;

/// `head`, then a character of `character` whose bytes cross the 2 MiB limit after `bytesBefore`
/// of them, then ASCII up to 3 MiB.
QByteArray cutInsideCharacter(const QByteArray &character, qsizetype bytesBefore)
{
    // With a 3-byte character and `bytesBefore` 1, there are readLimit - 1 letters, then the
    // character's first byte as the last one inside the limit, and its other two bytes beyond it.
    QByteArray bytes(PoolFileViewer::readLimit - bytesBefore, 'a');
    bytes += character;
    // The padding is worked out from what is already there, so the size is exactly 3 MiB whatever
    // the character's length, and one note text fits both cut cases.
    bytes += QByteArray(threeMiB - bytes.size(), 'b');
    return bytes;
}

// Tells whether a file was replaced: a save that renames a new file over the old one gives the
// path another inode, even when the bytes are equal. Returns 0 when the path can't be examined, so
// two missing files compare equal.
ino_t inodeOf(const QString &path)
{
    struct stat status
    { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that can't be opened from comparing equal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Puts the recording editor in place of a real one for the length of each test, on top of the
// document and temporary folder of the base fixture.
class PoolFileViewerTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        CodeEditorPresenter::install(&editor);
    }
    void TearDown() override
    {
        // `editor` is a member of this fixture and dies with it, so the installed pointer is taken
        // back before that.
        CodeEditorPresenter::install(nullptr);
        PoolTest::TearDown();
    }

    QString write(const QString &name, const QByteArray &bytes) { return m_folder.write(name, bytes); }
    // The object is called "notes" whatever the path is. That tells the messages apart: a failed
    // read quotes the object's name, a failed save names the file.
    void open(const QString &path, const QString &type = QStringLiteral("TextFile"))
    {
        PoolFileViewer::open(path, QStringLiteral("notes"), type, doc);
    }
    std::optional<QString> error() const { return doc.notices().errorMessage(); }

    RecordingCodeEditor editor;
};

// MARK: Reading

TEST_F(PoolFileViewerTest, ReadsTextInItsEncodingAndNotesACutRead)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString type;
        Viewing expected;
        // Kept apart from `expected` because a complete text can still be read-only: the data file
        // is read whole and is locked all the same.
        bool readOnly;
    };
    // Bytes that are not valid UTF-8 are taken as Latin-1. In "caf\xe9 na\xefve" the byte e9 would
    // have to start a 3-byte character, but a space follows it. A file of exactly the limit's size
    // counts as complete and gets no note; a cut one loses the started character, so one cut 2
    // bytes into a 4-byte character shows readLimit - 2 letters.
    const Case cases[] = {
        {"an empty file", {}, QStringLiteral("TextFile"), Viewing::ofText({}, QStringConverter::Utf8, true), false},
        {"UTF-8", QByteArray("gr\xc3\xbc\xc3\x9f dich\n"), QStringLiteral("TextFile"),
            Viewing::ofText(QStringLiteral("gr\u00fc\u00df dich\n"), QStringConverter::Utf8, true), false},
        {"a byte order mark is kept", QByteArray("\xef\xbb\xbfok"), QStringLiteral("TextFile"),
            Viewing::ofText(QStringLiteral("\ufeffok"), QStringConverter::Utf8, true), false},
        {"Latin-1", QByteArray("caf\xe9 na\xefve\n"), QStringLiteral("TextFile"),
            Viewing::ofText(QStringLiteral("caf\u00e9 na\u00efve\n"), QStringConverter::Latin1, true), false},
        // Only a cut read may drop a tail: a whole file ending inside a character is not UTF-8.
        {"a whole file ending inside a character", QByteArray("abc\xe2\x82"), QStringLiteral("TextFile"),
            Viewing::ofText(QStringLiteral("abc\u00e2\u0082"), QStringConverter::Latin1, true), false},
        {"a data file", QByteArray("x,y\n1,2\n"), QStringLiteral("DataFile"),
            Viewing::ofText(QStringLiteral("x,y\n1,2\n"), QStringConverter::Utf8, true), true},
        {"3 MiB cut inside a 3-byte character", cutInsideCharacter("\xe2\x82\xac", 1), QStringLiteral("TextFile"),
            Viewing::ofText(QString(PoolFileViewer::readLimit - 1, u'a') + note2of3, QStringConverter::Utf8, false),
            true},
        {"3 MiB cut inside a 4-byte character", cutInsideCharacter("\xf0\x9d\x84\x9e", 2), QStringLiteral("TextFile"),
            Viewing::ofText(QString(PoolFileViewer::readLimit - 2, u'a') + note2of3, QStringConverter::Utf8, false),
            true},
        {"exactly at the limit", QByteArray(PoolFileViewer::readLimit, 'z'), QStringLiteral("TextFile"),
            Viewing::ofText(QString(PoolFileViewer::readLimit, u'z'), QStringConverter::Utf8, true), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.shown.clear();
        const QString path = write(QStringLiteral("file.txt"), c.bytes);
        // Read directly first, since the encoding and completeness don't show in what the editor
        // is given.
        const Viewing viewing = TextFileEditing::view(path, PoolFileViewer::readLimit);
        // A plain truth check keeps texts of 2 MiB out of the failure output; the comparisons
        // below narrow down which part differs.
        EXPECT_TRUE(viewing == c.expected);
        EXPECT_EQ(viewing.encoding, c.expected.encoding);
        EXPECT_EQ(viewing.complete, c.expected.complete);
        EXPECT_EQ(viewing.text.size(), c.expected.text.size());
        // The note is 44 characters long, so the last 60 hold all of it and the 16 characters
        // before the cut. A shorter text is compared whole.
        EXPECT_TRUE(viewing.text.endsWith(c.expected.text.right(60))) << viewing.text.right(60).toStdString();

        open(path, c.type);
        ASSERT_EQ(editor.shown.size(), 1u);
        const RecordingCodeEditor::Shown &shown = editor.shown.front();
        EXPECT_EQ(shown.key, QStringLiteral("notes"));
        EXPECT_TRUE(shown.value == c.expected.text);
        EXPECT_EQ(shown.readOnly, c.readOnly);
        EXPECT_EQ(shown.equationPrefix, std::nullopt);
        EXPECT_EQ(shown.language, std::nullopt);
        EXPECT_EQ(error(), std::nullopt);
    }
}

TEST_F(PoolFileViewerTest, WhatCannotBeShownSetsTheMessageAndOpensNothing)
{
    const QString folder = m_folder.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = m_folder.filePath(QStringLiteral("gone.txt"));
    const QString dangling = m_folder.filePath(QStringLiteral("dangling.txt"));
    // The link itself exists, only its target doesn't. The message is expected to name the link's
    // path, not the target's.
    ASSERT_TRUE(QFile::link(missing, dangling));
    const QString cantRead = QStringLiteral("\"notes\" can't be read as text.");
    struct Case
    {
        const char *name;
        QString path;
        QString message;
    };
    // Two kinds of failure: a path that leads to nothing offers Locate…, while one that leads to
    // something other than a regular file is reported as unreadable. Existence alone therefore
    // doesn't decide the outcome.
    const Case cases[] = {
        {"a missing file", missing,
            QStringLiteral("\"notes\" can't be found at \"") + missing
                + QStringLiteral("\". Locate\u2026 in its context menu finds it again.")},
        {"a link to nothing", dangling,
            QStringLiteral("\"notes\" can't be found at \"") + dangling
                + QStringLiteral("\". Locate\u2026 in its context menu finds it again.")},
        {"no path", QString(),
            QStringLiteral("\"notes\" can't be found at \"\". Locate\u2026 in its context menu finds it again.")},
        {"a folder", folder, cantRead},
        {"a device", QStringLiteral("/dev/zero"), cantRead},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder and the device expect the same message, so one left over from the folder
        // would let the device pass without setting any.
        doc.notices().setErrorMessage(std::nullopt);
        open(c.path);
        EXPECT_EQ(error(), c.message);
        // Not cleared between cases, as none may add to it; a single stray call fails this case
        // and those after it.
        EXPECT_TRUE(editor.shown.empty());
    }
}

TEST_F(PoolFileViewerTest, AFifoIsUnreadableAtOnce)
{
    const QString fifo = m_folder.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // No writer ever comes: opening it for reading would wait for good. The read runs on a worker
    // so that a fault fails the test instead of hanging it.
    std::future<Viewing> viewing
        = std::async(std::launch::async, [fifo] { return TextFileEditing::view(fifo, PoolFileViewer::readLimit); });
    // The async launch policy starts a thread at once. A deferred call would never become ready
    // here, however long the wait.
    if (viewing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Release the blocked open so the worker can end.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        // FAIL leaves the function, and the destructor of a future from `std::async` waits for its
        // worker. Without the release above, the test would hang right here.
        FAIL() << "reading a fifo blocked";
    }
    EXPECT_TRUE(viewing.get() == Viewing::unreadable());
    open(fifo);
    EXPECT_EQ(error(), QStringLiteral("\"notes\" can't be read as text."));
    EXPECT_TRUE(editor.shown.empty());
}

// MARK: Saving

TEST_F(PoolFileViewerTest, CommitsWriteInTheEncodingTheFileWasReadWith)
{
    // `before` also decides the encoding, since it is what the open reads; `after` equals `before`
    // where the commit must be refused.
    struct Case
    {
        const char *name;
        QByteArray before;
        QString type;
        QString committed;
        QByteArray after; // the file's bytes after the commit
        std::optional<QString> message;
    };
    const QString latin1Failure
        = QStringLiteral("Could not save file.txt: The text holds characters that ISO Latin 1 cannot store.");
    // The euro sign is U+20AC, above the 0xff that Latin-1 ends at, so that commit is refused as a
    // whole and the old bytes stay. The byte order mark literals are split because a hex escape
    // would swallow a following "a" or "b" as further digits.
    const Case cases[] = {
        {"Latin-1 stays Latin-1", QByteArray("caf\xe9\n"), QStringLiteral("TextFile"),
            QStringLiteral("caf\u00e9 cr\u00e8me\n"), QByteArray("caf\xe9 cr\xe8me\n"), std::nullopt},
        {"a character Latin-1 lacks", QByteArray("caf\xe9\n"), QStringLiteral("TextFile"),
            QStringLiteral("caf\u00e9 5 \u20ac\n"), QByteArray("caf\xe9\n"), latin1Failure},
        {"UTF-8 stays UTF-8", QByteArray("price\n"), QStringLiteral("TextFile"), QStringLiteral("5 \u20ac\n"),
            QByteArray("5 \xe2\x82\xac\n"), std::nullopt},
        {"the byte order mark is written back",
            QByteArray("\xef\xbb\xbf"
                       "a"),
            QStringLiteral("TextFile"), QStringLiteral("\ufeffab"),
            QByteArray("\xef\xbb\xbf"
                       "ab"),
            std::nullopt},
        {"an empty file", QByteArray(), QStringLiteral("TextFile"), QStringLiteral("first\n"), QByteArray("first\n"),
            std::nullopt},
        {"a data file is never written", QByteArray("1,2\n"), QStringLiteral("DataFile"), QStringLiteral("3,4\n"),
            QByteArray("1,2\n"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.shown.clear();
        doc.notices().setErrorMessage(std::nullopt);
        const QString path = write(QStringLiteral("file.txt"), c.before);
        const ino_t inode = inodeOf(path);
        open(path, c.type);
        ASSERT_EQ(editor.shown.size(), 1u);
        // The handler is called for the read-only data file too, so the refusal to write has to
        // come from the handler and not from the editor's lock.
        editor.shown.front().onCommit(c.committed);
        EXPECT_EQ(contentsOf(path), c.after);
        EXPECT_EQ(error(), c.message);
        // Writing the same bytes anew would pass the content check; the inode shows that no
        // replacement took place either.
        if (c.after == c.before) {
            EXPECT_EQ(inodeOf(path), inode) << "the file was replaced";
        }
    }
}

TEST_F(PoolFileViewerTest, OnlyChangedTextIsWritten)
{
    const QString path = write(QStringLiteral("file.txt"), QByteArray("one\n"));
    const ino_t inode = inodeOf(path);
    open(path);
    ASSERT_EQ(editor.shown.size(), 1u);
    // One handler serves all the commits below, so it has to compare with the text last saved and
    // not with the one first shown: "one" is skipped, "two" is written, "one" is written again,
    // and the repeated "one" is skipped.
    const CodeEditorPresenter::CommitHandler commit = editor.shown.front().onCommit;

    commit(QStringLiteral("one\n"));
    EXPECT_EQ(inodeOf(path), inode);
    commit(QStringLiteral("two\n"));
    EXPECT_EQ(contentsOf(path), QByteArray("two\n"));
    // Going back to the text first shown, after a save, is a change of the file too.
    commit(QStringLiteral("one\n"));
    EXPECT_EQ(contentsOf(path), QByteArray("one\n"));
    // Taken again after the saves, since each of them may have given the file a new inode.
    const ino_t saved = inodeOf(path);
    commit(QStringLiteral("one\n"));
    EXPECT_EQ(inodeOf(path), saved);
    EXPECT_EQ(error(), std::nullopt);
}

TEST_F(PoolFileViewerTest, ACutFileIsNeverWritten)
{
    const QByteArray bytes = cutInsideCharacter("\xe2\x82\xac", 1);
    const QString path = write(QStringLiteral("big.txt"), bytes);
    open(path);
    ASSERT_EQ(editor.shown.size(), 1u);
    editor.shown.front().onCommit(QStringLiteral("short"));
    // The size is enough to tell: writing "short" would leave 5 bytes in place of 3 MiB.
    EXPECT_EQ(QFileInfo(path).size(), bytes.size());
}

TEST_F(PoolFileViewerTest, AFailedSaveNamesTheFileAndReportsToTheDocument)
{
    const QString folder = m_folder.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = write(QStringLiteral("gone/notes.txt"), QByteArray("a\n"));
    open(path);
    ASSERT_EQ(editor.shown.size(), 1u);
    // Removed only after the open, so the read succeeds and the save is the first step to find its
    // folder gone.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    editor.shown.front().onCommit(QStringLiteral("b\n"));
    ASSERT_TRUE(error().has_value());
    EXPECT_TRUE(error()->startsWith(QStringLiteral("Could not save notes.txt: "))) << error()->toStdString();
    // Some reason must follow the prefix; its wording is left open because it can differ between
    // systems.
    EXPECT_GT(error()->size(), QStringLiteral("Could not save notes.txt: ").size());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(PoolFileViewerTest, ALatin1SaveIsByteExact)
{
    if (!TesselTest::hasProgram(QStringLiteral("iconv")) || !TesselTest::hasProgram(QStringLiteral("cmp")))
        GTEST_SKIP() << "iconv or cmp is not installed";
    // Every character Latin-1 holds beyond ASCII, with the line breaks of another platform.
    QString committed;
    // These are 96 characters, and the line ending text below adds 7, so 103 characters are
    // committed.
    for (char16_t unit = 0xa0; unit <= 0xff; ++unit)
        committed += QChar(unit);
    committed += QStringLiteral("\r\nend\r\n");
    // An e9 followed by "t" is not valid UTF-8, so the file is read as Latin-1 and the commit has
    // to be stored that way.
    const QString path = write(QStringLiteral("latin.txt"), QByteArray("\xe9t\xe9\n"));
    open(path);
    ASSERT_EQ(editor.shown.size(), 1u);
    editor.shown.front().onCommit(committed);
    ASSERT_EQ(error(), std::nullopt);

    // The conversion back is done by a separate program, so an error made the same way in reading
    // and writing can't cancel itself out.
    const TesselTest::ProgramResult converted = TesselTest::runProgram(QStringLiteral("iconv"),
        {QStringLiteral("-f"), QStringLiteral("latin1"), QStringLiteral("-t"), QStringLiteral("utf-8"), path});
    ASSERT_TRUE(converted.succeeded()) << converted.describe();
    const QString convertedPath = write(QStringLiteral("converted.txt"), converted.standardOutput);
    const QString expectedPath = write(QStringLiteral("expected.txt"), committed.toUtf8());
    const TesselTest::ProgramResult compared
        = TesselTest::runProgram(QStringLiteral("cmp"), {convertedPath, expectedPath});
    EXPECT_TRUE(compared.succeeded()) << compared.describe();
    // Latin-1 takes one byte per character: 103 characters, 103 bytes. A translated line break or
    // a character stored as UTF-8 would change the sum.
    EXPECT_EQ(QFileInfo(path).size(), committed.size());
}

// MARK: From the pool

TEST_F(PoolFileViewerTest, OpeningFromThePoolLeavesTheObjectAlone)
{
    const QString path = write(QStringLiteral("lyrics.txt"), QByteArray("la la\n"));
    struct Case
    {
        const char *name;
        TesselObjectPtr object;
        QString filePath;
        bool shows;
    };
    // The generic parameter lets one helper take text, data and audio objects, whose pointers have
    // different types, and return them all as the common one.
    const auto file = [](auto made, const QString &id, const QString &filePath) {
        made->adoptIdentity(id);
        made->setValueForKey(TCValue(QStringLiteral("lyrics")), TCKey("name"));
        made->setFilePath(filePath);
        return TesselObjectPtr(made);
    };
    const Case cases[] = {
        {"a text file", file(TesselObject::make<TextFile>(), QStringLiteral("T"), path), path, true},
        {"a data file", file(TesselObject::make<DataFile>(), QStringLiteral("D"), path), path, true},
        {"a missing text file", file(TesselObject::make<TextFile>(), QStringLiteral("M"), path + u'x'), path + u'x',
            false},
        {"an audio file", file(TesselObject::make<AudioFile>(), QStringLiteral("A"), path), path, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.shown.clear();
        addRoot(c.object);
        // Taken after the object was added, so the comparison below covers just the opening and
        // the commit.
        const TCDictionary before = c.object->dictionary();
        pool().openInTextEditor(c.object->uuid());
        // Has to stop the test on a mismatch, because `front()` on an empty vector is undefined.
        ASSERT_EQ(editor.shown.size(), c.shows ? 1u : 0u);
        if (c.shows) {
            EXPECT_EQ(editor.shown.front().key, QStringLiteral("lyrics"));
            EXPECT_EQ(editor.shown.front().readOnly, c.object->getType() != QStringLiteral("TextFile"));
            editor.shown.front().onCommit(QStringLiteral("la la la\n"));
        }
        EXPECT_EQ(c.object->dictionary(), before);
        // A commit changes the file on disk and not the document, so it leaves no undo step.
        EXPECT_FALSE(undo.canUndo());
    }
    EXPECT_EQ(contentsOf(path), QByteArray("la la la\n"));
    EXPECT_EQ(PoolFileViewer::fileTypes(), (QSet<QString>{QStringLiteral("TextFile"), QStringLiteral("DataFile")}));
}

} // namespace
