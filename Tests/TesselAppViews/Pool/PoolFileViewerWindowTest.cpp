// A text file of the pool opened in the real code editor window: the title, the colouring its
// name gives, the ruler, read-only data files, and what Done and Escape leave on disk.
#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Pool/DocumentPool.h>
#include <TesselApp/Shell/Views/CodeEditorWindowPresenter.h>

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/TesselDocumentModel.h>

#include <Code/CodeEditorRuler.h>
#include <Code/CodeEditorWindow.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// The text uses CRLF line breaks and ends with one, so a save that normalised breaks or dropped
// the last one would show in a byte comparison.
const QByteArray orchestra("instr 1\r\n  aOut oscili 0.5, p4 ; tone\r\n  outs aOut, aOut\r\nendin\r\n");

// One real editor window serves the whole test: the installed presenter leads the pool's request
// to it, and each opening gives a sheet to type into. Files live in a temporary folder, so the
// tests can compare the bytes on disk after closing.
class PoolFileViewerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        CodeEditorPresenter::install(&presenter);
    }
    void TearDown() override
    {
        // The presenter is a member of this fixture, so it is uninstalled before it is destroyed
        // and no pointer to it stays behind.
        CodeEditorPresenter::install(nullptr);
        window.hide();
    }

    // The file closes when the function returns, so the bytes are on disk before an editor reads
    // them.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QByteArray contents(const QString &path)
    {
        QFile file(path);
        // The marker keeps a file that cannot be opened apart from an empty one when a comparison
        // fails.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    /// A file object of the pool named `name` for the file at `path`.
    QString addFile(TesselObjectPtr object, const QString &name, const QString &path)
    {
        object->setValueForKey(TCValue(name), TCKey("name"));
        object->setValueForKey(TCValue(path), TCKey("filePath"));
        // The object goes straight into the model's list, so the index is reset afterwards for the
        // lookup by id to find it.
        doc.model().objects().push_back(object);
        doc.resetObjectIndex();
        return object->uuid();
    }
    /// Opens the object as the pool does and waits for the window.
    CodeEditorSheet *open(const QString &id)
    {
        doc.pool().openInTextEditor(id);
        if (!QTest::qWaitForWindowExposed(&window))
            return nullptr;
        return window.sheet();
    }

    QTemporaryDir folder;
    TesselDocument doc;
    CodeEditorWindow window;
    // The presenter takes the window's address, so it is declared after the window and destroyed
    // before it.
    CodeEditorWindowPresenter presenter{&window};
};

// Syntax colours are kept as extra formats on each block's layout and do not alter the text
// itself. One formatted block is enough.
bool coloured(const CodeEditorView &editor)
{
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next())
        if (!block.layout()->formats().isEmpty())
            return true;
    return false;
}

TEST_F(PoolFileViewerWindowTest, ATextFileOpensColouredNumberedAndSavesOnDone)
{
    const QString path = write(QStringLiteral("drone.orc"), orchestra);
    const QString id = addFile(TesselObject::make<TextFile>(), QStringLiteral("drone.orc"), path);

    CodeEditorSheet *sheet = open(id);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("drone.orc"));
    EXPECT_EQ(sheet->language(), SyntaxLanguage::Csound) << "the name's suffix gives the colouring";
    EXPECT_TRUE(coloured(*sheet->editor()));
    ASSERT_NE(sheet->editor()->ruler(), nullptr);
    EXPECT_TRUE(sheet->editor()->ruler()->isVisible());
    EXPECT_FALSE(sheet->editor()->isReadOnly());
    ASSERT_NE(sheet->doneButton(), nullptr);

    // Done on the untouched text leaves the CRLF file byte for byte.
    const QDateTime written = QFileInfo(path).lastModified();
    sheet->doneButton()->click();
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(contents(path), orchestra);
    EXPECT_EQ(QFileInfo(path).lastModified(), written);

    // An edit, then Escape: nothing is written.
    sheet = open(id);
    ASSERT_NE(sheet, nullptr);
    // The typed text has to go after the final line break, since the expected contents are the
    // original bytes with the addition at the end.
    sheet->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(sheet->editor(), QStringLiteral("; cancelled"));
    QTest::keyClick(sheet->editor(), Qt::Key_Escape);
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(contents(path), orchestra);

    // An edit, then Done: the file keeps its own line breaks.
    sheet = open(id);
    ASSERT_NE(sheet, nullptr);
    sheet->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(sheet->editor(), QStringLiteral("; kept"));
    sheet->doneButton()->click();
    // The exact match also shows that the cancelled text did not come back when the file was
    // reopened.
    EXPECT_EQ(contents(path), orchestra + "; kept");
    EXPECT_FALSE(doc.notices().errorMessage());
}

TEST_F(PoolFileViewerWindowTest, ADataFileOpensReadOnly)
{
    const QString path = write(QStringLiteral("table.txt"), QByteArray("1 2 3\n4 5 6\n"));
    // The object's name lacks the file's suffix, so the title check below can tell the name from
    // the file name.
    const QString id = addFile(TesselObject::make<DataFile>(), QStringLiteral("table"), path);
    CodeEditorSheet *sheet = open(id);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("table"));
    EXPECT_TRUE(sheet->editor()->isReadOnly());
    EXPECT_EQ(sheet->doneButton(), nullptr) << "read-only has no Done";
    // Without a Done button, Escape has to close the window here.
    QTest::keyClick(sheet->editor(), Qt::Key_Escape);
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(contents(path), QByteArray("1 2 3\n4 5 6\n"));
}

} // namespace
