// The container canvas as a widget: its keys, focus and windows, real pointer gestures, the context
// menu, what it paints (read back with grab()) and the volume container's equality.
#include "Container/ContainerView.h"
#include "Container/CanvasProbeRegistry.h"
#include "Container/VolumeContainerView.h"
#include "ContainerTestSupport.h"
#include "Values/CanvasProbe.h"

#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

/// a at 1 s (value 50), b and c both at 3 s (c later in the list), bar 8 at 100 points per second.
ContainerInputs keyInputs(ContainerIDs selection)
{
    // Pointer positions below rest on these numbers in a view of 1000 by 200: value 50 lies at y
    // 100 and a card ends on its value's y. So a covers x 100 to 200 and y 91 to 100, b y 71 to 80
    // and c y 51 to 60.
    ContainerInputs inputs;
    inputs.events = {containerEvent("a", 1, 1, 50), containerEvent("b", 3, 1, 60), containerEvent("c", 3, 1, 70)};
    inputs.selection = std::move(selection);
    inputs.geometry = containerTestGeometry();
    inputs.config.barHeight = 8;
    inputs.config.valueStep = 1;
    inputs.config.valueStepCoarse = 10;
    inputs.config.valueStepFine = 0.1;
    inputs.config.selectionColour = QColor(0, 0, 255);
    inputs.canPaste = true;
    return inputs;
}

/// A shown, focused canvas in a window of its own.
struct Canvas
{
    // The window must be declared before the view, because members are initialised in this order
    // and the view takes the window as its parent. That parent also deletes the view, which is why
    // the view is a plain pointer.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ContainerView *view = new ContainerView(window.get());
    ContainerRecorder recorder;

    explicit Canvas(const ContainerInputs &inputs, QSize size = {1000, 200})
    {
        window->resize(size);
        view->setGeometry(QRect(QPoint(0, 0), size));
        view->setInputs(inputs, recorder.callbacks());
        window->show();
        // Qt gives a widget the keyboard focus only in the active window and otherwise just
        // remembers the request, so the window is shown and activated before the view asks.
        QApplication::setActiveWindow(window.get());
        view->setFocus();
    }
};

// Each case gives a key, the selection it meets and the exact lines the recorder must hold
// afterwards. Edits are bracketed by began and ended, while selecting, copying and shortcuts come
// without a bracket. An empty list means no edit was reported, whether the key was taken or passed
// on.
TEST(ContainerViewKeys, KeyTable)
{
    struct Case
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        ContainerIDs selection;
        QStringList expected;
        QString text = {};
    };
    // A time nudge is one point wide: at 100 points per second that is 0.01 s, ten times as much
    // with Shift and a tenth with Alt. Walking goes by start and then by list order, so b leads to
    // c although both start at 3 s. At either end the walk selects the same event again and does
    // not wrap round.
    const Case cases[] = {
        {"Right nudges a point of time", Qt::Key_Right, Qt::NoModifier, {"a"},
            {"began", "move {a} 0.01 0", "ended Nudge Start"}},
        {"Shift nudges ten", Qt::Key_Left, Qt::ShiftModifier, {"a"}, {"began", "move {a} -0.1 0", "ended Nudge Start"}},
        {"Alt nudges a tenth", Qt::Key_Right, Qt::AltModifier, {"a"},
            {"began", "move {a} 0.001 0", "ended Nudge Start"}},
        {"Up steps the value", Qt::Key_Up, Qt::NoModifier, {"a"}, {"began", "move {a} 0 1", "ended Nudge Value"}},
        {"Shift wins over Alt", Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier, {"a"},
            {"began", "move {a} 0 -10", "ended Nudge Value"}},
        {"arrows with nothing selected are taken, do nothing", Qt::Key_Up, Qt::NoModifier, {}, {}},
        {"] walks to the next start", Qt::Key_BracketRight, Qt::NoModifier, {"a"}, {"select {b}"}, "]"},
        {"[ at the first stays", Qt::Key_BracketLeft, Qt::NoModifier, {"a"}, {"select {a}"}, "["},
        {"Tab on the last keeps it", Qt::Key_Tab, Qt::NoModifier, {"c"}, {"select {c}"}, "\t"},
        {"equal starts in list order", Qt::Key_Tab, Qt::NoModifier, {"b"}, {"select {c}"}, "\t"},
        {"Shift-Tab with nothing selected takes the last", Qt::Key_Backtab, Qt::ShiftModifier, {}, {"select {c}"}},
        {"f folds", Qt::Key_F, Qt::NoModifier, {"a"}, {"began", "fold {a}", "ended Fold"}, "f"},
        {"F unfolds", Qt::Key_F, Qt::ShiftModifier, {"a"}, {"began", "unfold {a}", "ended Unfold"}, "F"},
        {"f with nothing selected is a shortcut", Qt::Key_F, Qt::NoModifier, {}, {"shortcut f"}, "f"},
        {"m mutes", Qt::Key_M, Qt::NoModifier, {"a", "b"}, {"began", "mute {a,b}", "ended Toggle Mute"}, "m"},
        {"the space bar is never a shortcut", Qt::Key_Space, Qt::NoModifier, {"a"}, {}, " "},
        {"a letter with Alt is no shortcut", Qt::Key_Q, Qt::AltModifier, {"a"}, {}, "q"},
        {"Return without text lines is a shortcut", Qt::Key_Return, Qt::NoModifier, {"a"}, {"shortcut \r"}, "\r"},
        {"Delete with Ctrl still deletes", Qt::Key_Delete, Qt::ControlModifier, {"a"},
            {"began", "delete {a}", "ended Delete"}},
        {"Backspace deletes", Qt::Key_Backspace, Qt::NoModifier, {"b"}, {"began", "delete {b}", "ended Delete"}},
        {"Ctrl+C copies without a bracket", Qt::Key_C, Qt::ControlModifier, {"a"}, {"copy {a}"}},
        {"Ctrl+C with nothing selected passes", Qt::Key_C, Qt::ControlModifier, {}, {}},
        {"Ctrl+X cuts", Qt::Key_X, Qt::ControlModifier, {"a"}, {"began", "cut {a}", "ended Cut"}},
        {"Ctrl+V pastes", Qt::Key_V, Qt::ControlModifier, {}, {"began", "paste", "ended Paste"}},
        {"Ctrl+A selects all", Qt::Key_A, Qt::ControlModifier, {}, {"select {a,b,c}"}},
    };
    for (const Case &c : cases) {
        Canvas canvas(keyInputs(c.selection));
        // Built by hand so that key, modifiers and text are exactly the table's, and sent straight
        // to the view, so no window shortcut is tried first.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
        QApplication::sendEvent(canvas.view, &press);
        EXPECT_EQ(canvas.recorder.edits(), c.expected) << c.name;
    }
}

TEST(ContainerViewKeys, FlippedAxisAndMuteKeyAndTextLines)
{
    ContainerInputs flipped = keyInputs({"a"});
    // With the axis flipped, larger values lie lower on the screen, so Up has to take 1 off the
    // value.
    flipped.geometry.flipsValueAxis = true;
    Canvas up(flipped);
    QTest::keyClick(up.view, Qt::Key_Up);
    EXPECT_EQ(up.recorder.edits(), (QStringList{"began", "move {a} 0 -1", "ended Nudge Value"}));

    ContainerInputs k = keyInputs({"a"});
    k.config.muteKey = QChar(u'k');
    Canvas mute(k);
    QTest::keyClick(mute.view, Qt::Key_M);
    QTest::keyClick(mute.view, Qt::Key_K);
    EXPECT_EQ(mute.recorder.edits(), (QStringList{"shortcut m", "began", "mute {a}", "ended Toggle Mute"}));
}

// Qt offers a key to the focus widget as a shortcut override before it triggers an action, and an
// accepted override keeps the action from firing. With a selected the view copies and the action
// stays quiet; with nothing selected the key reaches the action, so fired is 1 and the log stays
// empty.
TEST(ContainerViewKeys, AWindowCopyActionFiresOnlyWhileNothingIsSelected)
{
    for (const bool selected : {true, false}) {
        Canvas canvas(keyInputs(selected ? ContainerIDs{"a"} : ContainerIDs{}));
        int fired = 0;
        auto *copy = new QAction(canvas.window.get());
        copy->setShortcut(QKeySequence::Copy);
        QObject::connect(copy, &QAction::triggered, [&fired] { ++fired; });
        canvas.window->addAction(copy);
        QTest::keyClick(canvas.view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(fired, selected ? 0 : 1) << selected;
        EXPECT_EQ(canvas.recorder.edits(), selected ? QStringList{"copy {a}"} : QStringList{}) << selected;
    }
}

// The Edit menu's commands on a canvas: enabled as its keys would act, acting as they do. A paste
// lands at the pointer over the canvas, on the document's axis, whatever the layer's object's own start.
TEST(ContainerViewKeys, EditCommandsActAsTheKeysAndPasteAtThePointer)
{
    struct Case
    {
        ContainerEditCommand command;
        ContainerIDs selection;
        bool canPaste;
        bool enabled;
        QStringList expected;
    };
    const Case cases[] = {
        {ContainerEditCommand::cut, {"a"}, false, true, {"began", "cut {a}", "ended Cut"}},
        {ContainerEditCommand::cut, {}, true, false, {}},
        {ContainerEditCommand::copy, {"a", "b"}, false, true, {"copy {a,b}"}},
        {ContainerEditCommand::copy, {}, true, false, {}},
        {ContainerEditCommand::remove, {"c"}, false, true, {"began", "delete {c}", "ended Delete"}},
        {ContainerEditCommand::remove, {}, true, false, {}},
        {ContainerEditCommand::paste, {}, true, true, {"began", "paste", "ended Paste"}},
        {ContainerEditCommand::paste, {"a"}, false, false, {}},
        {ContainerEditCommand::selectAll, {}, false, true, {"select {a,b,c}"}},
    };
    for (const Case &c : cases) {
        ContainerInputs inputs = keyInputs(c.selection);
        inputs.canPaste = c.canPaste;
        Canvas canvas(inputs);
        EXPECT_EQ(canvas.view->canPerform(c.command), c.enabled) << int(c.command);
        // Called for the disabled cases as well. Their expected list is empty, so perform has to
        // refuse by itself and cannot rely on the caller having asked canPerform.
        canvas.view->perform(c.command);
        EXPECT_EQ(canvas.recorder.edits(), c.expected) << int(c.command);
        inputs.isInteractive = false;
        canvas.view->setInputs(inputs, canvas.recorder.callbacks());
        EXPECT_FALSE(canvas.view->canPerform(c.command)) << "a lane that is not edited offers nothing";
    }
    ContainerInputs empty = keyInputs({});
    empty.events.clear();
    EXPECT_FALSE(Canvas(empty).view->canPerform(ContainerEditCommand::selectAll));

    ContainerInputs shifted = keyInputs({});
    shifted.geometry.timeShift = 2;
    Canvas canvas(shifted);
    // The pointer must be over the canvas before the paste, as its x gives the time: 250 / 100 is
    // 2.5 s. The time shift of 2 must not enter, which would show as 0.5 or 4.5. The key and the
    // command add one entry each.
    QTest::mouseMove(canvas.view, QPoint(250, 50));
    QTest::keyClick(canvas.view, Qt::Key_V, Qt::ControlModifier);
    canvas.view->perform(ContainerEditCommand::paste);
    EXPECT_EQ(canvas.recorder.pasteTimes, (QList<std::optional<double>>{2.5, 2.5}));
}

// Mended: keys typed into another window's text field used to delete or cut the canvas's events.
TEST(ContainerViewKeys, KeysOfAnotherWindowStayThere)
{
    Canvas canvas(keyInputs({"a"}));
    QWidget other;
    auto *field = new QLineEdit(&other);
    other.show();
    QApplication::setActiveWindow(&other);
    field->setFocus();
    field->setText(QStringLiteral("abc"));
    // Backspace leaves ab, then Ctrl+A and Ctrl+X empty the field. The empty text at the end
    // proves that the keys arrived there, so the canvas's quiet log is not due to keys that got
    // lost.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(canvas.recorder.edits(), QStringList());
    EXPECT_EQ(field->text(), QString());
}

TEST(ContainerViewFocus, TokensInteractivityAndFocusPolicy)
{
    ContainerInputs inputs = keyInputs({"a"});
    Canvas canvas(inputs);
    auto *elsewhere = new QLineEdit(canvas.window.get());
    elsewhere->move(0, 300);
    elsewhere->show();
    elsewhere->setFocus();
    ASSERT_FALSE(canvas.view->hasFocus());
    // Setting inputs is not in itself a request for focus; only a token that differs from the last
    // one is. Otherwise each update would pull the caret out of the field being typed in.
    canvas.view->setInputs(inputs, canvas.recorder.callbacks());
    EXPECT_FALSE(canvas.view->hasFocus()) << "the same token again";
    inputs.focusRequestToken = 1;
    canvas.view->setInputs(inputs, canvas.recorder.callbacks());
    EXPECT_TRUE(canvas.view->hasFocus());

    elsewhere->setFocus();
    // A new token and the loss of interactivity arrive together, and the latter wins: no focus is
    // taken, and with NoFocus neither Tab nor a click can give it later.
    inputs.isInteractive = false;
    inputs.focusRequestToken = 2;
    canvas.view->setInputs(inputs, canvas.recorder.callbacks());
    EXPECT_FALSE(canvas.view->hasFocus());
    EXPECT_EQ(canvas.view->focusPolicy(), Qt::NoFocus);
}

TEST(ContainerViewPointer, DragsClicksDoubleClicksAndMenus)
{
    ContainerInputs inputs = keyInputs({});
    Canvas canvas(inputs);
    // The press lands in the middle of a's card, clear of its edges. The pointer moves in two
    // steps, yet the log holds one move with the whole distance from the press: 250 - 150 is 100
    // points, or 1 s.
    QTest::mousePress(canvas.view, Qt::LeftButton, {}, QPoint(150, 96));
    QTest::mouseMove(canvas.view, QPoint(160, 96));
    QTest::mouseMove(canvas.view, QPoint(250, 96));
    QTest::mouseRelease(canvas.view, Qt::LeftButton, {}, QPoint(250, 96));
    EXPECT_EQ(
        canvas.recorder.edits(), (QStringList{"select {a}", "select {a}", "began", "move {a} 1 0", "ended Move"}));
    EXPECT_TRUE(canvas.view->hasFocus());

    // Cleared so that the search for began finds the double click's edit and not the drag's.
    canvas.recorder.log.clear();
    // As the window system does it: press, release, then the double click and its own release.
    QTest::mouseDClick(canvas.view, Qt::LeftButton, {}, QPoint(500, 100));
    QTest::mouseRelease(canvas.view, Qt::LeftButton, {}, QPoint(500, 100));
    // Lines ahead of began, such as selections made by the clicks, are left out of the comparison.
    // The new event's time comes from x (500 / 100 = 5 s), its value from y (100 of 200 points =
    // 50), and 0.45 s is 45 points.
    EXPECT_EQ(canvas.recorder.edits().mid(canvas.recorder.edits().indexOf("began")),
        (QStringList{"began", "create 5 50 0.45", "ended New Event"}));

    ContainerCallbacks callbacks = canvas.recorder.callbacks();
    QStringList asked;
    QList<double> times;
    callbacks.onEventContextMenu
        = [&asked, &times](const QString &id, const ContainerIDs &ids, double time) -> std::optional<MenuEntries> {
        asked << id + u' ' + ContainerRecorder::ids(ids);
        times << time;
        return std::nullopt;
    };
    // A menu on a, which is part of the selection, concerns {a,b}, while one on c, which is not,
    // concerns {c} alone.
    inputs.selection = {"a", "b"};
    canvas.view->setInputs(inputs, callbacks);
    // In turn: the middle of a, 3 points inside a's right edge at x 200, the middle of c, and a
    // spot without a card. The third hits c and not b, which shares its times but lies lower.
    for (const QPoint at : {QPoint(150, 96), QPoint(197, 96), QPoint(350, 55), QPoint(800, 20)}) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, canvas.view->mapToGlobal(at));
        QApplication::sendEvent(canvas.view, &menu);
    }
    EXPECT_EQ(asked, (QStringList{"a {a,b}", "c {c}"})) << "edge zones and empty space ask for none";
    // A paste from the menu lands at the click: 150 and 350 points at 100 points a second.
    EXPECT_EQ(times, (QList<double>{1.5, 3.5}));
}

// Mended: equal inputs used to keep the callbacks of the value the canvas was built from, so a
// double-click after switching between two empty layers made the event in the previous one.
TEST(VolumeContainerView, EqualInputsStillInstallTheNewestCallbacks)
{
    VolumeContainerView volume;
    volume.resize(1000, 200);
    ContainerInputs empty;
    empty.geometry = containerTestGeometry();
    empty.config.barHeight = 8;
    ContainerRecorder first, second;
    volume.setInputs(empty, first.callbacks());
    const int repaints = volume.canvas()->repaintRequests();
    volume.setInputs(empty, second.callbacks());
    EXPECT_EQ(volume.canvas()->repaintRequests(), repaints) << "equality still skips the repaint";
    volume.show();
    QTest::mouseDClick(volume.canvas(), Qt::LeftButton, {}, QPoint(500, 100));
    QTest::mouseRelease(volume.canvas(), Qt::LeftButton, {}, QPoint(500, 100));
    // Both recorders are checked: the edit has to reach the second and also stay away from the
    // first, which rules out that both are called.
    EXPECT_FALSE(first.edits().contains("create 5 50 0.45"));
    EXPECT_TRUE(second.edits().contains("create 5 50 0.45"));
}

TEST(VolumeContainerView, EqualityTable)
{
    const ContainerInputs base = keyInputs({"a"});
    ContainerInputs reordered = base;
    std::swap(reordered.events[0], reordered.events[1]);
    ContainerInputs later = base;
    later.textEditRequest = ContainerTextEditRequest{"a", ContainerTextEditRequest::Clock::now()};
    ContainerInputs laterStill = later;
    // The two requests name the same event and differ only in when they were made. These 5 ms must
    // break equality, or asking again for the same event would count as nothing new.
    laterStill.textEditRequest->madeAt += std::chrono::milliseconds(5);
    ContainerInputs guided = base;
    guided.externalGuideValue = 40;
    EXPECT_TRUE(VolumeContainerView::sameDrawing(base, 0, base, 0));
    EXPECT_FALSE(VolumeContainerView::sameDrawing(base, 0, reordered, 0));
    EXPECT_FALSE(VolumeContainerView::sameDrawing(later, 0, laterStill, 0));
    EXPECT_FALSE(VolumeContainerView::sameDrawing(base, 0, guided, 0));
    EXPECT_FALSE(VolumeContainerView::sameDrawing(base, 1, base, 2));
    EXPECT_EQ(ContainerConfig().barHeight, 7);

    double red = 0.5;
    // The descriptor reads red through a reference, so the same function gives another result once
    // red changes. The token must therefore depend on what the function returns for the events and
    // not on the function's identity. Without a descriptor it is 0.
    const auto descriptor = [&red](const ContainerEvent &) {
        ChildDrawDescriptor d;
        d.fillRed = red;
        return std::optional(d);
    };
    const qint64 before = VolumeContainerView::childDrawToken(base.events, descriptor);
    red = 0.25;
    EXPECT_NE(VolumeContainerView::childDrawToken(base.events, descriptor), before);
    EXPECT_EQ(VolumeContainerView::childDrawToken(base.events, {}), 0);
}

QColor pixel(const QImage &image, QPointF at)
{
    return image.pixelColor(at.toPoint());
}

TEST(ContainerViewPainting, CardsRingsGlyphsBandAndGuide)
{
    ContainerInputs inputs = keyInputs({});
    // The cards are set apart in time so that each can be sampled alone: plain covers x 20 to 80,
    // muted 200 to 250, tinted 400 to 450, range 600 to 700 and locked 800 to 900.
    ContainerEvent muted = containerEvent("muted", 2, 0.5, 50);
    muted.muted = true;
    ContainerEvent tinted = containerEvent("tinted", 4, 0.5, 50);
    tinted.tint = QColor(200, 0, 0);
    tinted.muted = true;
    ContainerEvent range = containerEvent("range", 6, 1, 20);
    range.secondValue = 60;
    ContainerEvent locked = containerEvent("locked", 8, 1, 50);
    locked.locked = true;
    // If drawn it would cover x 100 to 150 and y 11 to 20, which is where (120, 15) looks.
    ContainerEvent suppressed = containerEvent("hidden", 1, 0.5, 90);
    inputs.events = {containerEvent("plain", 0.2, 0.6, 50), muted, tinted, range, locked, suppressed};
    inputs.suppressedEventIDs = {"hidden"};
    inputs.selection = {"plain"};
    Canvas canvas(inputs);
    const QImage image = canvas.view->grab().toImage();

    EXPECT_EQ(pixel(image, {40, 95}), ContainerColours::cardFill()) << "the paper of a plain card";
    const QColor outline = pixel(image, {50, 91});
    EXPECT_TRUE(outline.blue() > 150 && outline.red() < 120) << "the selection outline on the top edge";
    EXPECT_NE(pixel(image, {220, 95}), ContainerColours::cardFill()) << "a muted card is gray";
    EXPECT_EQ(pixel(image, {420, 95}).red(), 200) << "a tint wins over mute";
    const QColor background = pixel(image, {550, 190});
    const QColor half = pixel(image, {620, 120});
    // Half opacity puts red midway between card and background. The background is read from an
    // empty spot of the same image, so no fixed colour is assumed, and the tolerance of 3 takes up
    // rounding.
    const int expectedRed = (ContainerColours::cardFill().red() + background.red()) / 2;
    EXPECT_NEAR(half.red(), expectedRed, 3) << "a range card is drawn at half opacity";
    bool lockRed = false;
    for (int x = 888; x < 899; ++x)
        for (int y = 91; y < 100; ++y)
            lockRed |= pixel(image, {double(x), double(y)}).red() > 150
                && pixel(image, {double(x), double(y)}).green() < 100;
    EXPECT_TRUE(lockRed) << "the lock glyph at the card's end";
    EXPECT_NE(pixel(image, {120, 15}), ContainerColours::cardFill()) << "a suppressed card is not drawn";

    ContainerInputs guide = keyInputs({});
    guide.config.showGuides = true;
    guide.externalGuideValue = 25; // y 150
    Canvas guided(guide);
    const QImage line = guided.view->grab().toImage();
    EXPECT_NE(pixel(line, {500, 150}), pixel(line, {500, 140})) << "another lane's guide is drawn";
    // One decimal, then the unit, with no trailing space when the unit is empty. 2.25 is exact in
    // binary, so this pins a tie going up to 2.3, where rounding half to even would give 2.2.
    EXPECT_EQ(ContainerView::guideValueLabel(12.345, containerTestGeometry(), "dB"), "12.3 dB");
    EXPECT_EQ(ContainerView::guideValueLabel(2.25, containerTestGeometry(), ""), "2.3");
    EXPECT_EQ(ContainerView::newEventDuration(9, 0.5), 45);
}

/// Many cards of every kind at uneven times: plain, muted, tinted, range (translucent), locked,
/// folded, aliases, some selected, beyond the view on both sides.
ContainerInputs crowdedInputs()
{
    ContainerInputs inputs = keyInputs({});
    for (int i = 0; i < 400; ++i) {
        // Starts run from -3 s to about 14.4 s, past both sides of a 10 s view, and lengths from
        // 0.4 to 12.8 points at 100 points per second. The i % 7 term keeps the gaps uneven.
        ContainerEvent event = containerEvent(QStringLiteral("e%1").arg(i), -3 + 0.0437 * i + 0.0013 * (i % 7),
            0.004 + 0.031 * (i % 5), 5 + (i * 37) % 90);
        // Each trait has a prime of its own as its period, so the traits meet in changing
        // combinations; event 0 has all of them at once.
        event.muted = i % 11 == 0;
        if (i % 13 == 0)
            event.tint = QColor(30 + i % 200, 120, 60);
        if (i % 17 == 0)
            event.secondValue = event.value + 20;
        event.locked = i % 19 == 0;
        event.isFolded = i % 23 == 0;
        event.childCount = i % 23 == 0 ? 3 : 0;
        event.isAlias = i % 29 == 0;
        if (i % 31 == 0)
            inputs.selection.insert(event.id);
        inputs.events << event;
    }
    return inputs;
}

TEST(ContainerViewPainting, CardsAtNumbersThatAreNotFiniteLeaveTheOthersAsTheyWere)
{
    // A small card is copied from a sprite keyed by its sixteenths of a point: a number that is not
    // finite or beyond counting must not reach that key (the sanitizers' build reports the overflow).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ContainerInputs inputs = keyInputs({});
    // Each odd event breaks one number only. 1e300 is finite, so a check for NaN and infinity
    // alone would let it through, yet in sixteenths of a point it is 1e300 * 100 * 16, beyond the
    // range of any integer type, and converting that is undefined in C++.
    inputs.events = {containerEvent("plain", 0.2, 0.6, 50), containerEvent("nan start", nan, 0.5, 50),
        containerEvent("nan duration", 3, nan, 50), containerEvent("infinite value", 4, 0.5, inf),
        containerEvent("far", 1e300, 0.5, 50), containerEvent("before all", -1e300, 0.5, 50),
        containerEvent("endless", 5, -inf, 50)};
    Canvas canvas(inputs);
    const QImage image = canvas.view->grab().toImage();
    EXPECT_EQ(pixel(image, {40, 95}), ContainerColours::cardFill()) << "the plain card is painted as ever";
}

TEST(ContainerViewPainting, ANarrowRepaintLeavesTheSamePixelsAsAWholeOne)
{
    ContainerInputs inputs = crowdedInputs();
    inputs.geometry.scrollSeconds = 0.37;
    Canvas canvas(inputs);
    const QSize size(1000, 200);
    // Imitates a whole or a partial repaint: the clip confines the pixels, and dirty tells
    // paintContents which part is wanted. Both start from the same opaque colour, since
    // translucent range cards blend with what lies under them.
    const auto paint = [&](std::optional<QRectF> dirty) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(236, 236, 236));
        QPainter painter(&image);
        if (dirty)
            painter.setClipRect(*dirty);
        canvas.view->paintContents(painter, QSizeF(size), dirty);
        return image;
    };
    const QImage whole = paint(std::nullopt);
    // A cursor's band (a few points wide) at the edges, over cards, marks and range cards.
    for (const QRect band : {QRect(0, 0, 3, 200), QRect(301, 0, 6, 200), QRect(517, 0, 2, 200), QRect(733, 0, 11, 200),
             QRect(996, 0, 4, 200)}) {
        // Only the band is compared, as the rest of this image keeps its fill colour. A card that
        // starts left of the band and reaches into it must be painted too, or its pixels differ.
        // QRect's bottom and right are the last row and column inside it, hence <= below.
        const QImage part = paint(QRectF(band));
        int differing = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                differing += part.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differing, 0) << "band at " << band.x();
    }
}

TEST(ContainerViewPainting, ABandFollowsTheDrag)
{
    Canvas canvas(keyInputs({}));
    QTest::mousePress(canvas.view, Qt::LeftButton, {}, QPoint(500, 20));
    QTest::mouseMove(canvas.view, QPoint(600, 60));
    // Grabbed before the release, while the band from (500, 20) to (600, 60) is still open. No
    // card lies in that area, so the release ends in an empty selection.
    const QImage image = canvas.view->grab().toImage();
    const QColor inside = pixel(image, {550, 40});
    EXPECT_GT(inside.blue(), inside.red()) << "the band is tinted with the selection colour";
    QTest::mouseRelease(canvas.view, Qt::LeftButton, {}, QPoint(600, 60));
    EXPECT_EQ(canvas.recorder.edits().last(), "select {}");
}

TEST(ContainerViewPointer, ProbeModifiersReplaceTheRealOnes)
{
    Canvas canvas(keyInputs({}));
    // The simulated mouse events carry no modifier, and x 150 is the middle of a's card, where a
    // plain drag ends as Move. Ending as Resize shows that the override was used.
    CanvasProbe::setModifierOverride(Qt::MetaModifier);
    QTest::mousePress(canvas.view, Qt::LeftButton, {}, QPoint(150, 96));
    QTest::mouseMove(canvas.view, QPoint(160, 96));
    QTest::mouseMove(canvas.view, QPoint(170, 96));
    QTest::mouseRelease(canvas.view, Qt::LeftButton, {}, QPoint(170, 96));
    // The override is not tied to this canvas, so it is withdrawn here; later tests would
    // otherwise run with it.
    CanvasProbe::setModifierOverride(std::nullopt);
    EXPECT_EQ(canvas.recorder.edits().last(), "ended Resize");
}

} // namespace

namespace {

TEST(ContainerViewProbe, SnapshotsWhileOnNothingWhileOff)
{
    ContainerInputs inputs = keyInputs({"b"});
    ContainerEvent folded = containerEvent("f", 6, 1, 50);
    folded.isFolded = true;
    inputs.events << folded;
    {
        Canvas off(inputs);
        EXPECT_TRUE(CanvasProbeRegistry::canvases().isEmpty());
    }
    CanvasProbe::setOn(true);
    Canvas on(inputs);
    const QList<CanvasProbe::Canvas> seen = CanvasProbeRegistry::canvases();
    // Switched off before the first ASSERT, which leaves the test at once when it fails and would
    // keep the probe on for later tests. The list was taken beforehand.
    CanvasProbe::setOn(false);
    ASSERT_EQ(seen.size(), 1);
    const CanvasProbe::Snapshot &snapshot = seen.first().snapshot;
    EXPECT_TRUE(snapshot.interactive);
    EXPECT_EQ(snapshot.pixelsPerSecond, 100);
    EXPECT_EQ(snapshot.valueUpper, 100);
    EXPECT_EQ(snapshot.size, QSizeF(1000, 200));
    ASSERT_EQ(snapshot.events.size(), 4);
    // b starts at 3 s and lasts 1 s, hence x 300 and width 100. Its value 60 lies at y 80, where
    // the card ends; the card is 9 high, one more than barHeight, so its top is 71.
    EXPECT_EQ(snapshot.events[1], (CanvasProbe::Event{"b", QRectF(300, 71, 100, 9), false, true}));
    EXPECT_EQ(snapshot.events[3].rect.height(), 13) << "folded cards are 4 taller";
    EXPECT_TRUE(snapshot.events[3].folded);
    on.view->setInputs(inputs, {});
    EXPECT_TRUE(CanvasProbeRegistry::canvases().isEmpty()) << "switched off, the canvas leaves at its next inputs";
}

} // namespace

namespace {

// Mended: a drag whose release never came stayed open into the next gesture.
TEST(ContainerViewPointer, LosingTheFocusMidDragEndsTheGestureOnce)
{
    Canvas canvas(keyInputs({"a"}));
    auto *elsewhere = new QLineEdit(canvas.window.get());
    elsewhere->move(0, 300);
    elsewhere->show();
    QTest::mousePress(canvas.view, Qt::LeftButton, {}, QPoint(150, 96));
    QTest::mouseMove(canvas.view, QPoint(160, 96));
    QTest::mouseMove(canvas.view, QPoint(170, 96));
    // Losing the focus has to close the bracket with what was dragged so far, 20 points or 0.2 s.
    // The release that follows must find no open gesture, so the log gets neither a second ended
    // nor another move.
    elsewhere->setFocus();
    QTest::mouseRelease(canvas.view, Qt::LeftButton, {}, QPoint(170, 96));
    EXPECT_EQ(canvas.recorder.edits(), (QStringList{"began", "move {a} 0.2 0", "ended Move"}));
}

} // namespace
