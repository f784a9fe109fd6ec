// The timeline's strips as a composer meets them, under Xvfb: the layer stack back to front with
// each layer's own view, the gestures over a strip that is not the active one through real mouse
// events, the settings popover of an OSC strip and the options popover of a flexible strip.
#include "TesselTestSupport.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/TimelinePlaybackTarget.h"
#include "TesselApp/Timeline/Views/InactiveStripCatcher.h"
#include "TesselApp/Timeline/Views/LayerContentView.h"
#include "TesselApp/Timeline/Views/StripContentView.h"
#include "TesselApp/Timeline/Views/StripGearButton.h"
#include "TesselApp/Timeline/Views/StripOptionsPopover.h"
#include "TesselApp/Timeline/Views/StripSettingsPopover.h"
#include "TesselApp/Timeline/Views/TimelinePaneView.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCUndoManager.h>

#include <Container/ContainerView.h>
#include <Container/VolumeContainerView.h>
#include <ContainerKinds/AutomationCurveView.h>
#include <ContainerKinds/FFTContainerView.h>
#include <Controls/TesselSymbolButton.h>
#include <Strips/StripPlaybackRow.h>
#include <Strips/StripView.h>

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <TimelineStrips.h>

#include <gtest/gtest.h>

namespace {

// The id doubles as the layer's name. Left out, the object stays empty, so such a layer belongs to
// a strip but shows nothing from the document.
StripLayer layer(const QString &id, const QString &type, const std::optional<QString> &object = std::nullopt)
{
    StripLayer l;
    l.id = id;
    l.name = id;
    l.containerType = type;
    l.objectID = object;
    return l;
}

/// A 200 pt strip of one layer over the value window -60 … 0.
Strip oneLayerStrip(const QString &id, const StripLayer &only)
{
    Strip strip;
    strip.id = id;
    strip.layers = {only};
    // The active layer is named by id, so it has to match a layer in the list; with one layer
    // there is only this choice.
    strip.activeLayerID = only.id;
    strip.height = 200;
    strip.valueWindow = Strip::ValueRange{-60, 0};
    return strip;
}

// Starts each test from the same document: strip S1 is active with three layers that hold no
// object, and strip S2 is inactive with one layer showing the sequence SEQ. The tests drive the
// pane with mouse and key events or through the document, then read the result back from the
// document and the undo manager.
class TimelineStripsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests count steps with changeCount() before and after an edit, so steps must not be
        // gathered by event turn.
        undo.setGroupsByEvent(false);
        document.undoManager = &undo;
        // "SEQ": three 0.5 s events at 1, 2 and 3 s.
        TesselObjectPtr sequence = TesselObject::make<TesselObject>();
        // Fixed identities let the strips, the object index and the tests refer to the same
        // objects by plain names such as SEQ and E1.
        sequence->adoptIdentity(QStringLiteral("SEQ"));
        sequence->setValueForKey(TCValue(QStringLiteral("Seq")), TCKey("name"));
        sequence->setValueForKey(TCValue(0.0), TCKey("start"));
        sequence->setValueForKey(TCValue(5.0), TCKey("duration"));
        for (int i = 0; i < 3; ++i) {
            TesselObjectPtr event = TesselObject::make<TesselObject>();
            event->adoptIdentity(QStringLiteral("E%1").arg(i + 1));
            event->setValueForKey(TCValue(1.0 + i), TCKey("start"));
            event->setValueForKey(TCValue(0.5), TCKey("duration"));
            // Lies inside S2's value window of -60 to 0, so the events are in view and can be
            // pressed.
            event->setValueForKey(TCValue(-20.0), TCKey("volume"));
            sequence->addSubObject(event, false);
        }
        document.model().objects().push_back(sequence);
        // The sequence was pushed straight into the model's list, so the index has to be reset
        // before startOf() and the strips can find it by id.
        document.resetObjectIndex();
        Strip active;
        active.id = QStringLiteral("S1");
        // The list runs front to back: A is in front and C at the back. The first test checks that
        // the views are stacked in the reverse of this order.
        active.layers = {layer("A", "Volume"), layer("B", "Volume"), layer("C", "Volume")};
        active.activeLayerID = QStringLiteral("A");
        active.height = 200;
        document.strips().setStrips(
            {active, oneLayerStrip(QStringLiteral("S2"), layer("L", "Volume", QStringLiteral("SEQ")))});
        document.strips().setActiveStripID(active.id);
        // At this scale 100 points are one second, so E1 spans x 100 to 150 from the start of the
        // timeline and a 10-point drag is 0.1 s. The expected times in the gesture test rest on
        // it.
        document.viewState().pixelsPerSecond = 100;
        window.resize(1200, 700);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pane = new TimelinePaneView(document, std::make_unique<StillTimelineClock>());
        // Adding the pane to the layout makes it a child of the window, which deletes it; the
        // fixture keeps only a plain pointer.
        layout->addWidget(pane);
        window.show();
        // A failure here skips the test body but not TearDown(), which uses the pane, so the pane
        // has to be made before this check.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
    }
    // Detaches the pane while the document and the undo manager are both still alive; the members
    // are destroyed only after this returns.
    void TearDown() override
    {
        pane->detachDocument();
        document.undoManager = nullptr;
    }
    /// Makes S1 active again and lets S2's catcher forget its last press.
    void backToFirst()
    {
        document.strips().activate(QStringLiteral("S1"), QStringLiteral("A"));
        // The field is written directly on the model, so the views have to be told by the call
        // that follows.
        pane->model().inactiveStrip().recentlyActivated.reset();
        pane->model().notifyStripStateChanged();
        QApplication::processEvents();
        // A second pass gives work queued during the first its turn before the next gesture looks
        // at the strips.
        QApplication::processEvents();
    }
    // Waits until S2's catcher is shown and has its laid-out width, since points computed earlier
    // would refer to another geometry. It is called again after backToFirst(), because a strip has
    // no visible catcher while it is active.
    InactiveStripCatcher *catcher()
    {
        InactiveStripCatcher *c = pane->content(QStringLiteral("S2"))->catcher();
        TesselTest::waitUntil([&] { return c->isVisible() && c->width() > 600; });
        return c;
    }
    /// The centre of an event of S2 in its catcher.
    QPoint centre(const QString &id)
    {
        // The target exists while S2 is inactive and laid out, so call catcher() first. Its
        // geometry is asked for the rectangle, which keeps the point right after events have moved
        // or the window has been panned.
        const std::optional<InactiveStripTarget> target = pane->content(QStringLiteral("S2"))->catcherTarget();
        for (const ContainerEvent &event : target->events)
            if (event.id == id)
                return target->geometry.rect(event, 9, false).center().toPoint();
        // An unknown id gives the point 0, 0, which is a point like any other to the caller, so
        // the ids passed in must be events of S2.
        return {};
    }
    // Presses at one point, moves through the given points in turn and releases at the last of
    // them, all in the widget's own coordinates. With no points to pass through it is a plain
    // click. The events are delivered straight to the widget, so its gesture code runs even where
    // another widget lies on top.
    static void drag(QWidget *widget, QPoint from, const QList<QPoint> &through, Qt::KeyboardModifiers modifiers = {},
        Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(widget, button, modifiers, from);
        QPoint last = from;
        for (const QPoint &p : through) {
            // Built by hand because QTest::mouseMove takes neither modifiers nor a held button. A
            // move has no button that caused it, hence NoButton, while the held one goes into the
            // buttons state that drag code looks at.
            QMouseEvent move(
                QEvent::MouseMove, QPointF(p), widget->mapToGlobal(QPointF(p)), Qt::NoButton, button, modifiers);
            QApplication::sendEvent(widget, &move);
            last = p;
        }
        QTest::mouseRelease(widget, button, modifiers, last);
    }
    // Reads the start in seconds from the model rather than from a view, so it shows what an edit
    // really wrote. The id must be in the object index.
    double startOf(const QString &id) { return document.objectIndex().value(id)->valueForKey(u"start").realValue(); }

    // Members are destroyed in reverse order: the window with its pane first, then the document,
    // then the undo manager. Each is gone before the thing it points to, so keep this order.
    TCUndoManager undo;
    TesselDocument document;
    QWidget window;
    TimelinePaneView *pane = nullptr;
};

} // namespace

// Checks the stack twice, once by the list the content view reports and once by the real order of
// the child widgets, then adds a strip with two other layer types to see which views they get.
TEST_F(TimelineStripsViewTest, LayersStackBackToFrontAndOnlyTheActiveLayerTakesThePointer)
{
    StripContentView *content = pane->content(QStringLiteral("S1"));
    ASSERT_TRUE(content);
    QStringList order;
    for (LayerContentView *view : content->layerViews())
        order << view->inputs().layerID;
    EXPECT_EQ(order, (QStringList{"C", "B", "A"})) << "C at the back, A in front";
    const QObjectList children = content->children();
    // Qt paints siblings in child order, later ones on top, so a smaller index means further back.
    EXPECT_LT(children.indexOf(content->layerView("C")), children.indexOf(content->layerView("A")));
    EXPECT_FALSE(content->layerView("A")->testAttribute(Qt::WA_TransparentForMouseEvents));
    // With this attribute the pointer passes through the widget to whatever lies beneath, so a
    // layer that is not active can't catch a press meant for the active one.
    EXPECT_TRUE(content->layerView("B")->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(content->activeCanvas(), content->layerView("A")->canvas());
    EXPECT_FALSE(content->catcher()->isVisible()) << "no catcher over the active strip";
    EXPECT_TRUE(pane->content(QStringLiteral("S2"))->catcher()->isVisible());
    // S2 was given no name, so its title comes from its place as the second strip.
    EXPECT_EQ(pane->stripView(QStringLiteral("S2"))->inputs().title, "strip 2");
    const QString artifacts
        = QDir(TesselTest::servicesDirectory()).absoluteFilePath(QStringLiteral("../test-artifacts"));
    QDir().mkpath(artifacts);
    // The picture is written for people to look at. Only the saving is checked, not its pixels.
    EXPECT_TRUE(window.grab().save(artifacts + QStringLiteral("/timeline-strips.png")));

    document.strips().toggleLayerHidden(QStringLiteral("S1"), QStringLiteral("B"));
    // The view follows the document later than the call, so the test waits for the stack to shrink
    // from three layers to two before asking for B.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return content->layerViews().size() == 2; }));
    EXPECT_EQ(content->layerView("B"), nullptr) << "a hidden layer leaves the stack";

    // Each layer is drawn by its type's view.
    QList<Strip> strips = document.strips().strips();
    Strip kinds;
    kinds.id = QStringLiteral("S3");
    kinds.layers = {layer("F", "FFT(log)"), layer("P", "Automation")};
    kinds.height = 200;
    strips << kinds;
    // setStrips() takes the whole list, so S3 is appended to a copy that still holds S1 and S2.
    document.strips().setStrips(strips);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return pane->content(QStringLiteral("S3")) != nullptr; }));
    // Strips out of view are not drawn until they scroll in. Refreshing S3 directly makes the
    // checks independent of where it falls in the window.
    pane->content(QStringLiteral("S3"))->refresh();
    LayerContentView *automation = pane->content(QStringLiteral("S3"))->layerView("P");
    LayerContentView *fft = pane->content(QStringLiteral("S3"))->layerView("F");
    // Compared with an if rather than an assertion so that a wrong automation layer is reported
    // and the spectrogram below is still looked at.
    if (automation && automation->inputs().containerType == u"Automation") {
        ASSERT_TRUE(automation->kinds().curve());
        ASSERT_TRUE(automation->kinds().gestures());
        const QObjectList stack = automation->plane()->children();
        // The drawn curve belongs behind the canvas with the points, and the view that takes the
        // gestures in front of it, where it meets the pointer first.
        EXPECT_LT(stack.indexOf(automation->kinds().curve()), stack.indexOf(automation->plane()->canvas()));
        EXPECT_GT(stack.indexOf(automation->kinds().gestures()), stack.indexOf(automation->plane()->canvas()));
        EXPECT_TRUE(automation->canvas()->inputs().config.fixedEventWidth);
    } else {
        ADD_FAILURE() << "the layer did not become an automation layer";
    }
    if (fft && fft->inputs().containerType == u"FFT(log)")
        EXPECT_TRUE(dynamic_cast<FFTContainerView *>(fft->kinds().replacingView()));
    else
        ADD_FAILURE() << "the layer did not become a spectrogram";
}

// Runs one gesture after another on the same document without resetting it: E1 stays moved and the
// copies of E2 stay in place, so counts are compared with an earlier reading. Each gesture
// activates S2, which hides its catcher, so each block begins with backToFirst() and a new wait
// for the catcher.
TEST_F(TimelineStripsViewTest, GesturesOverAnInactiveStripSelectMoveDuplicateBandPanAndCreate)
{
    // A press with a 2-point wiggle activates and selects, and records nothing.
    InactiveStripCatcher *c = catcher();
    const int steps = undo.changeCount();
    // Two points stay below the distance at which a press turns into a drag, so the release counts
    // as a click.
    drag(c, centre("E1"), {centre("E1") + QPoint(2, 0)});
    EXPECT_EQ(document.strips().activeStripID(), QStringLiteral("S2"));
    EXPECT_EQ(document.strips().selection(), QSet<QString>{"E1"});
    EXPECT_EQ(undo.changeCount(), steps);
    EXPECT_DOUBLE_EQ(startOf("E1"), 1);

    // A 10-point drag is one "Move".
    backToFirst();
    c = catcher();
    drag(c, centre("E1"), {centre("E1") + QPoint(4, 0), centre("E1") + QPoint(10, 0)});
    EXPECT_EQ(undo.undoActionName(), "Move");
    // The full 10 points count, from the press and not from where the drag was recognised: 10 /
    // 100 = 0.1 s, so E1 goes from 1 to 1.1 s. Measured from the 4-point move it would be 1.06 s.
    EXPECT_NEAR(startOf("E1"), 1.1, 1e-9);

    // Alt at the threshold duplicates: the copy moves, the pressed event stays.
    backToFirst();
    c = catcher();
    const qsizetype before = document.canvas().events(QStringLiteral("S2"), QStringLiteral("L")).size();
    drag(c, centre("E2"), {centre("E2") + QPoint(4, 0), centre("E2") + QPoint(20, 0)}, Qt::AltModifier);
    EXPECT_EQ(undo.undoActionName(), "Duplicate");
    // There were three events before, so four now. The middle button below makes the fifth, which
    // is why that check expects before + 2.
    EXPECT_EQ(document.canvas().events(QStringLiteral("S2"), QStringLiteral("L")).size(), before + 1);
    // The id E2 stays with the pressed event, so an unchanged start proves that the copy was the
    // one that moved.
    EXPECT_DOUBLE_EQ(startOf("E2"), 2);
    // So does the middle button, which needs no key the window manager takes.
    backToFirst();
    c = catcher();
    // The first copy was dragged by 20 points to 2.2 s and now overlaps E2's centre at 2.25 s. The
    // checks hold whichever of the two is pressed: one more event, and E2 still at 2 s.
    drag(c, centre("E2"), {centre("E2") + QPoint(4, 0), centre("E2") + QPoint(20, 0)}, {}, Qt::MiddleButton);
    EXPECT_EQ(undo.undoActionName(), "Duplicate");
    EXPECT_EQ(document.canvas().events(QStringLiteral("S2"), QStringLiteral("L")).size(), before + 2);
    EXPECT_DOUBLE_EQ(startOf("E2"), 2);

    // A band over E3 selects it.
    backToFirst();
    c = catcher();
    const QPoint e3 = centre("E3");
    // The press must land on empty space. E3 is 50 points wide, so 20 points to the left of its
    // centre is still within its width and only the 30 points upwards take it clear. The band is
    // 40 points wide, narrower than the event, so touching an event is enough to select it.
    drag(c, e3 - QPoint(20, 30), {e3 + QPoint(5, 0), e3 + QPoint(20, 30)});
    EXPECT_EQ(document.strips().selection(), QSet<QString>{"E3"});

    // Alt on empty space, down by the strip's height: the window pans by one span.
    backToFirst();
    c = catcher();
    // This is 9 s on the timeline, well past the last event, which ends at 3.5 s.
    const QPoint empty(900, 5);
    QList<QPoint> path;
    for (int y = 25; y <= c->height(); y += 20)
        path << QPoint(900, 5 + std::min(y, c->height()));
    // The loop moves in steps of 20 and usually stops short of the full height. With a height of
    // 190 it ends at 180, and this last point completes the distance so that the pan is exactly
    // one span.
    path << QPoint(900, 5 + c->height());
    drag(c, empty, path, Qt::AltModifier);
    const Strip *s2 = document.strips().strip(QStringLiteral("S2"));
    ASSERT_TRUE(s2->valueWindow);
    // The content follows the pointer, so dragging down brings higher values into view: one height
    // is one span of 60, and -60 to 0 becomes 0 to 60.
    EXPECT_NEAR(s2->valueWindow->first, 0, 1e-6);
    EXPECT_NEAR(s2->valueWindow->second, 60, 1e-6);
    // The middle button's drag back up pans it back.
    backToFirst();
    c = catcher();
    QList<QPoint> back;
    for (const QPoint &p : path)
        back << QPoint(900, 5 + c->height() - (p.y() - 5));
    drag(c, QPoint(900, 5 + c->height()), back, {}, Qt::MiddleButton);
    // Looked up again after the edit instead of keeping the earlier pointer, since the document
    // may have replaced its strips.
    s2 = document.strips().strip(QStringLiteral("S2"));
    ASSERT_TRUE(s2->valueWindow);
    EXPECT_NEAR(s2->valueWindow->first, -60, 1e-6);
    EXPECT_NEAR(s2->valueWindow->second, 0, 1e-6);

    // A double click on empty space creates one event 40 points wide at 100 points per second, as
    // one step that undo takes back.
    backToFirst();
    c = catcher();
    const qsizetype count = document.canvas().events(QStringLiteral("S2"), QStringLiteral("L")).size();
    const int stepsBeforeCreate = undo.changeCount();
    // The first click already activates S2, yet the rest of the double click goes to the same
    // catcher, which has to recognise it although its strip is no longer inactive.
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(800, 60));
    QTest::mouseDClick(c, Qt::LeftButton, {}, QPoint(800, 60));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(800, 60));
    const ContainerEvents events = document.canvas().events(QStringLiteral("S2"), QStringLiteral("L"));
    ASSERT_EQ(events.size(), count + 1);
    double newest = 0;
    for (const ContainerEvent &event : events)
        if (std::abs(event.start - 8) < 0.5)
            newest = event.duration;
    // 40 points / 100 per second = 0.4 s. If no event was found near 8 s the value is still 0 and
    // this fails.
    EXPECT_NEAR(newest, 0.4, 1e-9);
    // Activating the strip and selecting are part of the gesture but must not add steps of their
    // own.
    EXPECT_EQ(undo.changeCount(), stepsBeforeCreate + 1);
    EXPECT_EQ(undo.undoActionName(), "New Event");
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(document.canvas().events(QStringLiteral("S2"), QStringLiteral("L")).size(), count);
}

TEST_F(TimelineStripsViewTest, TheSettingsPopoverOfAnOSCStripWritesOneNamedStepPerChange)
{
    // The player kind decides which rows the settings popover offers, so it is set before the
    // popover opens.
    document.strips().setStripPlayerKind(QStringLiteral("S2"), QStringLiteral("osc"));
    QApplication::processEvents();
    StripPlaybackRow *row = pane->playbackRow(QStringLiteral("S2"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return row->settingsButton()->isVisible(); }));
    QTest::mouseClick(row->settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return pane->settingsPopover() != nullptr; }));
    StripSettingsPopover *popover = pane->settingsPopover();
    EXPECT_EQ(popover->header()->text(), QStringLiteral("This strip \u2014 OSC"));
    // The cast gives null if the row is missing or is not a line edit, which the assertion below
    // catches before either field is used.
    auto *ip = qobject_cast<QLineEdit *>(popover->rowWidget(StripSetting::oscIPAddress));
    auto *port = qobject_cast<QLineEdit *>(popover->rowWidget(StripSetting::oscPort));
    ASSERT_TRUE(ip && port);
    ip->setFocus();
    // Read after the focus has moved, so that only the typing is counted.
    const int before = undo.changeCount();
    QTest::keyClicks(ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(document.strips().strip(QStringLiteral("S2"))->oscIPAddressOverride, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(undo.undoActionName(), "Set OSC IP Override");
    // The address has nine characters and each key press writes the strip, which makes nine steps.
    EXPECT_EQ(undo.changeCount(), before + 9) << "one step per change";
    QApplication::processEvents();
    // Every key press changes the document and so refreshes the popover. Building a new one would
    // take the focus and the half-typed text away and leave the field pointers here dangling.
    EXPECT_EQ(pane->settingsPopover(), popover) << "refreshed in place";
    EXPECT_EQ(ip->text(), QStringLiteral("127.0.0.1"));
    port->setFocus();
    QTest::keyClicks(port, QStringLiteral("9100"));
    // The text is stored as a number, passing through 9, 91 and 910 on the way to 9100.
    EXPECT_EQ(document.strips().strip(QStringLiteral("S2"))->oscPortOverride, 9100);
    EXPECT_EQ(undo.undoActionName(), "Set OSC Port Override");
    popover->close();
    QApplication::processEvents();
    // The pane remembers which strip's settings are open. The record has to go when the popover
    // closes by itself and not through the pane.
    EXPECT_EQ(pane->model().stripSettingsStripID(), std::nullopt) << "closing clears the pane's record";
}

TEST_F(TimelineStripsViewTest, TheOptionsPopoverSetsAFlexibleStripsParameterRangeAndLimit)
{
    // Only a flexible strip has the parameter key and range rows tested here, so the layer's type
    // is changed before the popover is opened.
    document.strips().setContainerType(QStringLiteral("S2"), QStringLiteral("L"), QStringLiteral("Flex"));
    QApplication::processEvents();
    auto *gear = pane->stripView(QStringLiteral("S2"))->findChild<StripGearButton *>();
    ASSERT_TRUE(gear);
    EXPECT_EQ(gear->accessibleName(), "Strip Options");
    gear->open();
    ASSERT_TRUE(gear->popover());
    auto *popover = qobject_cast<StripOptionsPopover *>(gear->popover());
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->content().flexible);
    popover->newKeyField()->setFocus();
    QTest::keyClicks(popover->newKeyField(), QStringLiteral("brightness"));
    // The key is committed with Return, unlike the lower bound below, which is written while it is
    // typed.
    QTest::keyClick(popover->newKeyField(), Qt::Key_Return);
    EXPECT_EQ(document.strips().strip(QStringLiteral("S2"))->flexParameterKey, QStringLiteral("brightness"));
    // Brings the range fields into line with the strip after its key has changed, before one of
    // them is edited.
    popover->refresh();
    popover->lowerField()->setFocus();
    // Selects the old number so that the 2 replaces it. Typed after -60 it would read -602.
    popover->lowerField()->selectAll();
    QTest::keyClicks(popover->lowerField(), QStringLiteral("2"));
    const Strip *s2 = document.strips().strip(QStringLiteral("S2"));
    ASSERT_TRUE(s2->valueWindow);
    EXPECT_DOUBLE_EQ(s2->valueWindow->first, 2);
    popover->limitToggle()->click();
    EXPECT_EQ(undo.undoActionName(), "Set Value Limit");
    ASSERT_TRUE(document.strips().strip(QStringLiteral("S2"))->clampRange);
    // Switching the limit on takes over the current value window, so its lower end is the 2 typed
    // just before.
    EXPECT_DOUBLE_EQ(document.strips().strip(QStringLiteral("S2"))->clampRange->first, 2);
    gear->popover()->close();
}

// A point made by double-click, a progression from the segment's menu and a whole bend are each one
// step with its own name, and undo takes back exactly that step.
TEST_F(TimelineStripsViewTest, EachEditOnAnAutomationCurveIsOneNamedStepThatUndoTakesBack)
{
    TesselObjectPtr automation = TesselObject::make<Automation>();
    automation->adoptIdentity(QStringLiteral("AU"));
    automation->setValueForKey(TCValue(QStringLiteral("Curve")), TCKey("name"));
    automation->setValueForKey(TCValue(0.0), TCKey("start"));
    automation->setValueForKey(TCValue(8.0), TCKey("duration"));
    const double volumes[] = {-40, -10, -30};
    for (int i = 0; i < 3; ++i) {
        TesselObjectPtr point = TesselObject::make<TesselObject>();
        point->adoptIdentity(QStringLiteral("P%1").arg(i + 1));
        // The points stand at 1, 4 and 7 s, all inside the curve's 8 s, and three points make two
        // segments.
        point->setValueForKey(TCValue(1.0 + 3 * i), TCKey("start"));
        point->setValueForKey(TCValue(0.35), TCKey("duration"));
        point->setValueForKey(TCValue(volumes[i]), TCKey("volume"));
        automation->addSubObject(point, false);
    }
    document.model().objects().push_back(automation);
    document.resetObjectIndex();
    QList<Strip> strips = document.strips().strips();
    strips << oneLayerStrip(QStringLiteral("S3"), layer("P", "Automation", QStringLiteral("AU")));
    document.strips().setStrips(strips);
    // The strip has to be active, or its catcher would cover the curve and take the gestures.
    document.strips().activate(QStringLiteral("S3"), QStringLiteral("P"));
    AutomationCurveView *gestures = nullptr;
    ASSERT_TRUE(TesselTest::waitUntil([&] {
        StripContentView *content = pane->content(QStringLiteral("S3"));
        LayerContentView *view = content ? content->layerView("P") : nullptr;
        gestures = view ? view->kinds().gestures() : nullptr;
        // Two hit areas, one for each segment, show that the curve is laid out and can be pressed.
        // The pointer is fetched on each try because the views are made some turns after the strip
        // is added.
        return gestures && gestures->isVisible() && gestures->hitAreas().size() == 2;
    }));

    // Turns the curve into a list of texts, one per point with its start, volume, shape and
    // exponent, so that whole states can be compared before an edit, after it, and after undo and
    // redo. The object is looked up anew each time.
    const auto curveState = [&] {
        QStringList points;
        if (const TesselObjectPtr shown = document.objectIndex().value(QStringLiteral("AU")))
            for (const TesselObjectPtr &point : shown->subObjects())
                points << QStringLiteral("%1 %2 %3 %4")
                              .arg(point->valueForKey(u"start").realValue())
                              .arg(point->valueForKey(u"volume").realValue())
                              .arg(point->valueForKey(u"autoShape").text())
                              .arg(point->valueForKey(u"autoExp").realValue());
        // A curve is drawn in time order whatever the order of its points.
        points.sort();
        return points;
    };
    // Finds an area by its segment number, not its place in the list, and reads the areas when
    // called, since every edit moves them.
    const auto segmentCentre = [&](int segment) {
        for (const AutomationCurveView::HitArea &area : gestures->hitAreas())
            if (area.segment == segment)
                return area.rect.center().toPoint();
        return QPoint();
    };
    const auto chooseFromMenu = [&](int segment, int downs) {
        const QPoint at = segmentCentre(segment);
        // The event is sent directly, and the menu has to open without blocking, because the keys
        // that choose from it are sent only after this returns.
        QContextMenuEvent open(QContextMenuEvent::Mouse, at, gestures->mapToGlobal(at));
        QApplication::sendEvent(gestures, &open);
        QMenu *menu = nullptr;
        // If no menu appears nothing is chosen, and the loop below reports the unchanged curve.
        if (!TesselTest::waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }))
            return;
        // The first Down selects the first item, so two presses choose the second one.
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    };
    // Each row names a gesture for the failure message, the step it should record, and the action.
    // Actions read the hit areas only when they run, so they fit the curve as earlier rows left
    // it.
    const struct
    {
        const char *gesture;
        const char *step;
        std::function<void()> act;
    } rows[] = {
        {"double-click on the first segment", "New Event",
            [&] { QTest::mouseDClick(gestures, Qt::LeftButton, Qt::NoModifier, segmentCentre(0)); }},
        {"Exponent 2 from the last segment's menu", "Edit Curve",
            [&] { chooseFromMenu(int(gestures->hitAreas().size()) - 1, 2); }},
        {"a bend with the command key", "Edit Curve",
            [&] {
                // Three moves upwards, 60 points in all, must end up as a single step. Qt's
                // ControlModifier is the Command key on macOS, hence the row's wording.
                const QPoint from = segmentCentre(0);
                drag(gestures, from, {from + QPoint(0, -10), from + QPoint(0, -30), from + QPoint(0, -60)},
                    Qt::ControlModifier);
            }},
    };
    // Each edit is undone and then redone, so the next row starts from the edited curve. After the
    // first row there are four points and three segments, and the menu row picks segment 2.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.gesture);
        const QStringList before = curveState();
        const int steps = undo.changeCount();
        row.act();
        QApplication::processEvents();
        const QStringList after = curveState();
        EXPECT_NE(after, before);
        EXPECT_EQ(undo.changeCount(), steps + 1) << "one step";
        EXPECT_EQ(undo.undoActionName(), QString::fromLatin1(row.step));
        ASSERT_TRUE(undo.undo());
        QApplication::processEvents();
        // Comparing the whole curve shows that undo did not stop halfway or reach into the step
        // before.
        EXPECT_EQ(curveState(), before) << "undo takes back this edit and no other";
        ASSERT_TRUE(undo.redo());
        QApplication::processEvents();
        EXPECT_EQ(curveState(), after);
        // The next row aims at a segment's centre, so the hit areas must be back after the redo.
        ASSERT_TRUE(TesselTest::waitUntil([&] { return gestures && gestures->hitAreas().size() >= 2; }));
    }
}

// A piece of many strips: the pane is built with a few of them and makes the rest at the turns
// after, in order; once it shows, the strips in view are drawn and the others as they scroll in.
TEST_F(TimelineStripsViewTest, ManyStripsAreMadeOverTurnsAndDrawnAsTheyComeIntoView)
{
    // Forty strips of 200 points come to 8000, far more than the 700-point window can show, so
    // most of them begin out of view.
    QList<Strip> many;
    for (int i = 0; i < 40; ++i)
        many << oneLayerStrip(
            QStringLiteral("M%1").arg(i), layer(QStringLiteral("L%1").arg(i), "Volume", QStringLiteral("SEQ")));
    document.strips().setStrips(many);
    document.strips().setActiveStripID(many.first().id);
    // The fixture's pane is already shown. A second pane on the same document lets the test watch
    // one from its construction, before its window is visible.
    QWidget own;
    own.resize(1200, 700);
    auto *layout = new QVBoxLayout(&own);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tall = new TimelinePaneView(document, std::make_unique<StillTimelineClock>());
    layout->addWidget(tall);
    // No event has been processed since the constructor, so this counts what was made in that one
    // turn.
    EXPECT_LT(tall->stripViews().size(), many.size()) << "a few strips in the turn the pane is built";
    ASSERT_TRUE(TesselTest::waitUntil([&] { return tall->stripViews().size() == many.size(); }));
    // A strip counts as drawn when its content exists, is not stale and its one layer holds the
    // three events of SEQ. Before the strip is made the content is null and the answer is false.
    const auto drawn = [&](const Strip &strip) {
        StripContentView *content = tall->content(strip.id);
        const QList<LayerContentView *> layers = content ? content->layerViews() : QList<LayerContentView *>();
        return content && !content->isStale() && layers.size() == 1
            && layers.first()->inputs().plane.events.size() == 3;
    };
    EXPECT_FALSE(drawn(many.first())) << "nothing is drawn before the pane shows";

    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    ASSERT_TRUE(TesselTest::waitUntil([&] { return drawn(many.first()) && tall->activeCanvas(); }));
    const QList<StripView *> views = tall->stripViews();
    for (qsizetype i = 0; i < views.size(); ++i) {
        // The strips are made over several turns, so both the list and the positions on screen are
        // checked against the document's order.
        EXPECT_EQ(views[i], tall->stripView(many[i].id));
        if (i > 0) {
            EXPECT_GT(views[i]->y(), views[i - 1]->y()) << "in the document's order";
        }
    }
    EXPECT_FALSE(drawn(many.last())) << "out of view";
    // A sync that moves the last strip up to second place draws it there.
    const Strip &nowLast = many[many.size() - 2];
    // Moves the strip from index 39 by -38 to index 1, near the top of the window. M38 becomes the
    // last strip and is still undrawn until the scroll below.
    document.strips().moveStrip(many.last().id, -int(many.size() - 2));
    EXPECT_TRUE(TesselTest::waitUntil([&] { return drawn(many.last()); })) << "drawn as a sync moves it into view";
    QScrollBar *bar = tall->stripsScroll()->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_TRUE(TesselTest::waitUntil([&] { return drawn(nowLast); })) << "drawn as it comes into view";
    // This pane and its window end with the test body, before TearDown(), which looks after the
    // fixture's pane only.
    tall->detachDocument();
}
