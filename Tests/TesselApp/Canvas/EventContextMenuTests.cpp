/*
 * Builds the event context menu of a small scene and checks it from two sides: which entries it
 * offers for a given selection, and what happens when one is chosen. Tests take a menu from a
 * MenuScene, compare its outline or pick an item through `choose`, let queued work run with
 * `settle`, then look at the model, undo stack, strips and notices. The clipboard, the function,
 * graph and script registries and the colour panel are shared by the whole process, so the fixture
 * resets them around each test. Fakes put into those registries record the calls they get instead
 * of doing real work.
 */
#include "EventContextMenuTestSupport.h"
#include "TesselTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselEventClipboard.h"
#include "TesselApp/Functions/CustomScriptLibrary.h"
#include "TesselApp/Functions/FunctionGraphLibrary.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Links/GestureState.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Shell/ColorPanelBridge.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <QtGui/QPalette>

#include <functional>

using namespace EventMenuTesting;

namespace {

const QString E1 = QStringLiteral("E1");
const QString E2 = QStringLiteral("E2");
const QString E3 = QStringLiteral("E3");

// Starts with its own separator, so it can be joined after any group of entries without adding
// one.
const QStringList clipboardGroup{QStringLiteral("-"), "Cut", "Copy", "Paste", "Duplicate", "Delete"};

// Lets the expected outlines be put together from groups in menu order, so that a case spells out
// just the part in which it differs.
QStringList joined(std::initializer_list<QStringList> parts)
{
    QStringList all;
    for (const QStringList &part : parts)
        all += part;
    return all;
}

class EventContextMenuTest : public DocumentTesting::DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The clipboard outlives a document, so objects left by an earlier test would change what
        // Paste and the clipboard counts give here.
        TesselEventClipboard::shared().store({});
    }
    void TearDown() override
    {
        TesselEventClipboard::shared().store({});
        // Null takes the fakes out again; a registry left filled would add submenus to the menus
        // of later tests.
        SelectionFunctionCatalog::setShared(nullptr);
        FunctionGraphLibrary::setShared(nullptr);
        CustomScriptLibrary::setShared(nullptr);
        // The bridge is installed by address and the fake panel is a local of its test, so the
        // pointer must not stay behind for the next test.
        ColorPanelBridge::install(nullptr);
        DocumentTest::TearDown();
    }

    /// Chooses the item reached through `path`; fails the test when it is missing.
    static void choose(const EventMenu &menu, const QStringList &path)
    {
        const EventMenuEntry *entry = find(menu, path);
        // A failed ASSERT leaves just this function, not the test that called it, so the caller
        // goes on to its own checks. That is also why this returns void.
        ASSERT_NE(entry, nullptr) << path.join(u" > ").toStdString();
        // `find` returns submenus as well as items, and the action is meant for items, so the kind
        // is checked before the call.
        ASSERT_EQ(entry->kind, EventMenuEntry::Kind::item) << path.join(u" > ").toStdString();
        entry->action();
    }
};

// MARK: Entries and their conditions

TEST_F(EventContextMenuTest, EntriesSeparatorsAndOrderFollowTheSelection)
{
    using Setup = std::function<void(MenuScene &)>;
    // Gives back a setup that locks the object with this id. The pointer is captured as it is,
    // which works because the callers pass string literals.
    const auto lock = [](const char *id) {
        return [id](MenuScene &scene) { put(scene.object(QString::fromLatin1(id)), "locked", TCValue(true)); };
    };
    // Writes the link straight into the event by file name, so an event can be linked even in a
    // scene whose pool has no such file.
    const auto linkAudio = [](MenuScene &scene) { put(scene.object(E2), "audioFile", TCValue("take.wav")); };
    // Titles use the notation of `outline`: ">" marks a submenu, "-" a separator. This head is
    // expected when ids are given and the active layer shows a sequence.
    const QStringList selectionHead{"Selection>", "-"};
    const QStringList marks{"Mute", "Lock", "Set Colour\u2026"};
    const QStringList tail{"-", "Reveal in Pool"};
    // An empty `setup` leaves the scene as built; `ids` is what the menu acts on.
    struct Case
    {
        const char *name;
        QString containerType;
        bool media;
        QSet<QString> ids;
        Setup setup;
        QStringList expected;
    };
    // The rows pin down these conditions: Fold needs two events, while Unfold needs one with
    // children. A lock on E1 or on its sequence removes Unfold, yet only E1's own lock turns
    // "Lock" into "Unlock". Link entries need a single event and a file of that kind in the pool,
    // and so does Unlink: an event linked to "take.wav" in a pool without audio gets neither. An
    // unknown id still counts as a selection and keeps the Selection submenu.
    const Case cases[] = {
        {"nothing selected", "Volume", true, {}, {}, joined({marks, clipboardGroup, tail})},
        {"one event with children", "Volume", false, {E1}, {},
            joined({selectionHead, marks, clipboardGroup, {"-", "Unfold"}, tail})},
        {"that event locked", "Volume", false, {E1}, lock("E1"),
            joined({selectionHead, {"Mute", "Unlock", "Set Colour\u2026"}, clipboardGroup, tail})},
        {"its sequence locked", "Volume", false, {E1}, lock("SEQ"),
            joined({selectionHead, marks, clipboardGroup, tail})},
        {"two events without children", "Volume", false, {E2, E3}, {},
            joined({selectionHead, marks, clipboardGroup, {"-", "Fold"}, tail})},
        {"two events, one with children", "Volume", false, {E1, E2}, {},
            joined({selectionHead, marks, clipboardGroup, {"-", "Fold", "Unfold"}, tail})},
        {"an id that names nothing", "Volume", false, {QStringLiteral("gone")}, {},
            joined({selectionHead, marks, clipboardGroup, tail})},
        {"Annotation layer", "Annotation", false, {E2}, {},
            joined({selectionHead, marks, {"Set Text Colour\u2026"}, clipboardGroup, tail})},
        {"layer showing nothing", "Volume", false, {E2},
            [](MenuScene &scene) {
                // The list is changed as a local copy and handed back through `setStrips`, so the
                // document takes the change through its own setter.
                QList<Strip> strips = scene.doc->strips().strips();
                strips[0].layers[0].objectID.reset();
                scene.doc->strips().setStrips(strips);
            },
            joined({marks, clipboardGroup, tail})},
        {"no active strip", "Annotation", false, {E2},
            [](MenuScene &scene) { scene.doc->strips().setActiveStripID(std::nullopt); },
            joined({marks, clipboardGroup, tail})},
        {"a pool with media", "Volume", true, {E2}, {},
            joined({selectionHead, marks, clipboardGroup, {"-", "Link Audio File>", "Link Video File>"}, tail})},
        {"an event linked to both", "Volume", true, {E2},
            [linkAudio](MenuScene &scene) {
                linkAudio(scene);
                put(scene.object(E2), "videoFile", TCValue("clip.mov"));
            },
            joined({selectionHead, marks, clipboardGroup,
                {"-", "Link Audio File>", "Unlink Audio File", "Link Video File>", "Unlink Video File"}, tail})},
        {"linked, but no audio file in the pool", "Volume", false, {E2}, linkAudio,
            joined({selectionHead, marks, clipboardGroup, tail})},
        {"two events in a pool with media", "Volume", true, {E2, E3}, {},
            joined({selectionHead, marks, clipboardGroup, {"-", "Fold"}, tail})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenuScene scene(c.containerType, c.media);
        if (c.setup)
            c.setup(scene);
        // Setups change the scene after its constructor built the index, so it is built again
        // before the menu looks up ids.
        scene.doc->resetObjectIndex();
        // With no ids the click still lands on E2, which shows that the entries follow the ids and
        // not the clicked event. With two ids either may come first, since a QSet has no fixed
        // order; the expected outline is the same for both.
        const QString clicked = c.ids.isEmpty() ? E2 : *c.ids.constBegin();
        EXPECT_EQ(outline(scene.menu(clicked, c.ids)), c.expected);
        // Asking for a menu must leave the model's ids as they were.
        EXPECT_TRUE(scene.repeatedIDs().isEmpty());
    }
}

TEST_F(EventContextMenuTest, FileObjectsThemselvesGetNoLinkEntries)
{
    MenuScene scene(QStringLiteral("Volume"), true);
    // These four are children of the sequence, one of each file kind, so they can be clicked like
    // events.
    for (const char *id : {"FA", "FV", "FD", "FT"}) {
        const QString fileID = QString::fromLatin1(id);
        const QStringList titles = outline(scene.menu(fileID, {fileID}));
        EXPECT_FALSE(titles.contains(QStringLiteral("Link Audio File>"))) << id;
        EXPECT_FALSE(titles.contains(QStringLiteral("Link Video File>"))) << id;
        // The last three titles show that nothing stands between the clipboard group and the tail;
        // a link group would put its own entry where "Delete" is expected.
        EXPECT_EQ(titles.mid(titles.size() - 3), (QStringList{"Delete", "-", "Reveal in Pool"})) << id;
    }
    // The scene has two audio files, "take.wav" at the top level and "fa.wav" inside the sequence.
    // An ordinary event must be offered the first alone.
    const EventMenu menu = scene.menu(E2, {E2});
    const EventMenuEntry *audio = find(menu, {"Link Audio File"});
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(outline(audio->entries), QStringList{"take.wav"}) << "top-level audio files only";
}

TEST_F(EventContextMenuTest, MuteAndLockTitlesNeedEverySelectedEvent)
{
    struct Case
    {
        const char *name;
        // No value means that the key is not set at all, which is a different case from a stored
        // false.
        std::optional<TCValue> e2, e3;
        const char *muteTitle;
    };
    // Non-zero numbers count as muted, so 1 and 0.5 together give "Unmute". The text "1" does not,
    // and one event that is not muted is enough for "Mute".
    const Case muteCases[] = {
        {"both true", TCValue(true), TCValue(true), "Unmute"},
        {"numbers that read true", TCValue(qint64(1)), TCValue(0.5), "Unmute"},
        {"one false", TCValue(true), TCValue(false), "Mute"},
        {"one without a value", TCValue(true), std::nullopt, "Mute"},
        {"text is no number", TCValue(true), TCValue("1"), "Mute"},
    };
    for (const Case &c : muteCases) {
        MenuScene scene;
        if (c.e2)
            put(scene.object(E2), "muted", *c.e2);
        if (c.e3)
            put(scene.object(E3), "muted", *c.e3);
        // With a selection the outline begins "Selection>", "-", so the mute title is at index 2
        // and the lock title at index 3. `value` gives an empty string for a shorter list, which
        // fails the comparison instead of reading past the end.
        EXPECT_EQ(outline(scene.menu(E2, {E2, E3})).value(2), QString::fromLatin1(c.muteTitle)) << c.name;
        EXPECT_EQ(outline(scene.menu(E2, {E2, E3, QStringLiteral("gone")})).value(2), u"Mute")
            << c.name << ": an id that names nothing is not muted";
    }

    MenuScene scene;
    put(scene.object(E2), "locked", TCValue(true));
    EXPECT_EQ(outline(scene.menu(E2, {E2, E3})).value(3), u"Lock") << "one of two locked";
    EXPECT_EQ(outline(scene.menu(E2, {E2})).value(3), u"Unlock");
    put(scene.object(QStringLiteral("E1")), "locked", TCValue(true));
    EXPECT_EQ(outline(scene.menu(QStringLiteral("E1a"), {QStringLiteral("E1a")})).value(3), u"Lock")
        << "locked only through its parent";
}

// MARK: What the entries do

TEST_F(EventContextMenuTest, EditsAreOneNamedUndoStepEach)
{
    // `title` is the entry to choose and `step` the name of the undo action; they differ for mute,
    // where "Mute" registers "Toggle Mute".
    struct Case
    {
        const char *name;
        QSet<QString> ids;
        QString title;
        QString step;
        std::function<bool(MenuScene &)> done;
    };
    const auto children = [](MenuScene &scene) { return scene.sequence->subObjectsCount(); };
    // The sequence starts with three children. Cutting one leaves 2, duplicating two gives 3 + 2 =
    // 5, deleting two leaves 1, and folding two puts one event in their place: 3 - 2 + 1 = 2.
    // Unfolding E1 is seen from E1a, whose parent becomes the sequence.
    const Case cases[] = {
        {"mute", {E2}, "Mute", "Toggle Mute",
            [](MenuScene &scene) { return scene.object(E2)->valueForKey(u"muted").boolValue(); }},
        {"cut", {E2}, "Cut", "Cut",
            [children](MenuScene &scene) {
                return children(scene) == 2U && TesselEventClipboard::shared().objects().size() == 1;
            }},
        {"duplicate", {E2, E3}, "Duplicate", "Duplicate",
            [children](MenuScene &scene) { return children(scene) == 5U; }},
        {"delete", {E2, E3}, "Delete", "Delete", [children](MenuScene &scene) { return children(scene) == 1U; }},
        {"fold", {E2, E3}, "Fold", "Fold", [children](MenuScene &scene) { return children(scene) == 2U; }},
        {"unfold", {E1}, "Unfold", "Unfold",
            [](MenuScene &scene) { return scene.object(QStringLiteral("E1a"))->superObject() == scene.sequence; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenuScene scene;
        // The ids are kept as a list, so the comparison after the undo also covers the order of
        // the children.
        const QStringList before = AliasTesting::idsOf(scene.sequence->subObjects());
        choose(scene.menu(*c.ids.constBegin(), c.ids), {c.title});
        // The undo group of the current event has to close before the step is named and undone.
        MenuScene::settle();
        EXPECT_FALSE(scene.doc->gesture().isUnderWay());
        EXPECT_TRUE(c.done(scene));
        EXPECT_TRUE(scene.repeatedIDs().isEmpty());
        EXPECT_EQ(scene.undo.undoActionName(), c.step);
        ASSERT_TRUE(scene.undo.undo());
        MenuScene::settle();
        // After a single undo nothing may be left on the stack; an edit registered in two steps
        // would still have one here.
        EXPECT_FALSE(scene.undo.canUndo()) << "one step";
        EXPECT_EQ(AliasTesting::idsOf(scene.sequence->subObjects()), before);
        EXPECT_TRUE(scene.repeatedIDs().isEmpty());
    }
}

TEST_F(EventContextMenuTest, CopyRegistersNothingAndPasteLandsWhereTheMenuOpened)
{
    MenuScene scene;
    // The paste time 10 is given when the menu is made and kept by its Paste entry. E3 starts at
    // 4, so a start of 10 can't have come from the copied event.
    const EventMenu onE3 = scene.menu(E3, {E3}, 10);
    choose(onE3, {"Copy"});
    MenuScene::settle();
    EXPECT_FALSE(scene.undo.canUndo());
    ASSERT_EQ(TesselEventClipboard::shared().objects().size(), 1U);

    choose(onE3, {"Paste"});
    MenuScene::settle();
    EXPECT_EQ(scene.undo.undoActionName(), u"Paste");
    ASSERT_EQ(scene.sequence->subObjectsCount(), 4U);
    // The pasted event is appended after the three present ones. It must get an id of its own,
    // because its original is still in the sequence.
    const TesselObjectPtr pasted = scene.sequence->subObjects().back();
    EXPECT_NE(pasted->uuid(), E3);
    EXPECT_DOUBLE_EQ(pasted->valueForKey(u"start").realValue(), 10);
    EXPECT_TRUE(scene.repeatedIDs().isEmpty());

    // "Paste" is there with an empty clipboard too, and then changes nothing.
    TesselEventClipboard::shared().store({});
    MenuScene empty;
    choose(empty.menu(E2, {}), {"Paste"});
    MenuScene::settle();
    EXPECT_EQ(empty.sequence->subObjectsCount(), 3U);
}

TEST_F(EventContextMenuTest, LockActsOnEveryIdAsTheMenuFoundThem)
{
    MenuScene scene;
    put(scene.object(E2), "locked", TCValue(true));
    // E2 is locked and E3 is not, so the menu offers "Lock" and its action will switch both on.
    const EventMenu mixed = scene.menu(E2, {E2, E3});
    put(scene.object(E3), "locked", TCValue(true)); // too late: the menu already chose "Lock"
    choose(mixed, {"Lock"});
    MenuScene::settle();
    EXPECT_TRUE(scene.object(E2)->isLocked());
    EXPECT_TRUE(scene.object(E3)->isLocked());
    // Both were switched on, so the undo switches both off.
    EXPECT_EQ(scene.undo.undoActionName(), u"Lock");
    ASSERT_TRUE(scene.undo.undo());
    EXPECT_FALSE(scene.object(E2)->isLocked());
    EXPECT_FALSE(scene.object(E3)->isLocked());
    // Both are locked again, which the next menu needs in order to offer "Unlock".
    ASSERT_TRUE(scene.undo.redo());

    choose(scene.menu(E2, {E2, E3}), {"Unlock"});
    // Unlocking removes the key instead of storing false, and it has taken effect by the time the
    // action returns.
    EXPECT_FALSE(scene.object(E2)->hasValueForKey(u"locked"));
    EXPECT_FALSE(scene.object(E3)->hasValueForKey(u"locked"));
}

TEST_F(EventContextMenuTest, FileLinksAndRevealActOnTheClickedEvent)
{
    MenuScene scene(QStringLiteral("Volume"), true);
    // A new menu is made for each step, because the Unlink entry exists only once the event is
    // linked.
    choose(scene.menu(E2, {E2}), {"Link Audio File", "take.wav"});
    MenuScene::settle();
    // The event stores the name of the file, not its id "A1".
    EXPECT_EQ(scene.object(E2)->valueForKey(u"audioFile").text(), u"take.wav");
    EXPECT_EQ(scene.undo.undoActionName(), u"Link take.wav");

    choose(scene.menu(E2, {E2}), {"Unlink Audio File"});
    MenuScene::settle();
    EXPECT_FALSE(scene.object(E2)->hasValueForKey(u"audioFile"));
    EXPECT_EQ(scene.undo.undoActionName(), u"Unlink Audio File");

    choose(scene.menu(E3, {E3}), {"Link Video File", "clip.mov"});
    MenuScene::settle();
    EXPECT_EQ(scene.object(E3)->valueForKey(u"videoFile").text(), u"clip.mov");
    choose(scene.menu(E3, {E3}), {"Unlink Video File"});
    MenuScene::settle();
    EXPECT_FALSE(scene.object(E3)->hasValueForKey(u"videoFile"));
    EXPECT_EQ(scene.undo.undoActionName(), u"Unlink Video File");

    // Two events are selected but E3 is the one clicked. Revealing selects E3 alone in the pool
    // and clears the selection in the strips.
    scene.doc->strips().setSelection({E2, E3});
    choose(scene.menu(E3, {E2, E3}), {"Reveal in Pool"});
    EXPECT_EQ(scene.doc->pool().selectedTreeNodeIDs(), QSet<QString>{E3});
    EXPECT_TRUE(scene.doc->strips().selection().isEmpty());
}

// MARK: Functions, graphs and scripts

class FakeCatalog : public SelectionFunctionCatalog
{
public:
    QList<Group> groupedSelectionFunctions() const override
    {
        // The group without functions is there so that a test can see it left out of the menu.
        return {{QStringLiteral("Time"), {QStringLiteral("Reverse"), QStringLiteral("Stretch")}},
            {QStringLiteral("Empty"), {}}, {QStringLiteral("Pitch"), {QStringLiteral("Transpose")}}};
    }
    // "Stretch" is the one function that opens a parameter sheet instead of running at once.
    bool hasParameters(const QString &name) const override { return name == u"Stretch"; }
    void runFunction(TesselDocument &document, const QString &name, const TCDictionary &parameters,
        const FunctionInputs &inputs) override
    {
        // The selection is read at the moment of the run, so a test can tell that the ids were
        // selected before the function started.
        runs.append({name, document.strips().selection(), parameters.isEmpty() && inputs.isEmpty()});
    }
    struct Run
    {
        QString name;
        QSet<QString> selection;
        bool bare;
    };
    QList<Run> runs;
};

class FakeGraphs : public FunctionGraphLibrary
{
public:
    QList<SavedFunctionGraph> selectionScopedEntries() const override
    {
        // The first text is the id, from which the file path is made, and the second is the title
        // in the menu.
        return {
            {QStringLiteral("G1"), QStringLiteral("Smooth"), {}}, {QStringLiteral("G2"), QStringLiteral("Thin"), {}}};
    }
    std::optional<QString> directoryURL() const override { return QStringLiteral("/graphs"); }
    std::shared_ptr<TesselFunctionGraph> load(const QString &path) const override
    {
        // The request itself is what the tests check. Returning null means that no graph is there
        // to run.
        loaded.append(path);
        return nullptr;
    }
    // Mutable because `load` is const in the interface but has to record its calls.
    mutable QStringList loaded;
};

class FakeScripts : public CustomScriptLibrary
{
public:
    QList<CustomScript> entries() const override
    {
        // "Plain" has no parameters and can run at once. "Shift" has one, which gives its title an
        // ellipsis and makes it open a sheet.
        CustomScript plain{QStringLiteral("S1"), QStringLiteral("Plain"), QStringLiteral("return 1"), {}, {}};
        CustomScript sheet{QStringLiteral("S2"), QStringLiteral("Shift"), QStringLiteral("return p"),
            QList<TesselParameter>{TesselParameter::parameterWithKey(
                QStringLiteral("p"), QStringLiteral("p"), TesselParameterKind::Number, TCValue(0.0))},
            {}};
        return {plain, sheet};
    }
    std::optional<CustomScript> load(const QString &id) const override
    {
        // Records the id and returns nothing, so the request can be checked without running a
        // script.
        loaded.append(id);
        return std::nullopt;
    }
    mutable QStringList loaded;
};

// The application's function catalog is computed once a process, from whatever the registry held
// then, so the case runs in a child process where it is computed empty.
TEST_F(EventContextMenuTest, SelectionSubmenuGroupsFunctionsGraphsAndScripts)
{
    // The first run starts this same test in a child process and judges it by the result; the code
    // below runs only in the child.
    if (!TesselTest::isChildRun()) {
        const TesselTest::ProgramResult child = TesselTest::runCurrentTestInChild();
        EXPECT_TRUE(TesselTest::childPassed(child)) << child.describe();
        return;
    }
    MenuScene scene;
    const QSet<QString> ids{E2, E3};
    // Makes a new menu on each call, so that it shows the registries as they are now. "(none)"
    // keeps a missing submenu apart from one that is there but empty, which is the first result
    // expected.
    const auto selection = [&] {
        const EventMenu menu = scene.menu(E2, ids);
        const EventMenuEntry *found = find(menu, {"Selection"});
        return found ? outline(found->entries) : QStringList{"(none)"};
    };
    EXPECT_EQ(selection(), QStringList{}) << "the application's catalog and libraries are empty";

    SelectionFunctionCatalog::setShared(std::make_shared<FakeCatalog>());
    EXPECT_EQ(selection(), (QStringList{"Time>", "Pitch>"})) << "empty groups are left out";
    FunctionGraphLibrary::setShared(std::make_shared<FakeGraphs>());
    EXPECT_EQ(selection(), (QStringList{"Time>", "Pitch>", "-", "Function Graphs>"}));
    CustomScriptLibrary::setShared(std::make_shared<FakeScripts>());
    EXPECT_EQ(selection(), (QStringList{"Time>", "Pitch>", "-", "Function Graphs>", "-", "Custom>"}));
    // With the graphs gone their separator goes too; two separators in a row would show up in the
    // list.
    FunctionGraphLibrary::setShared(nullptr);
    EXPECT_EQ(selection(), (QStringList{"Time>", "Pitch>", "-", "Custom>"}));

    FunctionGraphLibrary::setShared(std::make_shared<FakeGraphs>());
    // `find` returns a pointer into the menu it is given, so the menu is kept in a variable while
    // its submenus are read.
    const EventMenu menu = scene.menu(E2, ids);
    // "Stretch" has parameters but gets no ellipsis, unlike the script "Shift" below.
    EXPECT_EQ(outline(find(menu, {"Selection", "Time"})->entries), (QStringList{"Reverse", "Stretch"}));
    EXPECT_EQ(outline(find(menu, {"Selection", "Function Graphs"})->entries), (QStringList{"Smooth", "Thin"}));
    EXPECT_EQ(outline(find(menu, {"Selection", "Custom"})->entries), (QStringList{"Plain", "Shift\u2026"}));
}

TEST_F(EventContextMenuTest, ChoosingAFunctionSelectsTheIdsThenRunsOrOpensItsSheet)
{
    // The fakes are also held here, so that their records can be read after the registry has taken
    // them.
    const auto catalog = std::make_shared<FakeCatalog>();
    SelectionFunctionCatalog::setShared(catalog);
    const auto graphs = std::make_shared<FakeGraphs>();
    const auto scripts = std::make_shared<FakeScripts>();
    FunctionGraphLibrary::setShared(graphs);
    CustomScriptLibrary::setShared(scripts);
    const QSet<QString> ids{E2, E3};

    // Each row fills in one of the five outcomes. The empty ones are checked as well, so an entry
    // that both ran and opened a sheet would fail.
    struct Case
    {
        const char *name;
        QStringList path;
        QString functionRun, graphRun, scriptRun;
        QVariant functionSheet, scriptSheet;
    };
    const Case cases[] = {
        {"plain function", {"Selection", "Time", "Reverse"}, "Reverse", {}, {}, {}, {}},
        {"function with parameters", {"Selection", "Time", "Stretch"}, {}, {}, {}, QStringLiteral("Stretch"), {}},
        {"graph", {"Selection", "Function Graphs", "Thin"}, {}, "G2", {}, {}, {}},
        {"plain script", {"Selection", "Custom", "Plain"}, {}, {}, "S1", {}, {}},
        {"script with parameters", {"Selection", "Custom", "Shift\u2026"}, {}, {}, {}, {}, QStringLiteral("S2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes are shared by all cases, so the records of the case before are dropped.
        catalog->runs.clear();
        graphs->loaded.clear();
        scripts->loaded.clear();
        MenuScene scene;
        const EventMenu menu = scene.menu(E2, ids);
        // Selecting E1 after the menu was made shows that the action uses the ids of the menu and
        // not the current selection.
        scene.doc->strips().setSelection({E1});
        choose(menu, c.path);
        EXPECT_EQ(scene.doc->strips().selection(), ids);
        EXPECT_TRUE(catalog->runs.isEmpty()) << "runs start on a later turn";
        MenuScene::settle();

        // Stops the test on a wrong count, before the first run is read below.
        ASSERT_EQ(catalog->runs.size(), c.functionRun.isEmpty() ? 0 : 1);
        if (!c.functionRun.isEmpty()) {
            EXPECT_EQ(catalog->runs[0].name, c.functionRun);
            EXPECT_EQ(catalog->runs[0].selection, ids);
            EXPECT_TRUE(catalog->runs[0].bare) << "no parameters, no inputs";
        }
        // The saved runs ask their library for exactly the chosen item.
        EXPECT_EQ(graphs->loaded,
            c.graphRun.isEmpty() ? QStringList()
                                 : QStringList{QStringLiteral("/graphs/") + c.graphRun + ".tesselgraph"});
        EXPECT_EQ(scripts->loaded, c.scriptRun.isEmpty() ? QStringList() : QStringList{c.scriptRun});
        EXPECT_EQ(scene.doc->notices().selectionParameterSheetTarget(), c.functionSheet);
        EXPECT_EQ(scene.doc->notices().customScriptSheetTarget(), c.scriptSheet);
    }
}

// MARK: Colours

class FakePanel : public ColorPanelBridge
{
public:
    void open(const std::optional<QColor> &initial, ChangeHandler change, CloseHandler close) override
    {
        // Nothing is shown. The handlers are kept so that the test can act as the user, first
        // changing the colour and then closing the panel.
        opened.append(initial);
        onChange = std::move(change);
        onClose = std::move(close);
    }
    QList<std::optional<QColor>> opened;
    ChangeHandler onChange;
    CloseHandler onClose;
};

TEST_F(EventContextMenuTest, ColourEntriesOpenThePanelAfterTheMenuActionReturns)
{
    FakePanel panel;
    ColorPanelBridge::install(&panel);
    // Without a GUI application the plain palette stands for the accent colour.
    const QColor accent = QPalette().color(QPalette::Highlight);
    struct Case
    {
        const char *name;
        QString containerType, title, key;
        std::optional<TCValue> stored;
        QColor initial;
        QString step;
    };
    // Stored text is read as RRGGBB with an optional alpha at the end and an optional "#":
    // "FF000080" is red 255 with alpha 0x80 = 128. A missing value, the text "red" and a number in
    // place of text all fall back to the accent colour.
    const Case cases[] = {
        {"colour", "Volume", "Set Colour\u2026", "colour", TCValue("FF000080"), QColor(255, 0, 0, 128), "Set Colour"},
        {"text colour", "Annotation", "Set Text Colour\u2026", "fontColour", TCValue("#00FF00"), QColor(0, 255, 0),
            "Set Text Colour"},
        {"no colour", "Volume", "Set Colour\u2026", "colour", std::nullopt, accent, "Set Colour"},
        {"malformed colour", "Volume", "Set Colour\u2026", "colour", TCValue("red"), accent, "Set Colour"},
        {"colour not text", "Annotation", "Set Text Colour\u2026", "fontColour", TCValue(qint64(0xFF0000)), accent,
            "Set Text Colour"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        panel.opened.clear();
        MenuScene scene(c.containerType);
        if (c.stored)
            put(scene.object(E3), c.key.toLatin1().constData(), *c.stored);
        // Clicked on E3, acting on E2 and E3: the clicked event gives the first colour.
        choose(scene.menu(E3, {E2, E3}), {c.title});
        EXPECT_TRUE(panel.opened.isEmpty()) << "not while the menu action runs";
        // The key is set at once, while the panel opens on a later turn of the event loop.
        EXPECT_EQ(scene.doc->canvas().eventColourKey(), c.key);
        MenuScene::settle();
        ASSERT_EQ(panel.opened.size(), 1);
        ASSERT_TRUE(panel.opened[0].has_value());
        EXPECT_EQ(panel.opened[0]->rgba(), c.initial.rgba());

        // Two changes stand for a drag in the panel. The later one wins, and blue 128 is 0x80, so
        // both events store "000080", without alpha digits for an opaque colour.
        panel.onChange(QColor(0, 0, 255));
        panel.onChange(QColor(0, 0, 128));
        EXPECT_EQ(scene.object(E2)->valueForKey(c.key).text(), u"000080");
        EXPECT_EQ(scene.object(E3)->valueForKey(c.key).text(), u"000080");
        EXPECT_FALSE(scene.object(E1)->hasValueForKey(c.key));
        // Closing the panel ends the edit; the undo step is looked at after that and after the
        // queued calls have run.
        panel.onClose();
        MenuScene::settle();
        EXPECT_EQ(scene.undo.undoActionName(), c.step);
        ASSERT_TRUE(scene.undo.undo());
        EXPECT_FALSE(scene.undo.canUndo()) << "the whole edit is one step";
        // E2 had no colour before, so undoing must remove the key and not leave the first of the
        // two blues.
        EXPECT_EQ(scene.object(E2)->hasValueForKey(c.key), false);
    }
}

// MARK: Closed documents

TEST_F(EventContextMenuTest, EntriesOfAClosedDocumentDoNothing)
{
    SelectionFunctionCatalog::setShared(std::make_shared<FakeCatalog>());
    FunctionGraphLibrary::setShared(std::make_shared<FakeGraphs>());
    CustomScriptLibrary::setShared(std::make_shared<FakeScripts>());
    FakePanel panel;
    ColorPanelBridge::install(&panel);
    // One object on the clipboard gives Paste something to insert, and its count shows whether a
    // copy took place.
    TesselObjectList clipped{make(QStringLiteral("C1"), 0, 1)};
    TesselEventClipboard::shared().store(clipped);

    // Declared outside the block, so the menu and its actions outlive the document.
    EventMenu menu;
    {
        // The annotation layer, the media and the linked audio file bring in the text colour, Link
        // and Unlink entries.
        MenuScene scene(QStringLiteral("Annotation"), true);
        put(scene.object(E2), "audioFile", TCValue("take.wav"));
        scene.doc->resetObjectIndex();
        menu = scene.menu(E2, {E2});
        // Two events add Fold and Unfold. They also make the clipboard check work: if Copy still
        // acted, this second menu would leave two objects there instead of one.
        const EventMenu two = scene.menu(E2, {E1, E2});
        menu += two;
    }
    int chosen = 0;
    // A std::function, because a lambda needs a name that it can capture in order to call itself
    // for submenus.
    const std::function<void(const EventMenu &)> chooseAll = [&](const EventMenu &entries) {
        for (const EventMenuEntry &entry : entries) {
            if (entry.isSubmenu())
                chooseAll(entry.entries);
            else if (!entry.isSeparator()) {
                entry.action();
                ++chosen;
            }
        }
    };
    chooseAll(menu);
    // Queued calls get their turn before the checks, so a panel that opened late would be noticed.
    MenuScene::settle();
    // With seven items from the fakes under Selection, the first menu has 20 items and the second
    // 19. More than 30 is reached only when both menus are walked, submenus included.
    EXPECT_GT(chosen, 30);
    EXPECT_TRUE(panel.opened.isEmpty());
    EXPECT_EQ(TesselEventClipboard::shared().objects().size(), 1U) << "Copy copied nothing";
}

} // namespace
