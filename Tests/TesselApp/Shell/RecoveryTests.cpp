/*
 * Tests crash recovery and refused saves against real files in temporary folders. Each
 * RecoveryStore stands for one run of the program: destroying it ends that run but leaves its
 * copies, so several stores on one folder play out dead and living runs in a single process. The
 * store tests work on that folder directly, the autosave tests drive edits, undo, save and close
 * through the controller and watch the copy come and go, and the last group checks files that must
 * not be written over. Scripted presenter and panel answers have to be queued before the call that
 * asks for them.
 */
#include "DocumentShellTestSupport.h"

#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Shell/DocumentAutosave.h>
#include <TesselApp/Shell/RecoveryOffer.h>
#include <TesselApp/Shell/RecoveryStore.h>

#include <TesselCore/TCFiles.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <sys/stat.h>

using namespace ShellTesting;

namespace {

// The result of the read is dropped, so a failed read shows only in the returned bytes, which then
// fail to match or to parse at the caller.
QByteArray fileBytes(const QString &path)
{
    QByteArray bytes;
    TCReadRegularFile(path, 1 << 24, &bytes);
    return bytes;
}

/// A copy written by `store` as a run of its own writes it, of a document with `objects` objects.
void writeCopy(RecoveryStore &store, const QString &id, int objects, const std::optional<QString> &path,
    const QDateTime &written = QDateTime::currentDateTimeUtc())
{
    // The copy is made from a document of its own, so the store can be tested without a controller
    // or a window.
    const auto document = TesselDocument::fromData(documentBytes(objects));
    // Fatal assertions need a function that returns void, and they leave only this helper: the
    // calling test goes on after a failure here.
    ASSERT_TRUE(document);
    // Preparing and writing are two steps. Running the prepared write right here, on the calling
    // thread, means the copy is on disk when the helper returns, and only then do its outcome and
    // error mean anything.
    const std::shared_ptr<RecoveryStore::Writing> writing = store.prepareWrite(id, document->model().rootDictionary(),
        path, path ? QFileInfo(*path).fileName() : QStringLiteral("Untitled"), written);
    ASSERT_TRUE(writing);
    writing->run();
    ASSERT_TRUE(writing->written) << qPrintable(writing->error.message());
}

// Keeps the order of the list, so that a comparison checks the order of the offers as well as
// their number.
QStringList ids(const QList<RecoveryStore::Copy> &copies)
{
    QStringList out;
    for (const RecoveryStore::Copy &copy : copies)
        out.append(copy.id);
    return out;
}

} // namespace

class RecoveryStoreTest : public DocumentTesting::DocumentTest
{
protected:
    // The tests below also write side files under this same relative path through m_folder, so the
    // two spellings have to change together.
    QString folder() const { return m_folder.filePath(QStringLiteral("state/Tessel/Recovery")); }
};

TEST_F(RecoveryStoreTest, TheFolderIsTheUsersStateFolderOrItsDefault)
{
    // The environment is passed in as a value, so the test need not alter the variables of its own
    // process.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QStringLiteral("/srv/state"));
    EXPECT_EQ(RecoveryStore::defaultFolder(environment), QStringLiteral("/srv/state/Tessel/Recovery"));
    // A relative one is no base directory: the default stands, as for an unset one.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QStringLiteral("state"));
    EXPECT_EQ(
        RecoveryStore::defaultFolder(environment), QDir::homePath() + QStringLiteral("/.local/state/Tessel/Recovery"));
    EXPECT_EQ(RecoveryStore::defaultFolder(QProcessEnvironment()),
        QDir::homePath() + QStringLiteral("/.local/state/Tessel/Recovery"));
}

TEST_F(RecoveryStoreTest, OnlyTheCopiesOfEndedRunsAreOfferedEachToOneRunAtATime)
{
    const QString original = m_folder.filePath(QStringLiteral("Piece.tessel"));
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-60);
    // Held by pointer so that this run can be ended in the middle of the test while the stores
    // beside it live on.
    auto ended = std::make_unique<RecoveryStore>(folder());
    // Dated a minute back, so B is clearly the newer of the two and the expected order does not
    // hang on how fast the copies are written.
    writeCopy(*ended, QStringLiteral("A"), 2, original, earlier);
    writeCopy(*ended, QStringLiteral("B"), 1, std::nullopt);
    RecoveryStore live(folder());
    writeCopy(live, QStringLiteral("L"), 1, std::nullopt);
    // The folder holds the contents of users' documents, so neither the group nor others may read
    // it.
    EXPECT_EQ(QFileInfo(folder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    RecoveryStore later(folder());
    EXPECT_TRUE(later.copiesOfEndedRuns().isEmpty()) << "both runs are alive";

    // The run ends without cleaning up, as a kill ends it: its lock goes, its copies stay.
    ended.reset();
    // The same store that found nothing a moment ago now finds both copies: the folder is looked
    // at afresh on each call.
    const QList<RecoveryStore::Copy> offered = later.copiesOfEndedRuns();
    ASSERT_EQ(ids(offered), (QStringList{QStringLiteral("B"), QStringLiteral("A")})) << "newest first, not L";
    EXPECT_EQ(offered[1].originalPath, original);
    EXPECT_EQ(offered[1].displayName, QStringLiteral("Piece.tessel"));
    // Compared in whole seconds, so a fraction of a second lost in storing the time does not
    // matter.
    EXPECT_EQ(offered[1].written.toSecsSinceEpoch(), earlier.toSecsSinceEpoch());
    EXPECT_EQ(offered[0].originalPath, std::nullopt);
    EXPECT_EQ(offered[0].displayName, QStringLiteral("Untitled"));
    const auto copied = TesselDocument::fromData(fileBytes(offered[1].file));
    ASSERT_TRUE(copied) << "the copy is a document file";
    // A was written with two objects and B with one, so the count also tells that the file belongs
    // to the right entry.
    EXPECT_EQ(copied->model().objects().size(), 2u);

    {
        // A further run that looks while the first still holds the ended run's copies. Without
        // this hold two runs could recover the same document.
        RecoveryStore meanwhile(folder());
        EXPECT_TRUE(meanwhile.copiesOfEndedRuns().isEmpty()) << "held by the run that offers them";
    }
    // The two ways to settle an offer: taking A keeps its file and makes it this run's own,
    // discarding B deletes its file.
    ASSERT_TRUE(later.take(offered[1]));
    EXPECT_TRUE(later.discard(offered[0]));
    EXPECT_FALSE(QFileInfo::exists(offered[0].file));
    // The hold on the ended run is given up before the next store looks, so what keeps A from
    // being offered there is that it was taken.
    later.releaseEndedRuns();

    RecoveryStore another(folder());
    EXPECT_TRUE(another.copiesOfEndedRuns().isEmpty()) << "the taken copy is a live run's own";
    EXPECT_TRUE(later.remove(offered[1].id));
    // Hidden files are listed too and the filter matches anywhere in a name, so a leftover
    // temporary file with .tessel in its name would also show. L stays because its run is still
    // alive.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tessel")),
        QStringList{QStringLiteral("L.tessel")});
}

TEST_F(RecoveryStoreTest, ALeftCopyWithoutItsSideFileOrWithAForeignOneIsPassedOver)
{
    auto ended = std::make_unique<RecoveryStore>(folder());
    writeCopy(*ended, QStringLiteral("A"), 1, std::nullopt);
    writeCopy(*ended, QStringLiteral("B"), 1, std::nullopt);
    writeCopy(*ended, QStringLiteral("C"), 1, std::nullopt);
    // The run has to end first; otherwise the copies would be passed over because it is alive, and
    // the damage done below would prove nothing.
    ended.reset();
    QFile::remove(folder() + QStringLiteral("/A.plist"));
    m_folder.write(QStringLiteral("state/Tessel/Recovery/B.plist"), QByteArrayLiteral("not a property list"));
    // A run id that would name a file outside the folder.
    QByteArray side = fileBytes(folder() + QStringLiteral("/C.plist"));
    // The search for the string tag starts at the run key, so it finds that key's value and not an
    // earlier string. The tag is 8 characters long, which puts the position on the first character
    // of the id.
    const qsizetype at = side.indexOf("<string>", side.indexOf("<key>run</key>")) + 8;
    side.replace(at, 36, "../../../../x-0000-0000-0000-00000000");
    m_folder.write(QStringLiteral("state/Tessel/Recovery/C.plist"), side);
    RecoveryStore later(folder());
    EXPECT_TRUE(later.copiesOfEndedRuns().isEmpty());
}

// Sets a store and an autosave on top of the shell's controller and counts the finished writes, so
// a test can wait for the next copy or show that none was made.
class AutosaveTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        store = std::make_unique<RecoveryStore>(m_folder.filePath(QStringLiteral("Recovery")));
        autosave = std::make_unique<DocumentAutosave>(*controller, *store);
        // The first delay is the quiet spell after an edit, the second the longest a copy may be
        // put off while edits go on. Both are short to keep the tests quick.
        autosave->setDelays(20, 200);
        connect();
    }
    void TearDown() override
    {
        // The connection goes first, so nothing sent during the teardown reaches the counters. The
        // autosave refers to the store and the controller, so it is destroyed before either of
        // them.
        QObject::disconnect(m_written);
        autosave.reset();
        store.reset();
        ShellTest::TearDown();
    }
    // The lambda is connected without a context object, so Qt does not cut the connection by
    // itself when the fixture goes; the handle is kept for TearDown.
    void connect()
    {
        m_written = QObject::connect(autosave.get(), &DocumentAutosave::copyWritten, [this](DocumentRecord &, bool ok) {
            ++written;
            lastWritten = ok;
        });
    }
    /// An edit of `record`'s document: a new object, one undo step (which undo and redo only count).
    void edit(DocumentRecord *record)
    {
        // The object is named after the count before it is added, so the first edit of a document
        // with one object adds NEW1. Undo does not take the object out again, and the tests count
        // objects accordingly.
        record->document().model().objects().push_back(DocumentTesting::makeObject(
            QStringLiteral("NEW%1").arg(record->document().model().objects().size()), QStringLiteral("tessel99")));
        TCUndoManager *undo = record->undoManager();
        undo->beginUndoGrouping();
        registerStep(undo);
        undo->endUndoGrouping();
    }
    // Registers itself again whenever it is called: run by an undo it leaves a redo step, run by a
    // redo an undo step, so one edit can be undone and redone any number of times.
    static void registerStep(TCUndoManager *undo)
    {
        undo->registerUndo(undo, [undo] { registerStep(undo); });
    }
    // Gives no path when the autosave has no copy for the record, which keeps that case apart from
    // a copy whose file is missing.
    std::optional<QString> copyOf(DocumentRecord *record) const
    {
        const std::optional<QString> id = autosave->copyID(*record);
        return id ? std::optional<QString>(store->copyFile(*id)) : std::nullopt;
    }
    // The count is the total since the start of the test, not since the call, so successive waits
    // ask for 1, 2 and 3.
    bool waitForWrites(int count)
    {
        return waitUntil([&] { return written >= count; });
    }

    std::unique_ptr<RecoveryStore> store;
    std::unique_ptr<DocumentAutosave> autosave;
    int written = 0;
    bool lastWritten = false;

private:
    QMetaObject::Connection m_written;
};

TEST_F(AutosaveTest, AnEditIsCopiedLeavingTheDocumentsFileAndNothingIsWrittenWhileNothingChanges)
{
    const QString path = writeDocument(QStringLiteral("Piece.tessel"), 1);
    const QByteArray before = fileBytes(path);
    DocumentRecord *record = openDirectly(path);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(autosave->writeNow(*record)) << "an unedited document has no copy";

    edit(record);
    ASSERT_TRUE(waitForWrites(1));
    EXPECT_TRUE(lastWritten);
    const std::optional<QString> copy = copyOf(record);
    ASSERT_TRUE(copy);
    const auto copied = TesselDocument::fromData(fileBytes(*copy));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->model().objects().size(), 2u);
    EXPECT_EQ(fileBytes(path), before) << "the document's own file is untouched";
    EXPECT_FALSE(QFileInfo::exists(m_folder.filePath(QStringLiteral("Piece.tesselcache"))));
    EXPECT_FALSE(autosave->writeNow(*record)) << "nothing changed since the copy";

    // Undone and redone: the state the copy holds, so nothing to write.
    ASSERT_TRUE(record->undoManager()->undo());
    EXPECT_FALSE(QFileInfo::exists(*copy)) << "undone to what the file holds, the copy goes";
    // The undo removed the copy, so the redone edit has to be written out again, which is the
    // second write.
    ASSERT_TRUE(record->undoManager()->redo());
    ASSERT_TRUE(waitForWrites(2));
    edit(record);
    ASSERT_TRUE(waitForWrites(3));
    // Read through the path taken before the undo: the later copies went to the same file. One
    // object from the start and two edits make three.
    EXPECT_EQ(TesselDocument::fromData(fileBytes(*copy))->model().objects().size(), 3u);

    EXPECT_EQ(whenSaved([&](auto done) { controller->save(*record, done); }), true);
    EXPECT_FALSE(QFileInfo::exists(*copy)) << "a clean save removes the copy";
    // The save itself caused no further copy.
    EXPECT_EQ(written, 3);
}

// Undone to what its file holds, the document's copy leaves its name in that turn and its file is
// removed after it, on a worker: nothing of the copy is left in the folder.
TEST_F(AutosaveTest, UndoneToWhatTheFileHoldsTheCopyLeavesItsNameAtOnceAndItsFileAfter)
{
    DocumentRecord *record = openDirectly(writeDocument(QStringLiteral("Piece.tessel"), 1));
    ASSERT_NE(record, nullptr);
    edit(record);
    ASSERT_TRUE(waitForWrites(1));
    const std::optional<QString> copy = copyOf(record);
    ASSERT_TRUE(copy && QFileInfo::exists(*copy));
    const QString name = QFileInfo(*copy).fileName();
    // Matches the copy's name anywhere in a file name, hidden ones included, so a file set aside
    // under a longer name still counts as left.
    const auto left = [&] {
        return QDir(QFileInfo(*copy).absolutePath()).entryList(QDir::Files | QDir::Hidden).filter(name);
    };

    ASSERT_TRUE(record->undoManager()->undo());
    EXPECT_FALSE(QFileInfo::exists(*copy));
    EXPECT_FALSE(autosave->copyID(*record));
    EXPECT_TRUE(waitUntil([&] { return left().isEmpty(); })) << left().join(u' ').toStdString();
}

TEST_F(AutosaveTest, EditingWithoutPauseIsCopiedByTheLongestDelayAndACloseRemovesTheCopy)
{
    DocumentRecord &record = controller->newDocument();
    // Edits 20 ms apart keep starting the 100 ms spell again, so a copy that arrives while the
    // timer runs must come from the limit of 300.
    autosave->setDelays(100, 300);
    // An edit every 20 ms: the quiet spell never comes.
    QTimer editing;
    QObject::connect(&editing, &QTimer::timeout, [&] { edit(&record); });
    editing.start(20);
    ASSERT_TRUE(waitForWrites(1));
    editing.stop();
    const std::optional<QString> copy = copyOf(&record);
    ASSERT_TRUE(copy);
    RecoveryStore other(store->folder());
    EXPECT_TRUE(other.copiesOfEndedRuns().isEmpty()) << "a live run's copy";

    // Queued beforehand because the question is put and answered within canCloseDocument: the
    // result is checked straight after the call, with no waiting.
    presenter.answers.push_back(DocumentWindowPresenter::CloseAnswer::discard);
    std::optional<bool> closing;
    controller->canCloseDocument(record, [&](bool ok) { closing = ok; });
    ASSERT_EQ(closing, true);
    controller->close(record);
    EXPECT_FALSE(QFileInfo::exists(*copy)) << "a clean close removes the copy";
}

TEST_F(AutosaveTest, ACopyLeftByAnEndedRunIsRecoveredEditedAtItsPathAndSavesThere)
{
    const QString path = writeDocument(QStringLiteral("Piece.tessel"), 1);
    const QString folder = store->folder();
    {
        // The scope is the whole life of this run. When it closes, the three copies belong to an
        // ended run and can be offered.
        RecoveryStore ended(folder);
        writeCopy(ended, QStringLiteral("KEPT"), 3, path);
        // Five and ten seconds back, so the offers come as KEPT, GONE, LATER, in step with the
        // three answers queued below.
        writeCopy(ended, QStringLiteral("GONE"), 2, std::nullopt, QDateTime::currentDateTimeUtc().addSecs(-5));
        writeCopy(ended, QStringLiteral("LATER"), 2, std::nullopt, QDateTime::currentDateTimeUtc().addSecs(-10));
    }
    // An untouched untitled document, as a fresh start has it; the recovered one is expected to
    // replace it and not to open beside it.
    controller->newDocument();
    presenter.recoveryAnswers = {DocumentWindowPresenter::RecoveryAnswer::recover,
        DocumentWindowPresenter::RecoveryAnswer::discard, DocumentWindowPresenter::RecoveryAnswer::later};
    RecoveryOffer offer(*one, *autosave);
    bool finished = false;
    // Connected before start, so the signal is caught even if the offers were done within that
    // call.
    QObject::connect(&offer, &RecoveryOffer::finished, [&] { finished = true; });
    offer.start();
    ASSERT_TRUE(waitUntil([&] { return finished; }));

    ASSERT_EQ(presenter.offers.size(), 3);
    EXPECT_TRUE(presenter.offers[0].startsWith(
        QStringLiteral("\u201CPiece.tessel\u201D had changes that were not saved when Tessel last ended. | ")));
    EXPECT_TRUE(
        presenter.offers[0].contains(QStringLiteral("to be saved to \u201C") + path + QStringLiteral("\u201D")));
    EXPECT_TRUE(presenter.offers[1].contains(QStringLiteral("as an untitled document")));
    ASSERT_EQ(controller->documents().size(), 1) << "the recovered document took the untitled one's place";
    DocumentRecord *record = controller->documents().first();
    EXPECT_EQ(record->path(), path);
    EXPECT_TRUE(record->isEdited());
    EXPECT_EQ(record->document().model().objects().size(), 3u);
    // The document goes on under the id of the copy it came from, so the save at the end removes
    // that very file.
    EXPECT_EQ(autosave->copyID(*record), QStringLiteral("KEPT"));
    EXPECT_FALSE(autosave->writeNow(*record)) << "what it shows is its copy";
    EXPECT_FALSE(QFileInfo::exists(store->copyFile(QStringLiteral("GONE"))));
    {
        RecoveryStore meanwhile(folder);
        EXPECT_EQ(ids(meanwhile.copiesOfEndedRuns()), QStringList{QStringLiteral("LATER")})
            << "decided later: offered again; the recovered one is this run's";
    }

    // The record kept its original path, so the save asks for no name and puts the three recovered
    // objects where one was.
    EXPECT_EQ(whenSaved([&](auto done) { controller->save(*record, done); }), true);
    EXPECT_EQ(TesselDocument::fromData(fileBytes(path))->model().objects().size(), 3u);
    EXPECT_FALSE(QFileInfo::exists(store->copyFile(QStringLiteral("KEPT"))));
}

class SaveRefusalTest : public ShellTest
{ };

TEST_F(SaveRefusalTest, AReadOnlyFileIsNotWrittenOverAndSaveAsIsOffered)
{
    const QString path = writeDocument(QStringLiteral("Fixed.tessel"), 1);
    const QByteArray before = fileBytes(path);
    // Taken away before the document is opened, so the record has a read-only file from the start.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    DocumentRecord *record = openDirectly(path);
    ASSERT_NE(record, nullptr);
    markEdited(record);

    // Cancel, then Save As to a new name.
    for (const bool saveAs : {false, true}) {
        presenter.saveAsAnswer = saveAs;
        const QString elsewhere = m_folder.filePath(QStringLiteral("Elsewhere.tessel"));
        // Queued in both rounds, but the first one cancels and never asks the panel. The answer
        // left over is cleared at the end of that round, or the second would start with two.
        panels.saveAnswers.push_back(elsewhere);
        presenter.alerts.clear();
        EXPECT_EQ(whenSaved([&](auto done) { controller->save(*record, done); }), saveAs);
        ASSERT_EQ(presenter.alerts.size(), 1);
        EXPECT_EQ(presenter.alerts[0].text,
            QStringLiteral("The document \"Fixed.tessel\" could not be saved because its file is read-only."));
        EXPECT_EQ(presenter.alerts[0].informativeText,
            QStringLiteral("\u201C") + path
                + QStringLiteral("\u201D is read-only (mode 0444) and was left as it is. Save As\u2026 saves the "
                                 "document under another name."));
        EXPECT_EQ(fileBytes(path), before) << "byte for byte";
        EXPECT_EQ(QFileInfo(path).permissions() & QFile::WriteOwner, 0);
        EXPECT_EQ(record->path(), saveAs ? elsewhere : path);
        EXPECT_EQ(record->isEdited(), !saveAs);
        if (!saveAs)
            panels.saveAnswers.clear();
    }
    // After the second round the record belongs to the other file. Saving to the read-only path by
    // name is refused all the same, so the check looks at the target and not at the record's own
    // file.
    TesselError failure;
    EXPECT_FALSE(controller->saveTo(*record, path, false, &failure));
    EXPECT_TRUE(failure.message().contains(QStringLiteral("is read-only (mode 0444)")));
    EXPECT_EQ(fileBytes(path), before);
}

TEST_F(SaveRefusalTest, WhatIsNoRegularFileIsNeitherReplacedNorOpened)
{
    const QString fifo = m_folder.filePath(QStringLiteral("Pipe.tessel"));
    // Opening a pipe to read normally blocks until a writer comes, so code that failed to look at
    // the kind of file first would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString link = m_folder.filePath(QStringLiteral("Link.tessel"));
    ASSERT_TRUE(QFile::link(fifo, link));
    struct Case
    {
        QString path;
        QString fault;
    };
    // The link is judged by what it leads to, and its message names both the link and the target.
    const QList<Case> cases = {
        {fifo, QStringLiteral("is a named pipe (FIFO), not a regular file")},
        {link,
            QStringLiteral("is a link to \u201C") + fifo
                + QStringLiteral("\u201D, a named pipe (FIFO), not a regular file")},
    };
    DocumentRecord &record = controller->newDocument();
    markEdited(&record);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TesselError failure;
        EXPECT_FALSE(controller->saveTo(record, c.path, true, &failure));
        EXPECT_EQ(failure.message(),
            QStringLiteral("\u201C") + c.path + QStringLiteral("\u201D ") + c.fault
                + QStringLiteral("; a document is saved only into a regular file."));
        // The same path chosen through the Save As panel must end in the same words as the direct
        // call, this time in an alert.
        panels.saveAnswers.push_back(c.path);
        presenter.alerts.clear();
        EXPECT_EQ(whenSaved([&](auto done) { controller->saveAs(record, done); }), false);
        ASSERT_EQ(presenter.alerts.size(), 1);
        EXPECT_EQ(presenter.alerts[0].informativeText, failure.message());
        struct stat status
        { };
        // The pipe itself is looked at in both rounds, so the second also shows that saving
        // through the link did not replace its target.
        ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe is still there";
        EXPECT_EQ(record.path(), std::nullopt);

        DocumentOpenFailure opening;
        EXPECT_EQ(DocumentController::readDocument(c.path, opening), nullptr);
        EXPECT_EQ(opening.recoverySuggestion,
            QStringLiteral("The file \u201C") + QFileInfo(c.path).fileName()
                + QStringLiteral("\u201D could not be opened because it ") + c.fault + u'.');
    }
    // The writer itself refuses to put a file in the pipe's place.
    TesselError written;
    // A rename can put a regular file in a pipe's place without any error, so the refusal has to
    // come from a check made before it.
    EXPECT_FALSE(TCWriteFileAtomically(fifo, QByteArrayLiteral("x"), &written));
    EXPECT_TRUE(written.message().contains(QStringLiteral("not a regular file")));
}
