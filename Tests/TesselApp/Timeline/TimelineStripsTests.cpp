// The timeline's strips without widgets: the strip view's inputs and actions, the catcher's traces
// over inactive strips, the layer views' inputs and type table, the warm-up progress, and the rows
// and writes of the settings and options popovers.
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Canvas/AnnotationBarHeight.h"
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/AutomationColours.h"
#include "TesselApp/Timeline/AutomationWarmUpProgress.h"
#include "TesselApp/Timeline/InactiveStripGesture.h"
#include "TesselApp/Timeline/LayerInputs.h"
#include "TesselApp/Timeline/PlayerKindVocabulary.h"
#include "TesselApp/Timeline/RunShortcut.h"
#include "TesselApp/Timeline/StripAssembly.h"
#include "TesselApp/Timeline/StripFieldText.h"
#include "TesselApp/Timeline/StripOptionsContent.h"
#include "TesselApp/Timeline/StripSettingsContent.h"
#include "TesselApp/Timeline/TimelinePaneModel.h"

#include "FakeTimelinePlayback.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCUndoManager.h>

#include <Strips/StripDropDelegate.h>

#include <limits>

using namespace DocumentTesting;

namespace {

// Gives each test a document with an undo manager, a fake playback and a pane model, but no
// widgets. Strips are named by id and read back from the document after an edit.
class TimelineStripsTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // Several edits run within one test body, without a return to the event loop. Grouping by
        // event would merge them, and the tests that count steps or read the last action name need
        // them apart.
        undo.setGroupsByEvent(false);
        doc.undoManager = &undo;
        model = std::make_unique<TimelinePaneModel>(doc, playback, nullptr);
        model->setOfferedSize(QSizeF(1000, 496));
    }
    // A new strip already has a layer, so setting the type of the first one is enough.
    QString stripOfType(const QString &type)
    {
        const QString id = doc.strips().addStrip();
        doc.strips().setContainerType(id, doc.strips().strip(id)->layers.first().id, type);
        return id;
    }
    // Looks the strip up on each call, so a check after an edit sees the new state. The id must
    // exist, since the result is dereferenced directly.
    const Strip &strip(const QString &id) { return *doc.strips().strip(id); }
    StripAssembly assembly() { return StripAssembly(doc, *model, nullptr); }

    // Members are destroyed in reverse order: the model goes before the playback and the document
    // it was built on, and the document before the undo manager it points to.
    TCUndoManager undo;
    TesselDocument doc;
    FakePlayback playback;
    std::unique_ptr<TimelinePaneModel> model;
};

ContainerEvent event(const QString &id, double start, double duration, double value, bool folded = false)
{
    ContainerEvent e;
    e.id = id;
    e.start = start;
    e.duration = duration;
    e.value = value;
    e.isFolded = folded;
    return e;
}

/// A strip 100 points per second wide, values 0…10 over 200 points, with events E1 and E2.
InactiveStripTarget target()
{
    InactiveStripTarget t;
    t.stripID = QStringLiteral("S");
    t.layerID = QStringLiteral("L");
    t.containerType = QStringLiteral("Volume");
    t.geometry.pixelsPerSecond = 100;
    t.geometry.size = QSizeF(1000, 200);
    t.geometry.valueWindow = {0, 10};
    // At 100 points per second E1 covers x 100 to 150 and E2 covers x 300 to 350. One value unit
    // is 20 points, so E1 at 5 lies at half the height. E2 is folded, which the ghost request
    // needs.
    t.events = {event(QStringLiteral("E1"), 1, 0.5, 5), event(QStringLiteral("E2"), 3, 0.5, 2, true)};
    return t;
}

/// Every call a catcher makes, as text.
struct Trace
{
    QStringList calls;
    // The gesture works on this state in place, so tests read it after each call. The actions
    // capture this object, so a Trace has to stay where it is while a gesture uses it.
    InactiveStripPaneState state;
    InactiveStripActions actions()
    {
        InactiveStripActions a;
        a.activate
            = [this](const QString &s, const QString &l) { calls << QStringLiteral("activate %1 %2").arg(s, l); };
        a.setSelection = [this](const QSet<QString> &ids) {
            // A QSet has no fixed order; sorting keeps the recorded text the same from run to run.
            QStringList sorted(ids.cbegin(), ids.cend());
            sorted.sort();
            calls << QStringLiteral("select ") + sorted.join(u',');
        };
        a.beginGesture = [this] { calls << QStringLiteral("begin"); };
        // The returned id stands for the copy, so a later "move C1" shows that the drag carries on
        // with the duplicate and not with the original.
        a.duplicate = [this](const QSet<QString> &) {
            calls << QStringLiteral("duplicate");
            return QSet<QString>{QStringLiteral("C1")};
        };
        a.move = [this](const QSet<QString> &ids, double dt, double dv) {
            // One id is written out, so the set must not be empty; the drags here move a single
            // event.
            calls << QStringLiteral("move %1 %2 %3").arg(*ids.begin()).arg(dt).arg(dv);
        };
        a.endGesture = [this](const QString &name) { calls << QStringLiteral("end ") + name; };
        a.onPan = [this](double offset) { calls << QStringLiteral("pan %1").arg(offset); };
        a.onPanEnded = [this] { calls << QStringLiteral("pan ended"); };
        // Hands the point back unsnapped and records nothing, so the create call shows the
        // coordinates the gesture itself worked out.
        a.snappedCreatePoint = [](double s, double v) { return std::pair{s, v}; };
        a.createEvent
            = [this](double s, double v, double d) { calls << QStringLiteral("create %1 %2 %3").arg(s).arg(v).arg(d); };
        a.setGuides = [this](std::optional<double> s, std::optional<double> e) {
            // The end is read whenever the start is set, so both must come together or not at all.
            calls << (s ? QStringLiteral("guides %1 %2").arg(*s).arg(*e) : QStringLiteral("guides off"));
        };
        return a;
    }
};

} // namespace

TEST(StripFieldText, NumbersReadAndWriteAsThePopoversShowThem)
{
    using namespace StripFieldText;
    // Whole numbers lose their decimals and others get two, so 0.001 reads "0.00". 1e300 is whole
    // as well, yet it is written in the two-decimal form, and infinity stays "inf".
    const std::vector<std::pair<double, QString>> written{{2, "2"}, {-3, "-3"}, {2.5, "2.50"}, {0.001, "0.00"},
        {-1.5, "-1.50"}, {1e300, QString::asprintf("%.2f", 1e300)}, {std::numeric_limits<double>::infinity(), "inf"}};
    for (const auto &[value, text] : written)
        EXPECT_EQ(trimmedNumber(value), text) << value;
    // Spaces and tabs around the number are dropped, but a line break makes it invalid. A value
    // too large for 64 bits gives nothing instead of a wrapped or clamped number.
    const std::vector<std::pair<QString, std::optional<qint64>>> integers{{"+7", 7}, {" 42 ", 42}, {"-3", -3},
        {"\t5\t", 5}, {"4.5", std::nullopt}, {"word", std::nullopt}, {"-", std::nullopt},
        {"12345678901234567890", std::nullopt}, {"", std::nullopt}, {"5\n", std::nullopt}};
    for (const auto &[text, value] : integers)
        EXPECT_EQ(parsedInteger(text), value) << text.toStdString();
    // Stricter than the integers: even a leading space is refused, as are hexadecimal, infinities,
    // NaN and 1e999, which overflows a double.
    const std::vector<std::pair<QString, std::optional<double>>> doubles{{"1.5", 1.5}, {"-2", -2.0},
        {"inf", std::nullopt}, {"-inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt},
        {"1e999", std::nullopt}, {" 1", std::nullopt}, {"", std::nullopt}};
    for (const auto &[text, value] : doubles)
        EXPECT_EQ(parsedDouble(text), value) << text.toStdString();
    // Channels are stored from 0 and shown from 1. At either end of the 64-bit range the shift by
    // one would overflow, so both directions return nothing there.
    EXPECT_EQ(shownChannel(0), 1);
    EXPECT_EQ(shownChannel(std::numeric_limits<qint64>::max()), std::nullopt);
    EXPECT_EQ(storedChannel(16), 15);
    EXPECT_EQ(storedChannel(std::numeric_limits<qint64>::min()), std::nullopt);
    EXPECT_EQ(groupLabel(3), QStringLiteral("Group 3 (instruments 300\u2013399)"));
    // Group g covers g × 100 to g × 100 + 99. For this group the first number still fits in 64
    // bits but adding 99 does not, so the label is empty.
    EXPECT_EQ(groupLabel(std::numeric_limits<qint64>::max() / 100), QString());
}

TEST(PlayerKindVocabulary, KindsLabelsAndTopics)
{
    QStringList ids;
    for (const PlayerKindOption &option : PlayerKindVocabulary::playerKindOptions())
        ids << option.id;
    // The offered list leaves DMX out, while the full list below still counts it as the seventh
    // kind.
    EXPECT_EQ(ids, (QStringList{"audioFile", "csound", "midi", "osc", "shell", "video"})) << "no DMX";
    EXPECT_EQ(PlayerKindVocabulary::allPlayerKindOptions().size(), 7);
    EXPECT_EQ(PlayerKindVocabulary::displayName("midi"), "MIDI");
    EXPECT_EQ(PlayerKindVocabulary::displayName("audioFile"), "Audio");
    // An id outside the vocabulary is shown as it is, so a strip with an unknown kind still has a
    // readable name; it has no help topic.
    EXPECT_EQ(PlayerKindVocabulary::displayName("lute"), "lute");
    EXPECT_EQ(PlayerKindVocabulary::displayName(""), "");
    EXPECT_EQ(PlayerKindVocabulary::topicID("midi"), QStringLiteral("MIDI Playback"));
    EXPECT_EQ(PlayerKindVocabulary::topicID("dmx"), std::nullopt);
    EXPECT_EQ(PlayerKindVocabulary::topicID("lute"), std::nullopt);
}

TEST_F(TimelineStripsTest, AssemblyFillsTheStripViewFromTheDocument)
{
    const QString a = stripOfType("Volume");
    const QString b = stripOfType("Volume");
    doc.strips().addLayer(b);
    doc.strips().activate(a, strip(a).layers.first().id);
    StripAssembly s = assembly();
    // An unnamed strip takes its title from its place in the list, counted from 1. An empty name
    // counts as unnamed, so clearing "Bass" below brings "strip 2" back.
    EXPECT_EQ(s.inputs(strip(b)).title, "strip 2");
    doc.strips().renameStrip(b, "Bass");
    EXPECT_EQ(s.inputs(strip(b)).title, "Bass");
    doc.strips().renameStrip(b, "");
    EXPECT_EQ(s.inputs(strip(b)).title, "strip 2");
    EXPECT_EQ(StripAssembly::title(strip(b), {}), "strip 1") << "a strip not in the list counts as 1";

    EXPECT_EQ(s.inputs(strip(a)).activeID, strip(a).activeLayerID);
    // The strip b keeps an active layer of its own, but its view gets none while another strip is
    // the active one.
    EXPECT_TRUE(strip(b).activeLayerID.has_value());
    EXPECT_EQ(s.inputs(strip(b)).activeID, std::nullopt) << "only the active strip shows its layer";
    EXPECT_FALSE(s.inputs(strip(a)).canLoadSelection);
    EXPECT_EQ(s.inputs(strip(a)).loadButtonHelp, "Select something in the tree first");
    EXPECT_TRUE(s.inputs(strip(a)).showLoadButton);
    EXPECT_TRUE(s.inputs(strip(a)).gridAvailable);
    const QString notes = stripOfType("Annotation");
    EXPECT_FALSE(s.inputs(strip(notes)).gridAvailable) << "an Annotation layer takes the grid away";

    // The playback row: a DMX strip shows no kind while the switch is off.
    doc.strips().setStripPlayerKind(a, QStringLiteral("dmx"));
    // The stored kind is "dmx", yet the row reports no selection because DMX is not among the
    // offered kinds.
    EXPECT_EQ(s.playbackRowInputs(strip(a)).selectedKind, std::nullopt);
    doc.strips().setStripPlayerKind(a, QStringLiteral("osc"));
    EXPECT_EQ(s.playbackRowInputs(strip(a)).selectedKind, QStringLiteral("osc"));
    EXPECT_EQ(s.playbackRowInputs(strip(a)).kinds.size(), 6);
}

TEST_F(TimelineStripsTest, AssemblyActionsReachTheirDocumentOperations)
{
    const QString a = stripOfType("Volume");
    StripAssembly s = assembly();
    StripPlaybackRowCallbacks row = s.playbackRowCallbacks(a);
    row.onToggleMuted();
    EXPECT_TRUE(strip(a).muted);
    EXPECT_EQ(undo.undoActionName(), "Mute Strip");
    // The same callback runs twice and the action name changes, so it reads the strip's state when
    // it is called and not when the callbacks were made.
    row.onToggleMuted();
    EXPECT_EQ(undo.undoActionName(), "Unmute Strip");
    row.onToggleSolo();
    EXPECT_EQ(undo.undoActionName(), "Solo Strip");
    row.onToggleSolo();
    EXPECT_EQ(undo.undoActionName(), "Unsolo Strip");
    row.onOpenSettings();
    EXPECT_EQ(model->stripSettingsStripID(), a);

    StripViewCallbacks c = s.callbacks(a);
    // The callback takes the wanted state, not a bare toggle, so the caller passes the negated
    // one. The action name is compared after the edit and therefore follows the new state, in both
    // directions.
    c.onToggleShowGrid(!strip(a).showGrid);
    c.onToggleShowGrid(!strip(a).showGrid);
    EXPECT_EQ(undo.undoActionName(), strip(a).showGrid ? "Show Grid" : "Hide Grid");
    c.onToggleShowGrid(!strip(a).showGrid);
    EXPECT_EQ(undo.undoActionName(), strip(a).showGrid ? "Show Grid" : "Hide Grid");
    c.onRenameStrip("  Lead ");
    EXPECT_EQ(strip(a).name, "  Lead ") << "stored untrimmed";
    // Starting a drag does two things: it returns the id as the payload and notes the strip in the
    // model, from which the view's inputs learn that it is being dragged.
    EXPECT_EQ(c.onDragStrip(), a);
    EXPECT_EQ(model->draggingStripID(), a);
    EXPECT_TRUE(s.inputs(strip(a)).isBeingDragged);
    c.onStripDragEnded();
    EXPECT_EQ(model->draggingStripID(), std::nullopt);

    // Zooms by 1/1.4 and 1.4 about the top edge; the reset restores the window, then the height.
    doc.strips().setStripValueWindow(a, Strip::ValueRange{0, 14});
    // Measures the height of the window and not its ends, so the checks hold wherever the zoom is
    // anchored. Starting from 0 to 14, zooming in gives 14 / 1.4 = 10 and zooming out gives 10 ×
    // 1.4 = 14 again.
    const auto span = [&] {
        const auto [lo, hi] = model->currentValueWindow(strip(a));
        return hi - lo;
    };
    // Compared with a tolerance, because dividing and multiplying by 1.4 need not return to the
    // exact double.
    c.onZoomValueIn();
    EXPECT_NEAR(span(), 10, 1e-9);
    c.onZoomValueOut();
    EXPECT_NEAR(span(), 14, 1e-9);
    // The height during a resize is read from the model, while the finished resize further down is
    // checked in the strip itself.
    c.onLiveResizeHeight(300);
    EXPECT_EQ(model->shownStripHeight(strip(a)), 300);
    // Counted after the zooms and the live resize, so the comparison below covers the reset alone.
    const qsizetype steps = undo.changeCount();
    c.onResetValueWindow();
    EXPECT_EQ(strip(a).valueWindow, model->valueWindows().defaultValueWindow(strip(a)));
    EXPECT_EQ(model->shownStripHeight(strip(a)), TimelinePaneModel::stripHeight);
    EXPECT_EQ(undo.changeCount(), steps) << "outside undo";
    c.onResizeHeight(200);
    EXPECT_EQ(strip(a).height, 200);
    // Removal is only marked as pending here; the strip still exists and is read again below.
    c.onRemoveStrip();
    EXPECT_EQ(model->stripPendingRemoval(), a);

    // Stale ids do nothing.
    StripAssembly::title(strip(a), doc.strips().strips());
    // Callbacks can be built for an id that names no strip and may then be called; they have to
    // find nothing and return.
    s.callbacks("gone").onAddLayer();
    s.playbackRowCallbacks("gone").onToggleMuted();
    EXPECT_FALSE(s.canAcceptPoolObject(a, "no such object", strip(a).layers.first().id));
}

TEST_F(TimelineStripsTest, StripsReorderUnderTheDragAndPanningStripsRingAndFlip)
{
    const QString a = stripOfType("Volume"), b = stripOfType("Volume"), c = stripOfType("Volume");
    const auto ids = [this] {
        QStringList out;
        for (const Strip &s : doc.strips().strips())
            out << s.id;
        return out;
    };
    // The delegate and the model share this one value, so setting it here is what starts a drag
    // for the next enter().
    std::optional<QString> &dragging = model->draggingStripID();
    // Builds a fresh delegate with the present order for each entry. The strips move on entering
    // and not on dropping, so the order is checked without a drop.
    const auto enter = [&](const QString &target) {
        StripDropDelegate{target, ids(), &dragging, [this](const QString &d, int to) { doc.strips().moveStrip(d, to); }}
            .entered();
    };
    dragging = a;
    // The dragged strip takes the target's place: moving down it lands after the target, so a, b,
    // c becomes b, c, a. Moving up it lands before it, as the two later entries show.
    enter(c);
    EXPECT_EQ(ids(), (QStringList{b, c, a}));
    enter(a);
    EXPECT_EQ(ids(), (QStringList{b, c, a})) << "entering the dragged strip changes nothing";
    dragging = a;
    enter(b);
    EXPECT_EQ(ids(), (QStringList{a, b, c}));
    dragging = c;
    enter(a);
    EXPECT_EQ(ids(), (QStringList{c, a, b}));

    const QString p = stripOfType("Panning");
    StripAssembly s = assembly();
    const ContainerGeometry base = model->baseGeometry();
    // A Panning strip gets its own value cycle when the outputs form a ring of four. The same four
    // without the ring, or a ring of two, leave the cycle of the base geometry.
    doc.viewState().setOutputSetup(OutputSetup(4, true));
    ContainerGeometry g = s.stripGeometry(strip(p), base, 800, 264);
    ASSERT_TRUE(g.valueCycle);
    EXPECT_EQ(*g.valueCycle, (ContainerGeometry::ValueCycle{1, 4}));
    EXPECT_TRUE(g.flipsValueAxis) << "flipped unless stored false";
    doc.viewState().setOutputSetup(OutputSetup(4, false));
    EXPECT_EQ(s.stripGeometry(strip(p), base, 800, 264).valueCycle, base.valueCycle);
    doc.viewState().setOutputSetup(OutputSetup(2, true));
    EXPECT_EQ(s.stripGeometry(strip(p), base, 800, 264).valueCycle, base.valueCycle);
    // An unset flip counts as on for Panning, so it takes a stored false to turn the axis back.
    // The Volume strip below has nothing stored and does not flip.
    doc.strips().setStripFlipsValueAxis(p, false);
    EXPECT_FALSE(s.stripGeometry(strip(p), base, 800, 264).flipsValueAxis);
    EXPECT_FALSE(s.stripGeometry(strip(a), base, 800, 264).flipsValueAxis);
    EXPECT_EQ(s.rulerHeight(strip(a)), 0) << "no object, no aligned ruler";
    EXPECT_EQ(s.stripGeometry(strip(a), base, 800, 264).size, QSizeF(800, 264));
    // A hover aimed at a single layer outlines that layer's place and not the strip; no hover
    // outlines nothing.
    EXPECT_FALSE(s.outlinesWholeStrip(strip(a), StripPoolHover{"x", StripDropTarget::layer(a, "L")}));
    EXPECT_FALSE(s.outlinesWholeStrip(strip(a), std::nullopt));
}

TEST(InactiveStripGesture, PressesDragsBandsPansAndDoubleClicks)
{
    const InactiveStripSettings settings;
    // A press on E1 with a 2-point wiggle: activated and selected, nothing moved, no step.
    {
        Trace t;
        InactiveStripGesture g(t.state, t.actions());
        // The point comes from the geometry itself, so the press hits the event however its
        // rectangle is computed.
        const QPointF onE1 = target().geometry.rect(target().events[0], 9, false).center();
        g.press(target(), onE1, {}, settings);
        g.change(target(), onE1, onE1 + QPointF(2, 0), {});
        g.release(target(), onE1 + QPointF(2, 0), 10, settings);
        // Only the first two calls are compared, since guide calls may follow. Activation has to
        // come before the selection.
        EXPECT_EQ(t.calls.mid(0, 2), (QStringList{"activate S L", "select E1"}));
        EXPECT_FALSE(t.calls.contains("begin"));
        // The release frees the owner, but the mark for the recent activation outlasts it, which
        // keeps the catcher over the strip a little longer.
        EXPECT_EQ(t.state.owner, std::nullopt);
        EXPECT_EQ(t.state.recentlyActivated, QStringLiteral("S")) << "left to its timer";
        EXPECT_EQ(t.state.focusRequestToken, 1);
    }
    // A 10-point drag moves once the 3 points are passed; Alt at that moment duplicates.
    for (const bool alt : {false, true}) {
        Trace t;
        InactiveStripGesture g(t.state, t.actions());
        const QPointF at = target().geometry.rect(target().events[0], 9, false).center();
        g.press(target(), at, {}, settings);
        ContainerModifiers modifiers;
        // Alt is held for the first change only. The second comes without it and still moves the
        // copy, so the choice is made when the threshold is passed and then kept.
        modifiers.option = alt;
        g.change(target(), at, at + QPointF(4, 0), modifiers);
        // 10 points at 100 per second are 0.1 s, and 20 points down at 20 per unit are -1. One
        // move is expected with the whole distance, so the earlier 4 points must not appear as a
        // move of their own.
        g.change(target(), at, at + QPointF(10, 20), {});
        g.release(target(), at + QPointF(10, 20), 10, settings);
        const QStringList expected = alt ? QStringList{"begin", "duplicate", "move C1 0.1 -1", "end Duplicate"}
                                         : QStringList{"begin", "move E1 0.1 -1", "end Move"};
        // Activation, selection and guides are left out, so the list holds just what changes the
        // document, between its begin and end.
        QStringList edits;
        for (const QString &call : t.calls)
            if (!call.startsWith("activate") && !call.startsWith("select") && !call.startsWith("guides"))
                edits << call;
        EXPECT_EQ(edits, expected) << alt;
    }
    // A band selects what it encloses; a second click within the interval changes nothing.
    {
        Trace t;
        InactiveStripGesture g(t.state, t.actions());
        g.press(target(), {50, 10}, {}, settings);
        // The band spans x 50 to 200, which encloses E1 at 100 to 150 and misses E2 at 300. It is
        // reported for the strip that owns the gesture and for no other.
        g.change(target(), {50, 10}, {200, 190}, {});
        EXPECT_EQ(g.band("S"), QRectF(QPointF(50, 10), QPointF(200, 190)));
        EXPECT_EQ(g.band("T"), std::nullopt);
        g.release(target(), {200, 190}, 10, settings);
        EXPECT_TRUE(t.calls.contains("select E1"));
        t.calls.clear();
        g.press(target(), {600, 10}, {}, settings);
        // The times are the release times in seconds. 10.2 is 0.2 s after the last release and
        // counts as a second click; 11 is 0.8 s after that one and counts as a new click.
        g.release(target(), {600, 10}, 10.2, settings);
        // The text ends in a space because an empty selection is recorded that way.
        // QStringList::contains compares whole entries, so "select E1" would not match.
        EXPECT_FALSE(t.calls.contains("select ")) << "the second click keeps the selection";
        g.press(target(), {600, 10}, {}, settings);
        g.release(target(), {600, 10}, 11, settings);
        EXPECT_TRUE(t.calls.contains("select ")) << "a later empty band clears it";
    }
    // Alt on empty space pans: down by the whole height is one window span on an upward axis.
    {
        Trace t;
        InactiveStripGesture g(t.state, t.actions());
        ContainerModifiers alt;
        alt.option = true;
        g.press(target(), {600, 0}, alt, settings);
        // 200 points over a height of 200 are one full window, and the window spans 0 to 10, hence
        // a pan of 10.
        g.change(target(), {600, 0}, {600, 200}, alt);
        g.release(target(), {600, 200}, 10, settings);
        EXPECT_TRUE(t.calls.contains("pan 10"));
        EXPECT_TRUE(t.calls.contains("pan ended"));
    }
    // A double click on empty space creates (7 + 1) × 5 points at the zoom; on an event, nothing.
    {
        Trace t;
        InactiveStripGesture g(t.state, t.actions());
        // x 600 is 6 s and y 100 is value 5. The width is (7 + 1) × 5 = 40 points, which at 100
        // per second lasts 0.4 s.
        g.doubleTap(target(), {600, 100});
        EXPECT_EQ(t.calls.last(), "create 6 5 0.4");
        t.calls.clear();
        g.doubleTap(target(), target().geometry.rect(target().events[0], 9, false).center());
        EXPECT_TRUE(t.calls.isEmpty());
        // Without a target there is nothing to activate or to own, so a press must leave the state
        // untouched as well.
        g.press(std::nullopt, {1, 1}, {}, settings);
        g.doubleTap(std::nullopt, {600, 100});
        EXPECT_TRUE(t.calls.isEmpty()) << "a strip without a target layer ignores everything";
        EXPECT_EQ(t.state.owner, std::nullopt);
    }
    // Command on a folded event asks for its ghosts (recursive with Shift) until the release; the
    // guides follow the event and stay with sticky guides.
    {
        Trace t;
        InactiveStripGesture g(t.state, t.actions());
        ContainerModifiers keys;
        keys.command = keys.shift = true;
        const QPointF onE2 = target().geometry.rect(target().events[1], 9, false).center();
        g.press(target(), onE2, keys, settings);
        EXPECT_EQ(t.state.ghostRequest, (ContainerGhostRequest{"E2", true}));
        // E2 runs from 3 to 3.5 s, so its guides stand at 300 and 350 points. The guide value
        // below is the event's own value, 2.
        EXPECT_TRUE(t.calls.contains("guides 300 350"));
        EXPECT_EQ(t.state.jumpDragGuideValue, 2);
        InactiveStripSettings sticky;
        sticky.stickyGuides = true;
        g.release(target(), onE2, 10, sticky);
        // The ghosts end with the release whatever the settings say; sticky guides keep just the
        // guides.
        EXPECT_EQ(t.state.ghostRequest, std::nullopt);
        EXPECT_FALSE(t.calls.contains("guides off"));
    }
}

TEST(InactiveStripGesture, TheCatcherLiesOverInactiveStripsAndStaysForItsGesture)
{
    InactiveStripPaneState state;
    // The catcher covers a strip while it is not the active one, including when no strip is active
    // at all.
    EXPECT_TRUE(InactiveStripGesture::catcherPresent(state, std::nullopt, "S"));
    EXPECT_TRUE(InactiveStripGesture::catcherPresent(state, QStringLiteral("T"), "S"));
    EXPECT_FALSE(InactiveStripGesture::catcherPresent(state, QStringLiteral("S"), "S"));
    // A press makes its strip active in the middle of the gesture. If the catcher vanished then,
    // the rest of the drag would have nowhere to go, so ownership keeps it, and so does the recent
    // activation after the release.
    state.owner = QStringLiteral("S");
    EXPECT_TRUE(InactiveStripGesture::catcherPresent(state, QStringLiteral("S"), "S"));
    state.owner.reset();
    state.recentlyActivated = QStringLiteral("S");
    EXPECT_TRUE(InactiveStripGesture::catcherPresent(state, QStringLiteral("S"), "S"));
}

TEST(LayerInputs, TypeTableSnapsWidthsAndPastePlaces)
{
    // Type names match by exact case, so "fft(log)" is not the FFT view. Whatever is not in the
    // table, including a plug-in's type, falls to the event plane.
    const std::vector<std::pair<QString, LayerViewKind>> table{{"FFT(log)", LayerViewKind::fftLog},
        {"FFT(lin)", LayerViewKind::fftLinear}, {"PitchGrid", LayerViewKind::pitchGrid},
        {"TimeGrid", LayerViewKind::timeGrid}, {"Structure", LayerViewKind::structure},
        {"Envelope", LayerViewKind::envelope}, {"PitchContour", LayerViewKind::pitchContour},
        {"fft(log)", LayerViewKind::eventPlane}, {"FFT(Log)", LayerViewKind::eventPlane},
        {"Annotation", LayerViewKind::eventPlane}, {"Automation", LayerViewKind::eventPlane},
        {"Glissando", LayerViewKind::eventPlane}, {"SomePlugin", LayerViewKind::eventPlane}};
    for (const auto &[type, kind] : table)
        EXPECT_EQ(layerViewKind(type), kind) << type.toStdString();
    EXPECT_TRUE(isAutomationLayerType("Panning"));
    EXPECT_FALSE(isAutomationLayerType("automation"));

    StripLayer layer;
    layer.snapXStep = 250;
    layer.snapYStep = 50;
    // The steps are already set, but a step counts only once its axis is enabled.
    EXPECT_EQ(LayerInputs::snapXStep(layer), std::nullopt);
    EXPECT_EQ(LayerInputs::snapYStep(layer, "Pitch"), std::nullopt);
    layer.snapXEnabled = layer.snapYEnabled = true;
    // The time step is stored in thousandths, so 250 becomes 0.25 s.
    EXPECT_DOUBLE_EQ(*LayerInputs::snapXStep(layer), 0.25);
    // Pitch and Glissando store hundredths, so 50 means 0.5; other types such as Volume use the
    // stored number unchanged.
    EXPECT_DOUBLE_EQ(*LayerInputs::snapYStep(layer, "Pitch"), 0.5);
    EXPECT_DOUBLE_EQ(*LayerInputs::snapYStep(layer, "Glissando"), 0.5);
    EXPECT_DOUBLE_EQ(*LayerInputs::snapYStep(layer, "Volume"), 50);
    // A point is 35 points wide at any zoom, so its duration is 35 divided by the points per
    // second: 0.35 at 100. Below 1 the divisor stays at 1, which is why 0.5 also gives 35.
    EXPECT_DOUBLE_EQ(LayerInputs::automationPointDuration(0.5), 35);
    EXPECT_DOUBLE_EQ(LayerInputs::automationPointDuration(1), 35);
    EXPECT_DOUBLE_EQ(LayerInputs::automationPointDuration(100), 0.35);
    // The flag picks the first of the two times when set and the second when not.
    EXPECT_EQ(LayerInputs::pasteTime(true, 4, 9), 4);
    EXPECT_EQ(LayerInputs::pasteTime(false, 4, 9), 9);
    EXPECT_EQ(annotationBarHeight("Volume", {}), 7);
    EXPECT_GE(annotationBarHeight("Annotation", {}), 20);
}

TEST_F(TimelineStripsTest, ActiveAndOtherLayersGetTheirColumnsAndTheColourRules)
{
    const QString a = stripOfType("Pitch");
    const QString b = stripOfType("Volume");
    const StripLayer layer = strip(a).layers.first();
    doc.strips().setSnap(a, layer.id, true, 250, true, 50);
    doc.strips().activate(a, layer.id);
    doc.strips().setSelection({"E9"});
    const ContainerGeometry g = model->baseGeometry();
    // Both inputs describe the same layer and differ only in the active flag, so any difference
    // comes from that flag. The inactive one gets no selection and no snapping even though the
    // layer has both set.
    const LayerInputs active = LayerInputs::make(doc, nullptr, strip(a), strip(a).layers.first(), g, true, {});
    const LayerInputs other = LayerInputs::make(doc, nullptr, strip(a), strip(a).layers.first(), g, false, {});
    EXPECT_TRUE(active.plane.isInteractive);
    EXPECT_EQ(active.plane.selection, QSet<QString>{"E9"});
    EXPECT_EQ(active.plane.config.snapXStep, 0.25);
    EXPECT_EQ(active.plane.config.snapYStep, 0.5);
    EXPECT_FALSE(other.plane.isInteractive);
    EXPECT_TRUE(other.plane.selection.isEmpty());
    EXPECT_EQ(other.plane.config.snapXStep, std::nullopt);
    EXPECT_TRUE(other.plane.config.showGuides);
    EXPECT_FALSE(other.plane.config.stickyGuides);
    EXPECT_EQ(other.plane.config.barHeight, 7);
    EXPECT_NE(active, other);
    // Built a second time from unchanged state, so equality has to compare contents and not
    // identity.
    EXPECT_EQ(active, LayerInputs::make(doc, nullptr, strip(a), strip(a).layers.first(), g, true, {}))
        << "equal layers compare equal and redraw nothing";

    // A Volume strip has no segment colour of its own, while Panning and Automation each have one
    // and must stay distinguishable.
    EXPECT_EQ(tesselAutomationSegmentColour(strip(b), nullptr), std::nullopt);
    const QString p = stripOfType("Panning");
    const QString au = stripOfType("Automation");
    EXPECT_TRUE(tesselAutomationSegmentColour(strip(p), nullptr).has_value());
    EXPECT_TRUE(tesselAutomationSegmentColour(strip(au), nullptr).has_value());
    EXPECT_NE(tesselAutomationSegmentColour(strip(p), nullptr), tesselAutomationSegmentColour(strip(au), nullptr));
    const LayerInputs points = LayerInputs::make(doc, nullptr, strip(au), strip(au).layers.first(), g, false, {});
    EXPECT_TRUE(points.automation);
    // Automation events are drawn as points, so their width is fixed and does not follow the
    // duration. Their fill must be the colour computed for the strip.
    EXPECT_TRUE(points.plane.config.fixedEventWidth);
    EXPECT_EQ(points.plane.config.defaultFillColour, tesselAutomationPointColour(strip(au), nullptr));
    const QString n = stripOfType("Annotation");
    const LayerInputs note = LayerInputs::make(doc, nullptr, strip(n), strip(n).layers.first(), g, false, {});
    // Annotations hold text, which is why they get several lines and a taller bar than the 7 of
    // other layers.
    EXPECT_EQ(note.plane.config.textLines, 3);
    EXPECT_EQ(note.plane.config.cornerRadius, 3);
    EXPECT_GE(note.plane.config.barHeight, 20);
}

TEST(AutomationWarmUpProgress, EntriesBeginCountFinishAndNeverOutliveTheirView)
{
    DocumentLoadProgress &tasks = DocumentLoadProgress::shared();
    // The task list is shared by the whole process, so counts are compared with what was there
    // before the test.
    const qsizetype before = tasks.entries().size();
    const auto mine = [&]() -> std::optional<DocumentLoadProgress::Entry> {
        // Finds the entry by its message, since other tasks may stand in the same list.
        for (const DocumentLoadProgress::Entry &entry : tasks.entries())
            if (entry.message == AutomationWarmUpProgress::message())
                return entry;
        return std::nullopt;
    };
    {
        AutomationWarmUpProgress progress;
        // A report of 0 completed is what starts an entry. 40 of 100 without that start has
        // nothing to update and must not create one.
        progress.progress(40, 100, "x");
        progress.finish();
        EXPECT_FALSE(mine()) << "reports without a started task change nothing";
        progress.progress(0, 100, "");
        ASSERT_TRUE(mine());
        // An empty name falls back to "Automation"; a given one, such as "Swell" below, is shown
        // as it is.
        EXPECT_EQ(mine()->fileName, "Automation");
        EXPECT_EQ(mine()->total, 100);
        progress.progress(40, 100, "");
        EXPECT_EQ(mine()->completed, 40);
        // A warm-up that starts again finishes the entry it had.
        progress.progress(0, 50, "Swell");
        // One entry more than before, not two: the restart replaced the unfinished one instead of
        // adding to it.
        EXPECT_EQ(tasks.entries().size(), before + 1);
        EXPECT_EQ(mine()->fileName, "Swell");
        progress.finish();
        EXPECT_FALSE(mine());
        // Left unfinished on purpose, so that the end of the scope has to clear it through the
        // destructor.
        progress.progress(0, 10, "");
    }
    EXPECT_FALSE(mine()) << "a layer view that goes away mid-warm-up finishes its entry";
    EXPECT_EQ(tasks.entries().size(), before);
}

TEST_F(TimelineStripsTest, SettingsRowsFollowTheKindAndTheMessage)
{
    const QString a = stripOfType("Volume");
    StripSettingsContext context;
    // Built anew on each call from the strip and the context, so an edit to either shows in the
    // next check.
    const auto rows = [&] { return StripSettingsContent::of(strip(a), context); };
    const QString footerOthers = "Blank falls through to what the loaded sequence's own object tree sets, then to the "
                                 "Preferences default, in that order.";
    EXPECT_EQ(rows().header, QStringLiteral("This strip \u2014 "));
    // Without a kind the popover shows just its header and footer. DMX and an unknown kind get a
    // name in the header, and DMX has no rows either.
    EXPECT_EQ(rows().topic, std::nullopt);
    EXPECT_TRUE(rows().rows.isEmpty());
    EXPECT_EQ(rows().footer, footerOthers);
    doc.strips().setStripPlayerKind(a, QStringLiteral("dmx"));
    EXPECT_EQ(rows().header, QStringLiteral("This strip \u2014 DMX"));
    EXPECT_TRUE(rows().rows.isEmpty());
    doc.strips().setStripPlayerKind(a, QStringLiteral("lute"));
    EXPECT_EQ(rows().header, QStringLiteral("This strip \u2014 lute"));

    doc.strips().setStripPlayerKind(a, QStringLiteral("midi"));
    EXPECT_EQ(rows().header, QStringLiteral("This strip \u2014 MIDI"));
    EXPECT_EQ(rows().topic, QStringLiteral("MIDI Playback"));
    ASSERT_EQ(rows().rows.size(), 4);
    EXPECT_EQ(rows().rows[1].placeholder, "Default (Note On/Off)");
    EXPECT_EQ(rows().rows[2].text, QStringLiteral("Channel (1\u201316, blank = Preferences default)"));
    doc.strips().setStripMIDIMessageOverride(a, QStringLiteral("cc"));
    // The message type decides which further rows follow the basic four: a controller message
    // brings four more, pitch bend two.
    EXPECT_EQ(rows().rows.size(), 8);
    doc.strips().setStripMIDIMessageOverride(a, QStringLiteral("pb"));
    EXPECT_EQ(rows().rows.size(), 6);
    EXPECT_EQ(rows().rows[4].text, "Parameter (which key's value to send)");
    // With the override cleared, the default message from the context decides the rows, so "cc"
    // there gives eight again.
    doc.strips().setStripMIDIMessageOverride(a, std::nullopt);
    context.defaultMIDIMessage = "cc";
    context.defaultMIDIControllerNumber = 74;
    ASSERT_EQ(rows().rows.size(), 8);
    // The default number appears as the placeholder, so a blank field shows what it falls back to.
    EXPECT_EQ(rows().rows[5].placeholder, "74");

    // The channel shows one more than it stores; integer fields clear on what is no whole number.
    DocumentStrips &strips = doc.strips();
    doc.strips().setStripMIDIChannelOverride(a, 0);
    EXPECT_EQ(rows().rows[3].fieldText, "1");
    // What is typed is stored less one, so "+7" becomes 6. The order matters: the empty text and
    // "4.5" each come after a stored number, so finding nothing shows that they cleared it.
    const std::vector<std::pair<QString, std::optional<qint64>>> channel{
        {"16", 15}, {"0", -1}, {"", std::nullopt}, {"+7", 6}, {"4.5", std::nullopt}};
    for (const auto &[typed, stored] : channel) {
        StripSettingsWrites::text(strips, a, StripSetting::midiChannel, typed);
        EXPECT_EQ(strip(a).midiChannelOverride, stored) << typed.toStdString();
    }
    StripSettingsWrites::text(strips, a, StripSetting::midiChannel, "16");
    EXPECT_EQ(undo.undoActionName(), "Set MIDI Channel Override");

    doc.strips().setStripPlayerKind(a, QStringLiteral("osc"));
    EXPECT_EQ(rows().rows.size(), 8);
    EXPECT_EQ(rows().rows[4].text, "Label");
    const qsizetype steps = undo.changeCount();
    StripSettingsWrites::text(strips, a, StripSetting::oscIPAddress, "127.0.0.1");
    EXPECT_EQ(undo.undoActionName(), "Set OSC IP Override");
    // Spaces around the port are dropped because it is read as a number; the address further down
    // is text and keeps its two spaces.
    StripSettingsWrites::text(strips, a, StripSetting::oscPort, " 9100 ");
    EXPECT_EQ(undo.undoActionName(), "Set OSC Port Override");
    EXPECT_EQ(undo.changeCount(), steps + 2) << "one step each";
    EXPECT_EQ(strip(a).oscPortOverride, 9100);
    StripSettingsWrites::text(strips, a, StripSetting::oscAddress, "  ");
    EXPECT_EQ(strip(a).oscAddressOverride, QStringLiteral("  ")) << "texts are stored as typed";

    doc.strips().setStripPlayerKind(a, QStringLiteral("shell"));
    // Kept as a copy, since rows() returns a temporary.
    const StripSettingsRow segments = rows().rows[6];
    EXPECT_EQ(segments.segments, (QStringList{"(default)", "bash", "zsh", "csh"}));
    EXPECT_EQ(segments.selectedSegment, 0);
    StripSettingsWrites::choice(strips, a, StripSetting::shellKind, QStringLiteral("zsh"));
    EXPECT_EQ(strip(a).shellKindOverride, QStringLiteral("zsh"));
    EXPECT_EQ(rows().rows[6].selectedSegment, 2);
    // The first segment stands for no override. Choosing it clears the stored value instead of
    // storing the word "(default)".
    StripSettingsWrites::choice(strips, a, StripSetting::shellKind, QStringLiteral("(default)"));
    EXPECT_EQ(strip(a).shellKindOverride, std::nullopt);

    // Csound: without a patch the warning; with one, the picker and the group stepper.
    doc.strips().setStripPlayerKind(a, QStringLiteral("csound"));
    EXPECT_EQ(rows().rows.first().kind, StripSettingsRow::Kind::warning);
    EXPECT_EQ(
        rows().footer, "Blank falls through to whatever the loaded sequence's own object tree sets, if anything.");
    // From here the context changes step by step: a patch replaces the warning, its instruments
    // fill the picker, and the plug-in flags add the choice of a group.
    context.patchHasAnything = true;
    context.patchName = "Patch";
    EXPECT_EQ(rows().rows.last().text, "This patch has no instruments yet.");
    context.instruments = {"1", "pluck"};
    EXPECT_EQ(rows().rows.last().options.size(), 2);
    EXPECT_EQ(rows().rows.last().noneTitle, "(none)");
    context.hasKLV = context.stripShowsKLV = true;
    EXPECT_EQ(rows().rows[2].segments, (QStringList{"Fixed Number", "Group"}));
    // Choosing "Group" starts at group 0, which covers instruments 0 to 99. Going back to "Fixed
    // Number" removes the group, so a stored 0 and no group are different states.
    StripSettingsWrites::choice(strips, a, StripSetting::csoundGroupMode, QStringLiteral("Group"));
    EXPECT_EQ(strip(a).csoundInstrumentGroup, 0);
    EXPECT_EQ(undo.undoActionName(), "Set Csound Instrument Group");
    EXPECT_EQ(rows().rows[4].text, QStringLiteral("Group 0 (instruments 0\u201399)"));
    StripSettingsWrites::choice(strips, a, StripSetting::csoundGroupMode, QStringLiteral("Fixed Number"));
    EXPECT_EQ(strip(a).csoundInstrumentGroup, std::nullopt);
    context.hasKLV = false;
    // The group is still stored, yet without the plug-in the row is the plain instrument field.
    doc.strips().setStripCsoundInstrumentGroup(a, 3);
    EXPECT_EQ(rows().rows[2].text, "Instrument (blank = none)") << "no picker without the plug-in";
}

TEST_F(TimelineStripsTest, OptionsRowsRangesAndLimits)
{
    const QString flex = stripOfType("Flex");
    const QString mixed = stripOfType("Volume");
    doc.strips().addLayer(mixed);
    // One layer of an ordinary type is enough to make the strip count as not flexible, and with
    // that the value limit disappears from its options.
    doc.strips().setContainerType(mixed, strip(mixed).layers.last().id, "Automation");
    EXPECT_TRUE(StripOptionsContent::isFlexible(strip(flex)));
    EXPECT_FALSE(StripOptionsContent::isFlexible(strip(mixed)));
    Strip empty;
    EXPECT_TRUE(StripOptionsContent::isFlexible(empty)) << "no layers counts as flexible";

    StripOptionsContent c = StripOptionsContent::of(doc.strips(), model->valueWindows(), strip(flex));
    EXPECT_TRUE(c.flexible);
    EXPECT_TRUE(c.showsLimit);
    EXPECT_EQ(c.currentParameter, "volume");
    // This key comes from the document and not from the offered list, so it must be added to the
    // options for the current choice to be visible.
    doc.strips().setFlexParameter(flex, "brightness");
    c = StripOptionsContent::of(doc.strips(), model->valueWindows(), strip(flex));
    EXPECT_EQ(c.parameterOptions.first(), "brightness") << "a typed key is listed first";
    const StripOptionsContent m = StripOptionsContent::of(doc.strips(), model->valueWindows(), strip(mixed));
    EXPECT_FALSE(m.flexible);
    EXPECT_FALSE(m.showsLimit);
    EXPECT_FALSE(m.parameterLabel.isEmpty());

    // A bound cannot pass the other one: a lower end of 12 stops at 10 and an upper end of -2
    // stops at 0, leaving an empty range but never a reversed one.
    EXPECT_EQ(StripOptionsContent::withLower({0, 10}, 12), (Strip::ValueRange{10, 10}));
    EXPECT_EQ(StripOptionsContent::withLower({0, 10}, -4), (Strip::ValueRange{-4, 10}));
    EXPECT_EQ(StripOptionsContent::withUpper({0, 10}, -2), (Strip::ValueRange{0, 0}));

    doc.strips().setStripClampRange(flex, Strip::ValueRange{1, 5});
    EXPECT_EQ(undo.undoActionName(), "Set Value Limit");
    c = StripOptionsContent::of(doc.strips(), model->valueWindows(), strip(flex));
    EXPECT_TRUE(c.limitOn);
    // The fields show the stored limit itself, not the strip's value window.
    EXPECT_EQ(c.limitFields, (Strip::ValueRange{1, 5}));

    const QString p = stripOfType("Panning");
    c = StripOptionsContent::of(doc.strips(), model->valueWindows(), strip(p));
    EXPECT_TRUE(c.showsFlip);
    EXPECT_TRUE(c.flipOn) << "an unset flip shows on";
    doc.strips().setStripFlipsValueAxis(p, false);
    EXPECT_EQ(undo.undoActionName(), "Flip Axis");
    EXPECT_FALSE(StripOptionsContent::of(doc.strips(), model->valueWindows(), strip(p)).flipOn);
}

TEST_F(TimelineStripsTest, AShortcutRunsItsFunctionOrOpensItsSheet)
{
    EXPECT_FALSE(runShortcut(doc, std::nullopt, {})) << "no function bound";
    // A bound function still needs a selection. The call reports false, and the line below checks
    // that no sheet was requested either.
    EXPECT_FALSE(runShortcut(doc, QStringLiteral("Reverse"), {})) << "nothing selected";
    EXPECT_FALSE(doc.notices().selectionParameterSheetTarget().isValid());
    TesselObjectPtr sequence = TesselObject::make<TesselObject>();
    // Fixed identities let the layer and the selection below name these objects by id.
    sequence->adoptIdentity(QStringLiteral("SEQ"));
    TesselObjectPtr child = TesselObject::make<TesselObject>();
    child->adoptIdentity(QStringLiteral("E1"));
    sequence->addSubObject(child, false);
    doc.model().objects().push_back(sequence);
    // The sequence went straight into the model's list, so the index has to be rebuilt before
    // "SEQ" and "E1" can be found by id.
    doc.resetObjectIndex();
    Strip s;
    s.id = QStringLiteral("S");
    StripLayer l;
    l.id = QStringLiteral("L");
    l.containerType = QStringLiteral("Volume");
    // Ties the layer to the sequence, so that the selected child belongs to the active strip's
    // content.
    l.objectID = QStringLiteral("SEQ");
    s.layers = {l};
    s.activeLayerID = l.id;
    s.height = 200;
    doc.strips().setStrips({s});
    doc.strips().setActiveStripID(s.id);
    doc.strips().setSelection({QStringLiteral("E1")});
    // Checked first, because otherwise a false from the shortcut could come from the setup and not
    // from the shortcut.
    ASSERT_TRUE(doc.functions().canRunOnSelection());
    // Here Transpose is also passed in the last argument, and the shortcut answers true after
    // leaving the name for the sheet instead of running the function.
    EXPECT_TRUE(runShortcut(doc, QStringLiteral("Transpose"), {QStringLiteral("Transpose")}));
    EXPECT_EQ(doc.notices().selectionParameterSheetTarget().toString(), "Transpose") << "its sheet, not a run";
}

TEST_F(TimelineStripsTest, GlissandoClicksActOnlyOnGlissandoLayersAndAlwaysNotify)
{
    const QString pitch = stripOfType("Pitch");
    doc.strips().activate(pitch, strip(pitch).layers.first().id);
    // Both counters are read after the strip is set up. The Glissando strip added later must not
    // raise them either, since exactly one more is expected at the end.
    const qint64 revision = doc.editRevision;
    const qint64 tick = doc.editTicker().tick();
    glissandoClick(doc, QStringLiteral("nobody"), false);
    EXPECT_EQ(doc.editRevision, revision) << "a Pitch layer does nothing";
    const QString glissando = stripOfType("Glissando");
    ASSERT_EQ(strip(glissando).layers.first().containerType, "Glissando");
    doc.strips().activate(glissando, strip(glissando).layers.first().id);
    // The layer's type decides whether the click counts and not whether the object is found, so
    // even "nobody" raises the revision and the ticker by one.
    glissandoClick(doc, QStringLiteral("nobody"), true);
    EXPECT_EQ(doc.editRevision, revision + 1) << "an unknown id still notifies";
    EXPECT_EQ(doc.editTicker().tick(), tick + 1);
}
