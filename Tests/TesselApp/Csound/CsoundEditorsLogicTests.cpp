// The Csound windows' logic without widgets: the p-field matrix edits, field maps, parse summaries,
// the instrument matrix rows, the look editor's store rule and colour merging, and the export names.

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundExportNames.h"
#include "TesselApp/Csound/CsoundFieldMap.h"
#include "TesselApp/Csound/CsoundInstrumentMatrixRows.h"
#include "TesselApp/Csound/CsoundInstrumentParse.h"
#include "TesselApp/Csound/CsoundPatchEditorTexts.h"
#include "TesselApp/Csound/KLVLookEditing.h"
#include "TesselApp/Csound/PFieldMatrixEditing.h"
#include "TesselApp/Shell/ActiveWindowUndo.h"

#include "TesselTestSupport.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

using ID = CsoundInstrumentID;

// Builds a mapping from its id, instrument and field map. The tests pass short ids such as "A" so
// that a selection can name rows directly; leaving out the keys gives a row with an empty field
// map.
CsoundInstrumentMapping row(const QString &id, const ID &instrument, const QStringList &keys = {})
{
    return {id, instrument, keys};
}

// Reduces a list to its numbers so that order and length can be compared in one expectation. A
// named instrument becomes -999 rather than being skipped, so an unexpected named row still shows
// up in the comparison.
QList<qint64> numbers(const QList<CsoundInstrumentMapping> &instruments)
{
    QList<qint64> result;
    for (const CsoundInstrumentMapping &mapping : instruments)
        result.append(mapping.instrument.isNumber() ? mapping.instrument.numberValue() : -999);
    return result;
}

// Stands in for the key window through which edits find their undo manager when the editor has
// none of its own. It only points at the manager and does not own it.
class KeyWindow : public ActiveWindowUndo
{
public:
    TCUndoManager *undoManager() override { return manager; }
    TCUndoManager *manager = nullptr;
};

class CsoundEditorsLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A whole test body runs without returning to an event loop, and the tests count undo
        // steps edit by edit, so steps must not be grouped by event.
        undo.setGroupsByEvent(false);
        keyWindow.manager = &undo;
        ActiveWindowUndo::install(&keyWindow);
    }
    // The installed pointer is global while keyWindow is a member of the fixture, so it has to be
    // taken out before the fixture is destroyed or it would dangle into the next test.
    void TearDown() override { ActiveWindowUndo::install(nullptr); }

    // Order matters here: editing keeps a pointer to patch, and members are destroyed in reverse
    // order of declaration, so patch must be declared before it.
    CsoundDocumentPatch patch;
    TCUndoManager undo;
    KeyWindow keyWindow;
    PFieldMatrixEditing editing{&patch};
    TesselTest::TemporaryFolder folder;
};

// An empty text field asks for the highest number plus one, a typed number is taken if it is free
// and positive, and everything else is refused without touching the rows or the text.
TEST_F(CsoundEditorsLogicTest, AddInstrumentTakesTheNextNumberOrTheTypedOne)
{
    patch.setInstruments({row("A", ID::number(2)), row("B", ID::number(7)), row("C", ID::name("lead"))});
    struct Case
    {
        const char *typed;
        std::optional<qint64> added;
    };
    // With rows 2 and 7 and a named one, empty text gives 7 + 1 = 8. Surrounding spaces, tabs and
    // newlines are trimmed, so " 12 " gives 12. The 7 is refused as a duplicate, 0 and -3 as not
    // positive, and "lead" because only numbers can be typed.
    const Case cases[] = {{"", 8}, {"7", std::nullopt}, {" 12 ", 12}, {"\t13\t", 13}, {"0", std::nullopt},
        {"-3", std::nullopt}, {"14\n", 14}, {"lead", std::nullopt}};
    for (const Case &c : cases) {
        const QList<CsoundInstrumentMapping> before = patch.instruments();
        editing.newInstrumentNumberText = QString::fromUtf8(c.typed);
        EXPECT_EQ(editing.addInstrument(), c.added.has_value()) << c.typed;
        if (c.added) {
            EXPECT_EQ(patch.instruments().size(), before.size() + 1) << c.typed;
            EXPECT_EQ(patch.instruments().last().instrument, ID::number(*c.added));
            EXPECT_TRUE(patch.instruments().last().fieldMap.isEmpty());
            // A new row gets an id of its own, 36 characters long, which is the length of a UUID
            // written with hyphens and without braces.
            EXPECT_EQ(patch.instruments().last().id.size(), 36);
            EXPECT_TRUE(editing.newInstrumentNumberText.isEmpty());
            // Puts the three starting rows back so that no case depends on a number added by an
            // earlier one.
            patch.setInstruments(before);
        } else {
            EXPECT_EQ(patch.instruments(), before) << c.typed;
            // Refused text stays in the field, so the user can correct it instead of typing it
            // again.
            EXPECT_EQ(editing.newInstrumentNumberText, QString::fromUtf8(c.typed));
        }
    }
    patch.setInstruments({row("C", ID::name("lead"))});
    editing.newInstrumentNumberText.clear();
    ASSERT_TRUE(editing.addInstrument());
    EXPECT_EQ(patch.instruments().last().instrument, ID::number(1)) << "named instruments do not count";
}

// An edit made in a selected row goes to every selected row; an edit made in an unselected row
// changes that row alone, whatever is selected.
TEST_F(CsoundEditorsLogicTest, RowEditsReachTheSelectionOnlyFromASelectedRow)
{
    const auto reset = [&] {
        patch.setInstruments(
            {row("A", ID::number(1), {"freq", "amp"}), row("B", ID::number(2), {"freq"}), row("C", ID::number(3))});
    };
    reset();
    editing.selectedInstrumentIDs = {"A", "B", "C"};
    // Positions count from zero. Position 1 replaces "amp" in A; in B, which has one key, it
    // equals the count and so appends; in C, which has none, it would leave a gap, so C is
    // skipped.
    editing.setField("A", 1, "vol");
    EXPECT_EQ(patch.instruments()[0].fieldMap, QStringList({"freq", "vol"}));
    EXPECT_EQ(patch.instruments()[1].fieldMap, QStringList({"freq", "vol"}));
    EXPECT_TRUE(patch.instruments()[2].fieldMap.isEmpty()) << "position beyond the count: left alone";

    reset();
    editing.selectedInstrumentIDs = {"A", "B"};
    // C is outside the selection of A and B, so only C gains a key. The append on A just below
    // does reach B as well.
    editing.appendField("C");
    EXPECT_EQ(patch.instruments()[2].fieldMap, QStringList({""}));
    EXPECT_EQ(patch.instruments()[0].fieldMap.size(), 2);
    editing.appendField("A");
    EXPECT_EQ(patch.instruments()[0].fieldMap, QStringList({"freq", "amp", ""}));
    EXPECT_EQ(patch.instruments()[1].fieldMap, QStringList({"freq", ""}));
    // The id "gone" matches no row. A selection may hold such an id, and the edit still reaches
    // the rows that do exist.
    editing.selectedInstrumentIDs = {"A", "C", "gone"};
    // Two removals take A from three keys to one. C has a single key, so the second call finds it
    // empty and must leave it so while still shortening A.
    editing.removeLastField("C");
    editing.removeLastField("C");
    EXPECT_EQ(patch.instruments()[0].fieldMap, QStringList({"freq"}));
    EXPECT_TRUE(patch.instruments()[2].fieldMap.isEmpty()) << "a row without keys has none to remove";
    // The matrix is as wide as its longest field map: B was not selected for the removals and
    // still has two keys, against one in A and none in C.
    EXPECT_EQ(PFieldMatrixEditing::columnCount(patch.instruments()), 2);

    reset();
    editing.moveInstrument("A", -1);
    editing.moveInstrument("C", 1);
    EXPECT_EQ(numbers(patch.instruments()), QList<qint64>({1, 2, 3})) << "moves at the ends change nothing";
    editing.moveInstrument("A", 1);
    EXPECT_EQ(numbers(patch.instruments()), QList<qint64>({2, 1, 3}));
}

// Undo in the window takes back the edit just made, never an earlier one the user meant to keep.
TEST_F(CsoundEditorsLogicTest, EveryEditIsOneUndoStepUnderItsName)
{
    // Passed to setInstruments before each case and compared whole afterwards, so undo has to
    // restore ids, order and keys, not just the number of rows.
    const QList<CsoundInstrumentMapping> rows{
        row("A", ID::number(1), {"freq", "amp"}), row("B", ID::number(2), {"freq"}), row("C", ID::number(3))};
    const QString map = folder.write("map.json", R"({"instruments":[{"number":9,"fieldMap":["k"]}]})");
    struct Case
    {
        const char *name;
        std::function<void()> edit;
    };
    // Each name is the undo action name expected after its edit. The first key of a field map
    // belongs to p4, so setting position 1 is named "Edit p5".
    const Case cases[] = {
        {"Add Instrument",
            [&] {
                editing.newInstrumentNumberText = QStringLiteral("12");
                editing.addInstrument();
            }},
        {"Move Instrument", [&] { editing.moveInstrument("A", 1); }},
        {"Edit p5", [&] { editing.setField("A", 1, "vol"); }},
        {"Add P-Field", [&] { editing.appendField("C"); }},
        {"Remove P-Field", [&] { editing.removeLastField("B"); }},
        {"Import Field Map", [&] { editing.importFieldMap(map); }},
        {"Delete Instrument",
            [&] {
                editing.selectedInstrumentIDs = {"B"};
                editing.deleteSelected();
            }},
    };
    for (const Case &c : cases) {
        patch.setInstruments(rows);
        // Must follow setInstruments and come before the paste, so that the history holds just the
        // paste and the edit under test.
        undo.removeAllActions();
        // An earlier step the user keeps: undo must not reach it.
        editing.readClipboard = [] { return std::optional<QStringList>(QStringList{"x"}); };
        editing.selectedInstrumentIDs = {"C"};
        editing.pasteToSelected();
        // The paste needed C selected. With the selection cleared, the row edits act only on the
        // row they name, and the delete case picks its own.
        editing.selectedInstrumentIDs.clear();
        const QList<CsoundInstrumentMapping> before = patch.instruments();
        c.edit();
        const QList<CsoundInstrumentMapping> after = patch.instruments();
        EXPECT_NE(after, before) << c.name;
        EXPECT_EQ(undo.undoActionName(), QString::fromUtf8(c.name));
        // Undo must bring back exactly the rows as they were after the paste and leave the paste
        // on top of the stack. Had the edit been recorded as two steps, its own name would still
        // be there.
        ASSERT_TRUE(undo.undo()) << c.name;
        EXPECT_EQ(patch.instruments(), before) << c.name;
        EXPECT_EQ(undo.undoActionName(), u"Paste Field Map") << c.name << ": one step";
        ASSERT_TRUE(undo.redo()) << c.name;
        EXPECT_EQ(patch.instruments(), after) << c.name;
        editing.readClipboard = nullptr;
    }

    // A cell's keystrokes are one step; the cell opened again, or after an undo, starts the next.
    patch.setInstruments(rows);
    undo.removeAllActions();
    // Typing in one cell merges: the three calls change the same row and position with no
    // endFieldTyping between them, so they share one step.
    for (const char *typed : {"v", "vo", "vol"})
        editing.setField("A", 1, QString::fromUtf8(typed));
    // Closes the typing step. Without this call "volume" would go to the same cell and join the
    // step that holds "vol", and the first undo below would go back too far.
    editing.endFieldTyping();
    editing.setField("A", 1, "volume");
    EXPECT_EQ(patch.instruments()[0].fieldMap, QStringList({"freq", "volume"}));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(patch.instruments()[0].fieldMap, QStringList({"freq", "vol"}));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(patch.instruments(), rows);
    EXPECT_FALSE(undo.canUndo()) << "three keystrokes, one step";
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(patch.instruments()[0].fieldMap, QStringList({"freq", "vol"})) << "redo brings every keystroke back";

    // An edit that changes nothing makes no step.
    undo.removeAllActions();
    // A is already first, C has no key to remove, and position 3 lies beyond the empty list of C,
    // so none of the three calls may leave an empty step behind.
    editing.moveInstrument("A", -1);
    editing.removeLastField("C");
    editing.setField("C", 3, "far");
    EXPECT_FALSE(undo.canUndo());

    // The editing window's own manager takes the step, whichever window is key.
    TCUndoManager own;
    own.setGroupsByEvent(false);
    // A manager set on the editor takes precedence over the one found through the key window, so
    // the fixture's undo stack has to stay empty here.
    editing.undoManager = &own;
    editing.appendField("A");
    EXPECT_EQ(own.undoActionName(), u"Add P-Field");
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(own.undo());
    EXPECT_TRUE(own.canRedo());
    // The local manager is destroyed at the end of this test while editing lives on in the
    // fixture, so the pointer is cleared first.
    editing.undoManager = nullptr;
}

TEST_F(CsoundEditorsLogicTest, DeleteAndPasteAreUndoStepsOnTheKeyWindow)
{
    const QList<CsoundInstrumentMapping> rows{row("A", ID::number(1), {"a", "b", "c"}), row("B", ID::number(2)),
        row("C", ID::number(3), {"x"}), row("D", ID::number(4))};
    patch.setInstruments(rows);
    struct Case
    {
        QSet<QString> selected;
        const char *name;
    };
    // The step's name follows the number of rows deleted. The second case takes A, C and D from
    // around B, which shows that undo puts each row back at its old index rather than at the end.
    for (const Case &c : {Case{{"B"}, "Delete Instrument"}, Case{{"A", "C", "D"}, "Delete Instruments"}}) {
        editing.selectedInstrumentIDs = c.selected;
        editing.deleteSelected();
        EXPECT_TRUE(editing.selectedInstrumentIDs.isEmpty());
        EXPECT_EQ(patch.instruments().size(), rows.size() - c.selected.size());
        EXPECT_EQ(undo.undoActionName(), QString::fromUtf8(c.name));
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(patch.instruments(), rows) << "back in their old places";
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(patch.instruments().size(), rows.size() - c.selected.size());
        // Leaves the rows complete for the next case, since the redo just above deleted them
        // again.
        ASSERT_TRUE(undo.undo());
    }

    // Copy one row; paste replaces longer and shorter lists alike.
    QStringList clipboard;
    // The editor reaches the clipboard only through these two functions, so the test swaps in a
    // plain list and never touches the system clipboard.
    editing.writeClipboard = [&](const QStringList &keys) { clipboard = keys; };
    editing.readClipboard = [&]() -> std::optional<QStringList> { return clipboard; };
    editing.selectedInstrumentIDs = {"A", "C"};
    editing.copySelected();
    EXPECT_FALSE(editing.copiedFromNumber) << "copy needs exactly one row";
    patch.setInstruments(rows);
    editing.selectedInstrumentIDs = {"C"};
    // Gives C new keys while it is selected. The copy that follows must read the rows as they are
    // now, not as they were when the selection was made.
    patch.setInstruments({row("A", ID::number(1), {"a", "b", "c"}), row("B", ID::number(2)),
        row("C", ID::number(3), {"freq", "amp"}), row("D", ID::number(4))});
    editing.copySelected();
    EXPECT_EQ(clipboard, QStringList({"freq", "amp"}));
    EXPECT_EQ(editing.copiedFromNumber, ID::number(3));
    const QList<CsoundInstrumentMapping> beforePaste = patch.instruments();
    // A has three keys and B none; both end with exactly the two copied keys, so paste replaces a
    // list and does not merge into it.
    editing.selectedInstrumentIDs = {"A", "B"};
    editing.pasteToSelected();
    EXPECT_EQ(patch.instruments()[0].fieldMap, QStringList({"freq", "amp"}));
    EXPECT_EQ(patch.instruments()[1].fieldMap, QStringList({"freq", "amp"}));
    EXPECT_EQ(undo.undoActionName(), u"Paste Field Map");
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(patch.instruments(), beforePaste);
    // The line is built from separate pieces: the count always comes first, and the selection and
    // the copy source follow when there is one. The source is still shown after the paste was
    // undone.
    EXPECT_EQ(editing.statusPieces(),
        QStringList({"4 instruments", "\u2022 2 selected (edits apply to all)", "\u2022 Copied from instr 3"}));
    // An empty optional means that the clipboard could not be read as a layout, and the paste must
    // then leave the selected rows alone.
    editing.readClipboard = [] { return std::optional<QStringList>(); };
    editing.pasteToSelected();
    EXPECT_EQ(patch.instruments(), beforePaste) << "nothing readable on the clipboard";
}

// Only exactly one instrument takes the singular. With nothing selected the selection piece is
// left out, and the last import or export summary follows the count.
TEST_F(CsoundEditorsLogicTest, StatusLineCountsInThePluralFromZero)
{
    EXPECT_EQ(editing.statusPieces(), QStringList({"0 instruments"}));
    patch.setInstruments({row("A", ID::number(1))});
    editing.importExportSummary = QStringLiteral("Exported 1 instrument.");
    EXPECT_EQ(editing.statusPieces(), QStringList({"1 instrument", "\u2022 Exported 1 instrument."}));
    editing.selectAll();
    EXPECT_EQ(editing.selectedInstrumentIDs, QSet<QString>({"A"}));
}

TEST_F(CsoundEditorsLogicTest, FieldMapFilesExportAndImportUnderTheAdditiveRule)
{
    patch.setInstruments(
        {row("A", ID::number(5), {"freq", "amp/x"}), row("B", ID::name("lead")), row("C", ID::number(2))});
    const QString path = folder.filePath("Patch Field Map.json");
    editing.exportFieldMap(path);
    EXPECT_EQ(editing.importExportSummary, u"Exported 3 instruments.");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Pins the written form: JSON on one line, slashes escaped as \/, and no row ids, since an id
    // means something only inside its own patch.
    EXPECT_FALSE(bytes.contains('\n')) << "compact";
    EXPECT_TRUE(bytes.contains("amp\\/x"));
    EXPECT_FALSE(bytes.contains("\"id\""));
    // Debian's python3 reads it as the layouts it carries.
    const TesselTest::ProgramResult python
        = TesselTest::runPython("import json,sys\nd=json.load(open(sys.argv[1]))\n"
                                "print(repr([(i['number'], i['fieldMap']) for i in d['instruments']]))",
            {path});
    EXPECT_EQ(python.exitCode, 0) << python.standardError.toStdString();
    EXPECT_EQ(python.standardOutput.trimmed(), "[(5, ['freq', 'amp/x']), ('lead', []), (2, [])]");
    patch.setInstruments({row("A", ID::number(5))});
    editing.exportFieldMap(path);
    EXPECT_EQ(editing.importExportSummary, u"Exported 1 instrument.");

    struct Case
    {
        const char *json;
        const char *summary;
        QList<qint64> numbersAfter;
    };
    // Import only adds. In the first case 1 and 3 are new and go after the existing 2, and the
    // unknown key "x" is ignored. A number written as "12" counts as 12. One bad entry refuses the
    // whole file: with "9x" in it, the valid instrument 1 is not added either.
    const Case cases[] = {
        {R"({"instruments":[{"fieldMap":["a"],"number":1},{"number":2,"fieldMap":["b"]},{"number":3,"fieldMap":[],"x":1}]})",
            "Imported 2 new instruments, 1 already existed (left unchanged).", {2, 1, 3}},
        {R"({"instruments":[{"number":2,"fieldMap":[]}]})",
            "Imported 0 new instruments, 1 already existed (left unchanged).", {2}},
        {R"({"instruments":[]})", "Imported 0 new instruments.", {2}},
        {R"({"instruments":[{"number":"12","fieldMap":["k"]}]})", "Imported 1 new instrument.", {2, 12}},
        {R"({"instruments":[{"number":1,"fieldMap":[]},{"number":"9x","fieldMap":[]}]})",
            "Import failed \u2014 not a valid exported field map file.", {2}},
        {R"({"instruments":[{"number":1}]})", "Import failed \u2014 not a valid exported field map file.", {2}},
        {R"({"instruments":[{"number":1.5,"fieldMap":[]}]})",
            "Import failed \u2014 not a valid exported field map file.", {2}},
        {"not json", "Import failed \u2014 not a valid exported field map file.", {2}},
    };
    for (const Case &c : cases) {
        patch.setInstruments({row("K", ID::number(2), {"own"})});
        editing.selectedInstrumentIDs = {"K"};
        editing.importFieldMap(folder.write("map.json", c.json));
        EXPECT_EQ(editing.importExportSummary, QString::fromUtf8(c.summary)) << c.json;
        EXPECT_EQ(numbers(patch.instruments()), c.numbersAfter) << c.json;
        // Compares the whole row, so an import that replaced instrument 2 with the file's version
        // would fail even though the numbers matched.
        EXPECT_EQ(patch.instruments().first(), row("K", ID::number(2), {"own"})) << "kept, with its keys and id";
        EXPECT_EQ(editing.selectedInstrumentIDs, QSet<QString>({"K"}));
    }
    EXPECT_EQ(patch.instruments().size(), 1);
    // The last case failed and left one row, so this import of 12 can also show that the keys from
    // the file arrive with the new instrument.
    editing.importFieldMap(folder.write("map.json", cases[3].json));
    EXPECT_EQ(patch.instruments().last().fieldMap, QStringList({"k"}));
}

// An export must replace the old file completely or not at all, whether writing the new bytes
// fails or moving them into place does.
TEST_F(CsoundEditorsLogicTest, AFailedFieldMapExportLeavesTheOldFile)
{
    patch.setInstruments({row("A", ID::number(1), {"freq"})});
    const QString path = folder.write("old.json", "old bytes");
    for (const TCFileStep step : {TCFileStep::Write, TCFileStep::Rename}) {
        // The injected function is asked at each file step and returns an error number, or 0 to
        // let the step go ahead, so exactly one step fails with a full disk.
        TCSetFileFailureInjection([step](TCFileStep now) { return now == step ? ENOSPC : 0; });
        editing.exportFieldMap(path);
        // Cleared right after the export and before any assertion, because a failed ASSERT leaves
        // the test at once and the injection would stay on for later tests.
        TCSetFileFailureInjection({});
        ASSERT_TRUE(editing.importExportSummary);
        EXPECT_TRUE(editing.importExportSummary->startsWith(u"Export failed: "))
            << editing.importExportSummary->toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "old bytes");
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"old.json"})) << "no temporary left";
}

// A layout is offered as JSON and as tab-separated text, but only the JSON is read back. An empty
// list is a valid layout and differs from the empty optional returned for unreadable bytes.
TEST_F(CsoundEditorsLogicTest, ClipboardLayoutsReadOnlyFromTheirJSON)
{
    EXPECT_EQ(CsoundFieldMap::clipboardJSON({"freq", "a/b"}), R"(["freq","a\/b"])");
    EXPECT_EQ(CsoundFieldMap::clipboardText({"freq", "amp"}), "freq\tamp");
    EXPECT_EQ(CsoundFieldMap::clipboardKeys(R"(["freq","a\/b"])"), QStringList({"freq", "a/b"}));
    EXPECT_EQ(CsoundFieldMap::clipboardKeys("[]"), QStringList());
    // Tab-separated text, an array of something other than strings, and an object are all refused.
    // The last entry is well-formed JSON, but its brackets and quotes add four bytes to the
    // maximum, so it is refused for its size alone.
    for (const QByteArray &bad : {QByteArray("freq\tamp"), QByteArray("[1]"), QByteArray("{}"),
             QByteArray("[\"") + QByteArray(CsoundFieldMap::maximumClipboardBytes, 'a') + "\"]"})
        EXPECT_FALSE(CsoundFieldMap::clipboardKeys(bad)) << bad.left(20).toStdString();
    EXPECT_EQ(CsoundFieldMap::proposedFileName(CsoundDocumentPatch().patch().name), u"Patch Field Map.json");
}

TEST_F(CsoundEditorsLogicTest, ParseInstrumentsAddsWithoutOverwriting)
{
    QStringList logged;
    patch.log = [&](const QString &line) { logged.append(line); };
    const QString source = QStringLiteral("instr 1\na1 oscili p4, p5\nout a1\nendin\n"
                                          "instr 2\nout p4\nendin\ninstr 3\nendin\n");
    patch.setSource(source);
    // Instrument 2 exists beforehand with its own key. The source reads p4 in instrument 2, so a
    // parse that overwrote rows would replace "own".
    patch.setInstruments({row("K", ID::number(2), {"own"})});
    struct Case
    {
        QString source;
        const char *summary;
        QList<qint64> numbersAfter;
        QStringList missing;
    };
    // The cases build on each other. The first adds 1 and 3 after the existing 2, and the second
    // finds the same three and adds none. A source without instruments removes nothing, and a
    // missing include is reported while the instruments around it are still added.
    const Case cases[] = {
        {source, "Found 3 instruments \u2014 added 2 new, 1 already existed (left unchanged).", {2, 1, 3}, {}},
        {source, "Found 3 instruments \u2014 added 0 new, 3 already existed (left unchanged).", {2, 1, 3}, {}},
        {"; nothing\n", "No instr declarations found in the source.", {2, 1, 3}, {}},
        {"#include \"gone.inc\"\ninstr 9\nendin\ninstr 10\nendin\n",
            "Found 2 instruments \u2014 added 2 new. Not found: gone.inc.", {2, 1, 3, 9, 10}, {"gone.inc"}},
    };
    for (const Case &c : cases) {
        patch.setSource(c.source);
        const CsoundInstrumentParse result = CsoundInstrumentParse::run(patch);
        EXPECT_EQ(result.summary, QString::fromUtf8(c.summary));
        EXPECT_EQ(numbers(patch.instruments()), c.numbersAfter) << c.summary;
        EXPECT_EQ(result.missingIncludes, c.missing);
    }
    EXPECT_EQ(patch.instruments()[0], row("K", ID::number(2), {"own"}));
    EXPECT_EQ(patch.instruments()[1].fieldMap, QStringList({"", ""})) << "p4 and p5 read";
    EXPECT_TRUE(patch.instruments()[2].fieldMap.isEmpty());
    // Four parses ran, but only the last had a missing include, so there is exactly one log line.
    EXPECT_EQ(logged, QStringList({"Tessel: Parse Instruments couldn't find the #include file \"gone.inc\"."}));
    EXPECT_EQ(CsoundInstrumentParse::summaryText(1, 1, {}), u"Found 1 instrument \u2014 added 1 new.");
    EXPECT_EQ(CsoundInstrumentParse::alertTitle({"a.inc"}), u"An #include file can't be found");
    EXPECT_EQ(CsoundInstrumentParse::alertTitle({"a.inc", "b.inc"}), u"2 #include files can't be found");
    EXPECT_EQ(CsoundInstrumentParse::alertMessage({"a.inc"}),
        u"a.inc\n\nInstruments in it are not in the P-Field Matrix. Add the folder with Add Search Path\u2026, or fix "
        u"the #include line.");
    EXPECT_TRUE(
        CsoundInstrumentParse::alertMessage({"a.inc", "b.inc"}).startsWith(u"a.inc\nb.inc\n\nInstruments in them"));
}

// The two includes can each be found in one place only: more.inc through the stored include
// folder, side.inc next to the patch file. Both must resolve for instruments 4 and 5 to appear.
TEST_F(CsoundEditorsLogicTest, ParseUsesTheStoredIncludeFoldersAndThePatchFilesFolder)
{
    folder.write("inc/more.inc", "instr 4\nout p6\nendin\n");
    folder.write("side.inc", "instr 5\nendin\n");
    const QString orc = folder.write("patch.orc", "#include \"more.inc\"\n#include \"side.inc\"\n");
    patch.choosePatchFile(orc);
    patch.setIncludeDirs({folder.filePath("inc")});
    const CsoundInstrumentParse result = CsoundInstrumentParse::run(patch);
    EXPECT_TRUE(result.missingIncludes.isEmpty()) << result.missingIncludes.join(u' ').toStdString();
    EXPECT_EQ(numbers(patch.instruments()), QList<qint64>({4, 5}));
    // Instrument 4 reads only p6, yet its field map covers p4, p5 and p6, because a key's position
    // decides which p-field it names.
    EXPECT_EQ(patch.instruments()[0].fieldMap.size(), 3);
    EXPECT_EQ(CsoundPatchEditorTexts::includeNote(patch),
        QStringLiteral("The patch file's own folder is searched first: ") + folder.path());
    EXPECT_EQ(CsoundPatchEditorTexts::instrumentCount(0), u"No instruments yet.");
    EXPECT_EQ(CsoundPatchEditorTexts::instrumentCount(1), u"1 instrument.");
    EXPECT_EQ(CsoundPatchEditorTexts::instrumentCount(3), u"3 instruments.");
    // The note about a missing file gives the full path, while the message for locating it gives
    // just the file name.
    const CsoundDocumentPatch::MissingFile missing{
        CsoundDocumentPatch::MissingFile::Kind::matrix, "/x/p.tesselpfields"};
    EXPECT_EQ(
        CsoundPatchEditorTexts::missingFile(missing), u"The p-field matrix file can't be found: /x/p.tesselpfields");
    EXPECT_EQ(CsoundPatchEditorTexts::locateMessage(missing), u"Locate the p-field matrix file \"p.tesselpfields\"");
}

// The rows are sorted by number and named instruments are left out and counted separately. Both
// rows numbered 7 stay, b before d as in the patch.
TEST_F(CsoundEditorsLogicTest, InstrumentMatrixRowsAreTheNumberedOnesInOrder)
{
    const QList<CsoundInstrumentMapping> instruments{row("a", ID::number(213)), row("n", ID::name("lead")),
        row("b", ID::number(7)), row("c", ID::number(1042)), row("d", ID::number(7))};
    const QList<CsoundInstrumentMatrixRow> expected{{"b", 7}, {"d", 7}, {"a", 213}, {"c", 1042}};
    EXPECT_EQ(CsoundInstrumentMatrixRows::rows(instruments), expected);
    EXPECT_EQ(CsoundInstrumentMatrixRows::namedCount(instruments), 1);
    struct Case
    {
        qsizetype count;
        const char *note;
    };
    for (const Case &c : {Case{0, ""}, Case{1, "1 named instrument not listed: only numbers are decoded."},
             Case{3, "3 named instruments not listed: only numbers are decoded."}})
        EXPECT_EQ(CsoundInstrumentMatrixRows::namedNote(c.count), QString::fromUtf8(c.note));
}

// A value equal to the plugin's default is not stored, and storing it removes an earlier entry.
// Where there is no default every value is stored, even false or an empty text.
TEST_F(CsoundEditorsLogicTest, LookStoreRuleWithAndWithoutPluginDefaults)
{
    using List = KLVLook::List;
    TCDictionary band{{TCKey("shape"), TCValue("band")}, {TCKey("label"), TCValue("")}};
    TCArray classes;
    // Only class 2 has defaults, a shape of "band" and an empty label. The other nine are empty,
    // so the position in the array decides which class a default belongs to.
    for (int i = 0; i < 10; ++i)
        classes.append(i == 2 ? TCValue(band) : TCValue(TCDictionary()));
    const KLVLookDefaults withDefaults(TCDictionary{{TCKey("classes"), TCValue(classes)}});
    KLVLookEditing plain(&patch);
    KLVLookEditing defaulted(&patch, withDefaults);

    struct Case
    {
        KLVLookEditing *editing;
        qsizetype index;
        QString key;
        KLVLookValue value;
        std::optional<KLVLookValue> storedAfter;
    };
    // Storing "band" for class 2 leaves no entry because it matches the default, while "none"
    // differs and is kept. The empty label also matches its default with defaulted, but plain has
    // nothing to match it against and stores it.
    const Case cases[] = {
        {&defaulted, 2, "shape", KLVLookValue::text("band"), std::nullopt},
        {&defaulted, 2, "shape", KLVLookValue::text("none"), KLVLookValue::text("none")},
        {&defaulted, 2, "label", KLVLookValue::text(""), std::nullopt},
        {&plain, 0, "modulation", KLVLookValue::flag(false), KLVLookValue::flag(false)},
        {&plain, 0, "modulation", KLVLookValue::flag(true), KLVLookValue::flag(true)},
        {&plain, 0, "label", KLVLookValue::text(""), KLVLookValue::text("")},
    };
    for (const Case &c : cases) {
        c.editing->store(List::classes, c.index, c.key, c.value, &undo);
        const KLVLookTable &table = patch.look().classes().at(c.index);
        EXPECT_EQ(table.contains(c.key), c.storedAfter.has_value()) << c.key.toStdString();
        if (c.storedAfter) {
            EXPECT_EQ(table.value(c.key), *c.storedAfter);
        }
    }
    EXPECT_EQ(undo.undoActionName(), u"Change Look");

    // What the controls show: the look, else the default, else the fall-backs.
    patch.setLook(KLVLook::unchanged());
    EXPECT_EQ(defaulted.popUpValue(List::classes, 2, "shape"), u"band");
    EXPECT_EQ(plain.popUpValue(List::classes, 2, "shape"), u"none");
    EXPECT_FALSE(plain.checkboxValue(List::classes, 0, "modulation"));
    EXPECT_EQ(plain.textValue(List::categories, 4, "pulseKey"), QString());
    EXPECT_EQ(plain.colourValue(List::classes, 3), (std::array<double, 3>{1, 1, 1}));
    EXPECT_FALSE(plain.canReset());
    KLVLook look;
    // Two damaged colours: one with only two components and one that is text. Reading fills the
    // missing component with 1, giving 0.2, 0.4, 1, and the text falls back to white.
    look.setTable(List::classes, 4, {{"colour", KLVLookValue::numbers({0.2, 0.4})}});
    look.setTable(List::classes, 5, {{"colour", KLVLookValue::text("red")}});
    patch.setLook(look);
    EXPECT_EQ(plain.colourValue(List::classes, 4), (std::array<double, 3>{0.2, 0.4, 1}));
    EXPECT_EQ(plain.colourValue(List::classes, 5), (std::array<double, 3>{1, 1, 1}));
    ASSERT_TRUE(plain.canReset());
    // A reset clears the whole look as one step, so a single undo brings back both tables,
    // including the values that could not be read as colours.
    plain.reset(&undo);
    EXPECT_EQ(patch.look(), KLVLook::unchanged());
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(patch.look(), look);

    // Components are rounded to three decimals, with the half going up: 0.0005 becomes 0.001.
    EXPECT_EQ(KLVLookEditing::roundedComponent(0.12345), 0.123);
    EXPECT_EQ(KLVLookEditing::roundedComponent(0.0005), 0.001);
    struct TextCase
    {
        const char *edited;
        const char *shown;
        bool allowsEmpty;
        std::optional<QString> committed;
    };
    // An empty optional means there is nothing to commit: the trimmed text is empty where that is
    // not allowed, or equals what is already shown. An empty string is a real commit that clears
    // the text.
    for (const TextCase &c : {TextCase{"  ", "amp", false, std::nullopt}, TextCase{"  ", "lbl", true, QString()},
             TextCase{" amp ", "amp", false, std::nullopt}, TextCase{" vol\n", "amp", false, QStringLiteral("vol")}})
        EXPECT_EQ(KLVLookEditing::textToCommit(c.edited, c.shown, c.allowsEmpty), c.committed) << c.edited;
}

TEST_F(CsoundEditorsLogicTest, ColourChangesOfOneClassMergeWithinTheWindow)
{
    qint64 now = 10000;
    // The clock is passed in and captured by reference, so advancing now moves the editor's time
    // without any waiting.
    KLVLookEditing editing(&patch, KLVLookDefaults(), [&] { return now; });
    const auto colour = [&](qsizetype index) { return patch.look().classes().at(index).value("colour"); };
    struct Step
    {
        qsizetype index;
        qint64 advance;
    };
    struct Case
    {
        QList<Step> steps;
        int undoSteps;
    };
    // Gaps of 700 between changes to class 3 merge into one step, and a gap of 1500 starts a new
    // one. Changing class always starts a new step, so going from 3 to 5 and back gives three
    // steps even at gaps of 100.
    const Case cases[] = {
        {{{3, 0}, {3, 700}, {3, 700}}, 1},
        {{{3, 0}, {5, 100}, {3, 100}}, 3},
        {{{3, 0}, {3, 1500}}, 2},
    };
    for (const Case &c : cases) {
        patch.setLook(KLVLook::unchanged());
        undo.removeAllActions();
        double green = 0.1;
        for (const Step &step : c.steps) {
            now += step.advance;
            editing.storeColour(step.index, 0.5, green, 0.12345, &undo);
            // Green moves by 0.1 each time, so every call is a real change and cannot be dropped
            // as a repeat of the stored colour.
            green += 0.1;
        }
        EXPECT_EQ(colour(c.steps.last().index).numbersValue().at(2), 0.123);
        int steps = 0;
        while (undo.canUndo()) {
            undo.undo();
            ++steps;
        }
        EXPECT_EQ(steps, c.undoSteps);
        EXPECT_EQ(patch.look(), KLVLook::unchanged()) << "undo returns to the colour before the drag";
        // Moves the clock well past the gap of 1500 that separates steps, so the next case cannot
        // merge with this one.
        now += 5000;
    }
}

TEST_F(CsoundEditorsLogicTest, ExportNamesFollowTheFormat)
{
    struct Case
    {
        const char *name;
        int item;
        const char *renamed;
    };
    // Whatever follows the last dot counts as the extension and is replaced, so "my.piece" becomes
    // "my.sco" while "my.piece.sco" keeps "my.piece". When nothing is left before the dot, as with
    // an empty name or ".sco", the name becomes "score".
    const Case cases[] = {{"piece.sco", 1, "piece.csd"}, {"piece.csd", 0, "piece.sco"}, {"", 1, "score.csd"},
        {"", 0, "score.sco"}, {"my.piece", 0, "my.sco"}, {"my.piece.sco", 1, "my.piece.csd"}, {".sco", 1, "score.csd"}};
    for (const Case &c : cases)
        EXPECT_EQ(CsoundExportNames::renamed(c.name, CsoundExportNames::items().at(c.item).extension),
            QString::fromUtf8(c.renamed))
            << c.name;
    EXPECT_EQ(CsoundExportNames::items().at(0).title, u"Score only (.sco)");
    EXPECT_EQ(CsoundExportNames::items().at(1).title, u"Complete Csound file (.csd)");
    EXPECT_EQ(CsoundExportNames::format(1), CsoundExport::Format::csd);
    // An index outside the two items falls back to the score format.
    EXPECT_EQ(CsoundExportNames::format(7), CsoundExport::Format::score);
    EXPECT_FALSE(CsoundExportNames::keepIncludes(CsoundExport::Format::score, true)) << "a box left on for .sco";
    EXPECT_TRUE(CsoundExportNames::keepIncludes(CsoundExport::Format::csd, true));
}

} // namespace
