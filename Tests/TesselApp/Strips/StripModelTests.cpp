/*
 * Tests the strip model of a document end to end: the saved record form, list and layer edits,
 * setters with their undo steps, container types and axes, snapping, loading and pool drops, and
 * the session record. A typical test adds a strip, takes its first layer's id, attaches objects to
 * the model, calls DocumentStrips and then reads back the strip, the notice and the undo manager.
 * Loads and reveals find objects by id through the document's index, so the index is reset after
 * objects are attached by hand.
 */
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Strips/StripCoding.h"
#include "TesselPlayback/CsoundPreparer.h"

#include <TesselScripting/ScriptValue.h>

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/TCPropertyList.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

using namespace DocumentTesting;

namespace {

// The undo manager's address is handed to the document, and its event grouping is off so that one
// call gives one step, which undo() takes back alone.
class StripModelTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        undo.setGroupsByEvent(false);
        doc.undoManager = &undo;
    }
    DocumentStrips &strips() { return doc.strips(); }
    /// Ends the pending undo group so each operation is one step.
    void step() { }
    qint64 revision() { return doc.pool().structureRevision(); }
    TesselObjectPtr addRoot(const TesselObjectPtr &object)
    {
        doc.model().objects().push_back(object);
        // Objects pushed straight into the model are unknown to the index until this reset, and
        // loads go by id.
        doc.resetObjectIndex();
        return object;
    }

    // Members are destroyed in reverse order, so the document goes first and its pointer to this
    // manager stays valid throughout.
    TCUndoManager undo;
    TesselDocument doc;
};

// A strip must come back equal from its keyed form, with optional fields filled or absent. The
// table then starts from a bare record and changes one thing per row to show which faults refuse
// the whole record.
TEST_F(StripModelTest, KeyedFormRoundTripsAndRefusesBadRecords)
{
    const QString id = strips().addStrip();
    Strip full = *strips().strip(id);
    // Equal ends are a valid window and must survive; the reversed pair in the table below does
    // not.
    full.valueWindow = Strip::ValueRange{5, 5};
    full.clampRange = Strip::ValueRange{-1, 2};
    full.flexParameterKey = QStringLiteral("pan");
    full.flipsValueAxis = false;
    full.midiChannelOverride = 3;
    full.csoundInstrumentGroup = 2;
    full.layers.first().objectID = QStringLiteral("X");
    EXPECT_EQ(Strip::fromValue(full.toValue()), full);
    Strip bare = *strips().strip(id);
    // Fields without a value write no key, so clearing the active layer id brings the record down
    // to seven keys.
    bare.activeLayerID.reset();
    const TCValue bareValue = bare.toValue();
    EXPECT_EQ(bareValue.dictionary().size(), 7);
    EXPECT_EQ(bare.layers.first().toValue().dictionary().size(), 8);
    EXPECT_EQ(Strip::fromValue(bareValue), bare);

    struct Case
    {
        const char *what;
        std::function<void(TCDictionary &)> change;
        bool reads;
    };
    const QList<Case> cases{
        {"missing showGrid", [](TCDictionary &d) { d.remove(u"showGrid"); }, false},
        {"missing snapYStep",
            [](TCDictionary &d) {
                // The layer is nested in an array inside the record. Each level is copied out,
                // changed and put back, since a change to the local copies alone would not reach
                // `d`.
                TCArray layers = d.find(u"layers")->array();
                TCDictionary layer = layers.at(0).dictionary();
                layer.remove(u"snapYStep");
                layers[0] = TCValue(layer);
                d.insert(TCKey("layers"), TCValue(layers));
            },
            false},
        {"reversed window, read as none",
            [](TCDictionary &d) {
                // 10…5 runs backwards. This costs only the window, not the strip: the record reads
                // and its window is absent.
                d.insert(TCKey("valueWindow"), TCValue(TCArray{TCValue(10.0), TCValue(5.0)}));
            },
            true},
        {"window of texts",
            [](TCDictionary &d) {
                // A wrong element type is treated more strictly than a wrong order: text in place
                // of a number refuses the record.
                d.insert(TCKey("valueWindow"), TCValue(TCArray{TCValue(QStringLiteral("1")), TCValue(5.0)}));
            },
            false},
        {"string height", [](TCDictionary &d) { d.insert(TCKey("height"), TCValue(QStringLiteral("1"))); }, false},
        {"integer height", [](TCDictionary &d) { d.insert(TCKey("height"), TCValue(200LL)); }, true},
        {"unknown key", [](TCDictionary &d) { d.insert(TCKey("whatever"), TCValue(1LL)); }, true},
    };
    for (const Case &c : cases) {
        TCDictionary d = bareValue.dictionary();
        c.change(d);
        const std::optional<Strip> read = Strip::fromValue(TCValue(d));
        EXPECT_EQ(read.has_value(), c.reads) << c.what;
        if (read) {
            // The bare record has no window and the reversed one is dropped, so no row that reads
            // may show one.
            EXPECT_FALSE(read->valueWindow) << c.what;
        }
    }
}

// The instrument group and the order of the layers are part of a strip's value; if equality missed
// either, a comparison made to detect a change would overlook it.
TEST_F(StripModelTest, EqualityCoversGroupAndLayerOrder)
{
    const QString id = strips().addStrip();
    strips().addLayer(id);
    Strip a = *strips().strip(id);
    Strip b = a;
    b.csoundInstrumentGroup = 1;
    EXPECT_NE(a, b);
    b = a;
    std::swap(b.layers[0], b.layers[1]);
    EXPECT_NE(a, b);
}

// Each row runs twice with the same value. The first run must leave its own step name and bump the
// structure revision for a rename alone; the second must leave the revision where it was.
TEST_F(StripModelTest, SettersNameTheirStepsAndSkipUnchangedValues)
{
    const QString id = strips().addStrip();
    struct Case
    {
        std::function<void()> run;
        QString action;
        bool structural;
    };
    const QList<Case> cases{
        {[&] { strips().renameStrip(id, QStringLiteral("A")); }, QStringLiteral("Rename Strip"), true},
        {[&] { strips().setStripShowGrid(id, false); }, QStringLiteral("Hide Grid"), false},
        {[&] { strips().setStripMuted(id, true); }, QStringLiteral("Mute Strip"), false},
        {[&] { strips().setStripSolo(id, true); }, QStringLiteral("Solo Strip"), false},
        {[&] { strips().setStripFlipsValueAxis(id, false); }, QStringLiteral("Flip Axis"), false},
        {[&] { strips().setStripOSCPortOverride(id, 9); }, QStringLiteral("Set OSC Port Override"), false},
    };
    for (const Case &c : cases) {
        const qint64 before = revision();
        c.run();
        EXPECT_EQ(undo.undoActionName(), c.action);
        EXPECT_EQ(revision() - before, c.structural ? 1 : 0) << c.action.toStdString();
        const qint64 afterFirst = revision();
        const QString top = undo.undoActionName();
        c.run(); // unchanged: no step, no bump
        EXPECT_EQ(revision(), afterFirst);
    }
    strips().setStripCsoundInstrumentOverride(id, CsoundInstrumentID::fromValue(TCValue(7LL)));
    // The instrument group and the single instrument exclude each other: setting the group clears
    // the override within the same step, so one undo restores the override and removes the group
    // together.
    strips().setStripCsoundInstrumentGroup(id, 3);
    EXPECT_EQ(strips().strip(id)->csoundInstrumentGroup, 3);
    EXPECT_FALSE(strips().strip(id)->csoundInstrumentOverride);
    undo.undo();
    EXPECT_TRUE(strips().strip(id)->csoundInstrumentOverride);
    EXPECT_FALSE(strips().strip(id)->csoundInstrumentGroup);

    // Steps find their strip by id after a move and after remove + restore.
    const QString other = strips().addStrip();
    strips().setStripMuted(other, true);
    // Moving changes the index at which the mute step was made. Two undos then reach the mute,
    // which also shows that the move put no step of its own on the stack.
    strips().moveStrip(other, 0);
    strips().removeStrip(other);
    undo.undo(); // restore
    undo.undo(); // unmute
    EXPECT_FALSE(strips().strip(other)->muted);

    // A document without an undo manager still takes edits; there is just no step to take back.
    TesselDocument bare;
    const QString lone = bare.strips().addStrip();
    bare.strips().setStripMuted(lone, true);
    EXPECT_TRUE(bare.strips().strip(lone)->muted);
}

// Order, activation, heights and duplication run on one list of three strips, so each block
// depends on the state left by the one before. The order is a, b, c at first, then b, a, c after
// the first move and b, c, a after the second.
TEST_F(StripModelTest, StripListStateTable)
{
    const QString a = strips().addStrip();
    const QString b = strips().addStrip();
    const QString c = strips().addStrip();
    EXPECT_EQ(strips().activeStripID(), c);
    // `b` is put in front so that its removal has to choose a new active strip.
    strips().activate(b, strips().strip(b)->layers.first().id);
    strips().removeStrip(b);
    EXPECT_EQ(strips().activeStripID(), c); // the last strip, not a neighbour
    undo.undo();
    // The undo puts the strip back at its old index 1, not at the end.
    EXPECT_EQ(strips().strips().at(1).id, b);

    const qint64 r = revision();
    const int edited = doc.editedOutsideUndoCount;
    strips().moveStrip(a, 1);
    EXPECT_EQ(revision(), r + 1);
    // A move bumps the structure revision but does not count as an edit outside undo.
    EXPECT_EQ(doc.editedOutsideUndoCount, edited);
    strips().moveStrip(a, 99); // clamped to the end
    EXPECT_EQ(strips().strips().last().id, a);

    strips().resizeStrip(a, 30);
    EXPECT_EQ(strips().strip(a)->height, 60);
    strips().resizeStrip(b, 100);
    strips().resizeStrip(c, 300);
    strips().resizeStrip(a, 200);
    strips().setActiveStripID(std::nullopt);
    const int beforeEqualize = doc.editedOutsideUndoCount;
    strips().equalizeStripHeights();
    for (const Strip &s : strips().strips())
        EXPECT_EQ(s.height, strips().strips().first().height);
    // The heights were 100, 300 and 200. Two edits are counted for three strips, so the one
    // already at the common height is left alone.
    EXPECT_EQ(doc.editedOutsideUndoCount, beforeEqualize + 2);

    // The cast writes past the setters, leaving no step or edit count, just to give the source
    // something that a copy might carry over.
    Strip &source = const_cast<Strip &>(*strips().strip(a));
    source.clampRange = Strip::ValueRange{0, 1};
    source.layers.first().snapXEnabled = true;
    const std::optional<QString> copy = strips().duplicateStrip(a);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(strips().strip(*copy)->clampRange);
    EXPECT_FALSE(strips().strip(*copy)->layers.first().snapXEnabled);
    EXPECT_EQ(strips().strip(*copy)->layers.first().snapYStep, 1);
    EXPECT_EQ(*strips().stripIndex(*copy), *strips().stripIndex(a) + 1);
    undo.undo();
    EXPECT_FALSE(strips().strip(*copy));
    // After the undo, the redo entry bears the name of the removal that the undo carried out, not
    // that of the duplication.
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Remove Strip"));

    // The undo gives back the strip that was in front, not the last one.
    strips().setActiveStripID(a);
    const std::optional<QString> again = strips().duplicateStrip(a);
    ASSERT_TRUE(again);
    EXPECT_EQ(strips().activeStripID(), again);
    undo.undo();
    EXPECT_EQ(strips().activeStripID(), a);
    undo.redo();
    EXPECT_EQ(strips().activeStripID(), again) << "the redo brings the copy back in front";
}

TEST_F(StripModelTest, LayerEditing)
{
    const QString id = strips().addStrip();
    strips().setContainerType(id, strips().strip(id)->layers.first().id, QStringLiteral("Pitch"));
    // A new layer goes on top and takes over the strip's type, so index 0 is now the added layer,
    // already "Pitch" with that type's snap step of 100.
    strips().addLayer(id);
    EXPECT_EQ(strips().strip(id)->layers.first().containerType, QStringLiteral("Pitch"));
    EXPECT_EQ(strips().strip(id)->layers.first().snapYStep, 100);
    const QString first = strips().strip(id)->layers.first().id;
    const qint64 r = revision();
    // The step is named after the state it leads to: hiding and showing again ends on "Show
    // Layer". Visibility is no structural change, so the revision stays.
    strips().toggleLayerHidden(id, first);
    strips().toggleLayerHidden(id, first);
    EXPECT_EQ(revision(), r);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Show Layer"));
    strips().moveLayer(id, first, 1);
    EXPECT_EQ(revision(), r + 1);
    strips().removeLayer(id, strips().strip(id)->layers.at(1).id);
    strips().removeLayer(id, first);
    EXPECT_TRUE(strips().strip(id)->layers.isEmpty());
    // With the last layer gone the active id is cleared, and the undo restores the id together
    // with the layer.
    EXPECT_FALSE(strips().strip(id)->activeLayerID);
    undo.undo();
    EXPECT_EQ(strips().strip(id)->activeLayerID, first);
}

TEST_F(StripModelTest, ContainerTypesAndAxes)
{
    // Four of the 17 built-in names have no row among the 13 specs: "Automation", "Envelope",
    // "FFT(log)" and "Flex". Asking for the spec of "Envelope" by name still gives the key
    // "volume".
    EXPECT_EQ(ContainerTypes::containerTypeSpecs().size(), 13);
    EXPECT_EQ(ContainerTypes::containerTypeSpecs().value(QStringLiteral("Cent")).valueUnit, QString(QChar(0xA2)));
    EXPECT_EQ(ContainerTypes::builtInContainerTypeNames().size(), 17);
    EXPECT_EQ(ContainerTypes::containerTypeSpec(QStringLiteral("Envelope")).valueKey, QStringLiteral("volume"));
    const auto contour = TesselObject::make<PitchContour>();
    EXPECT_FALSE(ContainerTypes::canLoad(*contour, QStringLiteral("Envelope")));
    EXPECT_TRUE(ContainerTypes::canLoad(*contour, QStringLiteral("PitchContour")));
    EXPECT_EQ(ContainerTypes::defaultContainerType(*contour), QStringLiteral("PitchContour"));
    EXPECT_FALSE(ContainerTypes::canLoad(*TesselObject::make<FFT>(), QStringLiteral("Volume")));
    EXPECT_TRUE(ContainerTypes::canLoad(*TesselObject::make<Automation>(), QStringLiteral("Volume")));
    EXPECT_EQ(ContainerTypes::yAxisFamily(QStringLiteral("Cent")), QStringLiteral("Cent"));

    const QString id = strips().addStrip();
    // An id that names no strip falls back to "Volume" instead of failing.
    EXPECT_EQ(strips().effectiveContainerTypeName(QStringLiteral("none")), QStringLiteral("Volume"));
    // With no layer left to name a type, the strip's flexible key decides: "pitchF" leads to
    // "Pitch".
    strips().removeLayer(id, strips().strip(id)->layers.first().id);
    const_cast<Strip &>(*strips().strip(id)).flexParameterKey = QStringLiteral("pitchF");
    EXPECT_EQ(strips().effectiveContainerTypeName(id), QStringLiteral("Pitch"));
    const_cast<Strip &>(*strips().strip(id)).flexParameterKey = QStringLiteral("pan");
    EXPECT_EQ(strips().resolvedContainerTypeSpec(id).valueKey, QStringLiteral("pan"));
    // setFlexParameter refuses structural keys, so this one is written directly; resolving ignores
    // it and falls back to the "volume" axis.
    const_cast<Strip &>(*strips().strip(id)).flexParameterKey = QStringLiteral("subObjects");
    EXPECT_EQ(strips().resolvedContainerTypeSpec(id).valueKey, QStringLiteral("volume"));

    // std::async with launch::async always runs on another thread; QFuture::result() may run a
    // task that has not started yet on the waiting thread itself.
    const auto offThread = std::async(std::launch::async, [] {
        return std::pair{ContainerTypes::isFlexibleContainerType(QStringLiteral("Flex")),
            ContainerTypes::isFlexibleContainerType(QStringLiteral("Plug"))};
    }).get();
    EXPECT_TRUE(offThread.first);
    EXPECT_FALSE(offThread.second);
}

TEST_F(StripModelTest, WindowsClampsAndLabels)
{
    const QString id = strips().addStrip();
    strips().setContainerType(id, strips().strip(id)->layers.first().id, QStringLiteral("Opacity"));
    // "Opacity" is valid from 0 to 100. A strip range of -20…50 is cut to 0…50; 150…200 lies
    // wholly outside, and both ends land on 100 rather than giving a reversed range.
    strips().setStripClampRange(id, Strip::ValueRange{-20, 50});
    EXPECT_EQ(strips().effectiveClampRange(id), (Strip::ValueRange{0, 50}));
    strips().setStripClampRange(id, Strip::ValueRange{150, 200});
    EXPECT_EQ(strips().effectiveClampRange(id), (Strip::ValueRange{100, 100}));
    const Strip::ValueRange two = DocumentStrips::panningDefaultWindow(OutputSetup{2, false, {}}, 264);
    // Two outputs lie one unit apart and the usable height is 264 - 12 = 252, so the margin of 6
    // points is 6 / 252 of a unit.
    EXPECT_DOUBLE_EQ(two.first, 1 - 6.0 / 252);
    EXPECT_EQ(DocumentStrips::panningDefaultWindow(OutputSetup{5, true, {}}, 264), (Strip::ValueRange{0.5, 5.5}));
    Strip volume;
    // A "Volume" layer labels with signs, so zero reads as plus-minus 0 and 3 as "+3".
    volume.layers = {StripLayer{QStringLiteral("L"), {}, QStringLiteral("Volume"), {}, false, false, 250, false, 1}};
    const auto label = DocumentStrips::gridLabel(volume, OutputSetup::standard());
    EXPECT_EQ(label(0), QStringLiteral("\u00B10"));
    EXPECT_EQ(label(3), QStringLiteral("+3"));
    EXPECT_EQ(label(-2.5), QStringLiteral("-2.5"));
    EXPECT_EQ(DocumentStrips::gridLadder(u"pan"), GridLadder::quarters);
}

TEST_F(StripModelTest, SnappingArithmeticAndNonFiniteSteps)
{
    const QString id = strips().addStrip();
    const QString layer = strips().strip(id)->layers.first().id;
    strips().setSnap(id, layer, true, 250, true, 6);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Snap"));
    struct Case
    {
        double seconds, value, wantSeconds, wantValue;
    };
    // The steps are 250 ms and 6 units. 1.13 / 0.25 = 4.52 rounds to 5, giving 1.25; -10 / 6 =
    // -1.67 rounds to -2, giving -12. The exact halves 0.125 and 3 go up to 0.25 and 6. A time of
    // -0.3 would snap to -0.25 and is held at 0.
    for (const Case &c : QList<Case>{{1.13, -10, 1.25, -12}, {1.12, 0, 1.0, 0}, {0.125, 3, 0.25, 6}, {-0.3, 0, 0, 0}}) {
        const auto [t, v] = strips().snappedCreatePoint(id, layer, c.seconds, c.value);
        EXPECT_DOUBLE_EQ(t, c.wantSeconds) << c.seconds;
        EXPECT_DOUBLE_EQ(v, c.wantValue) << c.value;
    }
    // A step that is infinite or not a number cannot divide the axis, so both coordinates come
    // back as they went in.
    strips().setSnap(id, layer, true, std::numeric_limits<double>::infinity(), true, std::nan(""));
    const auto [t, v] = strips().snappedCreatePoint(id, layer, 1.13, 2.5);
    EXPECT_DOUBLE_EQ(t, 1.13);
    EXPECT_DOUBLE_EQ(v, 2.5);

    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("SEQ"), QStringLiteral("s")));
    const TesselObjectPtr event = makeObject(QStringLiteral("E1"));
    event->setValueForKey(TCValue(1.13), TCKey("start"));
    sequence->addSubObject(event, false);
    doc.resetObjectIndex();
    strips().loadObject(QStringLiteral("SEQ"), id, layer);
    strips().applySnapAfterMove(id, layer, {QStringLiteral("E1")});
    EXPECT_DOUBLE_EQ(event->valueForKey(u"start").realValue(), 1.13); // infinite step stores no NaN
    // Time snapping alone with a finite step moves the stored start from 1.13 to 1.25, so the
    // unchanged value above was due to the step and not to an event that was never reached.
    strips().setSnap(id, layer, true, 250, false, 1);
    strips().applySnapAfterMove(id, layer, {QStringLiteral("E1")});
    EXPECT_DOUBLE_EQ(event->valueForKey(u"start").realValue(), 1.25);
}

// A drop that replaces what a layer shows is one step, also for the points the layer's type gives
// the object, and the notice says what it replaced.
TEST_F(StripModelTest, AReplacingLoadIsOneStepAndSaysWhatItReplaced)
{
    // Four outputs on a line span 1…4, whose middle 2.5 is the pan value a point without one
    // receives.
    doc.viewState().setOutputSetup(OutputSetup{4, false, {}});
    const QString id = strips().addStrip();
    const QString layer = strips().strip(id)->layers.first().id;
    const auto first = TesselObject::make<Automation>();
    first->adoptIdentity(QStringLiteral("FIRST"));
    first->setValueForKey(TCValue(QStringLiteral("first")), TCKey("name"));
    addRoot(first);
    const auto automation = TesselObject::make<Automation>();
    automation->adoptIdentity(QStringLiteral("AUTO"));
    automation->setValueForKey(TCValue(QStringLiteral("auto")), TCKey("name"));
    const TesselObjectPtr point = makeObject(QStringLiteral("P1"));
    point->setValueForKey(TCValue(QStringLiteral("lin")), TCKey("autoShape"));
    automation->addSubObject(point, false);
    addRoot(automation);
    // The layer is "Panning" before either load, so loading an automation also writes pan values
    // into its points.
    strips().setContainerType(id, layer, QStringLiteral("Panning"));
    strips().loadObject(QStringLiteral("FIRST"), id, layer);
    doc.notices().setFunctionNotice(std::nullopt);
    // The notice and the stack are emptied so that what follows can come from the replacing load
    // alone.
    undo.removeAllActions();

    strips().loadObject(QStringLiteral("AUTO"), id, layer);
    EXPECT_EQ(strips().strip(id)->layers.first().objectID, QStringLiteral("AUTO"));
    EXPECT_DOUBLE_EQ(point->valueForKey(u"pan").realValue(), 2.5);
    EXPECT_EQ(doc.notices().functionNotice(),
        QStringLiteral("\"auto\" replaced \"first\" in the layer; Undo brings it back."));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Load into Layer"));
    ASSERT_TRUE(undo.undo());
    // The layer's object and the new pan value both changed, yet nothing is left to undo; two
    // steps would leave one here.
    EXPECT_FALSE(undo.canUndo()) << "one step";
    EXPECT_EQ(strips().strip(id)->layers.first().objectID, QStringLiteral("FIRST"));
    // Looked up again by id, since the check is about the object the document holds after the
    // undo.
    const TesselObjectPtr restored = doc.objectIndex().value(QStringLiteral("P1"));
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->hasValueForKey(u"pan")) << "the points the load gave go back with it";
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(strips().strip(id)->layers.first().objectID, QStringLiteral("AUTO"));
}

TEST_F(StripModelTest, LoadingAndDrops)
{
    doc.viewState().setOutputSetup(OutputSetup{4, false, {}});
    const QString id = strips().addStrip();
    const QString layer = strips().strip(id)->layers.first().id;
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("SEQ"), QStringLiteral("seq")));
    sequence->addSubObject(makeObject(QStringLiteral("E1")), false);
    const auto automation = TesselObject::make<Automation>();
    automation->adoptIdentity(QStringLiteral("AUTO"));
    const TesselObjectPtr point = makeObject(QStringLiteral("P1"));
    point->setValueForKey(TCValue(QStringLiteral("lin")), TCKey("autoShape"));
    automation->addSubObject(point, false);
    addRoot(automation);

    strips().setContainerType(id, layer, QStringLiteral("Envelope"));
    // A plain sequence fits neither type, with different answers: "Envelope" gives a refusal
    // notice, while "Panning" further down offers a conversion, because this sequence has children
    // to convert.
    strips().loadObject(QStringLiteral("SEQ"), id, layer);
    EXPECT_EQ(doc.notices().functionNotice(), QStringLiteral("\"seq\" can't be loaded into a Envelope layer."));
    strips().setContainerType(id, layer, QStringLiteral("Panning"));
    strips().loadObject(QStringLiteral("SEQ"), id, layer);
    EXPECT_TRUE(doc.notices().pendingSeq2AutoOffer().isValid());
    strips().loadObject(QStringLiteral("AUTO"), id, layer);
    // The point had a shape but no pan: it receives the middle of 1…4, and its "autoShape" is
    // carried over as "panShape".
    EXPECT_DOUBLE_EQ(point->valueForKey(u"pan").realValue(), 2.5);
    EXPECT_EQ(point->valueForKey(u"panShape").text(), QStringLiteral("lin"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Load into Layer"));

    // A drop of an FFT on a "Volume" strip is refused with the active layer's notice.
    const QString volume = strips().addStrip();
    const auto fft = TesselObject::make<FFT>();
    fft->adoptIdentity(QStringLiteral("FFT"));
    addRoot(fft);
    // Planning and loading are separate calls: a plan exists but says Refused, and loadPoolDrop
    // then reports false.
    const auto plan = strips().poolDropPlan(QStringLiteral("FFT"), StripDropTarget::strip(volume));
    ASSERT_TRUE(plan);
    EXPECT_TRUE(std::holds_alternative<PoolDrop::Refused>(*plan));
    EXPECT_FALSE(strips().loadPoolDrop(QStringLiteral("FFT"), StripDropTarget::strip(volume)));
    // A failed new-layer load leaves no layer and no step.
    const qsizetype layers = strips().strip(volume)->layers.size();
    EXPECT_FALSE(strips().loadIntoNewLayer(QStringLiteral("FFT"), volume, QStringLiteral("Volume")));
    EXPECT_EQ(strips().strip(volume)->layers.size(), layers);
    // Undo registration must be on after the failed load; left off, later edits would record no
    // steps.
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
}

TEST_F(StripModelTest, FlexibleKeysAndStructuralKeyRefusal)
{
    const QString id = strips().addStrip();
    const QString layer = strips().strip(id)->layers.first().id;
    strips().setFlexParameter(id, QStringLiteral("pan"));
    EXPECT_FALSE(strips().strip(id)->flexParameterKey); // a "Volume" layer is not flexible
    strips().setContainerType(id, layer, QStringLiteral("Flex"));
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("SEQ"), QStringLiteral("seq")));
    const TesselObjectPtr event = makeObject(QStringLiteral("E1"));
    sequence->addSubObject(event, false);
    doc.resetObjectIndex();
    strips().loadObject(QStringLiteral("SEQ"), id, layer);
    // Spaces and tabs around the key are trimmed, so this stores "opacity", and an event without
    // that value is given 100.
    strips().setFlexParameter(id, QStringLiteral(" \topacity\t "));
    EXPECT_EQ(strips().strip(id)->flexParameterKey, QStringLiteral("opacity"));
    EXPECT_DOUBLE_EQ(event->valueForKey(u"opacity").realValue(), 100);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Strip Parameter"));
    // A newline is not trimmed: "pan\n" is kept and counts as a key of its own.
    strips().setFlexParameter(id, QStringLiteral("pan\n"));
    EXPECT_EQ(strips().strip(id)->flexParameterKey, QStringLiteral("pan\n"));
    // These keys carry an object's identity and structure and are refused as an axis, with a
    // notice; the earlier key must stay in place.
    for (const char *key : {"id", "type", "subObjects", "_sourceID"}) {
        strips().setFlexParameter(id, QString::fromLatin1(key));
        EXPECT_EQ(doc.notices().functionNotice(),
            QStringLiteral("\"") + QString::fromLatin1(key) + QStringLiteral("\" can't be shown on a strip axis."));
        EXPECT_EQ(strips().strip(id)->flexParameterKey, QStringLiteral("pan\n"));
    }
    EXPECT_EQ(strips().flexParameterCaption(id), QStringLiteral("pan\n"));
}

// The values a strip edit gives its layers' objects are part of its one step: undo takes both back.
TEST_F(StripModelTest, StripEditsThatRevalueTheirObjectsUndoThemInTheSameStep)
{
    struct Case
    {
        const char *name;
        QString layerType;
        bool automation;
        // The strip and layer ids are passed in, because each turn of the loop makes its own
        // strip.
        std::function<void(const QString &strip, const QString &layer)> edit;
        QString step;
        const char *addedKey;
    };
    const Case cases[] = {
        {"a new strip parameter", QStringLiteral("Flex"), false,
            [this](const QString &strip, const QString &) { strips().setFlexParameter(strip, QStringLiteral("depth")); },
            QStringLiteral("Set Strip Parameter"), "depth"},
        {"automation shown as panning", QStringLiteral("Automation"), true,
            [this](const QString &strip, const QString &layer) {
                strips().setContainerType(strip, layer, QStringLiteral("Panning"));
            },
            QStringLiteral("Set Layer Type"), "pan"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = strips().addStrip();
        const QString layer = strips().strip(id)->layers.first().id;
        strips().setContainerType(id, layer, c.layerType);
        TesselObjectPtr root;
        // "Panning" accepts automations alone, so that row needs one; a sequence would be emptied
        // out of the layer by the type change and no value would be added.
        if (c.automation) {
            root = TesselObject::make<Automation>();
            root->adoptIdentity(QStringLiteral("AU-") + QString::fromLatin1(c.name));
        } else {
            root = makeObject(QStringLiteral("SEQ-") + QString::fromLatin1(c.name), QStringLiteral("seq"));
        }
        // The child's id is built from the root's, so the rows do not share ids in the one
        // document.
        const TesselObjectPtr child = makeObject(root->uuid() + QStringLiteral("-1"));
        root->addSubObject(child, false);
        addRoot(root);
        strips().loadObject(root->uuid(), id, layer);
        ASSERT_EQ(strips().strip(id)->layers.first().objectID, root->uuid());
        // The fingerprint stands for the document's state; comparing it after undo and again after
        // redo catches values that the step failed to take back or repeat.
        const ScriptValue before = doc.scriptingFingerprint();
        // The key must be absent beforehand, or its presence after the edit would prove nothing.
        ASSERT_FALSE(child->hasValueForKey(QString::fromLatin1(c.addedKey)));

        c.edit(id, layer);
        EXPECT_EQ(undo.undoActionName(), c.step);
        const ScriptValue after = doc.scriptingFingerprint();
        ASSERT_TRUE(doc.objectIndex().value(child->uuid())->hasValueForKey(QString::fromLatin1(c.addedKey)));

        ASSERT_TRUE(undo.undo());
        EXPECT_TRUE(doc.scriptingFingerprint() == before);
        EXPECT_FALSE(doc.objectIndex().value(child->uuid())->hasValueForKey(QString::fromLatin1(c.addedKey)));
        EXPECT_EQ(undo.redoActionName(), c.step);
        ASSERT_TRUE(undo.redo());
        EXPECT_TRUE(doc.scriptingFingerprint() == after);
    }
}

TEST_F(StripModelTest, NamesAndStartLinks)
{
    EXPECT_EQ(strips().nextObjectName(QStringLiteral("jelly")), QStringLiteral("jelly1"));
    addRoot(makeObject(QStringLiteral("J3"), QStringLiteral("jelly3")));
    addRoot(makeObject(QStringLiteral("J10"), QStringLiteral("jelly10")));
    addRoot(makeObject(QStringLiteral("JM"), QStringLiteral("jelly-30")));
    // The next number follows the highest in use, compared as a number: 10 beats 3, giving 11.
    // "jelly-30" does not count, as its ending is not a plain number.
    EXPECT_EQ(strips().nextObjectName(QStringLiteral("jelly")), QStringLiteral("jelly11"));
    // Two calls in a row differ although no object was added in between, so this name is not
    // derived from the document's objects alone.
    EXPECT_NE(strips().nextObjectName(QStringLiteral("tessel")), strips().nextObjectName(QStringLiteral("tessel")));

    const TesselObjectPtr root = addRoot(makeObject(QStringLiteral("ROOT"), QStringLiteral("r")));
    const TesselObjectPtr held = makeObject(QStringLiteral("HELD"));
    held->setValueForKey(TCValue(2.0), TCKey("audioStart"));
    root->addSubObject(held, false);
    doc.resetObjectIndex();
    // Links are stamped starting from "ROOT": the root receives one, the child with its own
    // "audioStart" value does not. The returned inverse names just the object that was stamped.
    const FileLinkSelfLinkAction inverse = strips().applyDefaultStartLink(
        FileLinkSelfLink::StampDefaultLinks{}, QStringLiteral("audioStart"), QStringLiteral("ROOT"));
    EXPECT_EQ(inverse, FileLinkSelfLinkAction(FileLinkSelfLink::RemoveLinks{{QStringLiteral("ROOT")}}));
    EXPECT_TRUE(root->hasValueForKey(u"audioStartLink"));
    EXPECT_FALSE(held->hasValueForKey(u"audioStartLink"));
    // Applying the inverse removes the link and returns the opposite action, so undo and redo can
    // go on handing each other the next step. The ids come from the action, hence the empty object
    // id.
    const FileLinkSelfLinkAction again = strips().applyDefaultStartLink(inverse, QStringLiteral("audioStart"), {});
    EXPECT_FALSE(root->hasValueForKey(u"audioStartLink"));
    EXPECT_EQ(again, FileLinkSelfLinkAction(FileLinkSelfLink::StampLinks{{QStringLiteral("ROOT")}}));
}

// A record that cannot be read opens as an empty timeline, and saving that would destroy the
// stored strips. The old bytes are therefore written back unchanged until an edit gives the
// document new content.
TEST_F(StripModelTest, UnreadableSessionRecordIsKeptUntilTheTimelineIsEdited)
{
    TesselDocument source;
    source.strips().addStrip();
    source.saveSession();
    TCValue record = TCPropertyList::read(source.model().sessionValueForKey(u"tesselZendrySession").data());
    TCDictionary dict = record.dictionary();
    TCArray list = dict.find(u"strips")->array();
    TCDictionary bad = list.at(0).dictionary();
    bad.remove(u"showGrid");
    list[0] = TCValue(bad);
    // The changed array goes back into the dictionary, which is then written as a well-formed
    // property list: the record can be parsed, but its strip lacks a required key.
    dict.insert(TCKey("strips"), TCValue(list));
    const QByteArray bytes = TCPropertyList::write(TCValue(dict), TCPropertyListFormat::Binary);
    // The fault text counts strips from 1, so index 0 is "strip 1".
    EXPECT_EQ(StripCoding::firstFault(bytes), QStringLiteral("strip 1, key \"showGrid\""));
    source.model().setSessionValueForKey(TCValue(bytes), TCKey("tesselZendrySession"));
    const QByteArray file = source.model().dataRepresentation();

    std::unique_ptr<TesselDocument> opened = TesselDocument::fromData(file);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->strips().strips().isEmpty());
    ASSERT_TRUE(opened->notices().functionNotice());
    EXPECT_TRUE(opened->notices().functionNotice()->contains(QStringLiteral("strip 1, key \"showGrid\"")));
    opened->viewState().pixelsPerSecond = 999; // view state alone does not end the keeping
    opened->saveSession();
    // The bytes themselves are compared, so even a rewrite with the same meaning would fail.
    EXPECT_EQ(opened->model().sessionValueForKey(u"tesselZendrySession").data(), bytes);
    opened->strips().addStrip();
    opened->saveSession();
    EXPECT_NE(opened->model().sessionValueForKey(u"tesselZendrySession").data(), bytes);

    // An edit of the Csound patch settings ends the keeping too; an unchanged value does not.
    std::unique_ptr<TesselDocument> patched = TesselDocument::fromData(file);
    // `patched` starts from the same file, because `opened` has already given up the kept bytes.
    ASSERT_TRUE(patched);
    CsoundDocumentPatch &patch = patched->csound().csoundPatch();
    patch.setSource(patch.settings().inlineSource);
    patched->saveSession();
    EXPECT_EQ(patched->model().sessionValueForKey(u"tesselZendrySession").data(), bytes);
    patch.setSource(QStringLiteral("instr 1\nendin\n"));
    patched->saveSession();
    EXPECT_NE(patched->model().sessionValueForKey(u"tesselZendrySession").data(), bytes);
}

// One table covers the override setters: each row pairs a step name with a way to set or clear the
// field and a way to ask whether it is there.
TEST_F(StripModelTest, OverrideSettersTable)
{
    const QString id = strips().addStrip();
    // The strip is looked up anew on each call and the field is returned by value, so no reference
    // outlives an edit of the list.
    const auto field = [&](auto member) { return (*strips().strip(id)).*member; };
    struct Case
    {
        QString action;
        std::function<void(bool present)> set;
        std::function<bool()> present;
    };
    // Builds the two functions of a row from a setter and a field pointer. They capture by copy
    // because they outlive this call; the reference to `id` inside the copied `field` holds as
    // long as the test body runs.
    const auto text = [&](void (DocumentStrips::*setter)(const QString &, const std::optional<QString> &),
                          std::optional<QString> Strip::*member, const char *value) {
        return std::pair{[=, this](bool on) {
                             (strips().*setter)(
                                 id, on ? std::optional<QString>(QString::fromLatin1(value)) : std::nullopt);
                         },
            [=] { return field(member).has_value(); }};
    };
    const auto integer = [&](void (DocumentStrips::*setter)(const QString &, const std::optional<qint64> &),
                             std::optional<qint64> Strip::*member) {
        return std::pair{[=, this](bool on) { (strips().*setter)(id, on ? std::optional<qint64>(7) : std::nullopt); },
            [=] { return field(member).has_value(); }};
    };
    const auto row = [](const char *action, auto pair) {
        return Case{QString::fromLatin1(action), pair.first, pair.second};
    };
    using D = DocumentStrips;
    const QList<Case> cases{
        row("Set Player", text(&D::setStripPlayerKind, &Strip::playerKind, "midi")),
        row("Set Audio File Override", text(&D::setStripAudioFileNameOverride, &Strip::audioFileNameOverride, "a")),
        row("Set Video File Override", text(&D::setStripVideoFileNameOverride, &Strip::videoFileNameOverride, "v")),
        row("Set MIDI Channel Override", integer(&D::setStripMIDIChannelOverride, &Strip::midiChannelOverride)),
        row("Set MIDI Message Override", text(&D::setStripMIDIMessageOverride, &Strip::midiMessageOverride, "cc")),
        row("Set Controller Number Override", integer(&D::setStripCtlIdOverride, &Strip::ctlIdOverride)),
        row("Set MIDI Value Source Override",
            text(&D::setStripMIDIValueSourceOverride, &Strip::midiValueSourceOverride, "pan")),
        row("Set OSC IP Override", text(&D::setStripOSCIPAddressOverride, &Strip::oscIPAddressOverride, "::1")),
        row("Set OSC Port Override", integer(&D::setStripOSCPortOverride, &Strip::oscPortOverride)),
        row("Set OSC Address Override", text(&D::setStripOSCAddressOverride, &Strip::oscAddressOverride, "/a")),
        row("Set OSC Value Source Override",
            text(&D::setStripOSCValueSourceOverride, &Strip::oscValueSourceOverride, "pan")),
        row("Set Shell Kind Override", text(&D::setStripShellKindOverride, &Strip::shellKindOverride, "sh")),
        row("Set Shell Command Override", text(&D::setStripShellCommandOverride, &Strip::shellCommandOverride, "ls")),
        row("Set Shell Value Source Override",
            text(&D::setStripShellValueSourceOverride, &Strip::shellValueSourceOverride, "pan")),
        Case{QStringLiteral("Set Value Limit"),
            [&](bool on) {
                strips().setStripClampRange(
                    id, on ? std::optional<Strip::ValueRange>(Strip::ValueRange{0, 1}) : std::nullopt);
            },
            [&] { return strips().strip(id)->clampRange.has_value(); }},
        Case{QStringLiteral("Set Csound Instrument Override"),
            [&](bool on) {
                strips().setStripCsoundInstrumentOverride(
                    id, on ? std::optional<CsoundInstrumentID>(CsoundInstrumentID::number(7)) : std::nullopt);
            },
            [&] { return strips().strip(id)->csoundInstrumentOverride.has_value(); }},
        Case{QStringLiteral("Set Csound Instrument Group"),
            [&](bool on) { strips().setStripCsoundInstrumentGroup(id, on ? std::optional<qint64>(2) : std::nullopt); },
            [&] { return strips().strip(id)->csoundInstrumentGroup.has_value(); }},
    };
    for (const Case &c : cases) {
        const std::string what = c.action.toStdString();
        const qint64 before = revision();
        c.set(true);
        EXPECT_TRUE(c.present()) << what;
        EXPECT_EQ(undo.undoActionName(), c.action) << what;
        EXPECT_EQ(revision(), before) << what; // no structural bump
        c.set(true); // unchanged: no second step
        // One undo must clear the field. Had the repeated call made a step, this would take back
        // only that one and the value would still be there.
        undo.undo();
        EXPECT_FALSE(c.present()) << what;
        undo.redo();
        EXPECT_TRUE(c.present()) << what;
        // Clearing goes through the same setter and leaves the field empty before the next row,
        // which keeps the two Csound rows apart, as setting a group also clears an instrument
        // override.
        c.set(false);
        EXPECT_FALSE(c.present()) << what;
    }

    // "csound" starts the patch's preparation even when the kind is already set.
    doc.csound().csoundPatch().setSource(QStringLiteral("instr 1\nendin"));
    CsoundPreparer &preparer = doc.csound().csoundPreparer();
    const CsoundPreparer::Key key{QStringLiteral("instr 1\nendin"), std::nullopt, {}};
    // The preparer is emptied first, so the key seen next must come from setting the player kind.
    preparer.take(key);
    strips().setStripPlayerKind(id, QStringLiteral("csound"));
    EXPECT_EQ(preparer.requestedKey(), key);
    // Taking empties the preparer, so the second setting asks again.
    EXPECT_TRUE(preparer.take(key));
    strips().setStripPlayerKind(id, QStringLiteral("csound"));
    EXPECT_EQ(preparer.requestedKey(), key);
    // One undo removes the kind although it was set twice: the second call asked for preparation
    // but left no step.
    undo.undo();
    EXPECT_FALSE(strips().strip(id)->playerKind);
}

TEST_F(StripModelTest, PluginAxesFlexibleAndFixed)
{
    struct FakePlugin : TesselContainerViewPlugin
    {
        QString name;
        TesselContainerAxisSpec axis;
        QString containerTypeName() const override { return name; }
        TesselContainerAxisSpec axisSpec() const override { return axis; }
    };
    const auto make = [](const char *name, const char *key, double lo, double hi, bool flexible) {
        auto plugin = std::make_shared<FakePlugin>();
        plugin->name = QString::fromLatin1(name);
        plugin->axis.valueKey = QString::fromLatin1(key);
        plugin->axis.defaultRangeMin = lo;
        plugin->axis.defaultRangeMax = hi;
        plugin->axis.flexibleParameter = flexible;
        return plugin;
    };
    // The loader is shared, so these entries stay visible to other tests in the same run until the
    // clear at the end.
    auto &plugins = ContainerViewPluginLoader::shared().plugins;
    plugins.insert(QStringLiteral("Ruler"), make("Ruler", "height", 0, 10, false));
    plugins.insert(QStringLiteral("Wave"), make("Wave", "volume", -80, 6, true));
    // The range runs from 10 down to 0; such an axis is refused, and the type counts as having
    // none although its name is still listed.
    plugins.insert(QStringLiteral("Bent"), make("Bent", "height", 10, 0, false));

    struct Case
    {
        const char *type;
        bool flexible;
        bool hasAxis;
    };
    for (const Case &c : QList<Case>{{"Ruler", false, true}, {"Wave", true, true}, {"Bent", false, false}}) {
        const QString type = QString::fromLatin1(c.type);
        EXPECT_EQ(ContainerTypes::isFlexibleContainerType(type), c.flexible) << c.type;
        EXPECT_EQ(ContainerTypes::pluginAxisSpec(type).has_value(), c.hasAxis) << c.type;
        EXPECT_TRUE(ContainerTypes::containerTypeNames().contains(type)) << c.type;
        // Off the main thread no plug-in is consulted.
        EXPECT_FALSE(
            std::async(std::launch::async, [type] { return ContainerTypes::isFlexibleContainerType(type); }).get())
            << c.type;
    }
    const QStringList names = ContainerTypes::containerTypeNames();
    // Plug-in names are merged into the sorted list, not appended after the built-in ones.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    const QString fixed = strips().addStrip();
    strips().setContainerType(fixed, strips().strip(fixed)->layers.first().id, QStringLiteral("Ruler"));
    EXPECT_EQ(strips().effectiveContainerTypeName(fixed), QStringLiteral("Ruler"));
    EXPECT_EQ(strips().resolvedContainerTypeSpec(fixed).valueKey, QStringLiteral("height"));
    EXPECT_EQ(strips().resolvedContainerTypeSpec(fixed).defaultRange, (Strip::ValueRange{0, 10}));

    const QString flexible = strips().addStrip();
    strips().setContainerType(flexible, strips().strip(flexible)->layers.first().id, QStringLiteral("Wave"));
    // "Wave" declares its axis flexible, so a chosen key is accepted and replaces its own
    // "volume". "Ruler" is fixed and keeps "height".
    strips().setFlexParameter(flexible, QStringLiteral("pan"));
    EXPECT_EQ(strips().strip(flexible)->flexParameterKey, QStringLiteral("pan"));
    EXPECT_EQ(strips().resolvedContainerTypeSpec(flexible).valueKey, QStringLiteral("pan"));

    // A reversed plug-in range gives the strip the flexible default.
    const QString bent = strips().addStrip();
    strips().setContainerType(bent, strips().strip(bent)->layers.first().id, QStringLiteral("Bent"));
    EXPECT_EQ(strips().resolvedContainerTypeSpec(bent), strips().flexibleDefaultSpec(bent));
    plugins.clear();
}

TEST_F(StripModelTest, SuggestionGroupsLeaveOutExcludedAndStructuralKeys)
{
    struct FakeRepertoire : ParameterRepertoire
    {
        QList<std::pair<QString, QList<RepertoireEntry>>> grouped() const override
        {
            const auto entry = [](const char *key, bool automatable) {
                return RepertoireEntry{QString::fromLatin1(key), {}, QStringLiteral("d"), {}, automatable};
            };
            // "label" is not automatable, "volume" is left out although it is, and both keys of
            // "Tree" are structural. That group ends up empty and disappears, so three groups go
            // in and two come out.
            return {{QStringLiteral("Mix"), {entry("gain", true), entry("label", false), entry("volume", true)}},
                {QStringLiteral("Tree"), {entry("id", true), entry("subObjects", true)}},
                {QStringLiteral("Tone"), {entry("detune", true)}}};
        }
    };
    strips().parameterRepertoire = std::make_shared<FakeRepertoire>();
    const QString id = strips().addStrip();
    strips().setContainerType(id, strips().strip(id)->layers.first().id, QStringLiteral("Flex"));
    // The chosen key "detune" is still offered, with its flag true in the expected list; "gain"
    // has false.
    strips().setFlexParameter(id, QStringLiteral("detune"));
    const QList<InspectorKeySuggestionGroup> want{
        {QStringLiteral("Mix"), {{QStringLiteral("gain"), {}, QStringLiteral("d"), false}}},
        {QStringLiteral("Tone"), {{QStringLiteral("detune"), {}, QStringLiteral("d"), true}}}};
    EXPECT_EQ(strips().flexParameterSuggestionGroups(id), want);
}

TEST_F(StripModelTest, RevealInPoolNamesThePath)
{
    const TesselObjectPtr root = addRoot(makeObject(QStringLiteral("ROOT"), QStringLiteral("r")));
    root->addSubObject(makeObject(QStringLiteral("CHILD"), QStringLiteral("c")), false);
    doc.resetObjectIndex();
    doc.viewState().showPool = false;
    strips().setSelection({QStringLiteral("CHILD")});
    EXPECT_EQ(strips().revealInPool(QStringLiteral("CHILD")), QStringLiteral("r \u203A c"));
    EXPECT_EQ(doc.notices().functionNotice(), QStringLiteral("Revealed in Pool: r \u203A c"));
    EXPECT_TRUE(doc.viewState().showPool);
    EXPECT_TRUE(strips().selection().isEmpty());
    EXPECT_EQ(doc.pool().selectedTreeNodeIDs(), QSet<QString>{QStringLiteral("CHILD")});
    // An id found nowhere gives no value rather than an empty path.
    EXPECT_FALSE(strips().revealInPool(QStringLiteral("NOWHERE")));
}

TEST_F(StripModelTest, TypeChangesLockedAutomationAndEnvelopeDrops)
{
    const QString id = strips().addStrip();
    const QString layer = strips().strip(id)->layers.first().id;
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("SEQ"), QStringLiteral("seq")));
    sequence->addSubObject(makeObject(QStringLiteral("E1")), false);
    doc.resetObjectIndex();
    strips().loadObject(QStringLiteral("SEQ"), id, layer);
    ASSERT_EQ(strips().strip(id)->layers.first().objectID, QStringLiteral("SEQ"));

    // A type the sequence cannot show empties the layer and offers the conversion.
    strips().setContainerType(id, layer, QStringLiteral("Panning"));
    EXPECT_FALSE(strips().strip(id)->layers.first().objectID);
    // The offer travels as a QVariant, so its type is checked before the value is taken out; it
    // names the object and the layer it was meant for.
    const QVariant offer = doc.notices().pendingSeq2AutoOffer();
    ASSERT_TRUE(offer.canConvert<Seq2AutoOffer>());
    EXPECT_EQ(offer.value<Seq2AutoOffer>().objectID, QStringLiteral("SEQ"));
    EXPECT_EQ(offer.value<Seq2AutoOffer>().layerID, layer);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Layer Type"));
    undo.undo();
    // The type change and the emptying are one step, so a single undo brings the sequence back.
    EXPECT_EQ(strips().strip(id)->layers.first().objectID, QStringLiteral("SEQ"));
    // The type is set once more because the automation below needs a "Panning" layer, and this
    // also empties the layer again.
    strips().setContainerType(id, layer, QStringLiteral("Panning"));

    // A locked automation is shown but its points are not touched.
    const auto automation = TesselObject::make<Automation>();
    automation->adoptIdentity(QStringLiteral("AUTO"));
    // An unlocked automation would receive a middle pan and a "panShape" here, as its point has an
    // "autoShape"; the lock keeps both keys away.
    automation->setValueForKey(TCValue(true), TCKey("locked"));
    const TesselObjectPtr point = makeObject(QStringLiteral("P1"));
    point->setValueForKey(TCValue(QStringLiteral("lin")), TCKey("autoShape"));
    automation->addSubObject(point, false);
    addRoot(automation);
    strips().loadObject(QStringLiteral("AUTO"), id, layer);
    EXPECT_EQ(strips().strip(id)->layers.first().objectID, QStringLiteral("AUTO"));
    EXPECT_FALSE(point->hasValueForKey(u"pan"));
    EXPECT_FALSE(point->hasValueForKey(u"panShape"));

    // An envelope dropped on a full "Volume" strip gets a new "Envelope" layer on top.
    const QString volume = strips().addStrip();
    // The layer is filled with a sequence, so the drop has no empty layer to go to.
    strips().loadObject(QStringLiteral("SEQ"), volume, strips().strip(volume)->layers.first().id);
    const auto envelope = TesselObject::make<Envelope>();
    envelope->adoptIdentity(QStringLiteral("ENV"));
    addRoot(envelope);
    const auto plan = strips().poolDropPlan(QStringLiteral("ENV"), StripDropTarget::strip(volume));
    ASSERT_TRUE(plan);
    // The plan names the strip and the type of the new layer, and loadPoolDrop then carries it
    // out. "Envelope" and "Volume" share the "dB" axis family, so both can stand in one strip.
    EXPECT_EQ(*plan, PoolDropPlan(PoolDrop::NewLayer{volume, QStringLiteral("Envelope")}));
    EXPECT_TRUE(strips().loadPoolDrop(QStringLiteral("ENV"), StripDropTarget::strip(volume)));
    ASSERT_EQ(strips().strip(volume)->layers.size(), 2);
    EXPECT_EQ(strips().strip(volume)->layers.first().containerType, QStringLiteral("Envelope"));
    EXPECT_EQ(strips().strip(volume)->layers.first().objectID, QStringLiteral("ENV"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Load into New Layer"));
    // One undo removes the new layer together with its load.
    undo.undo();
    EXPECT_EQ(strips().strip(volume)->layers.size(), 1);
    EXPECT_EQ(strips().strip(volume)->layers.first().objectID, QStringLiteral("SEQ"));
}

TEST_F(StripModelTest, TypeChangeNoticesAndHalfwaySnapping)
{
    const QString id = strips().addStrip();
    const QString layer = strips().strip(id)->layers.first().id;
    const auto envelope = TesselObject::make<Envelope>();
    envelope->adoptIdentity(QStringLiteral("ENV"));
    envelope->setValueForKey(TCValue(QStringLiteral("env")), TCKey("name"));
    addRoot(envelope);
    strips().setContainerType(id, layer, QStringLiteral("Envelope"));
    strips().loadObject(QStringLiteral("ENV"), id, layer);
    ASSERT_EQ(strips().strip(id)->layers.first().objectID, QStringLiteral("ENV"));
    // The envelope cannot be shown on a "Pitch" layer, so the type changes and the layer is
    // emptied; the notice names the object that dropped out of view.
    strips().setContainerType(id, layer, QStringLiteral("Pitch"));
    EXPECT_EQ(doc.notices().functionNotice(),
        QStringLiteral("\"env\" can't be shown as Pitch \u2014 the layer is now empty."));
    EXPECT_FALSE(strips().strip(id)->layers.first().objectID);

    // A second layer may not take another axis family than the one established.
    strips().addLayer(id);
    const QString added = strips().strip(id)->layers.first().id;
    // A copy taken before the refused change. The whole strip is compared with it, so a partly
    // applied change would show.
    const Strip before = *strips().strip(id);
    // "Volume" belongs to the "dB" family, while the strip's other layer is on "Pitch".
    strips().setContainerType(id, added, QStringLiteral("Volume"));
    EXPECT_EQ(doc.notices().functionNotice(), QStringLiteral("Wrong parameter for this strip's Y-axis."));
    EXPECT_EQ(*strips().strip(id), before);

    const QString plain = strips().addStrip();
    const QString plainLayer = strips().strip(plain)->layers.first().id;
    // Time snapping is off, so its step of 0 is not used. Value halves go away from zero: 60.5
    // becomes 61 and -60.5 becomes -61, where rounding up would give -60.
    strips().setSnap(plain, plainLayer, false, 0, true, 1);
    EXPECT_DOUBLE_EQ(strips().snappedCreatePoint(plain, plainLayer, 0.5, 60.5).second, 61);
    EXPECT_DOUBLE_EQ(strips().snappedCreatePoint(plain, plainLayer, 0.5, -60.5).second, -61);
}

// Holds the full tables of types: axis spec, flexibility, axis family, loadable objects and
// conversion offers. A built-in type added to the code fails here until its row is added as well.
TEST_F(StripModelTest, ContainerTypeTables)
{
    using R = Strip::ValueRange;
    const QString none;
    // A row starts with the value key and the default range and ends with the unit, followed for
    // "Opacity" alone by a valid range. There the default window of -10…110 is wider than the
    // valid 0…100, so both limits lie inside the window.
    const QHash<QString, ContainerTypeSpec> rows{
        {QStringLiteral("Volume"), {QStringLiteral("volume"), R{-80, 6}, 1, 6, 0.25, QStringLiteral("dB")}},
        {QStringLiteral("Cent"), {QStringLiteral("cent"), R{-50, 50}, 1, 10, 0.1, QString(QChar(0xA2))}},
        {QStringLiteral("Pitch"), {QStringLiteral("pitchF"), R{24, 108}, 1, 12, 0.01, none}},
        {QStringLiteral("Frequency"), {QStringLiteral("frequency"), R{30, 16000}, 10, 100, 1, QStringLiteral("Hz")}},
        {QStringLiteral("Glissando"), {QStringLiteral("pitchF"), R{24, 108}, 1, 12, 0.01, none}},
        {QStringLiteral("Opacity"), {QStringLiteral("opacity"), R{-10, 110}, 5, 25, 1, QStringLiteral("%"), R{0, 100}}},
        {QStringLiteral("Annotation"), {QStringLiteral("positionY"), R{-50, 50}, 5, 25, 1, none}},
        {QStringLiteral("PitchGrid"), {QStringLiteral("pitchF"), R{24, 108}, 1, 12, 0.01, none}},
        {QStringLiteral("TimeGrid"), {QStringLiteral("volume"), R{-80, 6}, 1, 6, 0.25, QStringLiteral("dB")}},
        {QStringLiteral("FFT(lin)"), {QStringLiteral("frequency"), R{30, 16000}, 10, 100, 1, QStringLiteral("Hz")}},
        {QStringLiteral("PitchContour"), {QStringLiteral("pitchF"), R{24, 108}, 1, 12, 0.01, none}},
        {QStringLiteral("Structure"), {QStringLiteral("start"), R{-5.5, -0.5}, 1, 1, 1, none}},
        {QStringLiteral("Panning"), {QStringLiteral("pan"), R{0.5, 2.5}, 0.1, 1, 0.01, none}},
    };
    // Comparing the whole hash finds extra and missing rows too.
    EXPECT_EQ(ContainerTypes::containerTypeSpecs(), rows);

    // Samples: a plain sequence, an automation, an envelope, an FFT, a pitch contour.
    const QList<TesselObjectPtr> samples{TesselObject::make<TesselObject>(), TesselObject::make<Automation>(),
        TesselObject::make<Envelope>(), TesselObject::make<FFT>(), TesselObject::make<PitchContour>()};
    // The pattern shared by many rows: a plain sequence or an automation loads, while an envelope,
    // an FFT and a pitch contour do not. Positions match `samples`.
    const QList<bool> sequence{true, true, false, false, false};
    struct Case
    {
        const char *name;
        bool flexible;
        const char *family;
        QList<bool> loads;
    };
    // The rows stand in the order in which the names are expected, because the collected names are
    // compared as a list afterwards. A null family means that the type sets no axis family.
    const QList<Case> cases{
        {"Annotation", false, "Annotation", sequence},
        {"Automation", true, nullptr, {false, true, false, false, false}},
        {"Cent", false, "Cent", sequence},
        {"Envelope", false, "dB", {false, false, true, false, false}},
        {"FFT(lin)", false, "Frequency", {false, false, false, true, false}},
        {"FFT(log)", false, "Pitch", {false, false, false, true, false}},
        {"Flex", true, nullptr, sequence},
        {"Frequency", false, "Frequency", sequence},
        {"Glissando", false, "Pitch", sequence},
        {"Opacity", false, "Opacity", sequence},
        {"Panning", false, "Panning", {false, true, false, false, false}},
        {"Pitch", false, "Pitch", sequence},
        {"PitchContour", false, "Pitch", {false, false, false, false, true}},
        {"PitchGrid", false, "Pitch", sequence},
        {"Structure", false, "Structure", sequence},
        {"TimeGrid", false, nullptr, sequence},
        {"Volume", false, "dB", sequence},
    };
    QStringList names;
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        names.append(name);
        EXPECT_EQ(ContainerTypes::isFlexibleContainerType(name), c.flexible) << c.name;
        EXPECT_EQ(ContainerTypes::yAxisFamily(name),
            c.family ? std::optional<QString>(QString::fromLatin1(c.family)) : std::nullopt)
            << c.name;
        for (qsizetype i = 0; i < samples.size(); ++i)
            EXPECT_EQ(ContainerTypes::canLoad(*samples.at(i), name), c.loads.at(i)) << c.name << " sample " << i;
    }
    EXPECT_EQ(ContainerTypes::builtInContainerTypeNames(), names);

    const QStringList defaults{QStringLiteral("Volume"), QStringLiteral("Automation"), QStringLiteral("Envelope"),
        QStringLiteral("FFT(log)"), QStringLiteral("PitchContour")};
    for (qsizetype i = 0; i < samples.size(); ++i)
        EXPECT_EQ(ContainerTypes::defaultContainerType(*samples.at(i)), defaults.at(i)) << i;

    // Only a plain sequence with children offers conversion, and only into "Automation" or "Panning".
    const TesselObjectPtr filled = TesselObject::make<TesselObject>();
    filled->addSubObject(TesselObject::make<TesselObject>(), false);
    const TesselObjectPtr filledAutomation = TesselObject::make<Automation>();
    filledAutomation->addSubObject(TesselObject::make<TesselObject>(), false);
    struct Offer
    {
        TesselObjectPtr object;
        const char *type;
        bool offers;
    };
    // The first sample is a sequence without children and gives no offer; the filled automation
    // needs no conversion and gives none either.
    for (const Offer &o : QList<Offer>{{samples.first(), "Automation", false}, {filled, "Panning", true},
             {filled, "Automation", true}, {filled, "Volume", false}, {filledAutomation, "Panning", false}})
        EXPECT_EQ(ContainerTypes::offersSeq2Auto(*o.object, QString::fromLatin1(o.type)), o.offers) << o.type;
    EXPECT_EQ(ContainerTypes::flexibleAxisCandidates(),
        (QStringList{QStringLiteral("Cent"), QStringLiteral("Frequency"), QStringLiteral("Opacity"),
            QStringLiteral("Pitch"), QStringLiteral("Volume")}));
}

} // namespace
