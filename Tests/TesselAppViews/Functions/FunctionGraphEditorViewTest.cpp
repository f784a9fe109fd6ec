// The Function Graph Editor window under Xvfb: opened from the Functions menu, a graph built by drops
// and mouse drags, saving and the status, the palette and file drops, closing and quitting with
// edits, and pixel probes of the canvas.
#include "../../TesselApp/Canvas/EventContextMenuTestSupport.h"

#include "TesselApp/Functions/FolderFunctionGraphLibrary.h"
#include "TesselApp/Functions/FunctionMenus.h"
#include "TesselApp/Functions/GraphWireGeometry.h"
#include "TesselApp/Functions/Views/FunctionGraphCanvas.h"
#include "TesselApp/Functions/Views/FunctionGraphEditorView.h"
#include "TesselApp/Functions/Views/FunctionGraphPalette.h"
#include "TesselApp/Functions/Views/FunctionGraphQuitSettler.h"
#include "TesselApp/Functions/Views/GraphNodeCard.h"
#include "TesselApp/Functions/Views/GraphPortDot.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/Views/SecondaryWindows.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <Controls/TesselSymbolButton.h>
#include <PoolGraph/PoolGraphColours.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include "PlatformDrag.h"
#include "TesselTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QDropEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

namespace {

// Handling one event can post others, such as layout requests and repaints, so several passes are
// made. It does not wait for timers or for the window system; steps that depend on those use
// waitUntil.
void settle()
{
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

// Matches the exact title and gives null if the box has no such button, so a test that clicks the
// result should know the button is offered.
QPushButton *buttonOf(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == title)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

// Button order in a message box depends on the platform's style, so the titles are sorted and
// tests list them alphabetically.
QStringList titlesOf(QMessageBox *box)
{
    QStringList titles;
    for (QAbstractButton *button : box->buttons())
        titles.append(button->text());
    titles.sort();
    return titles;
}

// Runs the graph editor on a library in a temporary folder, and offers mouse and drop helpers that
// work on the real canvas widgets.
class GraphEditorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Functions and the shared library are in place before a window can open, since the editor
        // builds its nodes from the first and saves to the second.
        TesselPlugins::registerAll();
        library = std::make_shared<FolderFunctionGraphLibrary>(folder.filePath(QStringLiteral("Graphs")));
        FunctionGraphLibrary::setShared(library);
        FunctionGraphEditorView::installWindowContents();
    }
    void TearDown() override
    {
        // The asker is process-wide and in several tests is a lambda that refers to local
        // variables, so it is dropped before anything else could call it.
        FunctionGraphQuitSettler::asker() = nullptr;
        // Windows are deleted while the library and the registered functions still exist, because
        // their views work with both.
        for (QWidget *window : SecondaryWindows::windows(QStringLiteral("functionGraphEditor")))
            delete window;
        FunctionGraphLibrary::setShared(nullptr);
        TesselFunctionRegistry::unregisterAll();
    }

    // Opens the editor the way a user does, through the first entry of the Functions menu. It
    // returns null unless exactly one window was added, so callers assert on the result.
    FunctionGraphEditorView *openWindow()
    {
        // The menu asks for a window by identifier and leaves the opening to this callback; no
        // document is needed for the editor's entry.
        const MenuEntries menu = FunctionMenus::functionsMenu(
            nullptr, [](const QString &identifier) { SecondaryWindows::open(identifier); });
        EXPECT_EQ(menu.front().title, QStringLiteral("Function Graph Editor\u2026"));
        const QList<QWidget *> before = SecondaryWindows::windows(QStringLiteral("functionGraphEditor"));
        menu.front().action();
        const QList<QWidget *> after = SecondaryWindows::windows(QStringLiteral("functionGraphEditor"));
        if (after.size() != before.size() + 1)
            return nullptr;
        // The newest window is taken from the end of the list. It must be exposed before its
        // layout and dot positions can be relied on.
        QWidget *window = after.back();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        auto *view = window->findChild<FunctionGraphEditorView *>();
        settle();
        return view;
    }

    // Sends the canvas the events of a drop without a real drag. The text is what the palette
    // would supply, such as a function's name, and the position is in canvas coordinates.
    static void drop(FunctionGraphEditorView *view, const QString &text, const QPoint &at)
    {
        QMimeData data;
        data.setText(text);
        // The enter event comes first, as in a real drag. Both are delivered at once by
        // sendEvent(), so the mime data on the stack outlives their use.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->canvas(), &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->canvas(), &dropped);
        settle();
    }

    // mapTo() needs `in` to be an ancestor of `of`; for two unrelated widgets the point has to go
    // through a common parent, as wire() does with the canvas.
    static QPoint centreIn(QWidget *of, QWidget *in) { return of->mapTo(in, of->rect().center()); }

    /// Drags a wire from the output dot of `from` to the input dot of `to`.
    static void wire(FunctionGraphEditorView *view, const QString &from, const QString &to, const QString &purpose)
    {
        GraphNodeCard *source = view->canvas()->card(from);
        GraphNodeCard *target = view->canvas()->card(to);
        // A fatal failure here leaves this helper alone; the calling test goes on to its next
        // line.
        ASSERT_TRUE(source && target);
        // The pressed card has the mouse until the release, wherever the pointer goes.
        const QPoint start = centreIn(source->outputDot(), source);
        // The target dot is turned into canvas coordinates and from there into the source card's
        // own, so the point usually lies outside that card.
        const QPoint end = source->mapFrom(view->canvas(), centreIn(target->inputDot(purpose), view->canvas()));
        QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, start);
        // Two moves make this a drag and not a click that jumps: first to 20 pixels left of the
        // dot, then onto it, where the button is released.
        QTest::mouseMove(source, end - QPoint(20, 0));
        QTest::mouseMove(source, end);
        QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, end);
        settle();
    }

    static void dragHeader(FunctionGraphEditorView *view, const QString &id, const QPoint &by)
    {
        // The header keeps the mouse while it moves with the card: each position from the pressed spot.
        QWidget *header = view->canvas()->card(id)->header();
        // Pressing 30 pixels left of the centre, and remembering that spot on the screen, gives a
        // fixed reference while the header itself travels.
        const QPoint start = header->rect().center() - QPoint(30, 0);
        const QPoint pressed = header->mapToGlobal(start);
        QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, start);
        // For a drag of 60 the first stop is 30 along. If the card has followed by 30 when the
        // second position is worked out, mapFromGlobal() gives the start plus 30, not plus 60, and
        // the pointer still ends 60 from where it was pressed.
        QTest::mouseMove(header, header->mapFromGlobal(pressed + by / 2));
        QTest::mouseMove(header, header->mapFromGlobal(pressed + by));
        QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, header->mapFromGlobal(pressed + by));
        settle();
    }

    // Temporary storage for this test's graphs; declared before the library, so it is removed
    // after the fixture lets go of it.
    TesselTest::TemporaryFolder folder;
    std::shared_ptr<FolderFunctionGraphLibrary> library;
};

// Follows one graph from an empty canvas to a changed event. The status line is checked after each
// step, as it tells whether the graph can be saved, what stops it, and whether it matches the
// stored one.
TEST_F(GraphEditorWindowTest, AGraphBuiltByDropsAndDragsIsSavedAndRuns)
{
    FunctionGraphEditorView *view = openWindow();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->window()->windowTitle(), QStringLiteral("Function Graph Editor"));
    EXPECT_GE(view->minimumWidth(), 760);
    EXPECT_EQ(view->statusText(), QStringLiteral("Empty"));
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_FALSE(view->deleteButton()->isEnabled());
    // The output follows the visible canvas.
    const QSize visible = view->scrollArea()->viewport()->size();
    // The output keeps a fixed distance from the lower right corner: in a viewport of 800 by 600
    // it is at (694, 554.5).
    EXPECT_EQ(view->editor().node(QStringLiteral("Output"))->position,
        QPointF(visible.width() - 106, visible.height() - 45.5));
    EXPECT_EQ(view->canvas()->size(), visible) << "a new graph does not scroll";

    // A dropped function becomes a node named after it with a number, here "Transpose_1".
    // "Input_1" and "Output" are there from the start.
    drop(view, QStringLiteral("Transpose"), {330, 120});
    ASSERT_TRUE(view->canvas()->card(QStringLiteral("Transpose_1")));
    ASSERT_TRUE(view->editor().validationError());
    EXPECT_EQ(view->statusText(), *view->editor().validationError()) << "the runner's message";
    // Each wire goes from a node's single output to an input chosen by its purpose, since a card
    // may have several inputs.
    wire(view, QStringLiteral("Input_1"), QStringLiteral("Transpose_1"), QStringLiteral("source"));
    wire(view, QStringLiteral("Transpose_1"), QStringLiteral("Output"), QStringLiteral("result"));
    EXPECT_EQ(view->editor().edges().size(), 2);
    EXPECT_EQ(view->statusText(), QStringLiteral("Ready to save"));
    EXPECT_FALSE(view->editor().pendingConnection());

    // A node whose result is unused makes the graph invalid, even though the path from input to
    // output is complete.
    drop(view, QStringLiteral("Sort"), {330, 330});
    wire(view, QStringLiteral("Input_1"), QStringLiteral("Sort_1"), QStringLiteral("source"));
    EXPECT_EQ(
        view->statusText(), QStringLiteral("The result of \"Sort_1\" goes nowhere: connect it, or remove the node."));
    // Removing the node has to take its wire along too; the graph is then valid again without
    // further steps.
    QTest::mouseClick(view->canvas()->card(QStringLiteral("Sort_1"))->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(view->canvas()->card(QStringLiteral("Sort_1")));
    EXPECT_EQ(view->statusText(), QStringLiteral("Ready to save"));

    // A parameter typed into its field.
    auto *factor = view->canvas()
                       ->card(QStringLiteral("Transpose_1"))
                       ->findChild<QLineEdit *>(QStringLiteral("field:transposeFactor"));
    ASSERT_TRUE(factor);
    // Card fields are found by "field:" and the parameter's key. The typed "2" replaces the
    // default and reaches the editor as a number, with no Return pressed.
    factor->setFocus();
    factor->selectAll();
    QTest::keyClicks(factor, QStringLiteral("2"));
    EXPECT_EQ(view->editor().node(QStringLiteral("Transpose_1"))->parameters.value("transposeFactor"), TCValue(2.0));

    view->nameField()->setFocus();
    view->nameField()->selectAll();
    QTest::keyClicks(view->nameField(), QStringLiteral("Octave Up"));
    EXPECT_EQ(view->editor().graphName(), QStringLiteral("Octave Up"));
    // The shortcut goes to the window while the name field still has the focus, so saving must
    // work in the middle of typing.
    QTest::keySequence(view->window(), QKeySequence::Save);
    settle();
    EXPECT_EQ(view->statusText(), QStringLiteral("Saved"));
    EXPECT_TRUE(view->deleteButton()->isEnabled());
    // The graph gets its ID through saving, and the palette must list it under that ID straight
    // away.
    ASSERT_TRUE(view->graphPalette()->savedGraphRow(*view->editor().currentGraphID()));

    // Status follows a comparison with the stored graph, not a mark left by any edit: 60 points to
    // the right makes it differ, and 60 back makes it equal again.
    dragHeader(view, QStringLiteral("Transpose_1"), {60, 0});
    EXPECT_EQ(view->statusText(), QStringLiteral("Ready to save"));
    dragHeader(view, QStringLiteral("Transpose_1"), {-60, 0});
    EXPECT_EQ(view->statusText(), QStringLiteral("Saved"));
    dragHeader(view, QStringLiteral("Transpose_1"), {6, 0});
    EXPECT_EQ(view->statusText(), QStringLiteral("Saved")) << "less than 10 points moves nothing";

    // Selection ▸ Function Graphs lists it, and it runs on the selected events.
    EventMenuTesting::MenuScene scene;
    // The menu acts on a separate scene with its own document; the event starts at a frequency of
    // 440.
    EventCardsTesting::put(scene.object(QStringLiteral("E2")), "frequency", TCValue(440.0));
    scene.doc->strips().setSelection({QStringLiteral("E2")});
    const MenuEntries selection = FunctionMenus::selectionMenu(scene.doc.get());
    // The submenu is looked up by title, so the test does not depend on where it stands among the
    // other entries.
    const auto graphs = std::find_if(
        selection.cbegin(), selection.cend(), [](const MenuEntry &entry) { return entry.title == u"Function Graphs"; });
    ASSERT_NE(graphs, selection.cend());
    ASSERT_EQ(graphs->entries.size(), 1);
    EXPECT_EQ(graphs->entries.front().title, QStringLiteral("Octave Up"));
    graphs->entries.front().action();
    // The result may arrive after the menu action returns, so it is polled. With the factor of 2
    // typed above, 440 becomes 880.
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return scene.object(QStringLiteral("E2"))->valueForKey(u"frequency").realValue() == 880;
    }));
}

// Covers both ways out of an edited graph, closing the window and quitting, first with a graph
// that can't be saved and then with one that can.
TEST_F(GraphEditorWindowTest, ClosingAndQuittingAskAboutEdits)
{
    FunctionGraphEditorView *view = openWindow();
    ASSERT_TRUE(view);
    QWidget *window = view->window();
    // The new node is not wired to anything, so the graph has edits but is not valid.
    view->editor().addNode(QStringLiteral("Transpose"), {300, 200});
    settle();

    // The close button asks; the alert's Cancel keeps the window.
    window->close();
    settle();
    ASSERT_TRUE(view->alert());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(view->alert()->text(), QStringLiteral("Save the changes to \"Untitled Graph\"?"));
    EXPECT_EQ(view->alert()->informativeText(),
        QStringLiteral("It can't be saved as it is. ") + *view->editor().validationError());
    EXPECT_EQ(titlesOf(view->alert()), (QStringList{"Cancel", "Don't Save"})) << "not savable: no Save";
    buttonOf(view->alert(), QStringLiteral("Cancel"))->click();
    settle();
    EXPECT_FALSE(view->alert());
    EXPECT_TRUE(window->isVisible());

    // Quitting shows Cancel and Don't Save here (Save for a savable graph); Cancel stops the quit.
    QStringList seen;
    // settleAll() does not return until its message box is answered. The timer is therefore set
    // beforehand and fires inside the box's own event loop, where it notes the titles and presses
    // Cancel.
    QTimer::singleShot(50, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen = titlesOf(box);
            buttonOf(box, QStringLiteral("Cancel"))->click();
        }
    });
    // False means the quit must not go ahead.
    EXPECT_FALSE(DocumentWindowRegistry::shared().settleAll());
    EXPECT_EQ(seen, (QStringList{"Cancel", "Don't Save"}));

    // The loose node is replaced by one wired from input to output, which makes the graph savable
    // and brings the Save button into the question.
    view->editor().removeNode(QStringLiteral("Transpose_1"));
    // The ID is taken from addNode() and not assumed, since the number given after a removal is up
    // to the editor.
    const QString id = *view->editor().addNode(QStringLiteral("Transpose"), {300, 200});
    view->editor().connect(QStringLiteral("Input_1"), id, QStringLiteral("source"));
    view->editor().connect(id, QStringLiteral("Output"), QStringLiteral("result"));
    QTimer::singleShot(50, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen = titlesOf(box);
            buttonOf(box, QStringLiteral("Cancel"))->click();
        }
    });
    EXPECT_FALSE(DocumentWindowRegistry::shared().settleAll());
    EXPECT_EQ(seen, (QStringList{"Cancel", "Don't Save", "Save"}));

    // With edits in two windows, each is asked in turn; Cancel on one stops the quit there.
    FunctionGraphEditorView *second = openWindow();
    ASSERT_TRUE(second);
    // A changed name alone counts as an edit, so this otherwise untouched graph is asked about
    // too.
    second->editor().setGraphName(QStringLiteral("Second"));
    QStringList asked;
    // Replaces the message box for quitting, so the answers come from here without a timer. The
    // first window is given up and the second cancels, which stops the quit after both were asked.
    FunctionGraphQuitSettler::asker() = [&](const QString &name, const std::optional<QString> &) {
        asked.append(name);
        return name == u"Second" ? FunctionGraphQuitSettler::Answer::cancel
                                 : FunctionGraphQuitSettler::Answer::dontSave;
    };
    EXPECT_FALSE(DocumentWindowRegistry::shared().settleAll());
    EXPECT_EQ(asked, (QStringList{"Untitled Graph", "Second"}));
    // The quit was stopped, but the answer for the first window still holds: as its graph has not
    // changed since, the second attempt goes straight to the other one.
    asked.clear();
    EXPECT_FALSE(DocumentWindowRegistry::shared().settleAll());
    EXPECT_EQ(asked, (QStringList{"Second"})) << "Don't Save is not asked again";

    // Done on a savable graph saves without asking and closes.
    view->editor().moveNode(id, {310, 210});
    // A guarded pointer, because the window may be deleted on closing; reading it afterwards
    // through a plain pointer would be undefined.
    QPointer<QWidget> closing(window);
    view->nameField()->setFocus();
    // Return has two meanings. In the name field it ends the typing, and once the focus is
    // elsewhere it acts as Done, which is why it is sent twice.
    QTest::keyClick(view->nameField(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(closing) << "Return while typing keeps the window";
    EXPECT_NE(window->focusWidget(), view->nameField()) << "Return ends the typing";
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    EXPECT_TRUE(closing.isNull() || !closing->isVisible());
    // One graph is stored: the window that was finished with Done. The answers given while
    // quitting saved nothing.
    EXPECT_EQ(library->entries().size(), 1);
}

TEST_F(GraphEditorWindowTest, AFailedSaveShowsAndQuittingStillAsks)
{
    // The library folder replaced by a plain file.
    const QString plain = folder.write(QStringLiteral("NotAFolder"), "x");
    // A folder library whose path is an existing file cannot store anything. It is made the shared
    // one before the window opens, so the editor uses it.
    auto broken = std::make_shared<FolderFunctionGraphLibrary>(plain);
    FunctionGraphLibrary::setShared(broken);
    FunctionGraphEditorView *view = openWindow();
    ASSERT_TRUE(view);
    // The graph is complete and valid, so that the library is the one thing that can make the save
    // fail.
    const QString id = *view->editor().addNode(QStringLiteral("Transpose"), {300, 200});
    view->editor().connect(QStringLiteral("Input_1"), id, QStringLiteral("source"));
    view->editor().connect(id, QStringLiteral("Output"), QStringLiteral("result"));
    settle();
    QTest::keySequence(view->window(), QKeySequence::Save);
    settle();
    EXPECT_TRUE(view->statusText().startsWith(u"Couldn't save the graph: ")) << view->statusText().toStdString();
    EXPECT_EQ(view->statusColour(), tesselNamedColour(TesselNamedColour::orange));
    // A failed save gives the graph no ID, so it still counts as never saved and as having edits.
    EXPECT_FALSE(view->editor().currentGraphID());
    EXPECT_TRUE(view->quitSettler().needsSettling());
    int asked = 0;
    // Answers Save each time and counts the questions: a failed save must stop the quit after one
    // question and not ask again in a loop.
    FunctionGraphQuitSettler::asker() = [&](const QString &, const std::optional<QString> &) {
        ++asked;
        return FunctionGraphQuitSettler::Answer::save;
    };
    EXPECT_FALSE(DocumentWindowRegistry::shared().settleAll()) << "the save failed: the quit stops";
    EXPECT_EQ(asked, 1);
    // "Done" stops too, and the window stays.
    view->done(false);
    settle();
    EXPECT_TRUE(view->window()->isVisible());
}

// Works on the settler directly. It needs settling when there is an editor with edits in a window
// that is open, be it minimised or not.
TEST_F(GraphEditorWindowTest, TheSettlerAsksOnlyAboutShownEdits)
{
    FunctionGraphQuitSettler lonely;
    EXPECT_FALSE(lonely.needsSettling()) << "no editor, no window";
    // With nothing to ask about, settling succeeds at once and lets the caller go on.
    EXPECT_TRUE(lonely.settleBeforeDocumentClose());

    FunctionGraphEditorView *view = openWindow();
    ASSERT_TRUE(view);
    FunctionGraphQuitSettler &settler = view->quitSettler();
    EXPECT_FALSE(settler.needsSettling()) << "no edits";
    // An extra input makes an edit, yet the graph still has no function and can't be saved; the
    // reason checked below comes from that.
    view->editor().addInputNode();
    EXPECT_TRUE(settler.needsSettling());
    view->window()->showMinimized();
    settle();
    EXPECT_TRUE(settler.needsSettling()) << "a minimised window still asks";
    std::optional<QString> reason;
    // Keeps the reason handed to the question, which is how it can explain why saving is not
    // offered.
    FunctionGraphQuitSettler::asker() = [&](const QString &, const std::optional<QString> &why) {
        reason = why;
        return FunctionGraphQuitSettler::Answer::dontSave;
    };
    EXPECT_TRUE(settler.settleBeforeDocumentClose());
    EXPECT_EQ(reason, QStringLiteral("It has no Functions yet."));
    EXPECT_FALSE(view->window()->isMinimized()) << "shown normal first";
    // Don't Save settles these edits. The next change needs asking about again, so the final check
    // sees a false that comes from the hidden window alone.
    EXPECT_FALSE(settler.needsSettling());
    view->editor().addInputNode();
    view->window()->hide();
    EXPECT_FALSE(settler.needsSettling()) << "a closed window never asks";
}

// Goes through the palette's side of the editor: what its rows carry when dragged, importing
// dropped files, opening another graph and deleting one.
TEST_F(GraphEditorWindowTest, PaletteDeleteAndDroppedFiles)
{
    // The function catalog is drawn once a process: a child draws it with the plug-ins in.
    if (TesselTest::passedOnToChild())
        return;
    FunctionGraphEditorView *view = openWindow();
    ASSERT_TRUE(view);
    FunctionGraphPalette *palette = view->graphPalette();
    ASSERT_GT(palette->topLevelItemCount(), 0);
    EXPECT_NE(palette->topLevelItem(0)->text(0), QStringLiteral("Saved Graphs")) << "an empty library";
    QTreeWidgetItem *transpose = palette->functionRow(QStringLiteral("Transpose"));
    ASSERT_TRUE(transpose);
    EXPECT_TRUE(transpose->flags() & Qt::ItemIsDragEnabled);
    // The caller owns the mime data that payload() returns, hence the unique_ptr.
    std::unique_ptr<QMimeData> payload(palette->payload({transpose}));
    EXPECT_EQ(payload->text(), QStringLiteral("Transpose"));

    // Three graph files (one with its extension in capitals) and a text file.
    FunctionGraphEditor maker(library);
    const QString id = *maker.addNode(QStringLiteral("Transpose"), {300, 200});
    maker.connect(QStringLiteral("Input_1"), id, QStringLiteral("source"));
    maker.connect(id, QStringLiteral("Output"), QStringLiteral("result"));
    QStringList files;
    // The same graph is written under three names, listed out of order on purpose so that the
    // import order can be told from the order given.
    for (const char *name : {"c", "A", "b"}) {
        maker.setGraphName(QString::fromLatin1(name));
        const QString path
            = folder.filePath(QString::fromLatin1(name) + (name[0] == 'b' ? ".TESSELGRAPH" : ".tesselgraph"));
        ASSERT_TRUE(maker.exportCurrent(path));
        files.append(path);
    }
    files.append(folder.write(QStringLiteral("notes.txt"), "x"));
    // An unsupported file is ignored quietly, alone or, as in the next drop, among graph files.
    view->dropFiles({folder.filePath(QStringLiteral("notes.txt"))});
    EXPECT_TRUE(library->entries().isEmpty()) << "a text file alone does nothing";
    view->dropFiles(files);
    settle();
    ASSERT_EQ(library->entries().size(), 3);
    // The graph imported last stays open. In the order given that would be "b", so "c" shows that
    // the files are sorted by name first.
    EXPECT_EQ(view->editor().graphName(), QStringLiteral("c")) << "imported A, b, c in that order";
    EXPECT_EQ(view->statusText(), QStringLiteral("Saved"));
    ASSERT_EQ(palette->topLevelItem(0)->text(0), QStringLiteral("Saved Graphs"));
    QTreeWidgetItem *row = palette->savedGraphRow(*view->editor().currentGraphID());
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isSelected());
    std::unique_ptr<QMimeData> graphPayload(palette->payload({row}));
    // A saved graph's payload has the prefix "graph:" before its ID, which tells it apart from a
    // function's plain name when dropped.
    EXPECT_EQ(graphPayload->text(), QStringLiteral("graph:") + *view->editor().currentGraphID());

    // Another row opens that graph; with edits it asks first, once.
    const QString a = library->entries().front().id;
    // Moving a node gives the open graph an edit, so choosing another row has to ask before
    // replacing it.
    view->editor().moveNode(QStringLiteral("Transpose_1"), {400, 300});
    palette->savedGraphRow(a)->setSelected(true);
    settle();
    ASSERT_TRUE(view->alert());
    // A double click also reports the row while the question is already up; it must not bring a
    // second box.
    emit palette->itemDoubleClicked(palette->savedGraphRow(a), 0);
    settle();
    EXPECT_EQ(view->findChildren<QMessageBox *>().size(), 1);
    EXPECT_TRUE(palette->savedGraphRow(*view->editor().currentGraphID())->isSelected()) << "still shows the open one";
    // The switch is carried out now, after the answer, and not when the row was chosen.
    buttonOf(view->alert(), QStringLiteral("Don't Save"))->click();
    settle();
    EXPECT_EQ(view->editor().currentGraphID(), a);

    // Delete asks, Return meaning Cancel; Delete removes it and starts a new graph.
    view->deleteButton()->click();
    settle();
    ASSERT_TRUE(view->alert());
    EXPECT_EQ(view->alert()->text(), QStringLiteral("Delete \"A\"?"));
    EXPECT_EQ(view->alert()->informativeText(),
        QStringLiteral("This removes it from the Functions menu. This can't be undone."));
    EXPECT_EQ(view->alert()->defaultButton()->text(), QStringLiteral("Cancel"));
    buttonOf(view->alert(), QStringLiteral("Delete"))->click();
    settle();
    // Two of the three imported graphs are left, and the window goes back to an empty graph that
    // has no ID.
    EXPECT_EQ(library->entries().size(), 2);
    EXPECT_FALSE(palette->savedGraphRow(a));
    EXPECT_FALSE(view->editor().currentGraphID());
    EXPECT_EQ(view->statusText(), QStringLiteral("Empty"));
}

// Uses real mouse input through the native window, unlike drop(), to tell apart pressing a row to
// drag it and clicking it to open it.
TEST_F(GraphEditorWindowTest, PaletteRowsDraggedWithTheMouseBecomeNodesAndAClickOpensAGraph)
{
    // The function catalog is drawn once a process: a child draws it with the plug-ins in.
    if (TesselTest::passedOnToChild())
        return;
    // The graph is saved to the library before the window opens, so the palette lists it from the
    // start.
    FunctionGraphEditor maker(library);
    const QString id = *maker.addNode(QStringLiteral("Transpose"), {300, 200});
    maker.connect(QStringLiteral("Input_1"), id, QStringLiteral("source"));
    maker.connect(id, QStringLiteral("Output"), QStringLiteral("result"));
    maker.setGraphName(QStringLiteral("Lift"));
    ASSERT_TRUE(maker.save());
    const QString lift = *maker.currentGraphID();

    FunctionGraphEditorView *view = openWindow();
    ASSERT_TRUE(view);
    FunctionGraphPalette *palette = view->graphPalette();
    QWidget *window = view->window();
    // The row is scrolled into view first, since the rectangle of a row outside the viewport gives
    // a point the mouse could not hit. The result is in window coordinates.
    const auto rowPoint = [&](QTreeWidgetItem *row) {
        palette->scrollToItem(row);
        return palette->viewport()->mapTo(window, palette->visualItemRect(row).center());
    };
    // Goes through the platform's own drag, from the row to a canvas point. Both ends are given in
    // window coordinates.
    const auto dragRow = [&](QTreeWidgetItem *row, QPoint onCanvas) {
        return TesselTest::platformDrag(window->windowHandle(), rowPoint(row), view->canvas()->mapTo(window, onCanvas));
    };

    ASSERT_TRUE(dragRow(palette->functionRow(QStringLiteral("Transpose")), {330, 120}));
    // The drop reaches the canvas through the window system, so the card is waited for.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return view->canvas()->card(QStringLiteral("Transpose_1")); }));
    ASSERT_TRUE(palette->savedGraphRow(lift));
    ASSERT_TRUE(dragRow(palette->savedGraphRow(lift), {330, 330}));
    ASSERT_TRUE(TesselTest::waitUntil([&] { return view->canvas()->card(QStringLiteral("Lift_1")); }))
        << "a saved graph becomes a subgraph node";
    // The dropped graph is a node inside the open one, named after it like a function's node, and
    // the open graph stays unsaved without an ID.
    EXPECT_TRUE(view->editor().node(QStringLiteral("Lift_1"))->subgraph);
    EXPECT_FALSE(view->editor().currentGraphID()) << "dragging a saved graph does not open it";
    EXPECT_FALSE(view->alert());

    // A click on its row opens it, asking first about the edits.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, rowPoint(palette->savedGraphRow(lift)));
    ASSERT_TRUE(TesselTest::waitUntil([&] { return view->alert() != nullptr; }));
    buttonOf(view->alert(), QStringLiteral("Don't Save"))->click();
    settle();
    EXPECT_EQ(view->editor().currentGraphID(), lift);
}

// Reads colours from the rendered canvas. The wire is first made level, so that the points to
// probe can be worked out exactly.
TEST_F(GraphEditorWindowTest, PixelProbes)
{
    FunctionGraphEditorView *view = openWindow();
    ASSERT_TRUE(view);
    FunctionGraphEditor &editor = view->editor();
    const QString id = *editor.addNode(QStringLiteral("Transpose"), {330, 130});
    // Dot positions come from the laid out cards, so they are read after events have been handled;
    // this applies again after each move below.
    settle();
    editor.connect(QStringLiteral("Input_1"), id, QStringLiteral("source"));
    settle();
    // Level with the input's output dot, so the wire runs straight across.
    const double dy = editor.portFrames().value(FunctionGraphEditor::outputKey(QStringLiteral("Input_1"))).center().y()
        - editor.portFrames().value(FunctionGraphEditor::inputKey(id, QStringLiteral("source"))).center().y();
    // The difference is output minus input: with the output at 60 and the input at 150 it is -90,
    // and the node moves up by 90 until both dots are level.
    editor.moveNode(id, editor.node(id)->position + QPointF(0, dy));
    settle();
    const QRectF out = editor.portFrames().value(FunctionGraphEditor::outputKey(QStringLiteral("Input_1")));
    const QRectF in = editor.portFrames().value(FunctionGraphEditor::inputKey(id, QStringLiteral("source")));
    // An empty frame would mean a dot that was never reported, and the probes would then read the
    // canvas corner.
    ASSERT_FALSE(out.isEmpty());
    ASSERT_FALSE(in.isEmpty());

    // Points are scaled to the image's device pixels: at a ratio of 2 the point (10, 5) is pixel
    // (20, 10). A fresh grab each time shows the current state.
    const auto pixel = [&](const QPointF &at) {
        const QImage image = view->canvas()->grab().toImage();
        const double ratio = image.devicePixelRatio();
        return image.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
    };
    EXPECT_EQ(pixel(out.center()).name(), QStringLiteral("#ff7a1a")) << "the output dot";

    // The selected wire: 3 points of the accent colour at its middle.
    const QPointF middle = (out.center() + in.center()) / 2;
    // Wires can be picked a little off the line, so the click is placed 5 points below it.
    QTest::mouseClick(view->canvas(), Qt::LeftButton, Qt::NoModifier, middle.toPoint() + QPoint(0, 5));
    settle();
    ASSERT_TRUE(editor.selectedEdgeID()) << "a click 5 points beside the wire";
    ASSERT_TRUE(view->canvas()->removeWireButton()->isVisible());
    // The button belongs to the selected wire and is hidden here so that it can't cover the pixels
    // about to be read.
    view->canvas()->removeWireButton()->hide();
    const QColor accent = view->canvas()->palette().color(QPalette::Highlight);
    // Both checks guard the probes: if the dots were not exactly level, or the curve missed the
    // midpoint, the colours below would be read beside the wire.
    ASSERT_EQ(out.center().y(), in.center().y());
    EXPECT_EQ(GraphWireGeometry::path(out.center(), in.center()).pointAtPercent(0.5), middle);
    EXPECT_EQ(pixel(middle).name(), accent.name());
    EXPECT_EQ(pixel(middle - QPointF(0, 1)).name(), accent.name()) << "3 points wide";
    EXPECT_NE(pixel(middle + QPointF(0, 2)).name(), accent.name());
    EXPECT_NE(pixel(middle - QPointF(0, 3)).name(), accent.name());
    QTest::mouseClick(view->canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 40));
    settle();
    EXPECT_FALSE(editor.selectedEdgeID()) << "the background deselects";
    EXPECT_FALSE(view->canvas()->removeWireButton()->isVisible());

    // A wire dragged over an incompatible input (its own node's) turns that dot red.
    const QRectF own = editor.portFrames().value(FunctionGraphEditor::inputKey(id, QStringLiteral("source")));
    // The pending wire starts at the node's output and its free end is held 2 points right of the
    // centre of the same node's input, a connection that would loop back.
    editor.setPendingConnection(FunctionGraphEditor::PendingConnection{id, own.center() + QPointF(2, 0)});
    settle();
    EXPECT_EQ(view->canvas()->pendingColour().name(), tesselNamedColour(TesselNamedColour::red).name());
    EXPECT_EQ(pixel(own.center() - QPointF(1, 0)).name(), tesselNamedColour(TesselNamedColour::red).name());
    editor.setPendingConnection(std::nullopt);
}

// Compares the pixels around each field before and after it takes the focus, so any focus ring
// drawn by the style shows up as a difference.
TEST_F(GraphEditorWindowTest, AFocusedCardFieldKeepsThePlainBorder)
{
    FunctionGraphEditorView *view = openWindow();
    ASSERT_TRUE(view);
    QWidget *canvas = view->canvas();
    int checked = 0;
    // Every kind of card field (text fields, flags, choice menus), on the card of each function.
    for (const QString &function : TesselFunctionRegistry::registeredFunctionNames()) {
        // addNode() may refuse a function; such a function has no card to look at and is passed
        // over.
        const std::optional<QString> id = view->editor().addNode(function, {330, 130});
        if (!id)
            continue;
        settle();
        // Cards nest their controls, so all descendants are searched and the ones holding a
        // parameter are picked by the "field:" prefix.
        for (QWidget *field : view->canvas()->card(*id)->findChildren<QWidget *>()) {
            if (!field->objectName().startsWith(u"field:"))
                continue;
            const std::string named = function.toStdString() + " " + field->objectName().toStdString();
            // The band around the control (a text field's frame) and a few points beyond, where a ring would lie.
            const bool line = qobject_cast<QLineEdit *>(field) != nullptr;
            // The inside of a text field may change with the focus, through the caret or a
            // selection, so it is left out except for its outermost pixel. For other fields the
            // rectangle is empty, contains nothing, and the whole band is compared.
            const QRect text
                = line ? QRect(field->mapTo(canvas, QPoint()), field->size()).adjusted(1, 1, -1, -1) : QRect();
            // For a text field the frame around it is the parent widget, so the band is measured
            // from that one.
            QWidget *box = line ? field->parentWidget() : field;
            // A control of 100 by 20 gives a band of 108 by 28, 4 points more on each side.
            const QRect band = QRect(box->mapTo(canvas, QPoint()), box->size()).adjusted(-4, -4, 4, 4);
            // Loops over the band from its own corner, and adds that corner back to compare with
            // the text rectangle, which is in canvas coordinates.
            const auto border = [&] {
                const QImage image = canvas->grab(band).toImage();
                const double ratio = image.devicePixelRatio();
                QStringList pixels;
                for (int y = 0; y < band.height(); ++y)
                    for (int x = 0; x < band.width(); ++x)
                        if (!text.contains(band.topLeft() + QPoint(x, y)))
                            pixels.append(image.pixelColor(int(x * ratio), int(y * ratio)).name(QColor::HexArgb));
                return pixels;
            };
            // Taken before the field gets the focus; the two later pictures have to equal it pixel
            // by pixel.
            const QStringList plain = border();
            view->window()->activateWindow();
            // Text fields are clicked, as a user would do. Flags and menus would switch or open on
            // a click, so they are given the focus without one.
            if (line)
                QTest::mouseClick(field, Qt::LeftButton);
            else
                field->setFocus(Qt::TabFocusReason);
            settle();
            ASSERT_TRUE(field->hasFocus()) << named;
            EXPECT_EQ(border(), plain) << named << ": focused";
            // As when the field was reached with the Tab key.
            view->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            field->update();
            settle();
            EXPECT_EQ(border(), plain) << named << ": reached with the keyboard";
            // Both the attribute and the focus are reset, so that the next field's plain picture
            // is taken from an unfocused state.
            view->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
            canvas->setFocus();
            ++checked;
        }
        // The card goes before the next one arrives at the same position, where the two would
        // overlap.
        view->editor().removeNode(*id);
        settle();
    }
    // Guards against a loop that found no fields and so would pass without comparing anything.
    EXPECT_GT(checked, 5);
}

TEST_F(GraphEditorWindowTest, ADragRepaintsEverythingItMoved)
{
    // Drags repaint only the wires, dots and shadows they moved: what the screen shows afterwards
    // must be what a full repaint draws.
    FunctionGraphEditorView *view = openWindow();
    ASSERT_TRUE(view);
    FunctionGraphEditor &editor = view->editor();
    const QString id = *editor.addNode(QStringLiteral("Transpose"), {330, 200});
    settle();
    editor.connect(QStringLiteral("Input_1"), id, QStringLiteral("source"));
    editor.connect(id, QStringLiteral("Output"), QStringLiteral("result"));
    settle();
    // A blinking caret could differ between the two pictures for reasons that have nothing to do
    // with dragging, so no widget keeps the focus.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    auto *scroll = view->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QWidget *window = view->window();
    // Compares two pictures of the same area: the pixels now on the screen, built up by partial
    // repaints, and a complete new drawing. A stale trace left by a drag is present in the first
    // alone.
    const auto shownMatchesFull = [&] {
        settle();
        QWidget *viewport = scroll->viewport();
        const QPoint at = viewport->mapTo(window, QPoint(0, 0));
        // grabWindow() takes window coordinates, so the viewport's corner is mapped first. Reading
        // the screen requires that no other window covers it.
        const QImage shown = window->screen()
                                 ->grabWindow(window->winId(), at.x(), at.y(), viewport->width(), viewport->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        // grab() draws the viewport anew into an image. Both pictures use the same format without
        // alpha, so their pixel values can be compared directly.
        const QImage full = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Pictures of different sizes can't be matched point by point and count as a mismatch.
        if (shown.size() != full.size())
            return false;
        // All differing pixels are counted instead of stopping at the first, so a failure reports
        // how much was left behind.
        int differing = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                differing += shown.pixel(x, y) != full.pixel(x, y);
        EXPECT_EQ(differing, 0);
        return differing == 0;
    };
    // A baseline: if the two ways of taking the picture differed before any drag, the later
    // comparisons would say nothing about repainting.
    ASSERT_TRUE(shownMatchesFull()) << "before any drag";
    dragHeader(view, id, {70, 45});
    EXPECT_TRUE(shownMatchesFull()) << "after a drag down and right";
    // The wire is found by the point halfway between the centres of its two dots, read after the
    // drag so that they are current. No wire there gives an empty result, and the test stops.
    const std::optional<QString> wireID = view->canvas()->wireAt(
        (editor.portFrames().value(FunctionGraphEditor::outputKey(id)).center()
            + editor.portFrames()
                  .value(FunctionGraphEditor::inputKey(QStringLiteral("Output"), QStringLiteral("result")))
                  .center())
        / 2);
    ASSERT_TRUE(wireID);
    // Selecting is a change of its own to repaint, and the next drag then has to move a wire drawn
    // in its selected form.
    editor.setSelectedEdgeID(wireID);
    EXPECT_TRUE(shownMatchesFull()) << "after selecting a wire";
    // This drag goes up and left, opposite to the first one, so traces would be left on the other
    // sides of the card.
    dragHeader(view, id, {-50, -60});
    EXPECT_TRUE(shownMatchesFull()) << "after dragging the selected wire's end";
    editor.setSelectedEdgeID(std::nullopt);
    EXPECT_TRUE(shownMatchesFull()) << "after deselecting";
}

} // namespace
