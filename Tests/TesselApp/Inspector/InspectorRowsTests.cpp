/*
 * Checks the rows the inspector builds for one object and for a selection of several: their order,
 * value text, locks, links, inherited files and absolute values. The fixture builds a sequence S
 * holding one event E with a small known set of keys, and the tests add objects, rebuild the
 * object index and then ask for rows. Rows come either for an object passed in or for the current
 * selection, which is a set of ids. The rows of several objects are cached under revisions and
 * settings, so a test that writes straight into a dictionary raises the edit revision before it
 * reads them again. The last two tests compute such rows in many short turns and compare the
 * result with one full computation, or check that removed events are released.
 */
#include "../Pool/AliasTestSupport.h"
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselTestSupport.h>

#include <algorithm>
#include <functional>

#include <QtCore/QLocale>

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace AliasTesting;

namespace {

using Kind = PoolGraphNode::Kind;

/// Keeps only the named keys on the object (new objects carry defaults).
void keepOnly(const TesselObjectPtr &object, const QSet<QString> &keys)
{
    // The id and offsetKeys entries stay even when they are not named, so an empty set does not
    // strip the object bare.
    for (const QString &key : object->allKeys())
        if (!keys.contains(key) && key != u"id" && key != u"offsetKeys")
            object->dictionary().remove(key);
}

// The keys keep the order of the rows and any repeats, so one comparison checks both content and
// order.
QStringList keysOf(const QList<InspectorRow> &rows)
{
    QStringList keys;
    for (const InspectorRow &row : rows)
        keys.append(row.key);
    return keys;
}

// Returns the first row with this key, or null. The pointer leads into the list passed in, so the
// list must outlive it; with a temporary list it is good only until the end of the full
// expression. Tests that use a row over several statements therefore keep the list in a variable.
const InspectorRow *rowOf(const QList<InspectorRow> &rows, const QString &key)
{
    for (const InspectorRow &row : rows)
        if (row.key == key)
            return &row;
    return nullptr;
}

// Base of the row tests. Each test starts with the same small tree, so full lists of keys can be
// written out as expected values.
class InspectorRowsTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("seq")));
        event = child(sequence, QStringLiteral("E"), QStringLiteral("a"));
        // The defaults of a new object would add rows of their own. They are cleared first, and
        // the keys below are then the whole content that the tests count on.
        keepOnly(event, {});
        event->dictionary().insert(TCKey("name"), TCValue(QStringLiteral("a")));
        event->dictionary().insert(TCKey("start"), TCValue(1.0));
        event->dictionary().insert(TCKey("duration"), TCValue(2.0));
        event->dictionary().insert(TCKey("volume"), TCValue(0.0));
        event->dictionary().insert(TCKey("frequency"), TCValue(440.0));
        event->dictionary().insert(TCKey("type"), TCValue(QStringLiteral("TesselObject")));
        // Selections are resolved by id, so the index must know S and E before a test selects
        // them. Tests that add objects later rebuild it again for the same reason.
        doc.resetObjectIndex();
    }

    // Ids are not checked here, so a test can select one that names no object.
    void select(const QSet<QString> &ids) { doc.strips().setSelection(ids); }

    TesselTest::PinnedLocale locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    TesselObjectPtr sequence, event;
};

TEST_F(InspectorRowsTest, OneEventGivesItsRowsInNameOrder)
{
    select({QStringLiteral("E")});
    DocumentInspector &inspector = doc.inspector();
    EXPECT_EQ(inspector.inspectorTitle(), QStringLiteral("a"));
    const QList<InspectorRow> rows = inspector.inspectorRows();
    // The "end" row has no entry in the dictionary; it is worked out from start and duration, here
    // 1 + 2 = 3, which is why it is read-only.
    EXPECT_EQ(keysOf(rows), (QStringList{"duration", "end", "frequency", "name", "start", "type", "volume"}));
    const InspectorRow *end = rowOf(rows, QStringLiteral("end"));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->value, QStringLiteral("3"));
    EXPECT_TRUE(end->readOnly);
    const InspectorRow *type = rowOf(rows, QStringLiteral("type"));
    // The stored type is "TesselObject"; the row shows a name for the object's role instead, and
    // that name can be neither edited, removed nor locked.
    EXPECT_EQ(type->value, QStringLiteral("Event"));
    EXPECT_TRUE(type->readOnly);
    EXPECT_FALSE(type->removable);
    EXPECT_FALSE(type->lockable);
    for (const char *key : {"name", "start", "duration"})
        EXPECT_FALSE(rowOf(rows, QString::fromLatin1(key))->removable) << key;
    for (const char *key : {"frequency", "volume"})
        EXPECT_TRUE(rowOf(rows, QString::fromLatin1(key))->removable) << key;
    EXPECT_TRUE(rowOf(rows, QStringLiteral("frequency"))->linkable);
    EXPECT_EQ(rowOf(rows, QStringLiteral("frequency"))->value, QStringLiteral("440"));
    // For a plain row the key handed over in a drop is the row's own key. Rows of absolute values
    // use a prefixed key instead.
    EXPECT_EQ(rowOf(rows, QStringLiteral("frequency"))->dropSourceKey, QStringLiteral("frequency"));
}

TEST_F(InspectorRowsTest, ANewEmptySequenceIsASequenceAndALoneEventInsideItAnEvent)
{
    doc.createEmptyPoolObject(false);
    // Takes the new object to be the last of the pool's roots, as the call above returns nothing
    // that is used here.
    const TesselObjectPtr made = doc.model().objects().back();
    // Gives a readable text when there is no type row, so a failure shows up in the comparison
    // rather than as a null dereference.
    const auto typeOf = [this](const TesselObject &object) {
        const QList<InspectorRow> rows = doc.inspector().inspectorRows(object);
        const InspectorRow *type = rowOf(rows, QStringLiteral("type"));
        return type != nullptr ? type->value : QStringLiteral("(no type row)");
    };
    // The new object has no children yet and must still count as a sequence. The child added next
    // has no children either but reads as an event, so having no children does not decide the
    // type.
    EXPECT_EQ(typeOf(*made), QStringLiteral("Sequence"));
    const TesselObjectPtr lone = child(made, QStringLiteral("L"));
    doc.resetObjectIndex();
    EXPECT_EQ(typeOf(*lone), QStringLiteral("Event"));
    // Asked again, because the first answer was given while the sequence was empty.
    EXPECT_EQ(typeOf(*made), QStringLiteral("Sequence"));
}

TEST_F(InspectorRowsTest, TitlesMessagesAndOrder)
{
    DocumentInspector &inspector = doc.inspector();
    select({});
    EXPECT_EQ(inspector.inspectorTitle(), QStringLiteral("No selection"));
    EXPECT_EQ(inspector.inspectorEmptyMessage(), QStringLiteral("Nothing selected"));
    EXPECT_TRUE(inspector.inspectorRows().isEmpty());
    // An id without an object gives the same title as an empty selection but another message,
    // since something is selected even though it has no rows.
    select({QStringLiteral("GONE")});
    EXPECT_EQ(inspector.inspectorTitle(), QStringLiteral("No selection"));
    EXPECT_EQ(inspector.inspectorEmptyMessage(), QStringLiteral("No parameters"));
    // Without a name the title falls back to a fixed word instead of staying empty.
    event->dictionary().remove(u"name");
    select({QStringLiteral("E")});
    EXPECT_EQ(inspector.inspectorTitle(), QStringLiteral("untitled"));
    const TesselObjectPtr other = child(sequence, QStringLiteral("F"));
    const TesselObjectPtr third = child(sequence, QStringLiteral("G"));
    doc.resetObjectIndex();
    select({QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    EXPECT_EQ(inspector.inspectorTitle(), QStringLiteral("3 events"));
    EXPECT_EQ(inspector.inspectorEmptyMessage(), QStringLiteral("No parameters in common."));

    // The keys go in out of order. Digits are compared as numbers, so p2 comes before p10, while a
    // plain text comparison would put p10 first because '1' sorts before '2'.
    event->dictionary().insert(TCKey("p10"), TCValue(1.0));
    event->dictionary().insert(TCKey("p2"), TCValue(1.0));
    event->dictionary().insert(TCKey("Alpha"), TCValue(1.0));
    event->dictionary().insert(TCKey("beta"), TCValue(1.0));
    // Keys ending in Offset or Link belong to another parameter, and isFolded and id are not
    // parameters to edit. They stay out of the rows even with plain numbers as values.
    event->dictionary().insert(TCKey("gainOffset"), TCValue(1.0));
    event->dictionary().insert(TCKey("gainLink"), TCValue(1.0));
    event->dictionary().insert(TCKey("isFolded"), TCValue(true));
    const QStringList keys = keysOf(inspector.inspectorRows(*event));
    EXPECT_LT(keys.indexOf("p2"), keys.indexOf("p10"));
    EXPECT_LT(keys.indexOf("Alpha"), keys.indexOf("beta"));
    for (const char *hidden : {"gainOffset", "gainLink", "isFolded", "id"})
        EXPECT_FALSE(keys.contains(QString::fromLatin1(hidden))) << hidden;
}

TEST_F(InspectorRowsTest, PlainFilesAndInheritedFileLinks)
{
    DocumentInspector &inspector = doc.inspector();
    const TesselObjectPtr text = addRoot(make<TextFile>(QStringLiteral("T")));
    text->setValueForKey(TCValue(QStringLiteral("notes")), TCKey("name"));
    // The time keys are set on purpose: a text file must not show them even when they are stored.
    // The number under "gain" checks that a numeric value alone does not make a row linkable here.
    text->setValueForKey(TCValue(1.0), TCKey("start"));
    text->setValueForKey(TCValue(2.0), TCKey("duration"));
    text->setValueForKey(TCValue(3.0), TCKey("gain"));
    const QList<InspectorRow> textRows = inspector.inspectorRows(*text);
    for (const char *key : {"start", "duration", "volume", "end"})
        EXPECT_EQ(rowOf(textRows, QString::fromLatin1(key)), nullptr) << key;
    for (const InspectorRow &row : textRows)
        EXPECT_FALSE(row.linkable) << row.key.toStdString();

    // The event has no audioFile key of its own, so its row comes from the sequence. Such a row is
    // read-only and has an empty value, and its kind is in inheritedLinkKind rather than
    // linkedKind.
    sequence->setValueForKey(TCValue(QStringLiteral("Drums")), TCKey("audioFile"));
    const QList<InspectorRow> rows = inspector.inspectorRows(*event);
    const InspectorRow *audio = rowOf(rows, QStringLiteral("audioFile"));
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(audio->readOnly);
    EXPECT_EQ(audio->value, QString());
    EXPECT_EQ(audio->inheritedLinkKind, std::optional<Kind>(Kind::audioFile));
    // The name matches nothing in the pool. Further down the name does match, but the file's path
    // does not exist, and that gives a different reason.
    EXPECT_EQ(audio->linkBrokenReason, QStringLiteral("There is no audio file \"Drums\" in the pool"));

    const TesselObjectPtr file = addRoot(make<AudioFile>(QStringLiteral("AF")));
    file->setValueForKey(TCValue(QStringLiteral("Take")), TCKey("name"));
    file->setValueForKey(TCValue(QStringLiteral("/nonexistent/take.wav")), TCKey("filePath"));
    // The event's own key takes the place of the inherited one, so the row now carries a value and
    // the name of the linked file.
    event->setValueForKey(TCValue(QStringLiteral("Take")), TCKey("audioFile"));
    doc.resetObjectIndex();
    const QList<InspectorRow> ownRows = inspector.inspectorRows(*event);
    const InspectorRow *own = rowOf(ownRows, QStringLiteral("audioFile"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->value, QStringLiteral("Take"));
    EXPECT_EQ(own->linkedToName, QStringLiteral("Take"));
    EXPECT_EQ(own->linkedKind, std::optional<Kind>(Kind::audioFile));
    EXPECT_EQ(own->linkBrokenReason, QStringLiteral("The audio file \"Take\" can't be found on disk"));
}

TEST_F(InspectorRowsTest, AutomationLinksShowTheirSourceAndOffset)
{
    DocumentInspector &inspector = doc.inspector();
    const TesselObjectPtr fade = addRoot(make<Automation>(QStringLiteral("AU")));
    fade->setValueForKey(TCValue(QStringLiteral("Fade")), TCKey("name"));
    const TesselObjectPtr point = make<TesselObject>(QStringLiteral("P1"));
    // The automation offers "level" as a source because one of its points carries that key. This
    // is what separates the link to "level" from the later one to "gone".
    point->setValueForKey(TCValue(1.0), TCKey("level"));
    fade->addSubObject(point, false);
    doc.resetObjectIndex();
    ASSERT_TRUE(doc.links().setAutomationLink(*event, QStringLiteral("volume"),
        ParameterLink{QStringLiteral("AU"), QStringLiteral("level"), std::nullopt, AutomationLinkMode::additive},
        false));
    event->dictionary().insert(TCKey("volume"), TCValue(-2.5));
    // Computes the rows anew on each call, so every check sees the latest value and setting. The
    // name is copied out before the temporary list is destroyed.
    const auto name = [&] { return rowOf(inspector.inspectorRows(*event), QStringLiteral("volume"))->linkedToName; };
    // The parameter's own value is shown as an offset behind the source, with a true minus sign
    // (U+2212) rather than a hyphen. With three decimal places -2.5 reads as 2.500 after the sign.
    EXPECT_EQ(name(), QString::fromUtf8("Fade \u00B7 level \u22122.500"));
    // Zero places does not round to a whole number; it gives the shortest text, so the offset
    // reads 2.5 and not 3.
    doc.settings().inspectorDecimalPlaces = 0;
    EXPECT_EQ(name(), QString::fromUtf8("Fade \u00B7 level \u22122.5"));
    // An offset of zero adds nothing to the source, so the text ends after the key.
    event->dictionary().insert(TCKey("volume"), TCValue(0.0));
    EXPECT_EQ(name(), QString::fromUtf8("Fade \u00B7 level"));
    // The row is copied because the list it comes from is a temporary.
    const InspectorRow volume = *rowOf(inspector.inspectorRows(*event), QStringLiteral("volume"));
    EXPECT_EQ(volume.automationLinkMode, QStringLiteral("additive"));
    EXPECT_EQ(volume.linkedKind, std::optional<Kind>(Kind::automation));
    EXPECT_FALSE(volume.linkMissingSourceKey);

    sequence->setValueForKey(TCValue(0.5), TCKey("pan"));
    // The sequence's link reaches a child without a "volume" of its own as an inherited row.
    ASSERT_TRUE(doc.links().setAutomationLink(*sequence, QStringLiteral("pan"),
        ParameterLink{QStringLiteral("AU"), QStringLiteral("gone"), std::nullopt, AutomationLinkMode::replacing},
        false));
    EXPECT_EQ(
        rowOf(inspector.inspectorRows(*sequence), QStringLiteral("pan"))->linkMissingSourceKey, QStringLiteral("gone"));
    // The event has no "pan", so it gets the sequence's link as a read-only row marked with the
    // automation kind.
    const QList<InspectorRow> eventRows = inspector.inspectorRows(*event);
    const InspectorRow *pan = rowOf(eventRows, QStringLiteral("pan"));
    ASSERT_NE(pan, nullptr);
    EXPECT_TRUE(pan->readOnly);
    EXPECT_EQ(pan->inheritedLinkKind, std::optional<Kind>(Kind::automation));
}

TEST_F(InspectorRowsTest, AbsoluteRowsFollowTheAskedKeysAndAbsoluteLinks)
{
    DocumentInspector &inspector = doc.inspector();
    sequence->setValueForKey(TCValue(10.0), TCKey("start"));
    event->dictionary().insert(TCKey("start"), TCValue(2.0));
    // Both keys are asked for, but only start is shifted by the sequence: 10 + 2 = 12. Duration is
    // the same inside and outside the sequence and so gets no absolute row.
    inspector.setAbsoluteValueVisibleKeys({QStringLiteral("start"), QStringLiteral("duration")});
    QList<InspectorRow> rows = inspector.inspectorRows(*event);
    const qsizetype start = keysOf(rows).indexOf("start");
    // The absolute row is expected right after the row it belongs to. Both bounds are asserted
    // first, because reading past the end of the list would be undefined.
    ASSERT_GE(start, 0);
    ASSERT_LT(start + 1, rows.size());
    // A reference into the list, so it must not be used once rows is assigned again further down.
    const InspectorRow &absolute = rows[start + 1];
    EXPECT_EQ(absolute.key, QStringLiteral("start (abs.)"));
    EXPECT_EQ(absolute.value, QStringLiteral("12"));
    EXPECT_TRUE(absolute.isAbsoluteValueRow);
    EXPECT_TRUE(absolute.readOnly);
    EXPECT_EQ(absolute.dropSourceKey, QStringLiteral("absolute:start"));
    EXPECT_FALSE(keysOf(rows).contains("duration (abs.)")) << "duration takes no offset";

    // With no keys asked for, the link alone must bring up the absolute row, so that the source of
    // the link can be seen.
    inspector.setAbsoluteValueVisibleKeys({});
    event->dictionary().insert(TCKey("durationLink"),
        TCValue(ParameterLink{QStringLiteral("E"), QStringLiteral("absolute:start"), std::nullopt,
            {}}.parameterLinkRecord()));
    rows = inspector.inspectorRows(*event);
    EXPECT_TRUE(keysOf(rows).contains("start (abs.)"));
    // The row names its source by the key of the visible row, "start (abs.)", and not by the
    // "absolute:start" stored in the link, so it can be matched with a row of the list.
    EXPECT_EQ(rowOf(rows, QStringLiteral("duration"))->parameterLinkSelfSourceKey, QStringLiteral("start (abs.)"));
}

TEST_F(InspectorRowsTest, SeveralEventsShareTheirCommonRows)
{
    DocumentInspector &inspector = doc.inspector();
    const TesselObjectPtr f = child(sequence, QStringLiteral("F"), QStringLiteral("b"));
    const TesselObjectPtr g = child(sequence, QStringLiteral("G"), QStringLiteral("c"));
    for (const TesselObjectPtr &object : {f, g}) {
        // The new events get the same start, duration and type as E but another name and
        // frequency. Volume is given to F and not to G, so it is not common to all three and must
        // drop out.
        keepOnly(object, {QStringLiteral("name")});
        object->dictionary().insert(TCKey("start"), TCValue(1.0));
        object->dictionary().insert(TCKey("duration"), TCValue(2.0));
        object->dictionary().insert(TCKey("frequency"), TCValue(440.0001));
        object->dictionary().insert(TCKey("type"), TCValue(QStringLiteral("TesselObject")));
    }
    f->dictionary().insert(TCKey("volume"), TCValue(0.0));
    doc.resetObjectIndex();
    select({QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    QList<InspectorRow> rows = inspector.inspectorRows();
    // All three have a type, and a start and duration to work out an end from, yet neither row is
    // shown for several objects.
    EXPECT_EQ(keysOf(rows), (QStringList{"duration", "frequency", "name", "start"}));
    // Values are compared by their text. 440.0 is whole and reads 440, while 440.0001 is not and
    // reads with decimals, so the two differ.
    EXPECT_EQ(rowOf(rows, QStringLiteral("frequency"))->value, QStringLiteral("Multiple Values"));
    EXPECT_TRUE(rowOf(rows, QStringLiteral("frequency"))->isMultipleValues);
    EXPECT_EQ(rowOf(rows, QStringLiteral("start"))->value, QStringLiteral("1"));
    EXPECT_FALSE(rowOf(rows, QStringLiteral("start"))->isMultipleValues);
    EXPECT_FALSE(rowOf(rows, QStringLiteral("name"))->choices);

    // Equal texts are equal values: 440.1 and 440.1001 both read 440.100.
    event->dictionary().insert(TCKey("frequency"), TCValue(440.1));
    f->dictionary().insert(TCKey("frequency"), TCValue(440.1001));
    g->dictionary().insert(TCKey("frequency"), TCValue(440.1));
    // Writing into the dictionary does not raise the revision by itself. Without this step the
    // cached rows from before the change would come back.
    ++doc.editRevision;
    EXPECT_EQ(rowOf(inspector.inspectorRows(), QStringLiteral("frequency"))->value, QStringLiteral("440.100"));

    // The cache: a hit when nothing changed, a miss for each field of its key.
    const qint64 before = inspector.multiSelectionComputeCount;
    inspector.inspectorRows();
    EXPECT_EQ(inspector.multiSelectionComputeCount, before);
    // The changes build on each other: the selection stays at E and F, and later settings stay in
    // force. Each one alters a single field of the cache key, and it must differ from the value in
    // force or there would be no miss.
    const std::function<void()> changes[] = {
        [&] {
            select({QStringLiteral("E"), QStringLiteral("F")});
        },
        [&] { ++doc.editRevision; },
        [&] { pool().setStructureRevision(pool().structureRevision() + 1); },
        [&] { ++pool().poolTreeRevision; },
        [&] { doc.settings().inspectorDecimalPlaces = 1; },
        [&] { inspector.setAbsoluteValueVisibleKeys({QStringLiteral("start")}); },
    };
    qint64 expected = before;
    for (const std::function<void()> &change : changes) {
        change();
        inspector.inspectorRows();
        // Each change must cost exactly one computation; the expected count rises by one per
        // round.
        EXPECT_EQ(inspector.multiSelectionComputeCount, ++expected);
    }
    // The last change asked for the absolute start, which is still in force, so the shared rows
    // include it.
    rows = inspector.inspectorRows();
    EXPECT_TRUE(keysOf(rows).contains("start (abs.)"));

    // One id that names no object leaves fewer than two objects: no rows.
    select({QStringLiteral("E"), QStringLiteral("GONE")});
    EXPECT_TRUE(inspector.inspectorRows().isEmpty());
}

TEST_F(InspectorRowsTest, SharedLocksAndLinksOfSeveralEvents)
{
    DocumentInspector &inspector = doc.inspector();
    const TesselObjectPtr f = child(sequence, QStringLiteral("F"), QStringLiteral("b"));
    keepOnly(f, {QStringLiteral("name")});
    // F takes over E's values, so the rows differ in nothing but the name, and the checks below
    // turn on locks and links alone.
    for (const char *key : {"start", "duration", "volume", "frequency"})
        f->dictionary().insert(TCKey(key), event->valueForKey(QString::fromLatin1(key)));
    doc.resetObjectIndex();
    for (const TesselObjectPtr &object : {event, f})
        object->dictionary().insert(TCKey("lockedKeys"), TCValue(TCArray{TCValue(QStringLiteral("volume"))}));
    select({QStringLiteral("E"), QStringLiteral("F")});
    QList<InspectorRow> rows = inspector.inspectorRows();
    const InspectorRow *volume = rowOf(rows, QStringLiteral("volume"));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->lockState, InspectorRow::own);
    EXPECT_FALSE(volume->readOnly) << "a lock does not make a shared row read-only";
    // A shared row counts as locked only while all selected objects lock it. One of two is not
    // enough.
    f->dictionary().remove(u"lockedKeys");
    ++doc.editRevision;
    EXPECT_EQ(rowOf(inspector.inspectorRows(), QStringLiteral("volume"))->lockState, InspectorRow::none);

    const TesselObjectPtr fade = addRoot(make<Automation>(QStringLiteral("AU")));
    doc.resetObjectIndex();
    // The mode is left at its default, which the row below shows as additive.
    const ParameterLink link{QStringLiteral("AU"), QStringLiteral("level"), QStringLiteral("x * 2"), {}};
    ASSERT_TRUE(doc.links().setAutomationLink(*event, QStringLiteral("frequency"), link, false));
    ++doc.editRevision;
    EXPECT_FALSE(rowOf(inspector.inspectorRows(), QStringLiteral("frequency"))->linkedToName)
        << "one object without the link shows no link";
    ASSERT_TRUE(doc.links().setAutomationLink(*f, QStringLiteral("frequency"), link, false));
    ++doc.editRevision;
    const QList<InspectorRow> linkedRows = inspector.inspectorRows();
    const InspectorRow *frequency = rowOf(linkedRows, QStringLiteral("frequency"));
    // The automation was given no name, so the text falls back to "untitled". The shared frequency
    // of 440 is shown as the offset, with an explicit plus sign.
    EXPECT_EQ(frequency->linkedToName, QString::fromUtf8("untitled \u00B7 level +440"));
    EXPECT_EQ(frequency->automationLinkMode, QStringLiteral("additive"));
    EXPECT_EQ(frequency->linkTransfer, QStringLiteral("x * 2"));
}

TEST_F(InspectorRowsTest, ALargeSelectionsRowsComeOverSeveralTurnsAsAtOnce)
{
    // Compares rows gathered in many short turns with rows computed in one go. Every feature that
    // reads the selected events is switched on: differing and equal values, locks, links and
    // absolute values.
    DocumentInspector &inspector = doc.inspector();
    const TesselObjectPtr fade = addRoot(make<Automation>(QStringLiteral("AU")));
    const ParameterLink link{QStringLiteral("AU"), QStringLiteral("level"), QStringLiteral("x * 2"), {}};
    // Enough events for many turns of a budget that is at once used up.
    QSet<QString> ids{QStringLiteral("E")};
    for (int i = 0; i < 300; ++i) {
        const TesselObjectPtr next = child(sequence, QStringLiteral("N%1").arg(i), QStringLiteral("n"));
        // E keeps its frequency and type while these events have neither, so those keys must be
        // missing from the shared rows.
        keepOnly(next, {QStringLiteral("name")});
        next->dictionary().insert(TCKey("start"), TCValue(1.0 + i));
        next->dictionary().insert(TCKey("duration"), TCValue(2.0));
        ids.insert(next->uuid());
    }
    doc.resetObjectIndex();
    // Runs over E as well, so all 301 events share the volume, the lock and the link. E's volume
    // of 0 is overwritten with -6.
    for (const QString &id : std::as_const(ids)) {
        const TesselObjectPtr one = doc.objectIndex().value(id);
        one->dictionary().insert(TCKey("volume"), TCValue(-6.0));
        one->dictionary().insert(TCKey("lockedKeys"), TCValue(TCArray{TCValue(QStringLiteral("duration"))}));
        ASSERT_TRUE(doc.links().setAutomationLink(*one, QStringLiteral("volume"), link, false));
    }
    inspector.setAbsoluteValueVisibleKeys({QStringLiteral("start")});
    select(ids);

    // A turn without a result means that work is left, and the loop asks again. Even with no time
    // allowed each turn must get some work done, or this loop would not end. The count starts at 1
    // so that the turn that delivers the rows is counted too.
    const auto inTurns = [&] {
        int turns = 1;
        std::optional<QList<InspectorRow>> rows;
        while (!(rows = inspector.inspectorRowsWithin(std::chrono::nanoseconds(0))))
            ++turns;
        return std::pair{*rows, turns};
    };
    // Drops the cached rows first; otherwise the call would return what the turns had stored, and
    // the comparison would prove nothing. The braces evaluate from left to right, so the rows are
    // computed before the link candidates.
    const auto atOnce = [&] {
        inspector.cachedMultiSelectionRows.reset();
        return std::pair{inspector.inspectorRows(), inspector.parameterLinkCandidates(std::nullopt)};
    };
    const auto [sliced, turns] = inTurns();
    // Guards the test itself: if everything were done in one or two turns, the slicing would
    // hardly be tested.
    EXPECT_GT(turns, 2);
    QSet<QString> filled;
    const TesselObjectList *read = inspector.readSelectedObjects(filled);
    ASSERT_NE(read, nullptr);
    QSet<QString> readIDs;
    for (const TesselObjectPtr &object : *read)
        readIDs.insert(object->uuid());
    // The size check and the set check work together: a list as long as the set of ids that also
    // yields every id cannot hold an event twice.
    EXPECT_EQ(read->size(), std::size_t(ids.size()));
    EXPECT_TRUE(readIDs == ids) << "each selected event is read once over the turns";
    // Asked before atOnce() clears the cache, so that these candidates rest on what the turns
    // gathered.
    const QList<LinkCandidate> slicedCandidates = inspector.parameterLinkCandidates(std::nullopt);
    const auto [whole, wholeCandidates] = atOnce();
    EXPECT_EQ(sliced, whole);
    EXPECT_EQ(slicedCandidates, wholeCandidates);
    EXPECT_EQ(keysOf(whole), (QStringList{"duration", "name", "start", "start (abs.)", "volume"}));
    EXPECT_EQ(rowOf(whole, QStringLiteral("start"))->value, QStringLiteral("Multiple Values"));
    EXPECT_EQ(rowOf(whole, QStringLiteral("duration"))->lockState, InspectorRow::own);
    EXPECT_EQ(rowOf(whole, QStringLiteral("volume"))->linkTransfer, QStringLiteral("x * 2"));
    // Several events are offered as one joint candidate rather than one each. It lists number keys
    // such as duration and leaves out the name, which is text.
    ASSERT_EQ(wholeCandidates.size(), 1);
    EXPECT_EQ(wholeCandidates.first().name, QStringLiteral("Each Object"));
    EXPECT_TRUE(wholeCandidates.first().keys.contains(QStringLiteral("duration")));
    EXPECT_FALSE(wholeCandidates.first().keys.contains(QStringLiteral("name")));

    // An edit between two turns: the turns start over and show it.
    inspector.cachedMultiSelectionRows.reset();
    // The first turn must end unfinished, so that the edit below really falls between two turns.
    ASSERT_FALSE(inspector.inspectorRowsWithin(std::chrono::nanoseconds(0)));
    for (const QString &id : std::as_const(ids))
        doc.objectIndex().value(id)->dictionary().insert(TCKey("start"), TCValue(5.0));
    // Raising the revision tells the inspector that the part already gathered is out of date. All
    // starts are now 5, so any value left from the first turn would show as "Multiple Values".
    ++doc.editRevision;
    const auto [after, turnsAfter] = inTurns();
    EXPECT_EQ(rowOf(after, QStringLiteral("start"))->value, QStringLiteral("5"));
    EXPECT_EQ(after, atOnce().first);

    // A file every event inherits, read over the turns beside the shown absolute values.
    sequence->setValueForKey(TCValue(QStringLiteral("Drums")), TCKey("audioFile"));
    ++doc.editRevision;
    const auto [inherited, turnsInherited] = inTurns();
    const InspectorRow *audio = rowOf(inherited, QStringLiteral("audioFile"));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->inheritedLinkKind, std::optional<Kind>(Kind::audioFile));
    EXPECT_EQ(audio->linkBrokenReason, QStringLiteral("There is no audio file \"Drums\" in the pool"));
    EXPECT_EQ(inherited, atOnce().first);
}

TEST_F(InspectorRowsTest, TheRowsLetGoOfEventsThatLeftTheTreeOverTheirTurns)
{
    DocumentInspector &inspector = doc.inspector();
    QSet<QString> ids{QStringLiteral("E")};
    // Weak pointers let the test watch the events without keeping them alive itself.
    std::vector<std::weak_ptr<TesselObject>> leaving;
    for (int i = 0; i < 200; ++i) {
        const TesselObjectPtr next = child(sequence, QStringLiteral("N%1").arg(i), QStringLiteral("n"));
        ids.insert(next->uuid());
        leaving.push_back(next);
    }
    doc.resetObjectIndex();
    select(ids);
    const auto inTurns = [&] {
        // The loop body is empty because the calls do the work; the rows themselves are not needed
        // here.
        while (!inspector.inspectorRowsWithin(std::chrono::nanoseconds(0))) { }
    };
    inTurns();
    // The tree still owns each event at this point, so lock() gives a valid pointer. That pointer
    // is a temporary and is gone after the call.
    for (const std::weak_ptr<TesselObject> &weak : leaving)
        sequence->removeSubObject(weak.lock(), false);
    // The index is rebuilt so that it no longer holds the removed events, and the revision makes
    // the inspector gather again. The selection still names all 201 ids, but only E can be found.
    doc.resetObjectIndex();
    ++doc.editRevision;
    inTurns();
    // An event expires when its last owner lets go, so this fails if the inspector still holds a
    // single one from the earlier turns.
    EXPECT_TRUE(std::all_of(leaving.begin(), leaving.end(), [](const auto &weak) { return weak.expired(); }));
    EXPECT_TRUE(inspector.inspectorRows().isEmpty()) << "one event left shares no rows";
}

} // namespace
