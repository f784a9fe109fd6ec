// The Csound windows on a real display: the patch editor's parse flow, the p-field table's cell
// editor, clipboard and window undo, the instrument matrix with its sheets, and the export panel.

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundFieldMap.h"
#include "TesselApp/Csound/CsoundPatchHub.h"
#include "TesselApp/Csound/Views/CsoundCommitField.h"
#include "TesselApp/Csound/Views/CsoundExportPanel.h"
#include "TesselApp/Csound/Views/CsoundInstrumentMatrixView.h"
#include "TesselApp/Csound/Views/CsoundInstrumentNamesEditor.h"
#include "TesselApp/Csound/Views/CsoundPFieldMatrixView.h"
#include "TesselApp/Csound/Views/CsoundPFieldTableModel.h"
#include "TesselApp/Csound/Views/CsoundPatchEditorView.h"
#include "TesselApp/Csound/Views/CsoundWindowUndo.h"
#include "TesselApp/Csound/Views/KLVLookEditor.h"
#include "TesselApp/Plugins/ChildViewPluginLoader.h"
#include "TesselApp/Plugins/PrivateComponents.h"
#include "TesselApp/Shell/Views/FileDialogPanelService.h"

#include "ScriptedFilePanels.h"
#include "TesselTestSupport.h"

#include <Controls/TesselButton.h>

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>

#include <gtest/gtest.h>

namespace {

using ID = CsoundInstrumentID;

// Shortens the tables of mappings in the tests: row ID, instrument, and the names of its p-fields
// in order, none by default.
CsoundInstrumentMapping row(const QString &id, const ID &instrument, const QStringList &keys = {})
{
    return {id, instrument, keys};
}

/// A loaded "KLV" child-view plug-in whose own look draws class 2 as a band.
class FakeKLV : public TesselChildViewPlugin
{
public:
    TesselChildDrawDescriptor descriptorForObject(const TesselObjectPtr &) override { return {}; }
    QString containerTypeName() const override { return QStringLiteral("KLV"); }
    std::optional<TCDictionary> defaultConfiguration() override
    {
        // Ten classes with empty settings except index 2. A look editor that shows "band" there
        // can only have taken it from this plug-in.
        TCArray classes;
        for (int i = 0; i < 10; ++i)
            classes.append(i == 2 ? TCValue(TCDictionary{{TCKey("shape"), TCValue("band")}}) : TCValue(TCDictionary()));
        return TCDictionary{{TCKey("classes"), TCValue(classes)}};
    }
};

// Gives each test its own patch and undo lookup, and publishes them through process-wide hooks
// that the windows under test read.
class CsoundWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hub gets a pointer to a member of this fixture, so TearDown has to clear it before
        // the patch is destroyed.
        CsoundPatchHub::shared().setPatch(&patch);
        ActiveWindowUndo::install(&answer);
    }
    void TearDown() override
    {
        ActiveWindowUndo::install(nullptr);
        CsoundPatchHub::shared().setPatch(nullptr);
        // Tests install panels that are local variables of their own body; clearing the service
        // keeps a later test from reaching one that has gone.
        FilePanelService::install(nullptr);
    }
    // Focus changes and key events need an active window, so this waits for activation. It returns
    // void because gtest's ASSERT macros require that.
    template <class T> void showActive(T &widget)
    {
        widget.show();
        widget.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    }
    // Collects the display text of a column from top to bottom, so a comparison checks the row
    // order as well as the values.
    static QStringList tableColumn(QAbstractItemModel *model, int column)
    {
        QStringList values;
        for (int r = 0; r < model->rowCount(); ++r)
            values.append(model->index(r, column).data().toString());
        return values;
    }

    CsoundDocumentPatch patch;
    ActiveCsoundWindowUndo answer;
    TesselTest::TemporaryFolder folder;
};

TEST_F(CsoundWindowsTest, ParseInstrumentsAddsOpensTheMatrixAndReportsMissingIncludes)
{
    QStringList logged;
    patch.log = [&](const QString &line) { logged.append(line); };
    // Three instruments, of which number 2 is already mapped: found 3, added 1 and 3, left one
    // unchanged.
    patch.setSource(QStringLiteral("instr 1\nout p4\nendin\ninstr 2\nendin\ninstr 3\nendin\n"));
    patch.setInstruments({row("K", ID::number(2), {"own"})});
    CsoundPatchEditorView view;
    QStringList opened;
    QStringList alerts;
    // Both callbacks are replaced by recorders, so no window and no message box opens. An alert is
    // kept as "title|message".
    view.openWindow = [&](const QString &identifier) { opened.append(identifier); };
    view.alert = [&](const QString &title, const QString &message) { alerts.append(title + u'|' + message); };
    view.show();
    EXPECT_TRUE(view.parseButton()->isEnabled());
    view.parseInstruments();
    EXPECT_EQ(view.parseSummary(), u"Found 3 instruments \u2014 added 2 new, 1 already existed (left unchanged).");
    EXPECT_EQ(view.findChild<QLabel *>("parseSummary")->text(), *view.parseSummary());
    EXPECT_EQ(opened, QStringList({"csoundPFieldMatrix"}));
    ASSERT_EQ(patch.instruments().size(), 3);
    // The existing row keeps its place at the front and its own field names.
    EXPECT_EQ(patch.instruments()[0], row("K", ID::number(2), {"own"}));
    EXPECT_EQ(view.findChild<QLabel *>("instrumentCount")->text(), u"3 instruments.");

    patch.setSource(QStringLiteral("#include \"missing.inc\"\n"));
    // Emptied so that the later check speaks for the second parse alone.
    opened.clear();
    view.parseInstruments();
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.value(0).startsWith(u"An #include file can't be found|missing.inc\n\nInstruments in it"));
    EXPECT_TRUE(opened.isEmpty()) << "nothing found: OK opens nothing";
    EXPECT_EQ(logged, QStringList({"Tessel: Parse Instruments couldn't find the #include file \"missing.inc\"."}));

    patch.setSource(QString());
    // The source was set on the patch directly; the refresh brings the button and the preview
    // label up to date.
    view.refresh();
    EXPECT_FALSE(view.parseButton()->isEnabled());
    EXPECT_EQ(
        view.findChild<QLabel *>("sourcePreview")->text(), u"(empty \u2014 can be as little as one #include line)");
}

TEST_F(CsoundWindowsTest, PatchEditorListsMissingFilesAndLocatesTheMatrix)
{
    ScriptedPanels panels;
    FilePanelService::install(&panels);
    const QString moved = folder.filePath("moved.tesselpfields");
    const QString found = folder.write("found.tesselpfields", R"({"instruments":[{"number":4,"fieldMap":["f"]}]})");
    // The file is chosen while it exists and renamed afterwards, so reloading from disk finds a
    // path that no longer leads anywhere.
    patch.chooseMatrixFile(found);
    QFile::rename(found, moved);
    patch.reloadFromDisk();
    CsoundPatchEditorView view;
    view.show();
    view.refresh();
    ASSERT_EQ(patch.missingFiles().size(), 1);
    const QList<QLabel *> missing = view.findChildren<QLabel *>("missingFile");
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing.first()->property("warningText").toString(),
        QStringLiteral("The p-field matrix file can't be found: ") + found);
    // The answer is queued before locate() asks for it, since the scripted panel replies at once
    // without a user.
    panels.openAnswers.push_back({moved});
    view.locate(patch.missingFiles().first());
    EXPECT_EQ(panels.openRequests.last().message, u"Locate the p-field matrix file \"found.tesselpfields\"");
    EXPECT_EQ(patch.matrixFileURL(), moved);
    EXPECT_FALSE(patch.patchFileURL()) << "the matrix, not the patch, points at the chosen file";
    EXPECT_TRUE(patch.missingFiles().isEmpty());
}

TEST_F(CsoundWindowsTest, CellKeystrokesWriteThroughTheSelection)
{
    patch.setInstruments(
        {row("A", ID::number(1), {"freq", "amp"}), row("B", ID::number(2), {"freq"}), row("C", ID::number(3))});
    CsoundPFieldMatrixView view;
    showActive(view);
    // The selection lives in the editing state; refresh() carries it over to the table's rows.
    view.editing().selectedInstrumentIDs = {"A", "B", "C"};
    view.refresh();
    EXPECT_EQ(view.table()->selectionModel()->selectedRows().size(), 3);
    EXPECT_EQ(view.statusText(), u"3 instruments  \u2022 3 selected (edits apply to all)");
    EXPECT_EQ(view.model().headerData(2, Qt::Horizontal).toString(), u"p5");

    // Column 2 is headed p5. Field maps start at p4, so it edits the second name, index 1: "amp"
    // in row A.
    const QModelIndex cell = view.model().index(0, 2);
    view.table()->edit(cell);
    auto *editor = view.table()->findChild<QLineEdit *>("pfieldCellEditor");
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // Each keystroke is written to the selected rows at once, with no commit. A's "amp" is
    // replaced and B, with one name, gains a second. C has no p4 name, so it stays empty instead
    // of getting a gap.
    QTest::keyClicks(editor, QStringLiteral("vol"));
    EXPECT_EQ(patch.instruments()[0].fieldMap, QStringList({"freq", "vol"}));
    EXPECT_EQ(patch.instruments()[1].fieldMap, QStringList({"freq", "vol"}));
    EXPECT_TRUE(patch.instruments()[2].fieldMap.isEmpty());
    // Gives queued updates a chance to run. Finding the same editor afterwards shows that a model
    // change doesn't close or recreate it in mid-word.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.table()->findChild<QLineEdit *>("pfieldCellEditor"), editor) << "the editor stays while typing";
    EXPECT_EQ(editor->text(), u"vol");
}

TEST_F(CsoundWindowsTest, ClipboardDeleteAndUndoInTheMatrixWindow)
{
    patch.setInstruments({row("A", ID::number(3), {"freq", "amp"}), row("B", ID::number(4), {"x", "y", "z"})});
    CsoundPFieldMatrixView view;
    showActive(view);
    view.editing().selectedInstrumentIDs = {"A"};
    view.refresh();
    view.table()->setFocus();
    view.copyAction()->trigger();
    // Polls through the event loop until the copy has been noted.
    QTRY_VERIFY(view.editing().copiedFromNumber.has_value());
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The copy is offered twice: as a JSON array under the private type and as tab-separated text
    // for other programs.
    EXPECT_EQ(data->data(QString::fromLatin1(CsoundFieldMap::clipboardType)), R"(["freq","amp"])");
    EXPECT_EQ(data->text(), u"freq\tamp");
    EXPECT_EQ(view.statusText(), u"2 instruments  \u2022 Copied from instr 3");

    view.editing().selectedInstrumentIDs = {"B"};
    view.refresh();
    view.pasteAction()->trigger();
    // Pasting replaces the whole map: B had three names, and the "z" does not survive beyond the
    // two pasted ones.
    EXPECT_EQ(patch.instruments()[1].fieldMap, QStringList({"freq", "amp"}));
    EXPECT_EQ(view.undo().manager().undoActionName(), u"Paste Field Map");

    view.editing().selectedInstrumentIDs = {"A", "B"};
    view.refresh();
    view.table()->setFocus();
    // One key press deletes both selected rows as a single undo step.
    QTest::keyClick(view.table(), Qt::Key_Delete);
    EXPECT_TRUE(patch.instruments().isEmpty());
    // The action's text is read after pending events have run, while the manager's own name was
    // read directly above.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.undo().undoAction()->text(), u"Undo Delete Instruments");
    // From here the steps are: undo brings both rows back, redo deletes them, undo brings them
    // back again, and one more undo takes back the earlier paste, so B has x, y, z.
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(patch.instruments().size(), 2);
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(patch.instruments().isEmpty());
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(patch.instruments()[1].fieldMap, QStringList({"x", "y", "z"})) << "the paste undone too";
}

TEST_F(CsoundWindowsTest, InstrumentMatrixDecodesAndItsSheetsUndoInTheWindow)
{
    // The rows are given out of order. The table sorts them by number, and the named instrument
    // has no row.
    patch.setInstruments(
        {row("a", ID::number(213)), row("b", ID::number(7)), row("c", ID::number(1042)), row("n", ID::name("lead"))});
    CsoundInstrumentMatrixView view;
    showActive(view);
    EXPECT_EQ(tableColumn(view.model(), 0), QStringList({"7", "213", "1042"}));
    // The number divided by 100: 7 gives 0, 213 gives 2 and 1042 gives 10.
    EXPECT_EQ(tableColumn(view.model(), 1), QStringList({"0", "2", "10"}));
    const CsoundInstrumentNames &names = CsoundInstrumentNames::defaults();
    // The last digit picks the class: 7, 3 and 2 for the instruments 7, 213 and 1042.
    EXPECT_EQ(tableColumn(view.model(), 3), QStringList({names.classes[7], names.classes[3], names.classes[2]}));
    EXPECT_EQ(view.namedNote()->text(), u"1 named instrument not listed: only numbers are decoded.");

    CsoundInstrumentNamesEditor *sheet = view.editNames();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // Disabled while the names are still the built-in ones; it becomes available after the first
    // rename.
    EXPECT_FALSE(sheet->builtInNamesButton()->isEnabled());
    CsoundCommitField *field = sheet->classField(7);
    field->setFocus();
    field->selectAll();
    // The spaces around the word are trimmed when Return commits the field.
    QTest::keyClicks(field, QStringLiteral("  Swell "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(patch.instrumentNames().classes[7], u"Swell");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(tableColumn(view.model(), 3).first(), u"Swell");
    EXPECT_EQ(view.undo().manager().undoActionName(), u"Rename");
    EXPECT_TRUE(sheet->builtInNamesButton()->isEnabled());

    // An emptied field restores the name on focus loss; a changed one commits.
    CsoundCommitField *category = sheet->categoryField(1);
    category->setFocus();
    category->clear();
    // Moving the focus to another field is what ends the edit, both here and for "Bells" below.
    sheet->classField(0)->setFocus();
    EXPECT_EQ(category->text(), names.categories[1]);
    category->setFocus();
    category->setText(QStringLiteral("Bells"));
    sheet->classField(0)->setFocus();
    EXPECT_EQ(patch.instrumentNames().categories[1], u"Bells");
    sheet->close();
    QCoreApplication::processEvents();

    // The window's own manager undoes the renames; the fields follow.
    ASSERT_TRUE(view.undo().manager().canUndo());
    // Two undo steps for the two committed names, "Bells" and then "Swell". The emptied field
    // recorded none, or the names would not be back at the defaults now.
    view.undo().undoAction()->trigger();
    view.undo().undoAction()->trigger();
    EXPECT_EQ(patch.instrumentNames(), names);

    // A colour drag in the look editor is one step.
    KLVLookEditor *look = view.editLook();
    ASSERT_NE(look, nullptr);
    EXPECT_FALSE(look->resetButton()->isEnabled());
    const TCUndoManager &undo = view.undo().manager();
    look->colourPicked(3, QColor::fromRgbF(0.5f, 0.12345f, 0.2f));
    // Events run between the colours as in a real drag, so the merging into one step has to last
    // across passes of the event loop.
    QCoreApplication::processEvents();
    look->colourPicked(3, QColor::fromRgbF(0.6f, 0.2f, 0.2f));
    QCoreApplication::processEvents();
    look->colourPicked(3, QColor::fromRgbF(0.7f, 0.3f, 0.2f));
    QCoreApplication::processEvents();
    // QColor holds a channel in steps of 1/65535, about 0.000015. Matching 0.7 within 1e-9
    // therefore needs the value to be rounded before it is stored.
    EXPECT_NEAR(patch.look().classes()[3].value("colour").numbersValue().at(0), 0.7, 1e-9);
    EXPECT_EQ(undo.undoActionName(), u"Change Look");
    view.undo().undoAction()->trigger();
    EXPECT_EQ(patch.look(), KLVLook::unchanged()) << "one undo returns to the colour before the drag";
    // The renames were undone earlier, so the drag was the one step left.
    EXPECT_FALSE(undo.canUndo());

    // A check box stores a flag; a text field commits on Return.
    auto *modulation = qobject_cast<QCheckBox *>(look->control(KLVLook::List::classes, 0, "modulation"));
    ASSERT_NE(modulation, nullptr);
    // A click takes effect immediately, unlike the text field below, which waits for Return.
    modulation->click();
    EXPECT_EQ(patch.look().classes()[0].value("modulation"), KLVLookValue::flag(true));
    auto *key = qobject_cast<CsoundCommitField *>(look->control(KLVLook::List::categories, 2, "pulseKey"));
    ASSERT_NE(key, nullptr);
    key->setFocus();
    QTest::keyClicks(key, QStringLiteral("rate"));
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(patch.look().categories()[2].value("pulseKey"), KLVLookValue::text("rate"));
    QCoreApplication::processEvents();
    // The reset button follows the look: disabled while it was unchanged, enabled now that the
    // flag and the key are stored.
    EXPECT_TRUE(look->resetButton()->isEnabled());
    look->close();
}

TEST_F(CsoundWindowsTest, TheKLVPlugInsLookAndTheInstrumentMatrixButton)
{
    ChildViewPluginLoader &loader = ChildViewPluginLoader::shared();
    PrivateComponents &components = PrivateComponents::shared();
    // The components and the loader are shared by the whole process. The old setting is kept here
    // and put back at the end, together with the removal of the plug-in.
    const bool wasHidden = components.isHidden;
    components.setHidden(false);
    CsoundPatchEditorView editor;
    editor.show();
    // Asks whether the button would show within its window, which doesn't depend on the window
    // being exposed yet.
    EXPECT_FALSE(editor.instrumentMatrixButton()->isVisibleTo(&editor));
    // Enters the plug-in without loading a library. The key must equal the container type name
    // that FakeKLV reports.
    loader.plugins.insert(QStringLiteral("KLV"), std::make_shared<FakeKLV>());
    // Writing to the plug-in table is followed by an announcement, so that open windows look at it
    // again.
    loader.announceChange();
    QTRY_VERIFY(editor.instrumentMatrixButton()->isVisibleTo(&editor));

    CsoundInstrumentMatrixView view;
    showActive(view);
    KLVLookEditor *look = view.editLook();
    ASSERT_NE(look, nullptr);
    auto *shape = qobject_cast<QComboBox *>(look->control(KLVLook::List::classes, 2, "shape"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->currentData().toString(), u"band") << "the plug-in's own look shows";
    shape->setCurrentIndex(0);
    // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the test
    // emits it itself.
    emit shape->activated(0);
    EXPECT_EQ(patch.look().classes()[2].value("shape"), KLVLookValue::text("none"));
    // Entry 1 is the plug-in's own "band". Choosing it removes the stored "none", and the look
    // again follows the plug-in.
    shape->setCurrentIndex(1);
    emit shape->activated(1);
    EXPECT_FALSE(patch.look().classes()[2].contains("shape")) << "the plug-in's default is not stored";
    // Return in a text field applies it and leaves the sheet open; elsewhere it is "Done".
    auto *label = qobject_cast<CsoundCommitField *>(look->control(KLVLook::List::classes, 1, "label"));
    ASSERT_NE(label, nullptr);
    label->setFocus();
    QTest::keyClicks(label, QStringLiteral("L"));
    QTest::keyClick(label, Qt::Key_Return);
    EXPECT_EQ(patch.look().classes()[1].value("label"), KLVLookValue::text("L"));
    EXPECT_TRUE(look->isVisible());
    // Moves the focus off the text field, which would otherwise take Return for its own commit.
    look->control(KLVLook::List::classes, 1, "modulation")->setFocus();
    QTest::keyClick(look, Qt::Key_Return);
    EXPECT_FALSE(look->isVisible());

    // Takes the plug-in out again and announces it, so later tests start without it.
    loader.plugins.remove(QStringLiteral("KLV"));
    loader.announceChange();
    components.setHidden(wasHidden);
}

TEST_F(CsoundWindowsTest, KeyWindowUndoFindsTheWindowAndItsSheets)
{
    CsoundPFieldMatrixView view;
    showActive(view);
    // The lookup goes by the active window, so each window is activated before its manager is
    // expected.
    EXPECT_EQ(ActiveWindowUndo::current(), &view.undo().manager());
    CsoundInstrumentMatrixView matrix;
    showActive(matrix);
    CsoundInstrumentNamesEditor *sheet = matrix.editNames();
    ASSERT_NE(sheet, nullptr);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    EXPECT_EQ(ActiveWindowUndo::current(), &matrix.undo().manager()) << "a sheet answers its window's manager";
    sheet->close();
    // A window without an undo manager of its own gives null, not the manager of the window used
    // before.
    QWidget other;
    showActive(other);
    EXPECT_EQ(ActiveWindowUndo::current(), nullptr);
}

TEST_F(CsoundWindowsTest, ExportPanelRenamesAtEachFormatSwitch)
{
    const FilePanelService::SaveRequest request = CsoundExportPanel::request(QStringLiteral("piece.sco"));
    ASSERT_TRUE(request.accessory);
    QFileDialog dialog(nullptr, QString(), folder.path());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own dialog is needed: a native one has no child widgets to find, such as
    // "fileNameEdit".
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(request.proposedName);
    FileDialogPanelService::addAccessory(dialog, *request.accessory);
    auto *menu = dialog.findChild<QComboBox *>("saveAccessoryMenu");
    auto *box = dialog.findChild<QCheckBox *>("saveAccessoryBox");
    auto *name = dialog.findChild<QLineEdit *>("fileNameEdit");
    // The three lookups go by object name, so renaming one of these widgets makes the test stop
    // here.
    ASSERT_TRUE(menu && box && name);
    EXPECT_EQ(menu->itemText(0), u"Score only (.sco)");
    EXPECT_EQ(box->text(), u"Keep #include lines");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(name->text(), u"piece.sco");
    // Entry 1 is the .csd format. The switch changes the extension in the name field and makes the
    // include box available.
    menu->setCurrentIndex(1);
    EXPECT_EQ(name->text(), u"piece.csd");
    EXPECT_TRUE(box->isEnabled());
    box->setChecked(true);
    // Back to the score: the box is greyed out but keeps its tick, so a user who changes back
    // finds the choice as it was.
    menu->setCurrentIndex(0);
    EXPECT_EQ(name->text(), u"piece.sco");
    EXPECT_TRUE(box->isChecked()) << "disabled, not cleared";
    EXPECT_FALSE(box->isEnabled());
    // With no name left to change, the switch falls back to "score" plus the extension of the
    // format.
    name->clear();
    menu->setCurrentIndex(1);
    EXPECT_EQ(name->text(), u"score.csd");

    // The answer: the box counts only for the .csd.
    EXPECT_FALSE(CsoundExportPanel::choice({"/x/piece.sco", 0, true}).keepIncludes);
    // The same tick as above, but with entry 1 it takes effect.
    const CsoundExportChoice csd = CsoundExportPanel::choice({"/x/piece.csd", 1, true});
    EXPECT_EQ(csd.format, CsoundExport::Format::csd);
    EXPECT_TRUE(csd.keepIncludes);
    ScriptedPanels panels;
    FilePanelService::install(&panels);
    // One answer is queued for two runs: the first receives the path, the second finds the queue
    // empty and counts as cancelled.
    panels.saveAnswers.push_back(folder.filePath("out.csd"));
    const std::optional<CsoundExportChoice> scripted = CsoundExportPanel::run(QStringLiteral("piece.sco"));
    ASSERT_TRUE(scripted);
    EXPECT_EQ(scripted->format, CsoundExport::Format::csd);
    EXPECT_FALSE(CsoundExportPanel::run(QStringLiteral("piece.sco"))) << "cancelled";
}

} // namespace

namespace {

// Each case goes through the real modal dialog: choose a format, type a name, press Return, then
// compare the path and the format that come back.
TEST_F(CsoundWindowsTest, TheExportPanelsFormatMenuDecidesTheExtension)
{
    // The desktop's save panel, typed into as a user would: the menu's format wins over the name.
    FileDialogPanelService desktop;
    FilePanelService::install(&desktop);
    struct Case
    {
        // An extension of the other format is replaced, whatever its case: "y.SCO" becomes
        // "y.csd". A missing one is added. One that already fits is kept as typed, so "w.Csd"
        // stays "w.Csd".
        const char *typed;
        int item;
        const char *written;
        CsoundExport::Format format;
    } cases[] = {
        {"x.csd", 0, "x.sco", CsoundExport::Format::score},
        {"y.SCO", 1, "y.csd", CsoundExport::Format::csd},
        {"z", 0, "z.sco", CsoundExport::Format::score},
        {"w.Csd", 1, "w.Csd", CsoundExport::Format::csd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        bool typed = false;
        // run() blocks in the dialog's own event loop, so the typing is scheduled beforehand and
        // happens inside that loop. The captured references stay valid because run() returns
        // before this pass of the loop ends.
        QTimer::singleShot(0, [&] {
            // The timer may fire before the dialog has become the active modal widget, so this
            // waits for it.
            TesselTest::waitUntil([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); });
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            dialog->setDirectory(folder.path());
            auto *menu = dialog->findChild<QComboBox *>("saveAccessoryMenu");
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            if (menu == nullptr || name == nullptr) {
                // Rejecting closes the dialog, so run() returns and the checks below fail instead
                // of the test hanging.
                dialog->reject();
                return;
            }
            // The format is set before the name is typed, because switching it rewrites the name
            // field.
            menu->setCurrentIndex(c.item);
            name->clear();
            QTest::keyClicks(name, QString::fromLatin1(c.typed));
            // Set before Return, as that key accepts the dialog. It separates a script that never
            // got to type from a wrong result.
            typed = true;
            QTest::keyClick(name, Qt::Key_Return);
        });
        const std::optional<CsoundExportChoice> choice = CsoundExportPanel::run(QStringLiteral("piece.sco"));
        EXPECT_TRUE(typed);
        ASSERT_TRUE(choice);
        EXPECT_EQ(QFileInfo(choice->path).fileName(), QString::fromLatin1(c.written));
        EXPECT_EQ(choice->format, c.format);
    }
    // Withdrawn before `desktop`, a local variable, goes out of scope.
    FilePanelService::install(nullptr);
}

} // namespace
