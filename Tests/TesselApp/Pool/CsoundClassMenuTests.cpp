/*
 * Tests the numbering of Csound instruments and the Class and Category menus that change it. A
 * number is read as group * 100 + category * 10 + class; a choice replaces one digit, keeps the
 * other and takes its group from a KLV strip showing the event's sequence. The fixture builds that
 * strip with group 3 beside an active Volume strip, so by default the edited events lie outside
 * the active layer. Tests set instruments directly on the objects, call the pool and then check
 * numbers, check marks, notices and undo.
 */
#include "../Canvas/EventCardsTestSupport.h"

#include "TesselApp/Csound/CsoundInstrumentNames.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Plugins/ChildViewPluginLoader.h"
#include "TesselApp/Plugins/PrivateComponents.h"

#include <TesselCore/TCUndoManager.h>

using namespace EventCardsTesting;
using Class = CsoundInstrumentClass;
using Category = CsoundInstrumentCategory;

namespace {

/// A sequence "SEQ" of events E1..E3 shown in a KLV strip of group 3 (S1), plus an empty
/// active Volume strip; the KLV plug-in counts as loaded.
class CsoundClassMenuTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        // With automatic grouping off, a test opens and closes its undo groups by hand, so it
        // decides what makes up one step.
        undo.setGroupsByEvent(false);
        doc.undoManager = &undo;
        // The loader's table is shared by the process; TearDown puts this copy back, which also
        // undoes removals made by a test.
        m_savedPlugins = ChildViewPluginLoader::shared().plugins;
        // A null plug-in is enough, since the menu depends on the type being listed and not on the
        // plug-in's work.
        ChildViewPluginLoader::shared().plugins.insert(QStringLiteral("KLV"), nullptr);
        sequence = addRoot(make(QStringLiteral("SEQ"), 0, 10));
        for (const char *id : {"E1", "E2", "E3"})
            adopt(sequence, make(QString::fromLatin1(id), 0, 1));
        doc.resetObjectIndex();
        groupStrip(QStringLiteral("SEQ"), 3);
        // Making the Volume strip active leaves no candidate strip active, so the group has to
        // come from the first candidate.
        activate(addStrip(QStringLiteral("Volume"), std::nullopt));
    }
    void TearDown() override
    {
        ChildViewPluginLoader::shared().plugins = m_savedPlugins;
        // Also shared by the process, so a test that hid the components cannot affect later ones.
        PrivateComponents::shared().setHidden(false);
        CanvasTest::TearDown();
    }

    /// A strip with a KLV layer and a layer showing `objectID`, in `group`; answers its id.
    QString groupStrip(const QString &objectID, std::optional<qint64> group)
    {
        // The KLV layer itself shows nothing and a second layer shows the object; the two together
        // in one strip make it a candidate for the group.
        const auto [stripID, layerID] = addStrip(QStringLiteral("KLV"), std::nullopt);
        addLayer(stripID, QStringLiteral("Sequence"), objectID);
        // The list is a copy, so the changed group takes effect only once setStrips hands it back.
        QList<Strip> strips = doc.strips().strips();
        for (Strip &strip : strips)
            if (strip.id == stripID)
                strip.csoundInstrumentGroup = group;
        doc.strips().setStrips(strips);
        return stripID;
    }
    TesselObjectPtr object(const char *id) { return doc.objectIndex().value(QString::fromLatin1(id)); }
    TCValue instrument(const char *id) { return object(id)->valueForKey(u"csoundInstrument"); }
    void setInstrument(const char *id, const TCValue &value)
    {
        object(id)->setValueForKey(value, TCKey("csoundInstrument"));
    }
    static QSet<QString> ids(std::initializer_list<const char *> list)
    {
        QSet<QString> set;
        for (const char *id : list)
            set.insert(QString::fromLatin1(id));
        return set;
    }
    // Gives the check marks in menu order, so position i stands for class or category i.
    static QList<bool> checks(const MenuEntry &menu)
    {
        QList<bool> marks;
        for (const MenuEntry &entry : menu.entries)
            marks.append(entry.checked);
        return marks;
    }

    TCUndoManager undo;
    TesselObjectPtr sequence;

private:
    QHash<QString, std::shared_ptr<TesselChildViewPlugin>> m_savedPlugins;
};

// Checks the arithmetic by itself, without a document: splitting, the valid ranges of the digits,
// and composing.
TEST(CsoundInstrumentCompositionTest, DecomposesByFloorDivisionAndComposesBack)
{
    namespace C = CsoundInstrumentComposition;
    struct Row
    {
        qint64 number;
        C::Parts parts;
    };
    // 213 splits into group 2, category 1 and class 3. A tens digit above 4 counts as no category,
    // so 57 gives none and class 7. Negative numbers divide downwards: -123 is -2 * 100 + 77,
    // hence group -2, no category and class 7. The smallest qint64 leaves a remainder of 92, hence
    // class 2, and its group is one below the truncated quotient.
    const Row rows[] = {
        {0, {0, Category::none, Class::rest}},
        {7, {0, Category::none, Class::staticPulseRampUp}},
        {42, {0, Category::frequencyUnfitted, Class::crescendo}},
        {57, {0, Category::none, Class::staticPulseRampUp}},
        {213, {2, Category::countFitted, Class::decrescendo}},
        {1042, {10, Category::frequencyUnfitted, Class::crescendo}},
        {1999, {19, Category::none, Class::reserved9}},
        {-1, {-1, Category::none, Class::reserved9}},
        {-100, {-1, Category::none, Class::rest}},
        {-123, {-2, Category::none, Class::staticPulseRampUp}},
        {std::numeric_limits<qint64>::min(),
            {std::numeric_limits<qint64>::min() / 100 - 1, Category::none, Class::crescendo}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(C::decompose(row.number), row.parts) << row.number;
    // Runs from one below to one above the ten classes, so both ends are tested; categories
    // already stop at 4.
    for (qint64 raw = -1; raw <= 10; ++raw) {
        EXPECT_EQ(C::shapeClass(raw).has_value(), raw >= 0 && raw <= 9) << raw;
        EXPECT_EQ(C::category(raw).has_value(), raw >= 0 && raw <= 4) << raw;
        if (const auto shape = C::shapeClass(raw)) {
            EXPECT_EQ(C::rawValue(*shape), raw);
        }
    }
    // Composing and splitting must return the same parts for the 150 combinations of three groups,
    // five categories and ten classes.
    for (qint64 group : {0, 3, 15})
        for (qint64 k = 0; k < C::categoryCount; ++k)
            for (qint64 c = 0; c < C::classCount; ++c)
                ASSERT_EQ(C::decompose(*C::compose(group, *C::category(k), *C::shapeClass(c))),
                    (C::Parts{group, *C::category(k), *C::shapeClass(c)}));
    EXPECT_EQ(C::compose(-4, Category::countFitted, Class::crescendo), 12) << "a negative group composes as 0";
}

// Writes one digit at a time and compares the resulting number, first for an event's own
// instrument and then for an inherited one.
TEST_F(CsoundClassMenuTest, ChoosingAClassOrCategoryKeepsTheOtherDigitAndTakesTheStripsGroup)
{
    struct Row
    {
        // nullopt removes the key, so the event starts without an instrument.
        std::optional<TCValue> own;
        qint64 group;
        std::optional<Class> shape;
        std::optional<Category> category;
        qint64 expected;
    };
    // 312 with class 5 gives 315, and with category 4 gives 342. Text such as "sine" counts as no
    // number, while "312" is read as one. In 372 the tens digit 7 is no category, so it becomes 0
    // and the result is 305. The group comes from the argument: 1512 in group 3 gives 314, and
    // group -2 composes as 0, giving 15.
    const Row rows[] = {
        {TCValue(312LL), 3, Class::crescendoModulation, std::nullopt, 315},
        {TCValue(312LL), 3, std::nullopt, Category::frequencyUnfitted, 342},
        {std::nullopt, 2, Class::staticPulseRampUp, std::nullopt, 207},
        {std::nullopt, 2, std::nullopt, Category::countFitted, 210},
        {TCValue(QStringLiteral("sine")), 2, Class::staticPulseRampUp, std::nullopt, 207},
        {TCValue(372LL), 3, Class::crescendoModulation, std::nullopt, 305},
        {TCValue(1512LL), 3, Class::staticModulation, std::nullopt, 314},
        {TCValue(QStringLiteral("312")), 3, Class::crescendoModulation, std::nullopt, 315},
        {TCValue(312.0), -2, Class::crescendoModulation, std::nullopt, 15},
    };
    for (const Row &row : rows) {
        if (row.own)
            setInstrument("E1", *row.own);
        else
            object("E1")->removeObjectForKey(TCKey("csoundInstrument"));
        doc.pool().setCsoundClass(row.shape, row.category, row.group, ids({"E1"}));
        const TCValue written = instrument("E1");
        // Text and floating-point input must also come back as an integer value.
        EXPECT_TRUE(written.isInteger()) << row.expected;
        EXPECT_EQ(written.integerValue(), row.expected);
    }

    sequence->setValueForKey(TCValue(312LL), TCKey("csoundInstrument"));
    object("E2")->removeObjectForKey(TCKey("csoundInstrument"));
    // E2 has no number of its own, so its digits come from the sequence's 312 and 315 is written
    // to E2. The unknown id "GONE" is passed over without stopping the edit.
    doc.pool().setCsoundClass(Class::crescendoModulation, std::nullopt, 3, ids({"E2", "GONE"}));
    EXPECT_EQ(instrument("E2").integerValue(), 315) << "the inherited number's category is kept";
    EXPECT_EQ(sequence->valueForKey(u"csoundInstrument").integerValue(), 312) << "the sequence keeps its own";
}

TEST_F(CsoundClassMenuTest, TheMenuOffersNamedItemsCheckedOnlyWhenEveryEventAgrees)
{
    // 312 and 315 share category 1 but differ in class, so one category is checked and no class.
    // E3 has no number and does not prevent the category's check mark.
    setInstrument("E1", TCValue(312LL));
    setInstrument("E2", TCValue(315LL));
    const QList<MenuEntry> items = doc.pool().csoundClassMenuItems(QStringLiteral("E1"), ids({"E1", "E2", "E3"}));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, QStringLiteral("Class"));
    EXPECT_EQ(items[1].title, QStringLiteral("Category"));
    ASSERT_EQ(items[0].entries.size(), 10);
    ASSERT_EQ(items[1].entries.size(), 5);
    const CsoundInstrumentNames &names = CsoundInstrumentNames::defaults();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(items[0].entries[i].title, names.classes[i]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items[1].entries[i].title, names.categories[i]);
    EXPECT_EQ(checks(items[0]), QList<bool>(10, false)) << "classes 2 and 5; E3 has no instrument";
    QList<bool> category1(5, false);
    category1[1] = true;
    EXPECT_EQ(checks(items[1]), category1);

    const QList<MenuEntry> none = doc.pool().csoundClassMenuItems(QStringLiteral("E3"), ids({"E3"}));
    EXPECT_EQ(checks(none[0]), QList<bool>(10, false)) << "no pair collected, nothing checked";

    // Entry 7 is class 7; with no earlier number and the strip's group 3 this writes 307.
    none[0].entries[7].action();
    EXPECT_EQ(instrument("E3").integerValue(), 307) << "the action writes the clicked event's group";
    const QList<MenuEntry> again = doc.pool().csoundClassMenuItems(QStringLiteral("E3"), ids({"E3"}));
    EXPECT_TRUE(again[0].entries[7].checked);

    // Goes through the canvas to check that the items also reach the menu the user opens.
    const QList<MenuEntry> viaCanvas = doc.canvas().eventContextMenu(QStringLiteral("E1"), ids({"E1"}), 0);
    EXPECT_TRUE(std::any_of(viaCanvas.begin(), viaCanvas.end(), [](const MenuEntry &entry) {
        return entry.kind == MenuEntry::Kind::submenu && entry.title == u"Category";
    })) << "the event context menu appends the pool's items";
}

// Takes away one condition at a time and restores it before the next, so each empty result has a
// single cause.
TEST_F(CsoundClassMenuTest, NoItemsWithoutKLVAGroupOrVisiblePrivateComponents)
{
    const QSet<QString> chosen = ids({"E1"});
    EXPECT_EQ(doc.pool().csoundClassMenuItems(QStringLiteral("E1"), chosen).size(), 2);
    PrivateComponents::shared().setHidden(true);
    EXPECT_TRUE(doc.pool().csoundClassMenuItems(QStringLiteral("E1"), chosen).isEmpty());
    PrivateComponents::shared().setHidden(false);
    ChildViewPluginLoader::shared().plugins.remove(QStringLiteral("KLV"));
    EXPECT_TRUE(doc.pool().csoundClassMenuItems(QStringLiteral("E1"), chosen).isEmpty());
    ChildViewPluginLoader::shared().plugins.insert(QStringLiteral("KLV"), nullptr);
    // LONE is a root of its own that no strip shows, so there is no group for it.
    const TesselObjectPtr other = addRoot(make(QStringLiteral("LONE"), 0, 1));
    EXPECT_TRUE(doc.pool().csoundClassMenuItems(QStringLiteral("LONE"), {QStringLiteral("LONE")}).isEmpty());
    // The clicked id decides: "GONE" finds no object, and the valid E1 in the selection does not
    // help.
    EXPECT_TRUE(doc.pool().csoundClassMenuItems(QStringLiteral("GONE"), chosen).isEmpty());
}

TEST_F(CsoundClassMenuTest, TheActiveCandidateStripGivesTheGroup)
{
    EXPECT_EQ(doc.pool().csoundGroup(QStringLiteral("E2")), std::optional<qint64>(3)) << "first candidate";
    // A second strip showing the sequence changes nothing while it is not active; the first
    // candidate still gives 3.
    const QString second = groupStrip(QStringLiteral("SEQ"), 6);
    EXPECT_EQ(doc.pool().csoundGroup(QStringLiteral("E2")), std::optional<qint64>(3));
    doc.strips().setActiveStripID(second);
    EXPECT_EQ(doc.pool().csoundGroup(QStringLiteral("E2")), std::optional<qint64>(6));
    // This strip has no group. The strip with group 6 is still active, and asking for the
    // sequence's own id finds it just as asking for an event does.
    groupStrip(QStringLiteral("SEQ"), std::nullopt);
    EXPECT_EQ(doc.pool().csoundGroup(QStringLiteral("SEQ")), std::optional<qint64>(6)) << "the root itself";
}

TEST_F(CsoundClassMenuTest, AGroupWhoseNumbersWouldNotFitOffersNothingAndWritesNothing)
{
    // The quotient is 92233720368547758. Times 100 it ends in 800, while the largest qint64 ends
    // in 807, so even category 1 with class 2, ending in 812, would overflow. One group lower the
    // largest number, with category 4 and class 9, still fits.
    const qint64 tooLarge = std::numeric_limits<qint64>::max() / 100;
    // Made active because the fixture's strip with group 3 would otherwise be used as the first
    // candidate.
    doc.strips().setActiveStripID(groupStrip(QStringLiteral("SEQ"), tooLarge));
    EXPECT_TRUE(doc.pool().csoundClassMenuItems(QStringLiteral("E1"), ids({"E1"})).isEmpty());
    setInstrument("E1", TCValue(312LL));
    doc.pool().setCsoundClass(Class::crescendo, std::nullopt, tooLarge, ids({"E1"}));
    // The writer refuses the group too, so 312 stays even when the menu is bypassed.
    EXPECT_EQ(instrument("E1").integerValue(), 312);
    doc.strips().setActiveStripID(groupStrip(QStringLiteral("SEQ"), tooLarge - 1));
    EXPECT_EQ(doc.pool().csoundClassMenuItems(QStringLiteral("E1"), ids({"E1"})).size(), 2);
}

TEST_F(CsoundClassMenuTest, LockedEventsKeepTheirInstrumentWithANotice)
{
    struct Row
    {
        // The events locked in this row; the others must change from 301 to 302.
        std::initializer_list<const char *> locked;
        const char *notice;
        // False when each chosen event is locked: nothing is written, so the group opened around
        // the call must not leave an undo step.
        bool undoable;
    };
    const Row rows[] = {
        {{"E2"}, "One event is locked and kept its instrument.", true},
        {{"E1", "E2"}, "2 events are locked and kept their instrument.", true},
        {{"E1", "E2", "E3"}, "3 events are locked and kept their instrument.", false},
    };
    for (const Row &row : rows) {
        for (const char *id : {"E1", "E2", "E3"}) {
            setInstrument(id, TCValue(301LL));
            object(id)->removeObjectForKey(TCKey("locked"));
        }
        for (const char *id : row.locked)
            object(id)->setValueForKey(TCValue(true), TCKey("locked"));
        undo.removeAllActions();
        // Cleared for each row, so the notice checked below must come from this call.
        doc.notices().setFunctionNotice(std::nullopt);
        undo.beginUndoGrouping();
        doc.pool().setCsoundClass(Class::crescendo, std::nullopt, 3, ids({"E1", "E2", "E3"}));
        undo.endUndoGrouping();
        EXPECT_EQ(doc.notices().functionNotice(), QString::fromLatin1(row.notice));
        for (const char *id : {"E1", "E2", "E3"}) {
            // Compares the characters, because two equal string literals need not share one
            // address.
            const bool isLocked = std::find_if(row.locked.begin(), row.locked.end(), [&](const char *each) {
                return qstrcmp(each, id) == 0;
            }) != row.locked.end();
            EXPECT_EQ(instrument(id).integerValue(), isLocked ? 301 : 302) << id;
        }
        EXPECT_EQ(undo.canUndo(), row.undoable) << row.notice;
        if (row.undoable) {
            EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Class"));
        }
    }
    object("E1")->removeObjectForKey(TCKey("locked"));
    object("E2")->removeObjectForKey(TCKey("locked"));
    // E1's own lock has just been removed, so the notice can come only from the lock on its
    // sequence.
    sequence->setValueForKey(TCValue(true), TCKey("locked"));
    doc.notices().setFunctionNotice(std::nullopt);
    doc.pool().setCsoundClass(Class::crescendo, std::nullopt, 3, ids({"E1"}));
    EXPECT_EQ(doc.notices().functionNotice(), QStringLiteral("One event is locked and kept its instrument."))
        << "locked through the sequence";
}

TEST_F(CsoundClassMenuTest, OneUndoStepRestoresEventsOutsideTheActiveLayerEvenInAnOpenGesture)
{
    setInstrument("E1", TCValue(312LL));
    // Kept to show at the end that the revision has moved on.
    const qint64 edits = doc.editRevision;
    // The second pass runs inside an open canvas gesture, where the change must still form a step
    // of its own, named "Set Category" and not after the gesture.
    for (const bool gestureOpen : {false, true}) {
        undo.removeAllActions();
        if (gestureOpen)
            doc.canvas().beginGesture();
        undo.beginUndoGrouping();
        // Category 3 turns E1's 312 into 332. E2 has no number, so class 0 and the group 3 give
        // 330.
        doc.pool().setCsoundClass(std::nullopt, Category::countUnfitted, 3, ids({"E1", "E2"}));
        undo.endUndoGrouping();
        EXPECT_EQ(instrument("E1").integerValue(), 332);
        EXPECT_EQ(instrument("E2").integerValue(), 330);
        ASSERT_TRUE(undo.canUndo());
        EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Category"));
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(instrument("E1").integerValue(), 312) << gestureOpen;
        EXPECT_FALSE(object("E2")->hasValueForKey(u"csoundInstrument")) << "absent again, not 0";
        ASSERT_TRUE(undo.canRedo());
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(instrument("E1").integerValue(), 332);
        EXPECT_EQ(instrument("E2").integerValue(), 330);
        // Undone once more so that the next pass starts again from 312 on E1 and no instrument on
        // E2.
        ASSERT_TRUE(undo.undo());
        if (gestureOpen)
            doc.canvas().endGesture(QStringLiteral("Other"));
    }
    EXPECT_GT(doc.editRevision, edits) << "each change runs the value refresh";
}

} // namespace
