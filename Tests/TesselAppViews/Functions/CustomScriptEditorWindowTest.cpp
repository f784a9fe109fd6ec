/*
 * Drives the custom script editor through its widgets and compares what it shows with what the
 * script library has on disk. The fixture's tests each get a library in a temporary folder, a
 * window on it and a list that collects its alerts, and they follow a script through creation,
 * renaming, parameters, failed writes, import and export. The question box for long runs is tested
 * alone, without a window. The scene tests open the editor as a secondary window instead, so they
 * replace process-wide hooks, and one also the shared library, and restore them at the end. There
 * a closed window has to be really deleted before the hooks go back.
 */
#include "TesselApp/Functions/Views/CustomScriptEditorWindow.h"

#include "TesselApp/Functions/Views/LongRunQuestionBox.h"
#include "TesselApp/Shell/Views/ApplicationHooks.h"
#include "TesselApp/Shell/Views/SecondaryWindows.h"

#include "ScriptedFilePanels.h"
#include "TesselTestSupport.h"

#include <Controls/TesselSymbolButton.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Gives each test its own library and window, so no script carries over from one test to the next.
class CustomScriptEditorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = std::make_shared<CustomScriptLibrary>(m_folder.filePath(QStringLiteral("CustomFunctions")));
        window = std::make_unique<CustomScriptEditorWindow>(library);
        // Alerts are caught as "message|informative" strings, so a test can compare both texts at
        // once and no message box waits for an answer.
        window->alert = [this](const QString &message, const QString &informative) {
            alerts.append(message + u'|' + informative);
        };
        window->show();
    }
    // The service holds a plain pointer to panels that live inside a test body, so it is reset
    // before another test could use it.
    void TearDown() override { FilePanelService::install(nullptr); }

    // An item's text is the name, a line break and the caption. Keeping the first section turns
    // "Alpha\nno parameters" into "Alpha".
    QStringList rows() const
    {
        QStringList result;
        for (int r = 0; r < window->list()->model()->rowCount(); ++r)
            result.append(window->list()->model()->index(r, 0).data().toString().section(u'\n', 0, 0));
        return result;
    }
    // With no current row the index is invalid and its data converts to an empty string, so this
    // gives "" and does not fail.
    QString selectedRow() const { return window->list()->currentIndex().data().toString().section(u'\n', 0, 0); }
    // Page 0 of the stacked widget is the placeholder; the script's form is on another page.
    bool showsPlaceholder() const { return window->detail()->currentIndex() == 0; }

    // Declared before the library and the window, so it is destroyed after them and the folder
    // exists for as long as they do.
    TesselTest::TemporaryFolder m_folder;
    std::shared_ptr<CustomScriptLibrary> library;
    std::unique_ptr<CustomScriptEditorWindow> window;
    QStringList alerts;
};

// Scripts are told apart by ID, not by name: two new ones share "Untitled Function" and still have
// to be separate entries.
TEST_F(CustomScriptEditorWindowTest, NewRenameAndDelete)
{
    EXPECT_TRUE(showsPlaceholder());
    EXPECT_FALSE(window->deleteButton()->isEnabled());
    EXPECT_FALSE(window->exportButton()->isEnabled());

    window->newScript();
    const std::optional<QString> first = window->selectedID();
    window->newScript();
    ASSERT_TRUE(first && window->selectedID());
    EXPECT_NE(*first, *window->selectedID());
    EXPECT_EQ(rows(), (QStringList{"Untitled Function", "Untitled Function"}));
    // The source is read back from the library, which shows that a new script is written at once,
    // without a save step.
    EXPECT_EQ(library->load(*window->selectedID())->source, CustomScriptEditorWindow::templateSource());
    EXPECT_FALSE(showsPlaceholder());

    // Typing a name writes at each keystroke, re-sorts the list and keeps the row selected.
    const QString typed = *window->selectedID();
    // Selecting everything first makes the first key replace the old name. The three keys store
    // "A", "Aa" and "Aaa" in turn, and the row moves above "Untitled Function" while the same ID
    // stays selected.
    window->nameField()->setFocus();
    window->nameField()->selectAll();
    QTest::keyClicks(window->nameField(), QStringLiteral("Aaa"));
    EXPECT_EQ(library->load(typed)->name, QStringLiteral("Aaa"));
    EXPECT_EQ(rows(), (QStringList{"Aaa", "Untitled Function"}));
    EXPECT_EQ(window->selectedID(), typed);
    EXPECT_EQ(selectedRow(), QStringLiteral("Aaa"));
    EXPECT_EQ(window->nameField()->text(), QStringLiteral("Aaa"));

    // Deleting does not select a neighbour: one script is left in the list, yet the placeholder
    // comes back.
    window->deleteSelected();
    EXPECT_FALSE(window->selectedID());
    EXPECT_TRUE(showsPlaceholder());
    EXPECT_EQ(window->placeholderTitle()->text(), QStringLiteral("No Custom Function Selected"));
    EXPECT_EQ(rows(), QStringList{"Untitled Function"});
}

// A script with a long source line, selected: its preview wraps in the form's column, which keeps to
// the window instead of scrolling sideways.
TEST_F(CustomScriptEditorWindowTest, ALongSourceLineKeepsTheFormInsideItsColumn)
{
    // A fixed size makes the test independent of the window's default one. The source set below is
    // a single line of 355 characters (49 plus 6 times 51), far more than fits across.
    window->resize(760, 560);
    window->newScript();
    ASSERT_TRUE(window->selectedID());
    window->setSource(QStringLiteral("function run(input, params) { return input; } // ")
        + QStringLiteral("a comment that goes on and on well past the column ").repeated(6));
    // The new source must be laid out before widths are measured; without this the old geometry
    // would be compared.
    QApplication::processEvents();
    const auto *area = window->detail()->findChild<QScrollArea *>();
    ASSERT_TRUE(area);
    // Content no wider than the viewport leaves nothing to scroll sideways. The hidden bar alone
    // would not prove it, as a scroll area can clip wide content without showing one.
    EXPECT_LE(area->widget()->width(), area->viewport()->width());
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
}

// setDrafts() takes the whole list each time, so every call describes all the parameters and an
// empty list removes them.
TEST_F(CustomScriptEditorWindowTest, ParametersAreWrittenAsTheyAreEdited)
{
    window->newScript();
    const QString id = *window->selectedID();
    QList<ParameterDraft> drafts{ParameterDraft::added()};
    window->setDrafts(drafts);
    EXPECT_TRUE(library->load(id)->parameters.isEmpty()) << "a draft without a key stores nothing";
    // With a key the draft becomes a real parameter, and its default, typed as the text "2", is
    // stored as the number 2.0.
    drafts[0].key = QStringLiteral("factor");
    drafts[0].defaultText = QStringLiteral("2");
    window->setDrafts(drafts);
    ASSERT_EQ(library->load(id)->parameters.size(), 1);
    EXPECT_EQ(library->load(id)->parameters[0].defaultValue(), TCValue(2.0));
    // The full item text is compared here, caption included: one parameter is counted in the
    // singular.
    EXPECT_EQ(window->list()->currentIndex().data().toString(), QStringLiteral("Untitled Function\n1 parameter"));
    window->setDrafts({});
    EXPECT_TRUE(library->load(id)->parameters.isEmpty());
}

// A write that fails must not cost the user what was typed: the selection and the field stay as
// they are, and the status line carries the error.
TEST_F(CustomScriptEditorWindowTest, AFailedWriteKeepsTheTypedNameWithTheMessage)
{
    window->newScript();
    const QString id = *window->selectedID();
    // The library folder replaced by a plain file: the next write fails.
    const QString folder = *library->directoryURL();
    // The directory has to go first, since a file cannot be created under the same name while it
    // exists. With a plain file in its place no script can be written below that path.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Each of the four keys tries to save and fails, so the field must survive repeated errors,
    // not just one.
    window->nameField()->setFocus();
    window->nameField()->selectAll();
    QTest::keyClicks(window->nameField(), QStringLiteral("Kept"));
    EXPECT_EQ(window->selectedID(), id);
    EXPECT_FALSE(showsPlaceholder());
    EXPECT_EQ(window->nameField()->text(), QStringLiteral("Kept"));
    // Just the fixed beginning is compared, because the reason that follows depends on the file
    // error.
    EXPECT_TRUE(window->status()->text().startsWith(QStringLiteral("Couldn't save the script: ")))
        << window->status()->text().toStdString();

    // A new script that was never stored has no entry to select, so the selection made before is
    // dropped as well.
    window->newScript();
    EXPECT_FALSE(window->selectedID()) << "New with a failed write selects nothing";
    EXPECT_TRUE(window->status()->text().startsWith(QStringLiteral("Couldn't save the script: ")));
}

// Importing goes through scripted panels that hand out prepared answers and record each request,
// so no real file dialog opens.
TEST_F(CustomScriptEditorWindowTest, ImportAlertsAndExportName)
{
    ScriptedPanels panels;
    FilePanelService::install(&panels);
    const QString good = m_folder.filePath(QStringLiteral("one.js"));
    const QString bad = m_folder.filePath(QStringLiteral("two.tesselscript"));
    const QString last = m_folder.filePath(QStringLiteral("three.js"));
    // The unreadable file sits between two good ones, which shows that a failure does not end the
    // import of those after it.
    for (const QString &path : {good, bad, last}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(path == bad ? "not a script" : "function run(input) {}\n");
    }
    panels.openAnswers.push_back({good, bad, last});
    window->importScripts();
    EXPECT_EQ(rows(), (QStringList{"one", "three"}));
    // The last script imported ends up selected, and the export at the end of the test relies on
    // that.
    EXPECT_EQ(selectedRow(), QStringLiteral("three"));
    EXPECT_EQ(alerts, QStringList{"A file could not be imported.|\"two.tesselscript\" is not a Tessel custom script."});
    // One panel request covers all three files.
    ASSERT_EQ(panels.openRequests.size(), 1);
    EXPECT_TRUE(panels.openRequests[0].allowsMultipleFiles);

    alerts.clear();
    // The same file given twice is reported twice: failures are joined line by line without
    // merging duplicates, and two of them switch the message to the plural.
    panels.openAnswers.push_back({bad, bad});
    window->importScripts();
    EXPECT_EQ(alerts,
        QStringList{"Some files could not be imported.|\"two.tesselscript\" is not a Tessel custom "
                    "script.\n\"two.tesselscript\" is not a Tessel custom script."});
    alerts.clear();
    // No answer is queued for this call, which the scripted panels treat as a cancelled dialog;
    // cancelling must not raise an alert.
    window->importScripts(); // cancelled
    EXPECT_TRUE(alerts.isEmpty());

    // The proposed name is the selected script's name plus the extension, while the file is
    // written to the path the panel answers with, here "out.tesselscript".
    panels.saveAnswers.push_back(m_folder.filePath(QStringLiteral("out.tesselscript")));
    window->exportSelected();
    ASSERT_EQ(panels.saveRequests.size(), 1);
    EXPECT_EQ(panels.saveRequests[0].proposedName, QStringLiteral("three.tesselscript"));
    EXPECT_TRUE(QFile::exists(m_folder.filePath(QStringLiteral("out.tesselscript"))));
    EXPECT_TRUE(alerts.isEmpty());
}

// The callback collects decisions in a vector, so both a missing answer and a second one would
// show up in its size.
TEST(LongRunQuestionBoxTest, AsksWithoutBlockingAndAnswersOnce)
{
    LongRunQuestionBox question;
    std::vector<LongRunQuestion::Decision> answers;
    // The time is shown in whole seconds: 10.2 appears as "10 s" in the text checked below.
    question.ask(QStringLiteral("loop"), 10.2, [&](LongRunQuestion::Decision d) { answers.push_back(d); });
    QMessageBox *box = question.box();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible()) << "shown with open(), the caller goes on";
    EXPECT_EQ(box->text(), QStringLiteral("\"loop\" has been running for 10 s."));
    EXPECT_EQ(box->informativeText(), LongRunQuestion::informativeText());
    QStringList buttons;
    for (QAbstractButton *button : box->buttons())
        buttons.append(button->text());
    // The order matters here, not just the titles, because the click below picks "Keep Running" by
    // its index 1.
    EXPECT_EQ(buttons, (QStringList{"Stop Script", "Keep Running", "Keep Running Without Asking"}));
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Stop Script"));
    box->buttons()[1]->click();
    EXPECT_EQ(answers, std::vector<LongRunQuestion::Decision>{LongRunQuestion::Decision::keepRunning});

    // The run ends while asked: the question goes and no answer comes.
    question.ask(QStringLiteral("loop"), 20, [&](LongRunQuestion::Decision d) { answers.push_back(d); });
    // A guarded pointer, since closing may delete the box as well as hide it; either way counts as
    // gone in the checks below.
    const QPointer<QMessageBox> second = question.box();
    question.close();
    TesselTest::waitUntil([&] { return second.isNull() || !second->isVisible(); }, 2000);
    EXPECT_TRUE(second.isNull() || !second->isVisible());
    // Still the single answer from the first question, so closing the second one did not call
    // back.
    EXPECT_EQ(answers.size(), 1u);
}

// Opens the window through SecondaryWindows, where the identifier is turned into contents by the
// hook that installWindowContents() sets; the hook is therefore saved first.
TEST(CustomScriptEditorScene, TheFunctionMenusItemOpensTheEditor)
{
    const auto saved = ApplicationHooks::shared().windowContents;
    CustomScriptEditorWindow::installWindowContents();
    QWidget *window = SecondaryWindows::open(QStringLiteral("customScriptEditor"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Custom Function Editor"));
    // The editor is a child inside the secondary window, not the window itself.
    auto *editor = window->findChild<CustomScriptEditorWindow *>();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->detail()->currentIndex() == 0) << "it opens on the placeholder";
    // A second request for the same identifier gives back the window already open instead of a new
    // one.
    EXPECT_EQ(SecondaryWindows::open(QStringLiteral("customScriptEditor")), window) << "one window";
    window->close();
    // Gone before the next test opens the editor: a closed window not yet deleted would be shown again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ApplicationHooks::shared().windowContents = saved;
}

/// The rows of ink inside `image`'s edges (where a focus frame may be drawn): pixels whose grey
/// stands off the background's by more than a little, as bands of consecutive rows, each with its
/// height and its strongest contrast.
std::vector<std::pair<int, int>> inkBands(const QImage &image)
{
    // Pixels this close to the border are skipped on all four sides, so a frame there is not taken
    // for text.
    constexpr int edge = 4;
    // One pixel near the right edge at half height stands for the whole background. This holds as
    // long as the text does not reach that far and the row is filled evenly.
    const int background = qGray(image.pixel(image.width() - edge - 1, image.height() / 2));
    std::vector<std::pair<int, int>> bands;
    bool inBand = false;
    for (int y = edge; y < image.height() - edge; ++y) {
        // A row of pixels is judged by its strongest contrast, so a single dark pixel is enough to
        // count it as ink.
        int strongest = 0;
        for (int x = edge; x < image.width() - edge; ++x)
            strongest = std::max(strongest, std::abs(qGray(image.pixel(x, y)) - background));
        // Contrast must exceed 40: on a background of 255 a grey of 200 differs by 55 and is ink,
        // while 230 differs by 25 and is not.
        const bool ink = strongest > 40;
        // A band starts where ink follows an empty row. Ink on rows 10 to 18 and 24 to 30 gives
        // two bands, 9 and 7 rows high; text lines that touch would merge into one.
        if (ink && !inBand)
            bands.emplace_back(0, 0);
        if (ink) {
            ++bands.back().first;
            bands.back().second = std::max(bands.back().second, strongest);
        }
        inBand = ink;
    }
    return bands;
}

// Uses the shared library, because a window opened by its identifier is not handed one. It is
// swapped before the window opens and filled with two scripts, so there is something that could be
// chosen by mistake.
TEST(CustomScriptEditorScene, ItOpensWithNothingChosenAndCountsParametersInCaptions)
{
    TesselTest::TemporaryFolder folder;
    const auto savedLibrary = CustomScriptLibrary::shared();
    CustomScriptLibrary::setShared(std::make_shared<CustomScriptLibrary>(folder.filePath(QStringLiteral("Custom"))));
    for (const char *name : {"Alpha", "Beta"}) {
        CustomScript script;
        script.name = QString::fromLatin1(name);
        script.source = CustomScriptEditorWindow::templateSource();
        ASSERT_TRUE(CustomScriptLibrary::shared()->save(script));
    }
    const auto saved = ApplicationHooks::shared().windowContents;
    CustomScriptEditorWindow::installWindowContents();
    QWidget *window = SecondaryWindows::open(QStringLiteral("customScriptEditor"));
    ASSERT_TRUE(window);
    // Keyboard focus is given to widgets of the active window, so without this the focus check
    // below would test nothing.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto *editor = window->findChild<CustomScriptEditorWindow *>();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->list()->model()->rowCount(), 2);
    // The list taking the focus, as the first Tab gives it, chooses nothing.
    editor->list()->setFocus(Qt::TabFocusReason);
    // Leaves time for a selection that might follow the focus change a little later, so that it
    // would be caught.
    QTest::qWait(20);
    EXPECT_FALSE(editor->selectedID());
    EXPECT_EQ(editor->detail()->currentIndex(), 0);
    EXPECT_TRUE(editor->placeholderTitle()->isVisible());
    EXPECT_EQ(editor->placeholderTitle()->text(), QStringLiteral("No Custom Function Selected"));

    // A row: the name, and under it "no parameters" smaller and lighter.
    const QModelIndex first = editor->list()->model()->index(0, 0);
    EXPECT_EQ(first.data().toString(), QStringLiteral("Alpha\nno parameters"));
    // visualRect() is in viewport coordinates, so the viewport is what gets grabbed, not the list
    // with its frame.
    const QRect row = editor->list()->visualRect(first);
    const QImage pixels = editor->list()->viewport()->grab(row).toImage();
    const auto bands = inkBands(pixels);
    ASSERT_EQ(bands.size(), 2u) << "two lines of text";
    // Bands run from top to bottom, so the first is the name and the second the caption. Each pair
    // holds the height, then the contrast.
    EXPECT_LT(bands[1].first, bands[0].first) << "the caption's letters are smaller";
    // The margin of 20 rules out a chance difference: a name at 200 accepts a caption at 150 but
    // not one at 185.
    EXPECT_LT(bands[1].second + 20, bands[0].second) << "and of the secondary colour";

    // The window is closed and its pending deletion carried out before the hook and the shared
    // library it was opened with are replaced.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ApplicationHooks::shared().windowContents = saved;
    CustomScriptLibrary::setShared(savedLibrary);
}

} // namespace
