// The Edit menu's pool commands as the model builds them, and the rows of the "Select by
// Parameter" sheet with the run through the document.
#include "../Canvas/EventCreationTestSupport.h"
#include "../Canvas/FakeColorPanelBridge.h"

#include "ScriptedFilePanels.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/MainWindow/FFTExportPanel.h"
#include "TesselApp/MainWindow/PoolMenuModel.h"
#include "TesselApp/MainWindow/SelectionFilterRows.h"
#include "TesselApp/Shell/FilePanelService.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselCore/ObjectModel/FFT.h>

#include <QtCore/QFileInfo>

#include <chrono>

#include <gtest/gtest.h>

using namespace EventCardsTesting;

namespace {

/// The titles of the items, submenus as "title[ ... ]", separators left out; disabled items in
/// parentheses.
QString outline(const MenuEntries &entries)
{
    // Calls itself for submenus, so one string shows the whole tree. The parentheses go around the
    // finished part, so a disabled submenu would be wrapped together with its contents.
    QStringList parts;
    for (const MenuEntry &entry : entries) {
        if (entry.isSeparator())
            continue;
        QString part = entry.isSubmenu() ? entry.title + u'[' + outline(entry.entries) + u']' : entry.title;
        parts.append(entry.enabled ? part : u'(' + part + u')');
    }
    return parts.join(QStringLiteral(", "));
}

// Searches depth first and returns the first match; a submenu's own title is tried before its
// contents, and with equal titles the earlier entry wins. The pointer leads into the list passed
// in, so the caller must keep that list alive. Calling find(menu(), ...) is fine only within a
// single expression.
const MenuEntry *find(const MenuEntries &entries, const QString &title)
{
    for (const MenuEntry &entry : entries) {
        if (entry.title == title)
            return &entry;
        if (entry.isSubmenu())
            if (const MenuEntry *inner = find(entry.entries, title))
                return inner;
    }
    return nullptr;
}

// Builds the menu from a real document and runs its entries as a click would, so a test can
// compare the menu before and after a command.
class PoolMenuModelTest : public EventCreationTesting::EventEditTest
{
protected:
    // The sequence has the id "seq" and the name "Seq". Items that name an object use the name,
    // lookups use the id. The active strip makes it the object that commands fall back to.
    TesselObjectPtr threeEvents()
    {
        const TesselObjectPtr sequence = addRoot(make(QStringLiteral("seq")));
        sequence->setValueForKey(TCValue(QStringLiteral("Seq")), TCKey("name"));
        for (int i = 1; i <= 3; ++i)
            adopt(sequence, make(QStringLiteral("e%1").arg(i), i - 1, 1));
        activate(addStrip(QStringLiteral("Volume"), sequence->uuid()));
        return sequence;
    }
    // Built anew on each call, so a list taken before a command does not show its effect. The red
    // is the colour that the colour panel is expected to start with.
    MenuEntries menu() { return PoolMenuModel::build(&doc, QColor(Qt::red)); }
    void choose(const QString &title)
    {
        // The list is kept in a local variable because entry points into it and its action is
        // still to run.
        const MenuEntries entries = menu();
        const MenuEntry *entry = find(entries, title);
        ASSERT_NE(entry, nullptr) << title.toStdString();
        ASSERT_TRUE(entry->enabled) << title.toStdString();
        // Runs through inEvent() so that the changes of one action close as one undo step, as the
        // colour test relies on.
        inEvent([&] { entry->action(); });
    }
    static QSet<QString> ids(std::initializer_list<const char *> names)
    {
        QSet<QString> set;
        for (const char *name : names)
            set.insert(QString::fromLatin1(name));
        return set;
    }
};

} // namespace

TEST_F(PoolMenuModelTest, WithoutADocumentEveryItemIsDisabled)
{
    // Nothing to mute or lock gives the titles "Unmute" and "Unlock", both disabled. The link and
    // move-into items are missing altogether, since they are made from the document's objects.
    EXPECT_EQ(outline(PoolMenuModel::build(nullptr)),
        QStringLiteral("(Select by Parameter…), (Select Unplayable Events), (Set Colour…), (Move Out of Sequence), "
                       "(Copy Out of Sequence), (Fold Selection), (Unfold), Analysis[(Recompute Envelope), "
                       "(Recompute FFT), (Edit FFT…), (Create Envelope from Audio File…), "
                       "(Create Split Channel Envelopes), (Create FFT from Audio File…), (Export FFT as FFT File…)], "
                       "(Unmute), (Unlock), (Renumber Duplicate Names)"));
}

TEST_F(PoolMenuModelTest, AnEmptyPoolSelectionActsOnTheSelectedEvents)
{
    threeEvents();
    // The pool selection is left empty, so the events selected on the strip become the targets.
    doc.strips().setSelection(ids({"e1", "e2"}));
    const MenuEntries entries = menu();
    EXPECT_TRUE(find(entries, QStringLiteral("Select by Parameter…"))->enabled);
    EXPECT_TRUE(find(entries, QStringLiteral("Set Colour…"))->enabled);
    EXPECT_TRUE(find(entries, QStringLiteral("Move Out of Sequence"))->enabled);
    EXPECT_TRUE(find(entries, QStringLiteral("Fold Selection"))->enabled);
    EXPECT_FALSE(find(entries, QStringLiteral("Unfold"))->enabled) << "events have no children";
    EXPECT_NE(find(entries, QStringLiteral("Mute")), nullptr);
    EXPECT_EQ(find(entries, QStringLiteral("Move e1 Into e2")), nullptr) << "events are no sequences to move into";

    choose(QStringLiteral("Mute"));
    // Both events have to carry the flag: the command acts on the whole selection and not just on
    // the first target.
    EXPECT_TRUE(object(QStringLiteral("e1"))->valueForKey(u"muted").boolValue());
    EXPECT_TRUE(object(QStringLiteral("e2"))->valueForKey(u"muted").boolValue());
    EXPECT_NE(find(menu(), QStringLiteral("Unmute")), nullptr) << "all targets muted now";

    // Nothing selected anywhere: Lock falls back to the active layer's object.
    doc.strips().setSelection({});
    // Only the layer's object is left as a target, so the lock lands on "seq" and not on the
    // events inside it.
    choose(QStringLiteral("Lock"));
    EXPECT_TRUE(object(QStringLiteral("seq"))->isLocked());
    EXPECT_NE(find(menu(), QStringLiteral("Unlock")), nullptr);
}

TEST_F(PoolMenuModelTest, AMixedSelectionMutesAndLocksOnlyItsTargets)
{
    threeEvents();
    auto text = TesselObject::make<TextFile>();
    text->adoptIdentity(QStringLiteral("txt"));
    addRoot(text);
    doc.resetObjectIndex();
    // The pool selection works with tree nodes, so the tree has to know the new file before its id
    // can be selected.
    doc.pool().treeRefresh();

    // An event, a plain file and a top-level sequence together. Unfold needs just one object with
    // children, whereas Fold and Move Out are refused as soon as one object does not qualify.
    doc.pool().setSelectedTreeNodeIDs(ids({"e1", "txt", "seq"}));
    const MenuEntries entries = menu();
    EXPECT_TRUE(find(entries, QStringLiteral("Unfold"))->enabled) << "the sequence has children";
    EXPECT_FALSE(find(entries, QStringLiteral("Fold Selection"))->enabled) << "a file does not fold";
    EXPECT_FALSE(find(entries, QStringLiteral("Move Out of Sequence"))->enabled) << "top-level objects";
    EXPECT_FALSE(find(entries, QStringLiteral("Recompute Envelope"))->enabled);

    // The plain file takes neither, so all the others muted (locked) read as all targets.
    choose(QStringLiteral("Mute"));
    EXPECT_TRUE(object(QStringLiteral("e1"))->valueForKey(u"muted").boolValue());
    EXPECT_TRUE(object(QStringLiteral("seq"))->valueForKey(u"muted").boolValue());
    // The file was part of the selection and is passed over without a notice or an error; its flag
    // stays false.
    EXPECT_FALSE(text->valueForKey(u"muted").boolValue());
    EXPECT_NE(find(menu(), QStringLiteral("Unmute")), nullptr);
    choose(QStringLiteral("Lock"));
    EXPECT_TRUE(object(QStringLiteral("e1"))->isLocked());
    EXPECT_TRUE(object(QStringLiteral("seq"))->isLocked());
    EXPECT_FALSE(text->isLocked());
    EXPECT_NE(find(menu(), QStringLiteral("Unlock")), nullptr);

    // "e2" was not selected when the others were muted and locked. With mixed targets the titles
    // go back to "Mute" and "Lock", so the command brings all of them to the same state.
    doc.pool().setSelectedTreeNodeIDs(ids({"e1", "e2"}));
    EXPECT_NE(find(menu(), QStringLiteral("Mute")), nullptr) << "one of two muted";
    EXPECT_NE(find(menu(), QStringLiteral("Lock")), nullptr) << "one of two locked";
}

TEST_F(PoolMenuModelTest, ASelectionScannedInSlicesReadsAsOnePass)
{
    // More events than one slice looks at, so every fact is carried from slice to slice.
    const TesselObjectPtr sequence = addRoot(make(QStringLiteral("seq")));
    QSet<QString> events;
    // The ids run from e0 to e1299. The rows below change single events in the middle and at the
    // end, so one odd event among many has to be noticed.
    for (int i = 0; i < 1300; ++i) {
        const QString id = QStringLiteral("e%1").arg(i);
        adopt(sequence, make(id, i, 1));
        events.insert(id);
    }
    auto text = TesselObject::make<TextFile>();
    text->adoptIdentity(QStringLiteral("txt"));
    addRoot(text);
    doc.resetObjectIndex();
    doc.pool().treeRefresh();
    // Changes one flag of one object, looked up by id at the time of the call.
    const auto set = [&](const QString &id, const char *key, bool on) { put(object(id), key, TCValue(on)); };
    // Works on a copy, so the shared set of events stays without the file. The local ids hides the
    // fixture's function of the same name.
    const auto withText = [&] {
        QSet<QString> ids = events;
        ids.insert(QStringLiteral("txt"));
        return ids;
    };

    // Each change builds on the rows before it. That is why no row after the third reads as all
    // muted: e1299 stays unmuted. Locking the sequence alone keeps its events from leaving, yet
    // allLocked stays false, because the events' own flags are off. The counts stay at 1300
    // throughout, with the file added too.
    struct Case
    {
        const char *what;
        std::function<void()> change;
        QSet<QString> ids;
        bool leaves, unfolds, allMuted, allLocked;
        qsizetype mutes, locks;
    };
    const Case cases[] = {
        {"plain events", [] {}, events, true, false, false, false, 1300, 1300},
        {"every event muted", [&] { for (const QString &id : events) set(id, "muted", true); }, events, true, false,
            true, false, 1300, 1300},
        {"one event unmuted again", [&] { set(QStringLiteral("e1299"), "muted", false); }, events, true, false,
            false, false, 1300, 1300},
        {"one event locked", [&] { set(QStringLiteral("e700"), "locked", true); }, events, false, false, false,
            false, 1300, 1300},
        {"every event locked", [&] { for (const QString &id : events) set(id, "locked", true); }, events, false,
            false, false, true, 1300, 1300},
        {"the events unlocked, their sequence locked",
            [&] {
                for (const QString &id : events)
                    set(id, "locked", false);
                set(QStringLiteral("seq"), "locked", true);
            },
            events, false, false, false, false, 1300, 1300},
        {"a plain file beside them takes neither", [&] { set(QStringLiteral("seq"), "locked", false); }, withText(),
            false, false, false, false, 1300, 1300},
        {"an event with a child, not locked",
            [&] {
                adopt(object(QStringLiteral("e5")), make(QStringLiteral("inner"), 0, 1));
                // The new child was adopted by hand, so the index has to learn about it before the
                // scan looks at "e5".
                doc.resetObjectIndex();
            },
            events, true, true, false, false, 1300, 1300},
    };
    for (const Case &c : cases) {
        c.change();
        // A fresh scan for every row, since the object carries its position and the facts gathered
        // so far.
        PoolMenuModel::SelectionScan scan(c.ids);
        int slices = 1;
        // The deadline is the clock's epoch, long past, so each call stops at its first chance to
        // do so. That gives the smallest slices and the most hand-overs. advance() returns true
        // once the scan is done, and the count starts at 1 to include that last call.
        while (!scan.advance(doc, std::chrono::steady_clock::time_point{}))
            ++slices;
        // Proves that the scan really was interrupted at least twice; otherwise the comparison
        // below would only set one full pass against another.
        EXPECT_GE(slices, 3) << c.what;
        const PoolMenuModel::SelectionFacts sliced = scan.facts();
        const PoolMenuModel::SelectionFacts whole = PoolMenuModel::selectionFacts(doc, c.ids);
        // Both results are held against the expected values rather than against each other, so a
        // mistake common to both ways would show. Pointers avoid copying the sets of 1300 ids.
        for (const auto &[facts, how] : {std::pair{&sliced, "in slices"}, std::pair{&whole, "in one pass"}}) {
            EXPECT_EQ(facts->leaves, c.leaves) << c.what << ", " << how;
            // Derived from the ids instead of a column of its own: the text file is the only thing
            // in these rows that cannot fold.
            EXPECT_EQ(facts->folds, !c.ids.contains(QStringLiteral("txt"))) << c.what << ", " << how;
            EXPECT_EQ(facts->unfolds, c.unfolds) << c.what << ", " << how;
            EXPECT_EQ(facts->allMuted, c.allMuted) << c.what << ", " << how;
            EXPECT_EQ(facts->allLocked, c.allLocked) << c.what << ", " << how;
            EXPECT_EQ(facts->mutes.size(), c.mutes) << c.what << ", " << how;
            EXPECT_EQ(facts->locks.size(), c.locks) << c.what << ", " << how;
            EXPECT_FALSE(facts->mutes.contains(QStringLiteral("txt"))) << c.what << ", " << how;
        }
    }
}

TEST_F(PoolMenuModelTest, FileObjectsTheMoveIntoItemsAndTheAutomationTitles)
{
    const TesselObjectPtr sequence = threeEvents();
    auto audio = TesselObject::make<AudioFile>();
    audio->adoptIdentity(QStringLiteral("wav"));
    audio->setValueForKey(TCValue(QStringLiteral("tone")), TCKey("name"));
    addRoot(audio);
    auto text = TesselObject::make<TextFile>();
    text->adoptIdentity(QStringLiteral("txt"));
    text->setValueForKey(TCValue(QStringLiteral("notes")), TCKey("name"));
    addRoot(text);
    // "inner" lies inside "seq" and gets a child of its own below, which makes it a sequence that
    // can take part in the move and link items.
    const TesselObjectPtr inner = adopt(sequence, make(QStringLiteral("inner")));
    inner->setValueForKey(TCValue(QStringLiteral("Inner")), TCKey("name"));
    adopt(inner, make(QStringLiteral("e4")));
    doc.resetObjectIndex();
    doc.pool().treeRefresh();

    // A file object gets no link group; a sequence gets one as soon as the document holds a file.
    doc.pool().setSelectedTreeNodeIDs({QStringLiteral("wav")});
    EXPECT_EQ(find(menu(), QStringLiteral("Link Audio File")), nullptr);
    EXPECT_TRUE(find(menu(), QStringLiteral("Create Envelope from Audio File…"))->enabled);
    EXPECT_FALSE(find(menu(), QStringLiteral("Create Split Channel Envelopes"))->enabled) << "no channels known";
    doc.pool().setSelectedTreeNodeIDs({QStringLiteral("txt")});
    EXPECT_EQ(find(menu(), QStringLiteral("Link Audio File")), nullptr);
    EXPECT_EQ(find(menu(), QStringLiteral("Open in Text Editor…")), nullptr) << "only with a file path";
    // A real file is written and its path set; the very same object then gains the text editor
    // item.
    text->setFilePath(m_folder.write(QStringLiteral("notes.txt"), QByteArray("a\n")));
    doc.pool().treeRefresh();
    EXPECT_NE(find(menu(), QStringLiteral("Open in Text Editor…")), nullptr);
    // Kept in a local variable because the pointer found in it is used on the lines that follow.
    const MenuEntries fileMenu = menu();
    const MenuEntry *mute = find(fileMenu, QStringLiteral("Unmute"));
    ASSERT_NE(mute, nullptr) << "a plain file that is not muted is no mute target";
    EXPECT_FALSE(mute->enabled);

    doc.pool().setSelectedTreeNodeIDs({QStringLiteral("inner")});
    EXPECT_EQ(outline({*find(menu(), QStringLiteral("Link Audio File"))}), QStringLiteral("Link Audio File[tone]"));
    EXPECT_EQ(find(menu(), QStringLiteral("Unlink Audio File")), nullptr);
    // The entry sits inside the "Link Audio File" submenu; find() goes down into it. Once linked,
    // the menu names the file and offers the unlink item.
    choose(QStringLiteral("tone"));
    EXPECT_NE(find(menu(), QStringLiteral("Audio File: tone")), nullptr);
    choose(QStringLiteral("Unlink Audio File"));
    // The key has to be gone, not merely empty, for the sequence to count as unlinked.
    EXPECT_FALSE(object(QStringLiteral("inner"))->hasValueForKey(u"audioFile"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Unlink Audio File"));

    // The outer sequence contains the inner one: only the inner moves into the outer.
    doc.pool().setSelectedTreeNodeIDs({QStringLiteral("seq"), QStringLiteral("inner")});
    EXPECT_NE(find(menu(), QStringLiteral("Move Inner Into Seq")), nullptr);
    EXPECT_EQ(find(menu(), QStringLiteral("Move Seq Into Inner")), nullptr);
    doc.pool().setSelectedTreeNodeIDs({QStringLiteral("seq"), QStringLiteral("wav")});
    EXPECT_EQ(find(menu(), QStringLiteral("Move tone Into Seq")), nullptr) << "only plain objects move";

    // Automation candidates: a one-curve candidate named after the key, another with its key.
    const auto addAutomation = [&](const QString &id, const QString &name, const QStringList &keys) {
        auto automation = TesselObject::make<Automation>();
        automation->adoptIdentity(id);
        automation->setValueForKey(TCValue(name), TCKey("name"));
        TesselObjectPtr point = TesselObject::make<TesselObject>();
        point->adoptIdentity(id + QStringLiteral("-p"));
        // Strips the keys a new object starts with, apart from its id. What remains is the start
        // and the given keys, so the number of curves is exactly the number of keys passed in.
        for (const QString &key : point->allKeys())
            if (key != u"id")
                point->removeObjectForKey(TCKey(key));
        point->setValueForKey(TCValue(0.0), TCKey("start"));
        for (const QString &key : keys)
            point->setValueForKey(TCValue(1.0), TCKey(key));
        automation->addSubObject(point, false);
        addRoot(automation);
    };
    // Three candidates: one curve for gain, one for pan, and one automation with both.
    addAutomation(QStringLiteral("a1"), QStringLiteral("Swell"), {QStringLiteral("gain")});
    addAutomation(QStringLiteral("a2"), QStringLiteral("Wobble"), {QStringLiteral("pan")});
    addAutomation(QStringLiteral("a3"), QStringLiteral("Both"), {QStringLiteral("gain"), QStringLiteral("pan")});
    // Gives the sequence a gain value of its own, for which the link menu is then looked up.
    inner->setValueForKey(TCValue(0.5), TCKey("gain"));
    doc.resetObjectIndex();
    doc.pool().treeRefresh();
    doc.pool().setSelectedTreeNodeIDs({QStringLiteral("inner")});
    const MenuEntries entries = menu();
    const MenuEntry *gain = find(entries, QStringLiteral("Link Automation"));
    ASSERT_NE(gain, nullptr);
    // Looks at the direct entries only. A search with find() would go deeper and could stop at the
    // "gain" inside the "Both" submenu of another key.
    const auto keyMenu = [](const MenuEntry &automation, const QString &key) -> const MenuEntry * {
        for (const MenuEntry &entry : automation.entries)
            if (entry.title == key)
                return &entry;
        return nullptr;
    };
    const MenuEntry *gainKey = keyMenu(*gain, QStringLiteral("gain"));
    ASSERT_NE(gainKey, nullptr);
    // Sorted by name, not by the order of adding. "Both" has two curves and becomes a submenu,
    // "Swell" has only the curve asked for and needs no addition, and "Wobble" names its key
    // because pan differs from gain.
    EXPECT_EQ(outline(gainKey->entries), QStringLiteral("Both[gain, pan], Swell, Wobble · pan"));
    // Entry 1 is "Swell", as the outline above shows.
    inEvent([&] { gainKey->entries[1].action(); });
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Link gain"));
    // The earlier list was built before the link existed, so "Remove Link" can only be found in a
    // new one.
    const MenuEntries again = menu();
    const MenuEntry *relinked = keyMenu(*find(again, QStringLiteral("Link Automation")), QStringLiteral("gain"));
    ASSERT_NE(relinked, nullptr);
    EXPECT_EQ(relinked->entries.last().title, QStringLiteral("Remove Link"));
    inEvent([&] { relinked->entries.last().action(); });
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Remove Link"));
}

TEST_F(PoolMenuModelTest, SetColourEndsInOneStepAlsoWhenAnotherClientTakesThePanel)
{
    // Stands in for the colour panel, counts how often it is opened and lets the test pick and
    // close by hand.
    FakeColorPanelBridge panel;
    threeEvents();
    // With no events selected the command answers with a notice and leaves the panel closed.
    choose(QStringLiteral("Set Colour…"));
    EXPECT_EQ(doc.notices().functionNotice(), QStringLiteral("Set Colour: select the events to colour."));
    EXPECT_EQ(panel.openCount, 0);

    // The panel can end in two ways: closed by the user, or taken by another client. Both must
    // finish the colouring as a single undo step.
    for (const bool takenOver : {false, true}) {
        // Starts from an empty history. Only then does an empty history after one undo prove that
        // there was one step.
        undo.removeAllActions();
        doc.strips().setSelection(ids({"e1", "e2"}));
        choose(QStringLiteral("Set Colour…"));
        // The panel opens a little after the action returns, so the event loop has to run before
        // the initial colour can be read.
        DocumentTesting::spin(20);
        ASSERT_EQ(panel.lastInitial, QColor(Qt::red));
        panel.pick(QColor(0x11, 0x22, 0x33));
        if (takenOver)
            // An envelope's double-click opens the shared panel for itself.
            panel.open(
                std::nullopt, [](const QColor &) {}, [] {});
        else
            panel.close();
        // The colour is stored as six hex digits without a leading sign: 0x11, 0x22 and 0x33
        // become 112233.
        EXPECT_EQ(object(QStringLiteral("e1"))->valueForKey(u"colour").text(), QStringLiteral("112233"));
        ASSERT_TRUE(undo.canUndo());
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Colour")) << takenOver;
        undo.undo();
        EXPECT_FALSE(undo.canUndo()) << "one step";
        // Undo removes the key again instead of leaving some default colour behind.
        EXPECT_FALSE(object(QStringLiteral("e2"))->hasValueForKey(u"colour"));
        // In the second round the other client's panel is still open here; closing it gives the
        // next use a clean start.
        panel.close();
    }
}

TEST(SelectionFilterRows, ThePlusRuleParsingAndTheNotices)
{
    // The order of the keys matters: a new row takes the first key that no row uses yet.
    SelectionFilterRows rows({QStringLiteral("duration"), QStringLiteral("frequency"), QStringLiteral("start")});
    rows.addFirstRow();
    ASSERT_EQ(rows.rows().size(), 1);
    EXPECT_EQ(rows.rows().first().comparator, SelectionComparator::greaterOrEqual);
    EXPECT_EQ(rows.rows().first().threshold, QStringLiteral("0"));
    EXPECT_FALSE(rows.canRemove());
    const int first = rows.rows().first().id;
    // Every call names the first row, so each new row goes in directly below it. First comes
    // frequency, then start above that one. By then all three keys are in use, so the third call
    // repeats the key of the last row, which is frequency.
    for (int i = 0; i < 3; ++i)
        rows.add(first);
    QStringList keys;
    for (const SelectionFilterRows::Row &row : rows.rows())
        keys.append(row.key);
    // Each new row goes right below the first: frequency, start, then the last row's key.
    EXPECT_EQ(keys.join(u','), QStringLiteral("duration,frequency,start,frequency"));
    // The first row has no special standing. It could not be removed while it was alone, but it
    // can with others beside it.
    rows.remove(first);
    EXPECT_EQ(rows.rows().size(), 3);

    // A comma counts as the decimal sign, so "0,25" is 0.25, while "1,000.5" has two signs and is
    // refused. Spaces at either end, hex, infinity and NaN are refused as well, although common
    // number parsers accept some of them.
    struct Parse
    {
        const char *text;
        std::optional<double> value;
    } parses[] = {{"0,25", 0.25}, {"-3", -3.0}, {"1e3", 1000.0}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"1,000.5", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt},
        {"", std::nullopt}};
    for (const Parse &p : parses)
        EXPECT_EQ(SelectionFilterRows::parseThreshold(QString::fromLatin1(p.text)), p.value) << p.text;
    // Points at the row inside rows, so editing the text takes effect at once and canRun() sees
    // it.
    SelectionFilterRows::Row *edited = rows.row(rows.rows().first().id);
    edited->threshold = QStringLiteral(" 2");
    EXPECT_FALSE(rows.canRun()) << "a leading space";
    edited->threshold = QStringLiteral("2");
    EXPECT_TRUE(rows.canRun());

    // Whole numbers come without a decimal point, and very large ones switch to the exponent form.
    struct Format
    {
        double value;
        const char *text;
    } formats[] = {{60, "60"}, {-3, "-3"}, {0, "0"}, {0.5, "0.5"}, {1e15, "1e+15"}, {-0.25, "-0.25"}};
    for (const Format &f : formats)
        EXPECT_EQ(SelectionFilterRows::formatThreshold(f.value), QString::fromLatin1(f.text)) << f.value;
    const QString description
        = SelectionFilterRows::describe({{QStringLiteral("start"), SelectionComparator::greaterOrEqual, 1},
            {QStringLiteral("frequency"), SelectionComparator::less, 440.5}});
    EXPECT_EQ(description, QStringLiteral("start >= 1 and frequency < 440.5"));
    // Three wordings depend on the count, with 0, 1 and more set apart. No count at all is a
    // fourth case: there was nothing to search, which is not the same as finding nothing.
    EXPECT_EQ(SelectionFilterRows::notice(3, description),
        QStringLiteral("Selected 3 events with start >= 1 and frequency < 440.5."));
    EXPECT_EQ(SelectionFilterRows::notice(1, description),
        QStringLiteral("Selected 1 event with start >= 1 and frequency < 440.5."));
    EXPECT_EQ(
        SelectionFilterRows::notice(0, description), QStringLiteral("No event has start >= 1 and frequency < 440.5."));
    EXPECT_EQ(SelectionFilterRows::notice(std::nullopt, description),
        QStringLiteral("Nothing to select from — the active layer has no sequence loaded."));
}

TEST_F(PoolMenuModelTest, TheFilterSelectsThroughTheDocumentWithinTheMargin)
{
    SelectionFilterRows empty({QStringLiteral("start")});
    empty.addFirstRow();
    // True means that the rows could be run, not that something was selected. Without a sequence
    // the notice is the whole result.
    EXPECT_TRUE(empty.run(doc));
    EXPECT_EQ(doc.notices().functionNotice(),
        QStringLiteral("Nothing to select from — the active layer has no sequence loaded."));

    const TesselObjectPtr sequence = threeEvents();
    // The values miss the thresholds by less than a billionth: 440 by 5e-10, and 1 by 1e-10 above
    // and 5e-10 below.
    object(QStringLiteral("e1"))->setValueForKey(TCValue(440.0000000005), TCKey("frequency"));
    object(QStringLiteral("e2"))->setValueForKey(TCValue(1.0000000001), TCKey("start"));
    object(QStringLiteral("e3"))->setValueForKey(TCValue(0.9999999995), TCKey("start"));
    // Within the margin a value counts as equal. So 1.0000000001 is not greater than 1, while
    // 0.9999999995 passes as at least 1. "e2" and "e3" were given no frequency here and do not
    // match "!= 0".
    struct Case
    {
        const char *key;
        SelectionComparator comparator;
        const char *threshold;
        const char *selected;
        const char *notice;
    } cases[] = {
        {"frequency", SelectionComparator::equal, "440", "e1", "Selected 1 event with frequency == 440."},
        {"start", SelectionComparator::greater, "1", "", "No event has start > 1."},
        {"start", SelectionComparator::greaterOrEqual, "1", "e2,e3", "Selected 2 events with start >= 1."},
        {"frequency", SelectionComparator::notEqual, "0", "e1", "Selected 1 event with frequency != 0."},
    };
    for (const Case &c : cases) {
        // New rows for every case, but the same document. Each run replaces the selection, so the
        // second case has to clear the "e1" left by the first.
        SelectionFilterRows rows({QString::fromLatin1(c.key)});
        rows.addFirstRow();
        SelectionFilterRows::Row *row = rows.row(rows.rows().first().id);
        row->comparator = c.comparator;
        row->threshold = QString::fromLatin1(c.threshold);
        ASSERT_TRUE(rows.run(doc)) << c.notice;
        QStringList selected(doc.strips().selection().begin(), doc.strips().selection().end());
        // The selection is a set without a fixed order, so the ids are sorted before they are
        // joined.
        selected.sort();
        EXPECT_EQ(selected.join(u','), QString::fromLatin1(c.selected)) << c.notice;
        EXPECT_EQ(doc.notices().functionNotice(), QString::fromUtf8(c.notice));
    }
}

TEST_F(PoolMenuModelTest, TheExportedFFTFileReadsBackAsAnFFT)
{
    ScriptedPanels panels;
    // From here on the save panel is answered by the script instead of a user. Answers are queued
    // before the command that will ask for them.
    FilePanelService::install(&panels);
    auto fft = TesselObject::make<FFT>();
    fft->adoptIdentity(QStringLiteral("fft"));
    fft->setValueForKey(TCValue(QStringLiteral("Bright")), TCKey("name"));
    // The 5 bins match the transform size of 8 set below: 8 / 2 + 1 = 5.
    fft->setBinCount(5);
    fft->setSampleRate(48000);
    fft->setValueForKey(TCValue(qint64(8)), TCKey("fftSize"));
    fft->setValueForKey(TCValue(qint64(2)), TCKey("hopSize"));
    // Five bins for each of three frames, 15 values in all. The frame count is not set anywhere;
    // it follows from the data, 15 / 5 = 3.
    std::vector<float> magnitudes(5 * 3);
    for (std::size_t i = 0; i < magnitudes.size(); ++i)
        magnitudes[i] = 0.25f + 0.5f * float(i);
    fft->setMagnitudeData(TCByteBlock::copy(magnitudes.data(), magnitudes.size() * sizeof(float)));
    addRoot(fft);
    doc.pool().treeRefresh();
    doc.pool().setSelectedTreeNodeIDs({QStringLiteral("fft")});

    // A cancelled panel writes nothing.
    panels.saveAnswers.push_back(std::nullopt);
    choose(QStringLiteral("Export FFT as FFT File…"));
    // The request arrives after choose() has returned, so the test waits for it before reading
    // what was asked.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return panels.saveRequests.size() == 1; }));
    // A reference into the list of requests, read completely before the second export adds another
    // entry.
    const FilePanelService::SaveRequest &asked = panels.saveRequests.first();
    EXPECT_EQ(asked.message, QStringLiteral("Export this spectrum as a Tessel FFT file."));
    EXPECT_EQ(asked.proposedName, QStringLiteral("Bright"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("tesselfft"));
    EXPECT_TRUE(asked.nameFilters.join(u' ').contains(QStringLiteral("*.tesselfft")));

    const QString path = m_folder.filePath(QStringLiteral("Bright.tesselfft"));
    panels.saveAnswers.push_back(path);
    choose(QStringLiteral("Export FFT as FFT File…"));
    // A file with content shows that the export has begun writing, and the short spin after it
    // leaves time to finish. The QFileInfo is made anew for each look, because one object may keep
    // the size it read first.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return QFileInfo(path).size() > 0; }, 20000));
    DocumentTesting::spin(50);
    const std::optional<QString> read = doc.pool().importFFTFile(path);
    ASSERT_TRUE(read) << "the file reads back";
    // The import returns the id of a new object in the pool; the cast proves that it came back as
    // an FFT and not as some other file object.
    const auto back = std::dynamic_pointer_cast<FFT>(object(*read));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->binCount(), 5u);
    // Three frames again, although the test never stated a frame count, so the magnitudes came
    // through at full length.
    EXPECT_EQ(back->frameCount(), 3u);
    // An id that the document does not hold still yields a usable file name.
    EXPECT_EQ(FFTExportPanel::proposedName(doc, QStringLiteral("gone")), QStringLiteral("spectrum"));
    // panels is a local variable, so the service has to let go of it before the test returns.
    FilePanelService::install(nullptr);
}
