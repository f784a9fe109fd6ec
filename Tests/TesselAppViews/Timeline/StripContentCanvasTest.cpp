// The event canvas in the document window (the active strip's content) under Xvfb: the
// pointer and key gestures a composer uses on a sequence of five events, the undo manager, and a
// drag saved to a file that python3's plistlib reads back.
#include "DocumentWindowsFixture.h"
#include "ScriptedFilePanels.h"
#include "TesselTestSupport.h"

#include <TesselApp/Canvas/TesselCanvas.h>
#include <TesselApp/Document/DocumentViewState.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/MainWindow/Views/DocumentWindows.h>
#include <TesselApp/Pool/DocumentPool.h>
#include <TesselApp/Shell/DocumentController.h>
#include <TesselApp/Shell/FilePanelService.h>
#include <TesselApp/Shell/OneDocument.h>
#include <TesselApp/Shell/Views/DocumentLoadingGate.h>
#include <TesselApp/Strips/DocumentStrips.h>
#include <TesselApp/Timeline/StripSettingsContent.h>
#include <TesselApp/Timeline/TimelinePaneModel.h>
#include <TesselApp/Timeline/Views/StripContentView.h>
#include <TesselApp/Timeline/Views/TimelinePaneView.h>

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCUndoManager.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselPluginAPI/Plugins/TesselPluginProtocols.h>

#include <Container/ContainerView.h>

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace {

/// "SEQ" with five 0.5 s events E1 … E5 at 0.5, 1.5, … 4.5 s, shown by the active layer of one
/// strip of `containerType` at 100 points per second.
QByteArray fixtureBytes(const QString &containerType = QStringLiteral("Volume"))
{
    TesselDocument document;
    TesselObjectPtr sequence = TesselObject::make<TesselObject>();
    sequence->adoptIdentity(QStringLiteral("SEQ"));
    sequence->setValueForKey(TCValue(QStringLiteral("Seq")), TCKey("name"));
    sequence->setValueForKey(TCValue(0.0), TCKey("start"));
    sequence->setValueForKey(TCValue(5.0), TCKey("duration"));
    for (int i = 0; i < 5; ++i) {
        TesselObjectPtr event = TesselObject::make<TesselObject>();
        event->adoptIdentity(QStringLiteral("E%1").arg(i + 1));
        // The cards are 0.5 s long with 0.5 s gaps between them: i = 0 gives 0.5 to 1.0 s and i =
        // 4 gives 4.5 to 5.0 s, where the sequence itself ends. The tests' expected starts and the
        // empty space they click right of E5 depend on this layout.
        event->setValueForKey(TCValue(0.5 + i), TCKey("start"));
        event->setValueForKey(TCValue(0.5), TCKey("duration"));
        event->setValueForKey(TCValue(-20.0), TCKey("volume"));
        // The annotation test counts on this text: E2 must still read "note 2" after its edit is
        // cancelled.
        if (containerType == QStringLiteral("Annotation"))
            event->setValueForKey(TCValue(QStringLiteral("note %1").arg(i + 1)), TCKey("description"));
        sequence->addSubObject(event, false);
    }
    document.model().objects().push_back(sequence);
    // The sequence was pushed straight into the model's list, so the index is reset after that and
    // not before.
    document.resetObjectIndex();
    Strip strip;
    strip.id = QStringLiteral("S1");
    StripLayer layer;
    layer.id = QStringLiteral("S1L1");
    layer.name = QStringLiteral("Layer");
    layer.containerType = containerType;
    // Must equal the identity given to the sequence above, as the layer refers to its object by
    // id.
    layer.objectID = QStringLiteral("SEQ");
    strip.layers = {layer};
    strip.activeLayerID = layer.id;
    strip.height = 264;
    document.strips().setStrips({strip});
    document.strips().setActiveStripID(strip.id);
    // This scale turns the drags' points into seconds throughout the tests: 50 points are 0.5 s,
    // 20 points are 0.2 s.
    document.viewState().pixelsPerSecond = 100;
    // A failed snapshot gives empty bytes instead of an error here, so it would first show as a
    // failure in open().
    return document.snapshot(std::nullopt).value_or(QByteArray());
}

// Runs the event loop until the condition holds, and answers false on timeout. Many callers drop
// the answer and let the expectation after the wait report the failure, with the actual value in
// its message.
bool waitUntil(const std::function<bool()> &condition, int milliseconds = 5000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

} // namespace

class StripContentCanvasTest : public DocumentWindowsFixture
{
protected:
    void SetUp() override { DocumentWindowsFixture::SetUp(); }
    void TearDown() override { DocumentWindowsFixture::TearDown(); }

    /// Opens the fixture and answers the active lane's canvas once the window shows it.
    ContainerView *open(const QString &containerType = QStringLiteral("Volume"))
    {
        // The path is kept in the member because saves go back to this file, and the plistlib
        // tests copy or read it afterwards.
        path = m_folder.write(QStringLiteral("Piece.tessel"), fixtureBytes(containerType));
        one->open(path);
        window = shownWindow();
        if (!window)
            return nullptr;
        // Wide enough that the timeline's content area beside the columns is over 600 points.
        window->resize(1600, 600);
        // Key presses and the window's shortcuts depend on an active window, so activation is
        // requested and waited for before a test sends input.
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
        ContainerView *canvas = nullptr;
        // The canvas is fetched anew on every poll because the timeline may not have one yet.
        // Waiting for all five events matters as well: centre() and start() search the canvas's
        // inputs and find nothing until these are filled.
        waitUntil([&] {
            canvas = window->timeline().activeCanvas();
            return canvas && canvas->isVisible() && canvas->width() > 600 && canvas->inputs().events.size() == 5;
        });
        return canvas;
    }
    // Goes through the window, so it can be called only after open() has found one.
    TesselDocument &document() const { return window->record()->document(); }
    QSet<QString> selection() const { return document().strips().selection(); }
    /// The centre of an event's card on the canvas as it is now.
    QPoint centre(ContainerView *canvas, const QString &id) const
    {
        // Works from the geometry the canvas has at the moment of the call, in the canvas's own
        // coordinates, so a point must be asked for again after a move, resize or undo. An unknown
        // id gives the point (0, 0).
        for (const ContainerEvent &event : canvas->inputs().events)
            if (event.id == id)
                return canvas->inputs()
                    .geometry.rect(event, canvas->inputs().config.barHeight + 1, false)
                    .center()
                    .toPoint();
        return {};
    }
    double start(ContainerView *canvas, const QString &id) const
    {
        for (const ContainerEvent &event : canvas->inputs().events)
            if (event.id == id)
                return event.start;
        // NaN makes the tolerance comparisons false, so a wait on a missing event keeps polling
        // and EXPECT_NEAR fails, where 0 might pass for a real start.
        return qQNaN();
    }
    void settle() const
    {
        // An edit can be undone as one step only once its undo group is closed. Calling undo() or
        // reading the result earlier could meet a half-finished group, which is why the tests
        // settle after a gesture.
        waitUntil([&] { return window->undoManager().groupingLevel() == 0; });
        // Lets the event loop run a little longer, so that updates queued by the edit can reach
        // the canvas.
        QTest::qWait(20);
    }
    static void drag(ContainerView *canvas, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {},
        Qt::MouseButton button = Qt::LeftButton)
    {
        // Press, two moves and a release make one gesture. The distance that counts runs from the
        // press to the last point: a drag of 50 points moves an event by 0.5 s, and the 5-point
        // first step adds nothing to it.
        QTest::mousePress(canvas, button, modifiers, from);
        // The moves are built by hand because QTest::mouseMove takes neither a held button nor
        // modifiers. As in a real move event, the button that caused it is NoButton and the held
        // one goes into the set of buttons.
        QMouseEvent first(QEvent::MouseMove, QPointF(from + QPoint(5, 0)),
            canvas->mapToGlobal(QPointF(from + QPoint(5, 0))), Qt::NoButton, button, modifiers);
        QApplication::sendEvent(canvas, &first);
        QMouseEvent last(
            QEvent::MouseMove, QPointF(to), canvas->mapToGlobal(QPointF(to)), Qt::NoButton, button, modifiers);
        QApplication::sendEvent(canvas, &last);
        QTest::mouseRelease(canvas, button, modifiers, to);
    }
    bool saved()
    {
        window->saveAction()->trigger();
        // The end of a save is seen by the modified mark going away, so this suits a document with
        // unsaved edits. Without edits the condition holds at once, and the session tests below
        // wait on the controller instead.
        return waitUntil([&] { return !window->isWindowModified(); });
    }

    // Set by open() and null before it; the helpers above use it without a check.
    DocumentWindow *window = nullptr;
    QString path;
};

TEST_F(StripContentCanvasTest, ClicksBandsDragsUndoAndKeys)
{
    ContainerView *canvas = open();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->inputs().config.barHeight, 7);

    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre(canvas, "E1"));
    EXPECT_EQ(selection(), QSet<QString>{"E1"});
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, centre(canvas, "E2"));
    EXPECT_EQ(selection(), (QSet<QString>{"E1", "E2"}));
    // Shift-click toggles: the same gesture that added E2 takes the already selected E1 out again.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, centre(canvas, "E1"));
    EXPECT_EQ(selection(), QSet<QString>{"E2"});
    const QPoint e3 = centre(canvas, "E3"), e4 = centre(canvas, "E4");
    // The band starts 30 points above the cards, so the press lands on empty space and not on an
    // event. In time it spans 2.65 to 3.75 s, which meets E3 (2.5 to 3.0) and E4 (3.5 to 4.0) but
    // neither E2, ending at 2.0, nor E5, starting at 4.5.
    drag(canvas, QPoint(e3.x() - 10, e3.y() - 30), QPoint(e4.x(), e4.y() + 30));
    EXPECT_EQ(selection(), (QSet<QString>{"E3", "E4"}));

    // A drag moves the selection; one undo restores it.
    drag(canvas, centre(canvas, "E3"), centre(canvas, "E3") + QPoint(50, 0));
    settle();
    // 50 points at 100 per second are 0.5 s. E4 was not under the pointer but is selected with E3,
    // so it moves by the same amount, from 3.5 to 4.0.
    EXPECT_NEAR(start(canvas, "E3"), 3.0, 1e-9);
    EXPECT_NEAR(start(canvas, "E4"), 4.0, 1e-9);
    window->undoManager().undo();
    // The canvas may take up the undone values later than undo() returns, hence the wait before
    // the exact checks.
    waitUntil([&] { return std::abs(start(canvas, "E3") - 2.5) < 1e-9; });
    EXPECT_NEAR(start(canvas, "E3"), 2.5, 1e-9);
    EXPECT_NEAR(start(canvas, "E4"), 3.5, 1e-9);

    // Alt duplicates, Meta resizes, Meta+Shift trims.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre(canvas, "E5"));
    drag(canvas, centre(canvas, "E5"), centre(canvas, "E5") + QPoint(30, 0), Qt::AltModifier);
    settle();
    waitUntil([&] { return canvas->inputs().events.size() == 6; });
    EXPECT_EQ(canvas->inputs().events.size(), 6);
    EXPECT_NEAR(start(canvas, "E5"), 4.5, 1e-9) << "the original stays";
    // Takes the copy away again, so that the counts and the order of events further down start
    // from the original five.
    window->undoManager().undo();
    waitUntil([&] { return canvas->inputs().events.size() == 5; });
    drag(canvas, centre(canvas, "E1"), centre(canvas, "E1") + QPoint(20, 0), Qt::MetaModifier);
    settle();
    // 20 points lengthen E1 by 0.2 s, from 0.5 to 0.7.
    EXPECT_NEAR(document().canvas().events().first().duration, 0.7, 1e-9);
    drag(canvas, centre(canvas, "E1"), centre(canvas, "E1") + QPoint(10, 0), Qt::MetaModifier | Qt::ShiftModifier);
    settle();
    // Trimming moves the start: 10 points take it from 0.5 to 0.6 s.
    EXPECT_NEAR(start(canvas, "E1"), 0.6, 1e-9);

    // Keys: arrows nudge, brackets and Tab walk, f folds, F unfolds, m mutes, Delete deletes.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre(canvas, "E2"));
    QTest::keyClick(canvas, Qt::Key_Right);
    settle();
    // One press moves E2 by 0.01 s, which is one point at this zoom.
    EXPECT_NEAR(start(canvas, "E2"), 1.51, 1e-9);
    QTest::keyClick(canvas, Qt::Key_BracketRight);
    EXPECT_EQ(selection(), QSet<QString>{"E3"});
    QTest::keyClick(canvas, Qt::Key_Tab);
    EXPECT_EQ(selection(), QSet<QString>{"E4"});
    QTest::keyClick(canvas, Qt::Key_BracketLeft);
    EXPECT_EQ(selection(), QSet<QString>{"E3"});
    QTest::keyClick(canvas, Qt::Key_M);
    settle();
    // Index 2 is E3, which the bracket key has just selected.
    waitUntil([&] { return canvas->inputs().events[2].muted; });
    EXPECT_TRUE(canvas->inputs().events[2].muted);
    QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selection().size(), 5);
    document().strips().setSelection({"E4", "E5"});
    // The selection was set on the strips directly and not through the canvas, so the content is
    // refreshed before the key is sent; the key acts on what the canvas knows as selected.
    window->timeline().activeContent()->refresh();
    QTest::keyClick(canvas, Qt::Key_F);
    settle();
    // Two events become one folded event: 5 - 2 + 1 = 4.
    waitUntil([&] { return canvas->inputs().events.size() == 4; });
    ASSERT_EQ(canvas->inputs().events.size(), 4);
    // Held by value, since the inputs change with the next edit. The folded event has an id the
    // test cannot know beforehand, so it is read here and used for the selection.
    const ContainerEvent folded = canvas->inputs().events.last();
    EXPECT_TRUE(folded.isFolded);
    document().strips().setSelection({folded.id});
    window->timeline().activeContent()->refresh();
    QTest::keyClick(canvas, Qt::Key_F, Qt::ShiftModifier);
    settle();
    // Unfolding puts the two events back in place of the one: 4 - 1 + 2 = 5.
    waitUntil([&] { return canvas->inputs().events.size() == 5; });
    EXPECT_EQ(canvas->inputs().events.size(), 5);
    document().strips().setSelection({"E1"});
    window->timeline().activeContent()->refresh();
    QTest::keyClick(canvas, Qt::Key_Delete);
    settle();
    waitUntil([&] { return canvas->inputs().events.size() == 4; });
    EXPECT_EQ(canvas->inputs().events.size(), 4);
}

// Super and Alt with a drag belong to the desktop: the middle button stands in for Option, with Ctrl for
// Fn, while Alt and Meta still work where they come through, and Ctrl alone stays Command.
TEST_F(StripContentCanvasTest, DuplicateResizeTrimAndPanNeedNeitherAltNorSuper)
{
    ContainerView *canvas = open();
    ASSERT_NE(canvas, nullptr);
    // The numbers are what E1 and the event count must be after a 20-point drag, that is 0.2 s.
    // Resize gives a duration of 0.5 + 0.2 = 0.7; Trim Start moves the start to 0.7 and leaves
    // 0.3, so the end stays at 1.0; Move shifts the start alone; Duplicate leaves E1 as it was and
    // adds a sixth event.
    const struct
    {
        const char *form;
        Qt::MouseButton button;
        Qt::KeyboardModifiers keys;
        QString gesture;
        int events;
        double e1Start, e1Duration;
    } cases[] = {
        {"middle", Qt::MiddleButton, {}, "Duplicate", 6, 0.5, 0.5},
        {"Alt", Qt::LeftButton, Qt::AltModifier, "Duplicate", 6, 0.5, 0.5},
        {"Ctrl+middle", Qt::MiddleButton, Qt::ControlModifier, "Resize", 5, 0.5, 0.7},
        {"Meta", Qt::LeftButton, Qt::MetaModifier, "Resize", 5, 0.5, 0.7},
        {"Ctrl+Shift+middle", Qt::MiddleButton, Qt::ControlModifier | Qt::ShiftModifier, "Trim Start", 5, 0.7, 0.3},
        {"Meta+Shift", Qt::LeftButton, Qt::MetaModifier | Qt::ShiftModifier, "Trim Start", 5, 0.7, 0.3},
        {"Ctrl", Qt::LeftButton, Qt::ControlModifier, "Move", 5, 0.7, 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        // Selects E1 alone, so that nothing left selected by the case before takes part in the
        // drag.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, centre(canvas, "E1"));
        drag(canvas, centre(canvas, "E1"), centre(canvas, "E1") + QPoint(20, 0), c.keys, c.button);
        settle();
        // The undo name tells which gesture the canvas recognised, not just that the numbers came
        // out right.
        EXPECT_EQ(window->undoManager().undoActionName(), c.gesture);
        EXPECT_EQ(canvas->inputs().events.size(), c.events);
        // Read from the document's own object, so the check covers the stored values and not just
        // what the canvas shows.
        const TesselObjectPtr e1 = document().objectIndex().value(QStringLiteral("E1"));
        ASSERT_TRUE(e1);
        EXPECT_NEAR(e1->valueForKey(u"start").realValue(), c.e1Start, 1e-9);
        EXPECT_NEAR(e1->valueForKey(u"duration").realValue(), c.e1Duration, 1e-9);
        window->undoManager().undo();
        waitUntil([&] { return canvas->inputs().events.size() == 5 && std::abs(start(canvas, "E1") - 0.5) < 1e-9; });
        // An assertion and not an expectation, because the next case's numbers hold only if E1 is
        // back at 0.5 s.
        ASSERT_NEAR(start(canvas, "E1"), 0.5, 1e-9);
    }

    // On empty space the middle button pans the value window as Alt does, by the same span.
    const QPoint empty(centre(canvas, "E5").x() + 200, 10);
    // The lower bound stored in the strip. While the strip has no value window this is NaN, so the
    // wait below does not end early on a missing value.
    const auto committed = [&] {
        const Strip *strip = document().strips().strip(QStringLiteral("S1"));
        return strip && strip->valueWindow ? strip->valueWindow->first : qQNaN();
    };
    const auto panned = [&](Qt::KeyboardModifiers keys, Qt::MouseButton button) {
        // The second pan starts where the first one ended, so the two are compared by the distance
        // travelled and not by their final bounds.
        const double before = canvas->inputs().geometry.valueWindow.lower;
        drag(canvas, empty, empty + QPoint(0, canvas->height() / 2), keys, button);
        settle();
        // Waits until the canvas shows the stored window; otherwise the next pan could read an
        // outdated lower bound as its starting point.
        waitUntil([&] { return std::abs(canvas->inputs().geometry.valueWindow.lower - committed()) < 1e-9; });
        return committed() - before;
    };
    const double middle = panned({}, Qt::MiddleButton);
    // E1 is still selected from the last case; a band drawn over empty space would have changed
    // that.
    EXPECT_EQ(selection(), QSet<QString>{"E1"}) << "no band";
    const double alt = panned(Qt::AltModifier, Qt::LeftButton);
    // Without this lower limit two pans that did nothing would agree with each other and pass.
    EXPECT_GT(middle, 10);
    EXPECT_NEAR(middle, alt, 1e-6);
}

TEST_F(StripContentCanvasTest, ClipboardKeysWindowShortcutNewEventsAndTheMenu)
{
    ContainerView *canvas = open();
    ASSERT_NE(canvas, nullptr);
    int fired = 0;
    // Stands for a window-wide copy command with the same shortcut as the canvas's own. The
    // counter shows which of the two got the key. The window is the action's parent and deletes
    // it.
    auto *copy = new QAction(window);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QObject::connect(copy, &QAction::triggered, [&fired] { ++fired; });
    window->addAction(copy);

    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre(canvas, "E2"));
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fired, 0) << "the canvas takes Ctrl+C while something is selected";
    // E2 is still selected after the copy, so the cut removes it (5 to 4) and the paste brings one
    // event back (4 to 5).
    QTest::keyClick(canvas, Qt::Key_X, Qt::ControlModifier);
    settle();
    waitUntil([&] { return canvas->inputs().events.size() == 4; });
    EXPECT_EQ(canvas->inputs().events.size(), 4);
    QTest::keyClick(canvas, Qt::Key_V, Qt::ControlModifier);
    settle();
    waitUntil([&] { return canvas->inputs().events.size() == 5; });
    EXPECT_EQ(canvas->inputs().events.size(), 5);

    document().strips().setSelection({});
    // The canvas must learn that nothing is selected before the next Ctrl+C, or it would keep the
    // key for itself.
    window->timeline().activeContent()->refresh();
    QTest::qWait(20);
    QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fired, 1) << "with nothing selected the window's action fires";

    // A double click on empty space: a 0.4 s event, 40 points wide (bar 7 at 100 points per second).
    const QPoint empty(centre(canvas, "E5").x() + 200, 40);
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, empty);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, empty);
    settle();
    waitUntil([&] { return canvas->inputs().events.size() == 6; });
    ASSERT_EQ(canvas->inputs().events.size(), 6);
    // The new event is last because it was made to the right of E5.
    EXPECT_NEAR(canvas->inputs().events.last().duration, 0.4, 1e-9);

    // The right button opens the event menu.
    const QPoint at = centre(canvas, "E3");
    // Sent directly, as QTest has no call for a context-menu event. It carries the position both
    // on the canvas and on the screen.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, canvas->mapToGlobal(at));
    QApplication::sendEvent(canvas, &menuEvent);
    // The menu may appear only after the event loop has run, so the active popup is polled for.
    EXPECT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }));
}

/// Draws every child as a red falling wedge.
class RedWedges : public TesselChildViewPlugin
{
public:
    using TesselChildViewPlugin::descriptorForObject;
    // The object is ignored, so every child gets the same descriptor.
    TesselChildDrawDescriptor descriptorForObject(const TesselObjectPtr &) override
    {
        TesselChildDrawDescriptor d;
        d.shape = 3;
        // Only green and blue are cleared; red keeps the descriptor's default, and the pixel check
        // in the test below expects pure red from it.
        d.fillGreen = d.fillBlue = 0;
        return d;
    }
    QString containerTypeName() const override { return QStringLiteral("Volume"); }
};

TEST_F(StripContentCanvasTest, CardsAreDrawnAsTheLayerTypesPluginDescribesThem)
{
    ContainerView *canvas = open();
    ASSERT_NE(canvas, nullptr);
    ASSERT_FALSE(canvas->callbacks().childDrawDescriptor) << "no plug-in, no descriptor function";
    // The key is the layer's container type as the fixture writes it; under another key the layer
    // would not find the plug-in.
    document().pool().childViewPluginsForTesting.insert(QStringLiteral("Volume"), std::make_shared<RedWedges>());
    window->timeline().activeContent()->refresh();
    // Fetched again after the refresh, so the test does not rely on the content having kept the
    // same canvas.
    canvas = window->timeline().activeCanvas();
    ASSERT_TRUE(canvas->callbacks().childDrawDescriptor);
    const ContainerEvent first = canvas->inputs().events.first();
    ASSERT_TRUE(canvas->callbacks().childDrawDescriptor(first));
    EXPECT_EQ(canvas->callbacks().childDrawDescriptor(first)->shape, 3);
    const QImage image = canvas->grab().toImage();
    const QRectF card = canvas->inputs().geometry.rect(first, canvas->inputs().config.barHeight, false);
    // The grabbed image is in device pixels and the card in points. With a ratio of 2, a point at
    // (100, 10) is the pixel (200, 20).
    const double scale = image.devicePixelRatio();
    // Samples 6 points in from the right edge and 2 below the top, a corner that a falling wedge
    // leaves free, so the colour there is the fill and not the shape.
    EXPECT_EQ(image.pixelColor(((card.topRight() + QPointF(-6, 2)) * scale).toPoint()), QColor(Qt::red))
        << "the plug-in's fill above the wedge";
    document().pool().childViewPluginsForTesting.clear();
}

TEST_F(StripContentCanvasTest, AnnotationsOpenCommitMoveOnAndCancel)
{
    ContainerView *canvas = open(QStringLiteral("Annotation"));
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->inputs().config.textLines);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre(canvas, "E1"));
    QTest::keyClick(canvas, Qt::Key_Return);
    ContainerAnnotationEditor *editor = canvas->annotationEditor();
    ASSERT_TRUE(editor && editor->isVisible());
    // Typing then replaces "note 1"; otherwise the new text would be added to it.
    editor->selectAll();
    QTest::keyClicks(editor, "first");
    // Tab does two things: it commits the text to E1 and moves the editor on to E2. The test goes
    // on typing into the same editor object.
    QTest::keyClick(editor, Qt::Key_Tab);
    waitUntil([&] { return canvas->inputs().events.first().text == QStringLiteral("first"); });
    EXPECT_EQ(canvas->inputs().events.first().text, QStringLiteral("first"));
    EXPECT_EQ(canvas->editingEventID(), QStringLiteral("E2"));
    QTest::keyClicks(editor, "lost");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(canvas->editingEventID());
    // Escape drops what was typed, so E2 keeps the text from the fixture.
    EXPECT_EQ(canvas->inputs().events[1].text, QStringLiteral("note 2"));
}

TEST_F(StripContentCanvasTest, ADragOfOneSecondIsSavedAndUndoneForPlistlib)
{
    ContainerView *canvas = open();
    ASSERT_NE(canvas, nullptr);
    const QString original = m_folder.filePath(QStringLiteral("Original.tessel"));
    // The copy has to be made before the first save, which overwrites the opened file. QFile::copy
    // also fails if the target exists, so each state gets its own name.
    ASSERT_TRUE(QFile::copy(path, original));
    // 100 points are 1.0 s, so E2 goes from 1.5 to 2.5 s; the script checks this difference
    // between the two files.
    drag(canvas, centre(canvas, "E2"), centre(canvas, "E2") + QPoint(100, 0));
    settle();
    ASSERT_TRUE(saved());
    const QString moved = m_folder.filePath(QStringLiteral("Moved.tessel"));
    ASSERT_TRUE(QFile::copy(path, moved));
    window->undoManager().undo();
    // After this second save the opened file holds the undone state, and it is passed to the
    // script as the third argument.
    ASSERT_TRUE(saved());

    // The script compares the original and undone files object by object: ids, all keys with their
    // values, and the order of the children. Values are compared by repr, so a number that changed
    // from integer to real counts as a difference. If E2 were missing, start() would give None and
    // the subtraction would end the script with an error.
    const char *script = R"PY(
import plistlib, sys
def load(p):
    return plistlib.load(open(p, 'rb'))
def tree(o):
    return (o['id'], tuple(sorted((k, repr(v)) for k, v in o.items() if k != 'subObjects')),
            tuple(tree(s) for s in o.get('subObjects', [])))
def start(doc, ident):
    for o in doc['objects']:
        for s in o.get('subObjects', []):
            if s['id'] == ident:
                return s['start']
original, moved, undone = (load(p) for p in sys.argv[1:4])
shift = start(moved, 'E2') - start(original, 'E2')
assert abs(shift - 1.0) <= 1e-9, shift
assert [tree(o) for o in undone['objects']] == [tree(o) for o in original['objects']], 'undo left a difference'
print('ok')
)PY";
    const TesselTest::ProgramResult result = TesselTest::runPython(QString::fromUtf8(script), {original, moved, path});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // "ok" is printed after the last assertion, so it shows that the script ran to its end.
    EXPECT_EQ(result.standardOutput.trimmed(), "ok");
}

TEST_F(StripContentCanvasTest, TheTimelinePanesZoomScrollAndPanelsReachTheSavedSessionForPlistlib)
{
    ContainerView *canvas = open();
    ASSERT_NE(canvas, nullptr);
    TimelinePaneModel &pane = window->timeline().model();
    EXPECT_DOUBLE_EQ(pane.pixelsPerSecond(), 100);
    // One zoom step takes the scale from 100 to 150 points per second, the value awaited on the
    // canvas and looked for in the file.
    window->timeline().zoomInAction()->trigger();
    pane.setScrollSeconds(2.5);
    pane.toggleStripControls();
    pane.setShowPlaybackPanel(false);
    // Plain stored fields: nothing is marked edited.
    EXPECT_FALSE(window->isWindowModified());
    waitUntil([&] { return canvas->inputs().geometry.pixelsPerSecond == 150; });
    EXPECT_DOUBLE_EQ(canvas->inputs().geometry.scrollSeconds, 2.5);
    // saved() would not do here: the window is not marked as modified, so its condition would be
    // true before anything was written. The pause gives the save time to begin, and then the
    // controller is asked until it has finished.
    window->saveAction()->trigger();
    QTest::qWait(200);
    settle();
    ASSERT_TRUE(waitUntil([&] { return !controller->isSaving(); }));

    // The session is a property list stored as data inside the outer one, so it is parsed in a
    // second step. The comparisons with 150.0 and 2.5 are exact, as both numbers have an exact
    // binary form.
    const char *script = R"PY(
import plistlib, sys
root = plistlib.load(open(sys.argv[1], 'rb'))
session = plistlib.loads(root['tesselZendrySession'])
assert session['pixelsPerSecond'] == 150.0, session['pixelsPerSecond']
assert session['scrollSeconds'] == 2.5, session['scrollSeconds']
assert session['showStripControls'] is False, session['showStripControls']
assert session['showPlaybackPanel'] is False, session['showPlaybackPanel']
print('ok')
)PY";
    const TesselTest::ProgramResult result = TesselTest::runPython(QString::fromUtf8(script), {path});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(result.standardOutput.trimmed(), "ok");
}

TEST_F(StripContentCanvasTest, TheStripsOverridesGroupAndLimitReachTheSavedSessionForPlistlib)
{
    ContainerView *canvas = open();
    ASSERT_NE(canvas, nullptr);
    DocumentStrips &strips = document().strips();
    const QString strip = strips.strips().first().id;
    // The settings are written as text, as from a field; the file must hold the port as the number
    // 9100, not as a string.
    StripSettingsWrites::text(strips, strip, StripSetting::oscIPAddress, QStringLiteral("127.0.0.1"));
    StripSettingsWrites::text(strips, strip, StripSetting::oscPort, QStringLiteral("9100"));
    // Channels are entered from 1 and stored from 0, so "16" must appear as 15 in the file.
    StripSettingsWrites::text(strips, strip, StripSetting::midiChannel, QStringLiteral("16"));
    StripSettingsWrites::group(strips, strip, 3);
    strips.setStripClampRange(strip, Strip::ValueRange{-40, -6});
    // Waits on the controller as in the test above, so the file is complete before Python reads
    // it.
    window->saveAction()->trigger();
    QTest::qWait(200);
    settle();
    ASSERT_TRUE(waitUntil([&] { return !controller->isSaving(); }));

    // For the clamp range the script asserts only that the key is there and prints its value after
    // "ok", which is why the output is checked by its beginning and not as a whole.
    const char *script = R"PY(
import plistlib, sys
root = plistlib.load(open(sys.argv[1], 'rb'))
session = plistlib.loads(root['tesselZendrySession'])
strip = session['strips'][0]
assert strip['oscIPAddressOverride'] == '127.0.0.1', strip
assert strip['oscPortOverride'] == 9100, strip
assert strip['midiChannelOverride'] == 15, strip
assert strip['csoundInstrumentGroup'] == 3, strip
assert 'clampRange' in strip, strip
print('ok', strip['clampRange'])
)PY";
    const TesselTest::ProgramResult result = TesselTest::runPython(QString::fromUtf8(script), {path});
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_TRUE(result.standardOutput.trimmed().startsWith("ok")) << result.standardOutput.toStdString();
}
