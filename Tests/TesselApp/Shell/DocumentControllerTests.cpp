/*
 * Drives the document controller through saving, the list of recent documents, the edited state
 * and closing. File panels and alerts are replaced by recorders, which give preset answers and
 * keep what they were asked. The files are real ones in the test's folder, so a save is judged by
 * what is on disk as well as by the record. A save answers through a callback, which the tests get
 * back as an optional: true for saved, false for failed or cancelled.
 */
#include "DocumentShellTestSupport.h"

#include <TesselApp/Document/DocumentChangeReporter.h>
#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Spectral/DocumentSpectral.h>

#include <TesselCore/TCFiles.h>

#include <QtCore/QDir>

#include <cerrno>

using namespace ShellTesting;

class DocumentControllerTest : public ShellTest
{ };

TEST_F(DocumentControllerTest, SaveWritesTheFileMarksItCleanAndRemembersIt)
{
    const QString path = writeDocument(QStringLiteral("A.tessel"), 1);
    DocumentRecord *record = openDirectly(path);
    ASSERT_NE(record, nullptr);
    // Goes straight into the model, so the record is marked as edited by hand. The file began with
    // one object, and the two found after reopening prove that this one was written.
    record->document().model().objects().push_back(
        DocumentTesting::makeObject(QStringLiteral("NEW"), QStringLiteral("tessel9")));
    markEdited(record);
    // Puts another path in front, so the save has to move its own document to the top of the list.
    controller->noteNewRecentDocument(m_folder.filePath(QStringLiteral("Other.tessel")));
    ASSERT_TRUE(record->isEdited());

    EXPECT_EQ(whenSaved([&](auto done) { controller->save(*record, done); }), true);
    EXPECT_FALSE(record->isEdited());
    EXPECT_EQ(record->undoManager()->changeCount(), 0);
    EXPECT_EQ(controller->recentDocumentPaths().value(0), path);
    EXPECT_TRUE(panels.saveRequests.isEmpty()) << "a titled document is saved in place";
    TesselError error;
    QByteArray bytes;
    ASSERT_TRUE(TCReadRegularFile(path, 1 << 20, &bytes, &error));
    const auto reopened = TesselDocument::fromData(bytes);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->model().objects().size(), 2u);
}

TEST_F(DocumentControllerTest, AFailedSaveIsReportedAndKeepsTheEditedState)
{
    const QString path = writeDocument(QStringLiteral("A.tessel"));
    QByteArray before;
    ASSERT_TRUE(TCReadRegularFile(path, 1 << 20, &before));
    DocumentRecord *record = openDirectly(path);
    markEdited(record);
    // Fails the rename step alone, with a permission error; 0 lets the other steps go on. The new
    // contents never take the old file's place, which is why the bytes compared at the end are the
    // same.
    TCSetFileFailureInjection([](TCFileStep step) { return step == TCFileStep::Rename ? EACCES : 0; });
    const std::optional<bool> saved = whenSaved([&](auto done) { controller->save(*record, done); });
    // Lifted right after the save and before any expectation, so that the failure doesn't reach
    // later file work or another test.
    TCSetFileFailureInjection({});
    EXPECT_EQ(saved, false);
    EXPECT_TRUE(record->isEdited());
    EXPECT_EQ(record->undoManager()->changeCount(), 1);
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts[0].text, QStringLiteral("The document \"A.tessel\" could not be saved."));
    EXPECT_FALSE(presenter.alerts[0].informativeText.isEmpty());
    EXPECT_TRUE(presenter.alerts[0].onWindow);
    QByteArray after;
    ASSERT_TRUE(TCReadRegularFile(path, 1 << 20, &after));
    EXPECT_EQ(after, before) << "the file on disk is untouched";
}

TEST_F(DocumentControllerTest, SaveAsAddsTheExtensionOnlyToANameWithout)
{
    struct Case
    {
        QString chosen;
        QString written;
    };
    // Any extension is kept, even a foreign one like "v2". A leading dot doesn't start an
    // extension, so ".hidden" still gets one.
    const QList<Case> cases{
        {QStringLiteral("Untitled"), QStringLiteral("Untitled.tessel")},
        {QStringLiteral("Song.tessel"), QStringLiteral("Song.tessel")},
        {QStringLiteral("Take.v2"), QStringLiteral("Take.v2")},
        {QStringLiteral(".hidden"), QStringLiteral(".hidden.tessel")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        DocumentRecord &record = controller->newDocument();
        markEdited(&record);
        SignalCount moved(&record, &DocumentRecord::locationChanged);
        panels.saveRequests.clear();
        // One answer for one panel. It is used up by the save, which matters for the cancelled
        // panel at the end.
        panels.saveAnswers = {m_folder.filePath(c.chosen)};
        ASSERT_EQ(whenSaved([&](auto done) { controller->save(record, done); }), true);
        ASSERT_EQ(panels.saveRequests.size(), 1);
        EXPECT_EQ(panels.saveRequests[0].proposedName, QStringLiteral("Untitled.tessel"));
        EXPECT_EQ(panels.saveRequests[0].startFolder, FilePanelService::startFolderFor(std::nullopt));
        const QString written = m_folder.filePath(c.written);
        EXPECT_TRUE(QFileInfo(written).isFile());
        EXPECT_EQ(record.path(), written);
        EXPECT_EQ(record.displayName(), c.written);
        EXPECT_EQ(moved.count(), 1);
        EXPECT_FALSE(record.isEdited());
        EXPECT_EQ(controller->recentDocumentPaths().value(0), written);
        controller->close(record);
    }

    // A titled document proposes its own name in its own folder; a cancelled panel saves nothing.
    DocumentRecord *titled = openDirectly(m_folder.filePath(QStringLiteral("Song.tessel")));
    // This file was written by the second case above.
    ASSERT_NE(titled, nullptr);
    markEdited(titled);
    panels.saveRequests.clear();
    // No answer is left for the panel, which counts as a cancel. The save answers false and the
    // document stays edited, but no alert appears, as a cancel is not a failure.
    EXPECT_EQ(whenSaved([&](auto done) { controller->saveAs(*titled, done); }), false);
    ASSERT_EQ(panels.saveRequests.size(), 1);
    EXPECT_EQ(panels.saveRequests[0].proposedName, QStringLiteral("Song.tessel"));
    EXPECT_EQ(panels.saveRequests[0].startFolder, QFileInfo(m_folder.path()).absoluteFilePath());
    EXPECT_TRUE(titled->isEdited());
    EXPECT_TRUE(presenter.alerts.isEmpty());
}

TEST_F(DocumentControllerTest, SpectralEditingOfAnUntitledDocumentSavesThroughSaveAs)
{
    DocumentRecord &record = controller->newDocument();
    // What the window's loading gate does when the document moves.
    QObject::connect(&record, &DocumentRecord::locationChanged, &record,
        [&record] { record.document().setCurrentDocumentURL(record.path()); });
    DocumentSpectral &spectral = DocumentSpectral::of(record.document());
    // Cancelled: no file, so no cache folder to keep the edit in.
    panels.saveAnswers = {};
    std::optional<bool> answered;
    spectral.askToSaveDocumentFirst([&](bool ok) { answered = ok; });
    // The refusal has come before the call returns, so no waiting is needed here; a save that goes
    // ahead is waited for below.
    EXPECT_EQ(answered, false);
    EXPECT_TRUE(record.document().notices().functionNotice().has_value());
    EXPECT_EQ(panels.saveRequests.size(), 1);
    // Saved: the document has its file and a cache folder beside it.
    panels.saveAnswers = {m_folder.filePath(QStringLiteral("Piece"))};
    // Forgets the first answer, or the wait below would end at once on the old value.
    answered.reset();
    spectral.askToSaveDocumentFirst([&](bool ok) { answered = ok; });
    ASSERT_TRUE(waitUntil([&] { return answered.has_value(); }));
    EXPECT_EQ(answered, true);
    EXPECT_EQ(record.path(), m_folder.filePath(QStringLiteral("Piece.tessel")));
    EXPECT_TRUE(QFileInfo(record.path().value_or(QString())).isFile());
}

TEST_F(DocumentControllerTest, RecentListIsAbsoluteNewestFirstWithoutRepeatsAndAtMostTen)
{
    for (int i = 0; i < 12; ++i)
        controller->noteNewRecentDocument(QStringLiteral("/songs/%1.tessel").arg(i));
    // Path 5 is already in the list, so it has to move to the front and not appear twice.
    controller->noteNewRecentDocument(QStringLiteral("/songs/5.tessel"));
    QStringList expected{QStringLiteral("/songs/5.tessel")};
    // Counts down from 11 and leaves out 5, which gives 5, 11, 10, 9, 8, 7, 6, 4, 3, 2. Paths 1
    // and 0 are the ones that drop off.
    for (int i = 11; expected.size() < 10; --i) {
        if (i != 5)
            expected.append(QStringLiteral("/songs/%1.tessel").arg(i));
    }
    EXPECT_EQ(controller->recentDocumentPaths(), expected);
    // The limit holds for the stored list too and is not just applied when reading.
    const TCValue stored = m_defaults->value(QStringLiteral("recentDocuments"));
    ASSERT_TRUE(stored.isArray());
    EXPECT_EQ(stored.array().size(), 10);

    controller->noteNewRecentDocument(QStringLiteral("relative.tessel"));
    EXPECT_EQ(controller->recentDocumentPaths().value(0),
        QDir::current().absoluteFilePath(QStringLiteral("relative.tessel")));

    // Foreign entries in the stored list are passed over.
    m_defaults->setValue(QStringLiteral("recentDocuments"),
        TCValue(TCArray{TCValue(QStringLiteral("/a.tessel")), TCValue(5), TCValue(QStringLiteral("b.tessel")),
            TCValue(QStringLiteral("/a.tessel"))}));
    // The number, the relative path and the repeat are all dropped. A relative path is made
    // absolute when it is noted, but not when it is found in the stored list.
    EXPECT_EQ(controller->recentDocumentPaths(), QStringList{QStringLiteral("/a.tessel")});

    controller->clearRecentDocuments();
    EXPECT_TRUE(controller->recentDocumentPaths().isEmpty());
    // Clearing removes the key itself and doesn't leave an empty list behind.
    EXPECT_FALSE(m_defaults->contains(QStringLiteral("recentDocuments")));
}

TEST_F(DocumentControllerTest, ChangesOutsideUndoEditTheFirstDocument)
{
    ASSERT_EQ(DocumentChangeReporter::installed().get(), static_cast<DocumentChangeReporter *>(controller.get()));
    DocumentRecord *first = openDirectly(writeDocument(QStringLiteral("A.tessel")));
    DocumentRecord &second = controller->newDocument();
    // The report passes through the controller, which marks the record on a later turn of the
    // event loop, hence the wait.
    first->document().markEditedOutsideUndo();
    EXPECT_FALSE(first->isEdited()) << "reported on a later turn";
    ASSERT_TRUE(waitUntil([&] { return first->isEdited(); }));
    EXPECT_FALSE(second.isEdited());

    // Undo registrations count as well, and undoing them makes the document clean again.
    TCUndoManager *undo = second.undoManager();
    // The action is empty because registering it is what counts as an edit.
    undo->registerUndo(&second, [] {});
    ASSERT_TRUE(waitUntil([&] { return second.isEdited(); }));
    // Going back to clean needs no turn of the loop, unlike becoming edited.
    undo->undo();
    EXPECT_FALSE(second.isEdited());

    // Destroying the controller has to uninstall it, or later changes would be reported to an
    // object that is gone.
    controller.reset();
    EXPECT_EQ(DocumentChangeReporter::installed(), nullptr);
}

TEST_F(DocumentControllerTest, CloseReleasesTheDocumentAndItsWindow)
{
    DocumentRecord *record = openDirectly(writeDocument(QStringLiteral("A.tessel")));
    // A QPointer turns null when its object is deleted, so it can be asked about the document
    // after the close without touching freed memory.
    QPointer<TesselDocument> document(&record->document());
    SignalCount closed(controller.get(), &DocumentController::documentClosed);
    // The record must not be used from here on. No events are run before the next check, so a
    // deletion put off until later would fail it.
    controller->close(*record);
    EXPECT_TRUE(document.isNull()) << "released at once, so its timers and players stop";
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(presenter.calls.contains(QStringLiteral("close:A.tessel")));
}
