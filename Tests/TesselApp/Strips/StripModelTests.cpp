#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Strips/StripCoding.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/TCPropertyList.h>

#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <limits>

using namespace DocumentTesting;

namespace {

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
        doc.resetObjectIndex();
        return object;
    }

    TCUndoManager undo;
    TesselDocument doc;
};

TEST_F(StripModelTest, KeyedFormRoundTripsAndRefusesBadRecords)
{
    const QString id = strips().addStrip();
    Strip full = *strips().strip(id);
    full.valueWindow = Strip::ValueRange{5, 5};
    full.clampRange = Strip::ValueRange{-1, 2};
    full.flexParameterKey = QStringLiteral("pan");
    full.flipsValueAxis = false;
    full.midiChannelOverride = 3;
    full.csoundInstrumentGroup = 2;
    full.layers.first().objectID = QStringLiteral("X");
    EXPECT_EQ(Strip::fromValue(full.toValue()), full);
    Strip bare = *strips().strip(id);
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
                TCArray layers = d.find(u"layers")->array();
                TCDictionary layer = layers.at(0).dictionary();
                layer.remove(u"snapYStep");
                layers[0] = TCValue(layer);
                d.insert(TCKey("layers"), TCValue(layers));
            },
            false},
        {"reversed window",
            [](TCDictionary &d) {
                d.insert(TCKey("valueWindow"), TCValue(TCArray{TCValue(10.0), TCValue(5.0)}));
            },
            false},
        {"string height", [](TCDictionary &d) { d.insert(TCKey("height"), TCValue(QStringLiteral("1"))); }, false},
        {"integer height", [](TCDictionary &d) { d.insert(TCKey("height"), TCValue(200LL)); }, true},
        {"unknown key", [](TCDictionary &d) { d.insert(TCKey("whatever"), TCValue(1LL)); }, true},
    };
    for (const Case &c : cases) {
        TCDictionary d = bareValue.dictionary();
        c.change(d);
        EXPECT_EQ(Strip::fromValue(TCValue(d)).has_value(), c.reads) << c.what;
    }
}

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
    strips().setStripCsoundInstrumentGroup(id, 3);
    EXPECT_EQ(strips().strip(id)->csoundInstrumentGroup, 3);
    EXPECT_FALSE(strips().strip(id)->csoundInstrumentOverride);
    undo.undo();
    EXPECT_TRUE(strips().strip(id)->csoundInstrumentOverride);
    EXPECT_FALSE(strips().strip(id)->csoundInstrumentGroup);

    // Steps find their strip by id after a move and after remove + restore.
    const QString other = strips().addStrip();
    strips().setStripMuted(other, true);
    strips().moveStrip(other, 0);
    strips().removeStrip(other);
    undo.undo(); // restore
    undo.undo(); // unmute
    EXPECT_FALSE(strips().strip(other)->muted);

    TesselDocument bare;
    const QString lone = bare.strips().addStrip();
    bare.strips().setStripMuted(lone, true);
    EXPECT_TRUE(bare.strips().strip(lone)->muted);
}

TEST_F(StripModelTest, StripListStateTable)
{
    const QString a = strips().addStrip();
    const QString b = strips().addStrip();
    const QString c = strips().addStrip();
    EXPECT_EQ(strips().activeStripID(), c);
    strips().activate(b, strips().strip(b)->layers.first().id);
    strips().removeStrip(b);
    EXPECT_EQ(strips().activeStripID(), c); // the last strip, not a neighbour
    undo.undo();
    EXPECT_EQ(strips().strips().at(1).id, b);

    const qint64 r = revision();
    const int edited = doc.editedOutsideUndoCount;
    strips().moveStrip(a, 1);
    EXPECT_EQ(revision(), r + 1);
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
    EXPECT_EQ(doc.editedOutsideUndoCount, beforeEqualize + 2);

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
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Remove Strip"));
}

TEST_F(StripModelTest, LayerEditing)
{
    const QString id = strips().addStrip();
    strips().setContainerType(id, strips().strip(id)->layers.first().id, QStringLiteral("Pitch"));
    strips().addLayer(id);
    EXPECT_EQ(strips().strip(id)->layers.first().containerType, QStringLiteral("Pitch"));
    EXPECT_EQ(strips().strip(id)->layers.first().snapYStep, 100);
    const QString first = strips().strip(id)->layers.first().id;
    const qint64 r = revision();
    strips().toggleLayerHidden(id, first);
    strips().toggleLayerHidden(id, first);
    EXPECT_EQ(revision(), r);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Show Layer"));
    strips().moveLayer(id, first, 1);
    EXPECT_EQ(revision(), r + 1);
    strips().removeLayer(id, strips().strip(id)->layers.at(1).id);
    strips().removeLayer(id, first);
    EXPECT_TRUE(strips().strip(id)->layers.isEmpty());
    EXPECT_FALSE(strips().strip(id)->activeLayerID);
    undo.undo();
    EXPECT_EQ(strips().strip(id)->activeLayerID, first);
}

TEST_F(StripModelTest, ContainerTypesAndAxes)
{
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
    EXPECT_EQ(strips().effectiveContainerTypeName(QStringLiteral("none")), QStringLiteral("Volume"));
    strips().removeLayer(id, strips().strip(id)->layers.first().id);
    const_cast<Strip &>(*strips().strip(id)).flexParameterKey = QStringLiteral("pitchF");
    EXPECT_EQ(strips().effectiveContainerTypeName(id), QStringLiteral("Pitch"));
    const_cast<Strip &>(*strips().strip(id)).flexParameterKey = QStringLiteral("pan");
    EXPECT_EQ(strips().resolvedContainerTypeSpec(id).valueKey, QStringLiteral("pan"));
    const_cast<Strip &>(*strips().strip(id)).flexParameterKey = QStringLiteral("subObjects");
    EXPECT_EQ(strips().resolvedContainerTypeSpec(id).valueKey, QStringLiteral("volume"));

    const auto offThread = QtConcurrent::run([] {
        return std::pair{ContainerTypes::isFlexibleContainerType(QStringLiteral("Flex")),
            ContainerTypes::isFlexibleContainerType(QStringLiteral("Plug"))};
    }).result();
    EXPECT_TRUE(offThread.first);
    EXPECT_FALSE(offThread.second);
}

TEST_F(StripModelTest, WindowsClampsAndLabels)
{
    const QString id = strips().addStrip();
    strips().setContainerType(id, strips().strip(id)->layers.first().id, QStringLiteral("Opacity"));
    strips().setStripClampRange(id, Strip::ValueRange{-20, 50});
    EXPECT_EQ(strips().effectiveClampRange(id), (Strip::ValueRange{0, 50}));
    strips().setStripClampRange(id, Strip::ValueRange{150, 200});
    EXPECT_EQ(strips().effectiveClampRange(id), (Strip::ValueRange{100, 100}));
    const Strip::ValueRange two = DocumentStrips::panningDefaultWindow(OutputSetup{2, false, {}}, 264);
    EXPECT_DOUBLE_EQ(two.first, 1 - 6.0 / 252);
    EXPECT_EQ(DocumentStrips::panningDefaultWindow(OutputSetup{5, true, {}}, 264), (Strip::ValueRange{0.5, 5.5}));
    Strip volume;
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
    for (const Case &c : QList<Case>{{1.13, -10, 1.25, -12}, {1.12, 0, 1.0, 0}, {0.125, 3, 0.25, 6}, {-0.3, 0, 0, 0}}) {
        const auto [t, v] = strips().snappedCreatePoint(id, layer, c.seconds, c.value);
        EXPECT_DOUBLE_EQ(t, c.wantSeconds) << c.seconds;
        EXPECT_DOUBLE_EQ(v, c.wantValue) << c.value;
    }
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
    strips().setSnap(id, layer, true, 250, false, 1);
    strips().applySnapAfterMove(id, layer, {QStringLiteral("E1")});
    EXPECT_DOUBLE_EQ(event->valueForKey(u"start").realValue(), 1.25);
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
    strips().loadObject(QStringLiteral("SEQ"), id, layer);
    EXPECT_EQ(doc.notices().functionNotice(), QStringLiteral("\"seq\" can't be loaded into a Envelope layer."));
    strips().setContainerType(id, layer, QStringLiteral("Panning"));
    strips().loadObject(QStringLiteral("SEQ"), id, layer);
    EXPECT_TRUE(doc.notices().pendingSeq2AutoOffer().isValid());
    strips().loadObject(QStringLiteral("AUTO"), id, layer);
    EXPECT_DOUBLE_EQ(point->valueForKey(u"pan").realValue(), 2.5);
    EXPECT_EQ(point->valueForKey(u"panShape").text(), QStringLiteral("lin"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Load into Layer"));

    // A drop of an FFT on a "Volume" strip is refused with the active layer's notice.
    const QString volume = strips().addStrip();
    const auto fft = TesselObject::make<FFT>();
    fft->adoptIdentity(QStringLiteral("FFT"));
    addRoot(fft);
    const auto plan = strips().poolDropPlan(QStringLiteral("FFT"), StripDropTarget::strip(volume));
    ASSERT_TRUE(plan);
    EXPECT_TRUE(std::holds_alternative<PoolDrop::Refused>(*plan));
    EXPECT_FALSE(strips().loadPoolDrop(QStringLiteral("FFT"), StripDropTarget::strip(volume)));
    // A failed new-layer load leaves no layer and no step.
    const qsizetype layers = strips().strip(volume)->layers.size();
    EXPECT_FALSE(strips().loadIntoNewLayer(QStringLiteral("FFT"), volume, QStringLiteral("Volume")));
    EXPECT_EQ(strips().strip(volume)->layers.size(), layers);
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
    strips().setFlexParameter(id, QStringLiteral(" \topacity\t "));
    EXPECT_EQ(strips().strip(id)->flexParameterKey, QStringLiteral("opacity"));
    EXPECT_DOUBLE_EQ(event->valueForKey(u"opacity").realValue(), 100);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Set Strip Parameter"));
    strips().setFlexParameter(id, QStringLiteral("pan\n"));
    EXPECT_EQ(strips().strip(id)->flexParameterKey, QStringLiteral("pan\n"));
    for (const char *key : {"id", "type", "subObjects", "_sourceID"}) {
        strips().setFlexParameter(id, QString::fromLatin1(key));
        EXPECT_EQ(doc.notices().functionNotice(),
            QStringLiteral("\"") + QString::fromLatin1(key) + QStringLiteral("\" can't be shown on a strip axis."));
        EXPECT_EQ(strips().strip(id)->flexParameterKey, QStringLiteral("pan\n"));
    }
    EXPECT_EQ(strips().flexParameterCaption(id), QStringLiteral("pan\n"));
}

TEST_F(StripModelTest, NamesAndStartLinks)
{
    EXPECT_EQ(strips().nextObjectName(QStringLiteral("jelly")), QStringLiteral("jelly1"));
    addRoot(makeObject(QStringLiteral("J3"), QStringLiteral("jelly3")));
    addRoot(makeObject(QStringLiteral("J10"), QStringLiteral("jelly10")));
    addRoot(makeObject(QStringLiteral("JM"), QStringLiteral("jelly-30")));
    EXPECT_EQ(strips().nextObjectName(QStringLiteral("jelly")), QStringLiteral("jelly11"));
    EXPECT_NE(strips().nextObjectName(QStringLiteral("tessel")), strips().nextObjectName(QStringLiteral("tessel")));

    const TesselObjectPtr root = addRoot(makeObject(QStringLiteral("ROOT"), QStringLiteral("r")));
    const TesselObjectPtr held = makeObject(QStringLiteral("HELD"));
    held->setValueForKey(TCValue(2.0), TCKey("audioStart"));
    root->addSubObject(held, false);
    doc.resetObjectIndex();
    const FileLinkSelfLinkAction inverse = strips().applyDefaultStartLink(
        FileLinkSelfLink::StampDefaultLinks{}, QStringLiteral("audioStart"), QStringLiteral("ROOT"));
    EXPECT_EQ(inverse, FileLinkSelfLinkAction(FileLinkSelfLink::RemoveLinks{{QStringLiteral("ROOT")}}));
    EXPECT_TRUE(root->hasValueForKey(u"audioStartLink"));
    EXPECT_FALSE(held->hasValueForKey(u"audioStartLink"));
    const FileLinkSelfLinkAction again = strips().applyDefaultStartLink(inverse, QStringLiteral("audioStart"), {});
    EXPECT_FALSE(root->hasValueForKey(u"audioStartLink"));
    EXPECT_EQ(again, FileLinkSelfLinkAction(FileLinkSelfLink::StampLinks{{QStringLiteral("ROOT")}}));
}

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
    dict.insert(TCKey("strips"), TCValue(list));
    const QByteArray bytes = TCPropertyList::write(TCValue(dict), TCPropertyListFormat::Binary);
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
    EXPECT_EQ(opened->model().sessionValueForKey(u"tesselZendrySession").data(), bytes);
    opened->strips().addStrip();
    opened->saveSession();
    EXPECT_NE(opened->model().sessionValueForKey(u"tesselZendrySession").data(), bytes);
}

} // namespace
